/*
 * Feeds the folder transfers of a transfer queue into an explore queue, and stands between that
 * queue and a window that may be absent. Attach links the two queues in both directions; after
 * that, ExpandFolder queues each folder as a send or a receive. Window calls are forwarded while a
 * window is set.
 */
#include "explorer/manager_explore_queue.h"

#include <fwsdk/Error.h>
#include <fwsdk/FluxBrowser.h>

#include "queue/transfer_queue.h"

namespace fwc {

ManagerExploreQueue::ManagerExploreQueue(FolderBrowserCalls &calls)
    : calls_(calls), queue_(*this, *this, calls) {}

// Leaves the transfer queue no pointer to a destroyed expander, so an attached queue must still be
// alive here.
ManagerExploreQueue::~ManagerExploreQueue() { Attach(nullptr); }

void ManagerExploreQueue::Attach(TransferQueue *queue) {
  // The old queue is released first, so that it does not keep calling this object after a switch.
  if (transfers_ != nullptr) transfers_->SetFolderExpander(nullptr);
  transfers_ = queue;
  queue_.set_transfer_queue(queue);
  if (queue != nullptr) queue->SetFolderExpander(this);
}

Err ManagerExploreQueue::ExpandFolder(const FolderTransfer &transfer) {
  CTransferEntry *entry = transfer.entry.get();
  // Read anew for each folder, so a changed option applies from the next one on.
  queue_.set_hidden(transfers_ != nullptr && transfers_->options().hidden);
  const Err result = transfer.send
                         ? queue_.QueueSendFolder(transfer.local, transfer.url,
                                                  transfer.status_file, transfer.remove_on_error,
                                                  transfer.schedule, transfer.move, entry)
                         : queue_.QueueReceiveFolder(transfer.url, transfer.local,
                                                     transfer.status_file, transfer.remove_on_error,
                                                     transfer.schedule, transfer.move, entry);
  if (result == 0) FluxBrowser_SaveServerCacheData(transfer.url.c_str(), 0);
  return result;
}

void ManagerExploreQueue::StartTimer(int milliseconds) {
  // Set even without a window, so that timer_marked can tell the queue's holder to tick it.
  timer_ = true;
  if (window_) window_->StartTimer(milliseconds);
}

void ManagerExploreQueue::StopTimer() {
  timer_ = false;
  if (window_) window_->StopTimer();
}

void ManagerExploreQueue::ShowMessage(const std::string &text, const std::string &title,
                                      Icon icon) {
  if (window_) {
    window_->ShowMessage(text, title, icon);
    return;
  }
  Error("%s: %s", title.c_str(), text.c_str());
}

void ManagerExploreQueue::DisconnectServerIfUnused(const std::string &server_url) {
  calls_.Disconnect(server_url.c_str(), nullptr, nullptr);
}

}  // namespace fwc
