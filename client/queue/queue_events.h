// What the transfer queue tells the rest of the program: the one event
// stream of the queue. The Manager's views, the Explore windows and the
// explore profile store subscribe through TransferQueue::AddObserver; every
// call comes on the user-interface thread (what a worker reports is carried
// there first). Each call has an empty default, so that an observer takes
// only what it needs.
#pragma once

#include <string>

namespace fwc {

class CTransferEntry;

// A file of a transfer in its place: the remote side's URL and the local
// file under the name the transfer actually used (a download that found
// its name taken is written under a numbered one), in the system's form.
struct CompletedFile {
  bool upload = false;
  std::string url;         // a download's source, an upload's destination
  std::string local_path;  // native
};

class QueueObserver {
 public:
  virtual ~QueueObserver() = default;
  // A new entry is in the list.
  virtual void OnEntryAdded(CTransferEntry & /*entry*/) {}
  // An entry's poll published changes (the staged bits it took); entry
  // null: what the entries show may have changed everywhere (an edit).
  virtual void OnEntryChanged(CTransferEntry * /*entry*/, int /*bits*/) {}
  // An entry left the list; entry null: several left at once.
  virtual void OnEntryRemoved(CTransferEntry * /*entry*/) {}
  // A file of a transfer is complete.
  virtual void OnFileCompleted(const CompletedFile & /*file*/) {}
  // A transfer changed the password of the user its URL names.
  virtual void OnPasswordChanged(const std::string & /*url*/,
                                 const std::string & /*new_password*/) {}
};

}  // namespace fwc
