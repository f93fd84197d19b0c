// Folder expansion: a transfer whose source is a folder (a URL ending with
// '/', a source the server answered is a folder, a local folder to send,
// or a name with '*' or '?') is not run by a worker. The queue hands it to
// the expander plugged in at start (the explorer's request queue), which
// lists the folder and its subfolders and gives their files back to the
// queue through TransferQueue::Add, as the request's list of names. A
// source known to be a folder (a URL ending with '/') goes to the expander
// when its entry starts, before any worker runs.
#pragma once

#include <fwsdk/Base.h>

#include <string>

#include "queue/transfer_entry.h"

struct Schedule;

namespace fwc {

// A folder transfer as the queue hands it over.
struct FolderTransfer {
  bool send = false;
  std::string url;    // the folder's (or the wildcard's) URL; send: the destination
  std::string local;  // native path: receive, the folder it arrives in; send, the source
  std::string status_file;
  bool remove_on_error = false;
  const Schedule *schedule = nullptr;  // the caller's
  bool move = false;
  // The entry that handed it over: its log takes what the expansion does.
  TransferEntryRef entry;
};

class FolderExpander {
 public:
  virtual ~FolderExpander() = default;
  // Queues the expansion; 0 when it was queued.
  virtual Err ExpandFolder(const FolderTransfer &transfer) = 0;
  // Starts the expansions queued (quiet: the program runs hidden).
  virtual void StartExpanding(bool quiet) = 0;
  // Whether nothing is queued or running.
  virtual bool ExpansionIdle() const = 0;
  // Whether an expansion that writes the status file is still to come, and
  // whether one of them failed (a folder that could not be listed).
  virtual bool HasStatusFile(const std::string &path) const = 0;
  virtual bool StatusFileFailed(const std::string &path) const = 0;
  // Whether a folder of a transfer could not be opened or listed (the
  // request failed, status file or not).
  virtual bool AnyExpansionFailed() const = 0;
};

}  // namespace fwc
