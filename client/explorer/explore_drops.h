// What the Explore window does with a drop, a Copy and Paste, an opened
// file and a completed transfer, apart from its windows: the decisions
// here work through DropActions, which the window implements with its
// request queue, the Manager document and the desktop.
#pragma once

#include <string>
#include <vector>

#include "core/drop_list.h"
#include "explorer/explore_item.h"
#include "explorer/opened_files.h"
#include "queue/queue_events.h"

struct Schedule;

namespace fwc {

struct DropSubmission;

// What the decisions ask of the window.
class DropActions {
 public:
  virtual ~DropActions() = default;
  // The schedule of a transfer (null: at once, or the preferences do not
  // ask); false when the user cancelled. A schedule given is the caller's.
  virtual bool AskSchedule(Schedule **schedule) = 0;
  // The schedule's first event lies in the future.
  virtual bool IsScheduledLater(Schedule *schedule) = 0;
  // Copies local names into a local folder (native paths).
  virtual void CopyLocal(const DropList &names, const std::string &folder) = 0;
  virtual void QueueRefresh(const std::string &url) = 0;
  virtual void QueueReceiveFolder(const std::string &url, const std::string &folder,
                                  const Schedule *schedule) = 0;
  virtual void QueueReceiveFile(const std::string &url, const std::string &folder,
                                const Schedule *schedule) = 0;
  virtual void QueueSendFolder(const std::string &path, const std::string &url,
                               const Schedule *schedule) = 0;
  virtual void QueueSendFile(const std::string &path, const std::string &url,
                             const Schedule *schedule) = 0;
  // One Manager entry for the whole batch.
  virtual void SubmitEntry(const DropSubmission &batch) = 0;
  virtual void StartQueue() = 0;
  // Whether a local path exists, and whether it is a folder.
  virtual bool Exists(const std::string &path, bool *folder) = 0;
  // Opens a local file with the desktop's application.
  virtual void OpenLocal(const std::string &path) = 0;
  // Every Explore window whose selected node shows the folder lists it
  // again.
  virtual void RelistIfSelected(const std::string &folder_url) = 0;
  // Refreshes a folder in every window that shows it.
  virtual void RefreshFolder(const std::string &url) = 0;
};

// The upload form of a remote URL's scheme: ftp and qrt become ftpu, http
// httpu and https httpsu; other URLs stay as they are.
std::string UploadUrlOf(const std::string &url);

// The direction of a drop, from its first name and its destination.
enum class DropDirection { kNone, kLocalToLocal, kRemoteToLocal, kLocalToRemote, kRemoteToRemote };
DropDirection DropDirectionOf(const std::vector<std::string> &names,
                              const std::string &destination);

// A drop of names (a DropList) on a destination: a local folder (native
// path) or a remote folder URL. Local names copy into a local folder;
// remote names are received into a local folder and local names sent to a
// remote folder, with the schedule asked once (a schedule whose first
// event lies in the future makes one Manager entry of the batch); remote
// names on a remote folder do nothing.
void ProcessDrop(const DropList &names, const std::string &destination, DropActions &actions);

// Remote names received into a local folder (native path): the schedule
// is asked once; a schedule whose first event lies later makes one
// Manager entry of the names (refuse_duplicates: one that refuses sources
// already queued); otherwise each folder name (ending in '/') becomes a
// ReceiveFolder request and every other name a ReceiveFile request, with
// the schedule when schedule_requests.
enum class ReceiveResult { kCancelled, kEntry, kRequests };
ReceiveResult ReceiveNames(const std::vector<std::string> &names, const std::string &folder,
                           bool refuse_duplicates, bool schedule_requests, DropActions &actions);

// The destination of a drop on an item: a local item's path, else its URL.
std::string DropDestinationOf(const CExploreItem &item);

// The drop target under a point: over the list the folder row under it,
// else the selected tree node; over the tree the node under it. Anything
// that is not a folder gives none.
enum class DropArea { kNone, kList, kTree };
const CExploreItem *DropTargetOf(DropArea area, const CExploreItem *under,
                                 const CExploreItem *selected_node);

// The effect a drag shows over the target: CanDropOnItem when the names
// are known (a drag of this program's), else for files from outside
// whose names come only with the drop: a copy into any target that takes
// drops, a move with Shift.
DropEffect DropEffectOf(const std::vector<std::string> *names, uint32_t key_state,
                        const CExploreItem *target);

// Opening the first selected list row: a local file opens as it is, a
// remote file from the copy downloaded earlier, else it is downloaded into
// its download folder and opened once there. Containers are not opened.
struct OpenDecision {
  enum Action { kNothing, kOpenLocal, kOpenCopy, kDownload } action = kNothing;
  std::string path;  // kOpenLocal, kOpenCopy: the file; kDownload: the folder
  std::string url;   // kDownload: the file's URL
};
OpenDecision DecideOpen(const CExploreItem *item, COpenedFileList &files);
// Carries the decision out (the URL joins the open-pending list before its
// download is queued).
void OpenItem(const OpenDecision &decision, OpenPendingList &pending, DropActions &actions);

// One completed transfer, as the Manager document gives it: a download
// enters the opened-file register under the file it wrote and opens when
// the user asked for it, and the windows showing its source folder list
// it again; the folder the file went to is refreshed. Nothing without a
// URL or a local file.
void CheckCompletedTransfer(const CompletedFile &file, COpenedFileList &files,
                            OpenPendingList &pending, DropActions &actions);

}  // namespace fwc
