// The progress a worker stages and Poll publishes: only the values whose
// bits were staged reach the shown side, and the bits are taken once.
#include <gtest/gtest.h>

#include "queue/transfer_worker.h"

namespace fwc {
namespace {

TEST(TransferProgress, PublishesOnlyTheStagedValuesAndTakesTheBits) {
  struct Case {
    int bits;
    bool size, message, done, total, seconds;
  } cases[] = {
      {0, false, false, false, false, false},
      {kStagedSize, true, false, false, false, false},
      {kStagedMessage, false, true, false, false, false},
      {kStagedDone, false, false, true, false, false},
      {kStagedTotal, false, false, false, true, false},
      {kStagedSeconds, false, false, false, false, true},
      {kStagedRecord | kStagedKind | kStagedReason | kStagedThroughput | kStagedInfo, false, false,
       false, false, false},
      {kStagedSize | kStagedMessage | kStagedDone | kStagedTotal | kStagedSeconds, true, true, true,
       true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bits);
    TransferProgress progress;
    progress.shown = {1, "shown", 2, 3, 4};
    progress.staged = {10, "staged", 20, 30, 40};
    progress.bits = c.bits;
    EXPECT_EQ(c.bits, progress.Publish());
    EXPECT_EQ(0, progress.bits);
    EXPECT_EQ(c.size ? 10u : 1u, progress.shown.size);
    EXPECT_EQ(c.message ? "staged" : "shown", progress.shown.message);
    EXPECT_EQ(c.done ? 20u : 2u, progress.shown.done);
    EXPECT_EQ(c.total ? 30u : 3u, progress.shown.total);
    EXPECT_EQ(c.seconds ? 40 : 4, progress.shown.seconds);
    // The staged values stay for the next report; a second publish without
    // new bits changes nothing.
    progress.shown = {1, "shown", 2, 3, 4};
    EXPECT_EQ(0, progress.Publish());
    EXPECT_EQ(1u, progress.shown.size);
    EXPECT_EQ("shown", progress.shown.message);
  }
}

}  // namespace
}  // namespace fwc
