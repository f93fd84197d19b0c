// The progress filter: reports per interval, positions, the last report on
// removal and cancelling.
#include <fwsdk/Stream.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/test_streams.h"

using fwtest::ScriptStream;

namespace {

// Collects what the filter's callbacks report. The filter gets the address of this object as its
// user value, so the object must outlive the filter: removing it can still send a last report.
struct Reports {
  std::vector<std::pair<uint64_t, uint64_t>> progress;
  std::vector<float> rates;
  int cancel_after = -1;  // cancel once this many transfers were seen
  int transfers = 0;

  static void on_progress(void *user, uint64_t done, uint64_t total) {
    static_cast<Reports *>(user)->progress.emplace_back(done, total);
  }
  static void on_rate(void *user, float rate) {
    static_cast<Reports *>(user)->rates.push_back(rate);
  }
  static int on_cancel(void *user) {
    auto *self = static_cast<Reports *>(user);
    ++self->transfers;
    // The comparison is strict: with cancel_after at 1 the first transfer passes and the second is
    // cancelled. A negative value never cancels.
    return self->cancel_after >= 0 && self->transfers > self->cancel_after;
  }
};

}  // namespace

TEST(ProgressStreamTest, ReportsEveryTransferWithAZeroInterval) {
  Reports reports;
  ScriptStream *below = ScriptStream::create({{Err_None, "abcdef"}});
  Stream *stream = below->stream();
  // The stream variable is both input and output: it goes in as the lower stream and comes back as
  // the filter on top of it.
  ASSERT_EQ(ProgressStream_New(0, Reports::on_progress, Reports::on_rate, Reports::on_cancel,
                               &reports, &stream),
            Err_None);
  char buffer[4];
  uint32_t count = 0;
  EXPECT_EQ(Stream_Read(stream, 4, buffer, &count), Err_None);
  EXPECT_EQ(Stream_Write(stream, 3, "xyz", &count), Err_None);
  ASSERT_EQ(reports.progress.size(), 2u);
  EXPECT_EQ(reports.progress[0], std::make_pair(uint64_t{4}, uint64_t{4}));
  // Reads and writes advance one common position, 4 + 3 = 7. No total was set, so it follows the
  // position.
  EXPECT_EQ(reports.progress[1], std::make_pair(uint64_t{7}, uint64_t{7}));
  // No rate before the start time was set by the first transfer.
  EXPECT_LE(reports.rates.size(), 1u);
  // A total below the position is raised to it, so 50 is reported as 100.
  EXPECT_EQ(ProgressStream_SetPosition(stream, 100, 50), Err_None);
  EXPECT_EQ(reports.progress.back(), std::make_pair(uint64_t{100}, uint64_t{100}));
  // The new total of 500 is kept even though nothing is reported; the next read shows it.
  EXPECT_EQ(ProgressStream_SetPosition(stream, 100, 500), Err_None);  // unchanged: no report
  EXPECT_EQ(reports.progress.size(), 3u);
  EXPECT_EQ(Stream_Read(stream, 4, buffer, &count), Err_None);
  // Only "ef" is left below, so the read for 4 bytes moves 2 and the position becomes 102.
  EXPECT_EQ(reports.progress.back(), std::make_pair(uint64_t{102}, uint64_t{500}));
  Stream_Delete(stream);
}

TEST(ProgressStreamTest, LongIntervalReportsOnceThenOnRemoval) {
  Reports reports;
  ScriptStream *below = ScriptStream::create();
  Stream *stream = below->stream();
  ASSERT_EQ(ProgressStream_New(3600000, Reports::on_progress, nullptr, nullptr, &reports, &stream),
            Err_None);
  uint32_t count = 0;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Stream_Write(stream, 2, "ab", &count), Err_None);
  ASSERT_EQ(reports.progress.size(), 1u);  // the first transfer, then the interval holds
  EXPECT_EQ(reports.progress[0].first, 2u);
  EXPECT_EQ(ProgressStream_Remove(&stream), Err_None);
  EXPECT_EQ(stream, below->stream());
  ASSERT_EQ(reports.progress.size(), 2u);
  // Five writes of 2 bytes make 10. The removal delivers the state that the interval had held
  // back.
  EXPECT_EQ(reports.progress[1].first, 10u);
  // The variable now names the lower stream, which is no progress filter, so both calls refuse it
  // and it stays usable.
  EXPECT_EQ(ProgressStream_Remove(&stream), Err_NotFound);
  EXPECT_EQ(ProgressStream_SetPosition(stream, 1, 1), Err_NotFound);
  Stream_Delete(stream);
}

TEST(ProgressStreamTest, CancelGivesFourteenAfterMovingTheBytes) {
  Reports reports;
  reports.cancel_after = 1;
  ScriptStream *below = ScriptStream::create();
  Stream *stream = below->stream();
  ASSERT_EQ(ProgressStream_New(0, nullptr, nullptr, Reports::on_cancel, &reports, &stream),
            Err_None);
  uint32_t count = 0;
  EXPECT_EQ(Stream_Write(stream, 2, "ab", &count), Err_None);
  // The callback is asked after the transfer, so the cancelled write still counts its 2 bytes and
  // they reach the stream below.
  EXPECT_EQ(Stream_Write(stream, 2, "cd", &count), Err_Cancel);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(below->written, "abcd");
  EXPECT_EQ(Stream_WriteSync(stream, 2, "ef", &count), Err_Cancel);
  Stream_Delete(stream);
}
