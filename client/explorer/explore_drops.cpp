/*
 * Turns drops, opened files and completed transfers into calls on DropActions, without touching a
 * window itself. A drop is parsed, given a direction by its first name and its destination, and
 * then copied, received or sent. Transfers ask for their schedule once: a later start hands the
 * names over as one batch, otherwise each name is queued and the queue is started. Opening a
 * remote file records its URL in the pending list, and the handler for completed transfers later
 * uses that same list to decide whether to open the result.
 */
#include "explorer/explore_drops.h"

#include <fwsdk/Schedule.h>
#include <strings.h>

#include "core/client_paths.h"
#include "dialogs/folder_choice.h"
#include "explorer/explore_paths.h"
#include "explorer/explore_queue.h"

namespace fwc {

namespace {

bool is_url(const std::string &text) { return ParseExploreUrl(text).ok; }

// The schedule asked for a drop, deleted with the drop.
class AskedSchedule {
 public:
  // Runs on each way out of the function that asked, including a cancel, so no return there has to
  // free the schedule.
  ~AskedSchedule() {
    if (schedule_ != nullptr) Schedule_Delete(schedule_);
  }
  // Marks the question as asked before the answer is known, because a null schedule is a valid
  // answer and cannot tell whether the user was asked.
  bool Ask(DropActions &actions) {
    asked_ = true;
    return actions.AskSchedule(&schedule_);
  }
  bool asked() const { return asked_; }
  Schedule *get() const { return schedule_; }

 private:
  Schedule *schedule_ = nullptr;
  bool asked_ = false;
};

// "/a/b.txt" gives "/a" and "/b.txt" gives "/"; a name without a slash has no folder and gives an
// empty string.
std::string folder_of_native(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Names that do not exist are skipped, and the schedule is asked only at the first one that does,
// so a drop of missing names raises no question. A cancel at that point returns before anything is
// queued.
void send_to(const std::vector<std::string> &names, const std::string &url, DropActions &actions) {
  AskedSchedule schedule;
  for (size_t i = 0; i < names.size(); ++i) {
    bool folder = false;
    if (!actions.Exists(names[i], &folder)) continue;
    if (!schedule.asked()) {
      if (!schedule.Ask(actions)) return;
      if (actions.IsScheduledLater(schedule.get())) {
        // The rest of the list, from this name on, as one entry.
        std::vector<std::string> rest;
        // The names before i were all missing, or the schedule would have been asked earlier. With
        // a missing and b and c present, the batch holds b and c; the names after i go in without
        // an existence check.
        for (size_t j = i; j < names.size(); ++j) rest.push_back(DosPathToFileName(names[j]));
        DropSubmission batch;
        batch.names = std::move(rest);
        batch.send = true;
        batch.destination = url;
        // The batch only borrows the schedule, which is deleted when this function returns, so
        // SubmitEntry must not keep the pointer.
        batch.schedule = schedule.get();
        actions.SubmitEntry(batch);
        return;
      }
    }
    if (folder)
      actions.QueueSendFolder(names[i], url, schedule.get());
    else
      actions.QueueSendFile(names[i], url, schedule.get());
  }
  actions.StartQueue();
}

}  // namespace

// Does not start the queue: a caller that gets kRequests has to do so, as ProcessDrop does.
ReceiveResult ReceiveNames(const std::vector<std::string> &names, const std::string &folder,
                           bool refuse_duplicates, bool schedule_requests, DropActions &actions) {
  AskedSchedule schedule;
  if (!schedule.Ask(actions)) return ReceiveResult::kCancelled;
  if (actions.IsScheduledLater(schedule.get())) {
    DropSubmission batch;
    batch.names = names;
    batch.send = false;
    batch.destination = DosPathToFileName(folder);
    batch.schedule = schedule.get();
    batch.refuse_duplicate = refuse_duplicates;
    actions.SubmitEntry(batch);
    return ReceiveResult::kEntry;
  }
  // The user's schedule still decides above between one entry and single requests, even when the
  // requests themselves are to carry none.
  const Schedule *with = schedule_requests ? schedule.get() : nullptr;
  for (const std::string &name : names) {
    if (IsFolderUrl(name))
      actions.QueueReceiveFolder(name, folder, with);
    else
      actions.QueueReceiveFile(name, folder, with);
  }
  return ReceiveResult::kRequests;
}

std::string UploadUrlOf(const std::string &url) {
  const size_t colon = url.find("://");
  if (colon == std::string::npos) return url;
  const std::string scheme = url.substr(0, colon);
  const char *upload = nullptr;
  if (strcasecmp(scheme.c_str(), "ftp") == 0 || strcasecmp(scheme.c_str(), "qrt") == 0)
    upload = "ftpu";
  else if (strcasecmp(scheme.c_str(), "http") == 0)
    upload = "httpu";
  else if (strcasecmp(scheme.c_str(), "https") == 0)
    upload = "httpsu";
  return upload == nullptr ? url : upload + url.substr(colon);
}

// Only the first name is looked at, so a mixed list is handled wholly as that name's kind.
DropDirection DropDirectionOf(const std::vector<std::string> &names,
                              const std::string &destination) {
  if (names.empty() || destination.empty()) return DropDirection::kNone;
  const bool remote_names = is_url(names.front());
  if (is_url(destination))
    return remote_names ? DropDirection::kRemoteToRemote : DropDirection::kLocalToRemote;
  return remote_names ? DropDirection::kRemoteToLocal : DropDirection::kLocalToLocal;
}

void ProcessDrop(const DropList &block, const std::string &destination, DropActions &actions) {
  const auto names = ParseDropList(block);
  if (!names) return;
  switch (DropDirectionOf(*names, destination)) {
    case DropDirection::kLocalToLocal: {
      actions.CopyLocal(block, destination);
      std::string url;
      if (LocalPathToUrl(destination, &url)) actions.QueueRefresh(url);
      actions.StartQueue();
      return;
    }
    case DropDirection::kRemoteToLocal:
      if (ReceiveNames(*names, destination, true, true, actions) == ReceiveResult::kRequests)
        actions.StartQueue();
      return;
    case DropDirection::kLocalToRemote: {
      // The drop target is a folder: its upload URL names the folder.
      std::string url = UploadUrlOf(destination);
      if (!IsFolderUrl(url)) url += '/';
      send_to(*names, url, actions);
      return;
    }
    case DropDirection::kRemoteToRemote:
    case DropDirection::kNone:
      return;
  }
}

std::string DropDestinationOf(const CExploreItem &item) {
  if (item.IsLocal()) {
    std::string path;
    item.GetLocalPath(&path);
    return path.empty() ? "/" : path;
  }
  return item.GetUrl();
}

// Over the list, a file row or empty space falls back to the selected tree node; over the tree
// there is no fallback. The folder test at the end covers the fallback too.
const CExploreItem *DropTargetOf(DropArea area, const CExploreItem *under,
                                 const CExploreItem *selected_node) {
  const CExploreItem *target = nullptr;
  if (area == DropArea::kList)
    target = under != nullptr && under->GetType() == FluxObjectType_Folder ? under : selected_node;
  else if (area == DropArea::kTree)
    target = under;
  if (target == nullptr || target->GetType() != FluxObjectType_Folder) return nullptr;
  return target;
}

DropEffect DropEffectOf(const std::vector<std::string> *names, uint32_t key_state,
                        const CExploreItem *target) {
  if (names != nullptr) return CanDropOnItem(*names, key_state, target);
  if (target == nullptr || !target->CanDropInto()) return kDropRefused;
  return (key_state & kKeyShift) ? kDropMove : kDropCopy;
}

// The action is set only once its path is known, so a failure on the way leaves kNothing, which
// OpenItem ignores.
OpenDecision DecideOpen(const CExploreItem *item, COpenedFileList &files) {
  OpenDecision decision;
  if (item == nullptr || item->IsContainer()) return decision;
  if (item->IsLocal()) {
    item->GetLocalPath(&decision.path);
    if (!decision.path.empty()) decision.action = OpenDecision::kOpenLocal;
    return decision;
  }
  const std::string url = item->GetUrl();
  if (COpenedFile *record = files.Find(url); record != nullptr && record->IsDownloaded()) {
    decision.action = OpenDecision::kOpenCopy;
    decision.path = record->local_copy();
    return decision;
  }
  if (!item->GetDownloadFolder(&decision.path)) return decision;
  decision.action = OpenDecision::kDownload;
  decision.url = url;
  return decision;
}

void OpenItem(const OpenDecision &decision, OpenPendingList &pending, DropActions &actions) {
  switch (decision.action) {
    case OpenDecision::kOpenLocal:
    case OpenDecision::kOpenCopy:
      actions.OpenLocal(decision.path);
      return;
    case OpenDecision::kDownload:
      // CheckCompletedTransfer hands this list to RecordCompletedDownload, whose answer names the
      // file to open, so the URL must be listed before the download can complete.
      pending.Add(decision.url);
      actions.QueueReceiveFile(decision.url, decision.path, nullptr);
      actions.StartQueue();
      return;
    case OpenDecision::kNothing:
      return;
  }
}

void CheckCompletedTransfer(const CompletedFile &file, COpenedFileList &files,
                            OpenPendingList &pending, DropActions &actions) {
  if (file.url.empty() || file.local_path.empty()) return;
  if (file.upload) {
    actions.RefreshFolder(file.url);
    return;
  }
  const std::string open =
      RecordCompletedDownload(files, pending, file.url, DosPathToFileName(file.local_path));
  if (!open.empty()) actions.OpenLocal(open);
  actions.RelistIfSelected(file.url.substr(0, file.url.rfind('/') + 1));
  // The folder as the windows' nodes show it (the SDK's file URL).
  std::string folder_url;
  if (LocalPathToUrl(folder_of_native(file.local_path), &folder_url))
    actions.RefreshFolder(folder_url);
}

}  // namespace fwc
