// The Manager's windows over a queue of scripted transfers, in this
// process, as the widget tests open them: the Manager window 940 pixels
// wide at the screen's corner, shown.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "client/fake_transfer_client.h"
#include "explorer/manager_explore_queue.h"
#include "manager/wx/manager_windows.h"
#include "queue/transfer_queue.h"
#include "widget_session.h"

namespace fwwidget {

struct ManagerSession {
  // Makes the windows over a new queue and waits until the Manager window
  // stands on screen; hidden: as a hidden run makes them, nothing shown.
  void Open(bool hidden = false) {
    windows = std::make_unique<ManagerWindows>(hidden, [] {});
    fwc::QueueOptions options;
    options.hidden = hidden;
    queue = std::make_unique<fwc::TransferQueue>(*windows, options, calls);
    ASSERT_TRUE(queue->Open());
    folders = std::make_unique<fwc::ManagerExploreQueue>();
    folders->Attach(queue.get());
    windows->Open(*queue, *folders);
    queue->Start();
    if (hidden) return;
    windows->frame()->SetSize(0, 0, 940, 420);
    windows->frame()->Show();
    ASSERT_TRUE(WaitFor([&] { return windows->frame()->IsShownOnScreen(); }));
  }
  // As the program ends: the windows let go of the queue, whose transfers
  // stop, and the Manager window goes (before the SDK ends).
  void Close() {
    if (windows == nullptr) return;
    windows->Detach();
    folders.reset();
    queue.reset();
    ManagerFrame *frame = windows->frame();
    if (frame != nullptr) frame->Destroy();
    windows.reset();
    if (frame != nullptr) {
      EXPECT_TRUE(WaitGone(frame)) << "the Manager window stayed";
    }
  }

  fwclienttest::FakeCalls calls;
  std::unique_ptr<ManagerWindows> windows;
  std::unique_ptr<fwc::TransferQueue> queue;
  std::unique_ptr<fwc::ManagerExploreQueue> folders;
};

}  // namespace fwwidget
