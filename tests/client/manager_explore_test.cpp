// The Manager document's explore request queue: a folder transfer entry is
// handed to it (at start for a folder URL, or when the worker finds the
// source is a folder), and quitWhenDone waits for the queue as well as for
// the entries.
#include <fwsdk/OS.h>
#include <fwsdk/Schedule.h>
#include <fwsdk/Time.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "client/fake_transfer_client.h"
#include "common/fw_test.h"
#include "core/drop_list.h"
#include "explorer/explore_queue.h"
#include "explorer/manager_explore_queue.h"
#include "queue/queue_driver.h"
#include "queue/transfer_queue.h"

namespace fwc {
namespace {

class ManagerExploreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, OS_Init("ManagerExploreTest", OSInit_CompanyName, "Maker", OSInit_NoServerStats,
                         OSInit_End));
    QueueOptions options;
    options.hidden = true;
    options.quit_when_done = true;
    queue_ = std::make_unique<TransferQueue>(windows_, options, calls_);
    ASSERT_TRUE(queue_->Open());
    // Plugged in as the program plugs it at start.
    folders_ = std::make_unique<ManagerExploreQueue>();
    folders_->Attach(queue_.get());
    std::filesystem::create_directories(downloads_);
  }
  void TearDown() override {
    folders_->queue().StopQueue();
    folders_.reset();
    EXPECT_EQ(nullptr, queue_->document().folder_expander()) << "unplugged as it goes";
    queue_.reset();
    OS_Exit(0);
  }
  CTransferEntry *Receive(const std::string &url) {
    const std::string local = downloads_ + "/pub";
    ReceiveRequest request;
    request.source = url.c_str();
    request.local_destination = local.c_str();
    request.status_file = fwtest::sandbox() + "/status.bat";
    EXPECT_EQ(0, queue_->Add(request));
    return queue_->document().entries().back();
  }
  CExploreStatusDlg &explore() { return folders_->queue(); }

  fwclienttest::FakeWindows windows_;
  fwclienttest::FakeCalls calls_;
  std::unique_ptr<TransferQueue> queue_;
  std::unique_ptr<ManagerExploreQueue> folders_;
  std::string downloads_ = fwtest::sandbox() + "/downloads";
};

TEST_F(ManagerExploreTest, AFolderUrlGoesToTheQueueAndTheProgramWaitsForIt) {
  CTransferEntry *entry = Receive("ftp://127.0.0.1/pub/");
  queue_->driver().OnTimer();
  ASSERT_EQ(1u, explore().pending().size());
  ExploreRequest *request = explore().pending().front();
  EXPECT_EQ(kExploreReceiveFolder, request->kind);
  EXPECT_EQ("ftp://127.0.0.1/pub/", request->url);
  EXPECT_EQ(downloads_, request->target) << "into the folder that holds the destination";
  EXPECT_EQ(entry, request->entry());
  EXPECT_EQ(fwtest::sandbox() + "/status.bat", request->status_file);
  EXPECT_TRUE(folders_->timer_marked()) << "the queue was started";
  EXPECT_FALSE(entry->status_file_flag()) << "the queue writes the status file now";
  EXPECT_TRUE(queue_->document().entries().empty())
      << "its entry goes, as a folder's found by its worker does: the files are the entries";

  // Nothing is left to transfer, but the folder's files are still to come.
  queue_->driver().OnTimer();
  EXPECT_EQ(0, windows_.exits);
  explore().StopQueue();
  queue_->driver().OnTimer();
  EXPECT_GE(windows_.exits, 1);
}

TEST_F(ManagerExploreTest, ASourceFoundToBeAFolderIsHandedOverUnlessOpenedForBrowsing) {
  CTransferEntry *entry = Receive("ftp://127.0.0.1/pub");
  TransferEntryRef hold(entry);
  queue_->driver().OnWorkerMessage(kMsgSourceIsFolder, TransferEntryRef(entry));
  ASSERT_EQ(1u, explore().pending().size());
  EXPECT_EQ("ftp://127.0.0.1/pub", explore().pending().front()->url);
  EXPECT_EQ(downloads_, explore().pending().front()->target);
  EXPECT_TRUE(queue_->document().entries().empty()) << "done, with no other file: removed";

  CTransferEntry *opened = Receive("ftp://127.0.0.1/other");
  opened->set_opened_by_url(true);
  queue_->driver().OnWorkerMessage(kMsgSourceIsFolder, TransferEntryRef(opened));
  EXPECT_EQ(1u, explore().pending().size()) << "an Open URL folder is not transferred";
  EXPECT_EQ(std::vector<std::string>{"ftp://127.0.0.1/other"}, windows_.explored_urls)
      << "it is opened for browsing";
  EXPECT_TRUE(queue_->document().entries().empty()) << "and its entry goes";
}

// The entry that ran is handed over with what is left of its schedule: a
// schedule whose only event has passed holds nothing more to occur, and
// the folder's files would wait for it for ever; they go now. A schedule
// still to come goes with them.
TEST_F(ManagerExploreTest, TheFolderFilesGoNowUnlessTheScheduleIsStillToCome) {
  struct Case {
    const char *name;
    int64_t event_offset;  // seconds from now of the one absolute event; 0: none
    bool handed_over;
  };
  const Case cases[] = {
      {"no event left", 0, false},
      {"an event tomorrow", 24 * 3600, true},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    Schedule *schedule = Schedule_New();
    ASSERT_NE(nullptr, schedule);
    if (test.event_offset != 0) {
      Time when;
      Time_Get(&when);
      when.seconds += static_cast<uint32_t>(test.event_offset);
      ScheduleEvent event{};
      ASSERT_EQ(0, ScheduleEvent_SetAbsolute(&when, &event));
      ASSERT_EQ(0, Schedule_AddEvent(schedule, nullptr, &event));
    }
    const std::string local = downloads_ + "/pub";
    const std::string url = std::string("ftp://127.0.0.1/") + test.name;
    ReceiveRequest request;
    request.source = url.c_str();
    request.local_destination = local.c_str();
    request.schedule = schedule;
    ASSERT_EQ(0, queue_->Add(request));
    Schedule_Delete(schedule);
    CTransferEntry *entry = queue_->document().entries().back();
    TransferEntryRef hold(entry);
    explore().StopQueue();
    queue_->driver().OnWorkerMessage(kMsgSourceIsFolder, TransferEntryRef(entry));
    ASSERT_FALSE(explore().pending().empty());
    EXPECT_EQ(test.handed_over, explore().pending().front()->schedule() != nullptr);
    explore().StopQueue();
  }
}

// A batch of the Send Files list is one entry: one file goes to the file of
// its name in the destination folder, a folder's files by a wildcard into
// the folder itself, several names as one entry of them all.
TEST_F(ManagerExploreTest, ASendBatchIsOneEntryOfItsNames) {
  const std::string folder = "ftpu://127.0.0.1/in/";
  struct Case {
    std::vector<std::string> names;  // SDK form
    std::string url, local;
    bool multi;
  } cases[] = {
      {{"/C|/tmp/a.txt"}, folder + "a.txt", "/C|/tmp/a.txt", false},
      {{"/C|/tmp/docs/*.txt"}, folder, "/C|/tmp/docs/*.txt", false},
      {{"/C|/tmp/a.txt", "/C|/tmp/docs/*.txt"}, folder, "", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.url);
    DropSubmission batch;
    batch.names = c.names;
    batch.send = true;
    batch.destination = folder;
    const size_t made = calls_.clients_made;
    ASSERT_EQ(0, SubmitNames(*queue_, batch));
    EXPECT_EQ(made + 1, calls_.clients_made) << "one entry";
    EXPECT_EQ(c.url, calls_.last()->url);
    if (!c.multi) {
      EXPECT_EQ(c.local, calls_.last()->local);
    }
    EXPECT_EQ(c.multi, queue_->document().entries().back()->IsMultiFile());
  }
}

}  // namespace
}  // namespace fwc
