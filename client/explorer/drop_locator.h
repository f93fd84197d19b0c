// Where the user dropped remote items dragged out of an Explore window onto
// a file manager or the desktop, and the one drag list kept until then.
//
// The drag source learns the destination in one of three ways, in order:
// - the X Direct Save protocol (XdndDirectSave0): a file manager that
//   speaks it tells the source the folder of the drop; the drag code
//   reports it here while the drag runs (ReportDestination);
// - the signature folder: a remote drag also offers the signature folder
//   as its uri-list; a file manager copies it into the drop folder, where
//   the locator finds the copy by the token file inside it, removes the
//   copy and reports its parent;
// - when neither tells within a few seconds of an accepted drop, the user
//   is asked for the folder (the folder asker, set by the windows).
// The Explore windows poll GetMostRecentDestFile from their timer and drop
// the kept drag list on the folder it gives.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fwc {

// The name of the signature folder and of the folder that holds it.
constexpr const char *kSignatureFolderName = "MVDrop";
// The token file inside the signature folder.
constexpr const char *kSignatureTokenName = ".mvdrop-token";

// The folder an X Direct Save drop target names: the file URL it wrote
// (file://host/folder/name, host empty, "localhost" or this host's name)
// cut before its last element; nothing for another host, another scheme
// or a folder that does not exist.
std::optional<std::string> DirectSaveFolder(const std::string &uri, const std::string &host_name);

// Makes base/MVDrop/MVDrop; the inner folder's path, empty on failure.
std::string MakeSignatureFolder(const std::string &base);

class DropLocator {
 public:
  DropLocator();
  ~DropLocator();
  DropLocator(const DropLocator &) = delete;
  DropLocator &operator=(const DropLocator &) = delete;

  // The signature folder (native path): a token unique to this run is
  // written into it, so that its copies can be told from other folders of
  // the same name.
  void SetSignatureDestFile(const std::string &path);
  const std::string &signature_folder() const { return signature_; }
  // The folder of the most recent drop into buffer (NUL-terminated, cut to
  // size), an empty text when there is no new one. May run the folder
  // asker (on the calling thread) when an accepted drop could not be
  // located and a drag list is kept.
  void GetMostRecentDestFile(char *buffer, size_t size);
  void ClearMostRecentDestFile();

  // From the drag code: a remote drag starts (earlier reports and searches
  // are forgotten); the drop target told the folder; the drag ended, with
  // the drop accepted or not.
  void DragStarted();
  void ReportDestination(const std::string &folder);
  void DragEnded(bool accepted);
  // A window of this program took the drop itself (its own format): there
  // is nothing to locate.
  void DropHandledHere();

  // Where copies of the signature folder are looked for: these folders
  // and their subfolders (hidden ones left out) to a depth of four. By
  // default the user's home folder and desktop.
  void SetSearchFolders(std::vector<std::string> folders);
  // How long after an accepted drop the copy is looked for.
  void SetSearchTime(std::chrono::milliseconds time) { search_time_ = time; }
  // Whether the copy is still looked for: from an accepted drop until it is
  // found or the search time is over.
  bool Searching();
  // The last resort: asks the user for the folder; nothing when cancelled.
  void SetFolderAsker(std::function<std::optional<std::string>()> asker);

 private:
  enum class Search { kIdle, kRunning, kNotFound };
  void StopSearch();
  void RunSearch(std::chrono::steady_clock::time_point until);
  std::optional<std::string> FindCopy();

  std::string signature_;
  std::string token_;
  std::vector<std::string> folders_;
  std::chrono::milliseconds search_time_{6000};
  std::function<std::optional<std::string>()> asker_;
  bool asking_ = false;

  std::mutex mutex_;  // guards destination_, handled_here_, search_, stop_
  std::condition_variable wake_;
  std::string destination_;
  bool handled_here_ = false;
  Search search_ = Search::kIdle;
  bool stop_ = false;
  std::thread searcher_;
};

// The process-wide locator.
DropLocator &GetDropLocator();

// The kept drag list: the DropList of the last remote drag whose drop was
// accepted. Setting replaces (and frees) the one kept before.
void SetPendingDragList(std::optional<std::vector<uint8_t>> list);
std::optional<std::vector<uint8_t>> TakePendingDragList();
bool HasPendingDragList();

}  // namespace fwc
