// The progress filter 'stpr': counts the bytes moved through it and reports
// them, at most once per interval, to the caller's methods.
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>
#include <fwsdk/Time.h>

#include "foundation/stream_internal.h"

namespace {

using fwsdk::FilterStream;

// Sits on top of another stream and passes reads and writes straight down to it, adding the count
// of each successful one to its own totals. Reads and writes both end in iaccount, which updates
// the totals, reports if the interval has passed and then asks the cancel method. Timed reports,
// position changes and the final report on freeing share ireport, which stays silent while the
// done count is unchanged.
constexpr uint64_t kNothingReported = UINT64_MAX;

struct ProgressStream {
  FilterStream filter;
  ProgressStreamProgressMethod progress;
  ProgressStreamRateMethod rate;
  ProgressStreamCancelMethod cancel;
  void *user_data;
  uint32_t interval_ms;
  Time last_report;
  // Starts at kNothingReported, so even a done count of 0 passes as a change and gets a first
  // report.
  uint64_t last_reported;
  uint64_t done;
  uint64_t total;
  Time start;  // zero until the first transfer
  // Bytes that really passed through; ProgressStream_SetPosition leaves it alone, so a jump in
  // done does not distort the rate.
  uint64_t moved;
};

ProgressStream *iprogress(Stream *stream) { return reinterpret_cast<ProgressStream *>(stream); }

bool iis_zero(const Time &time) { return time.seconds == 0 && time.milliseconds == 0; }

// Reports the done count when it changed since the last report.
void ireport(ProgressStream *progress, const Time &now) {
  if (progress->done == progress->last_reported) return;
  progress->last_reported = progress->done;
  if (progress->progress != nullptr)
    progress->progress(progress->user_data, progress->done, progress->total);
  // 500,000 bytes moved over 2,000 ms are reported as 250,000 bytes per second. The elapsed check
  // below avoids dividing by zero.
  if (progress->rate != nullptr && !iis_zero(progress->start)) {
    double elapsed = Time_DiffMilliseconds(&progress->start, &now);
    if (elapsed > 0)
      progress->rate(progress->user_data,
                     static_cast<float>(static_cast<double>(progress->moved) * 1000.0 / elapsed));
  }
}

// Accounts for k bytes moved below; 14 when the cancel method asks to stop.
Err iaccount(ProgressStream *progress, uint32_t k) {
  progress->done += k;
  progress->moved += k;
  // The total grows with done and never stays below it: 900 of 1,000 plus 200 more becomes 1,100
  // of 1,100.
  if (progress->done > progress->total) progress->total = progress->done;
  Time now;
  Time_Get(&now);
  if (Time_DiffMilliseconds(&progress->last_report, &now) >= progress->interval_ms) {
    progress->last_report = now;
    ireport(progress, now);
  }
  // Set after the report above, so a report made during the first transfer carries no rate.
  if (iis_zero(progress->start)) progress->start = now;
  // Asked after every successful transfer, whatever the interval. The bytes have already moved and
  // been counted when Err_Cancel is returned.
  if (progress->cancel != nullptr && progress->cancel(progress->user_data) != 0) return Err_Cancel;
  return Err_None;
}

void ifree(ProgressStream *progress, bool drop_below) {
  Time now;
  Time_Get(&now);
  // The last report ignores the interval, so the final count reaches the caller before the record
  // is freed.
  ireport(progress, now);
  if (drop_below) Stream_Delete(progress->filter.below);
  Memory_Delete(progress);
}

void idelete(Stream *stream) { ifree(iprogress(stream), true); }

// Used for removal: the filter goes, but the stream below stays alive for the caller.
void ifree_kept_below(FilterStream *filter) {
  ifree(reinterpret_cast<ProgressStream *>(filter), false);
}

Err iread(Stream *stream, uint32_t n, void *buffer, uint32_t *count) {
  ProgressStream *progress = iprogress(stream);
  Err result = Stream_Read(progress->filter.below, n, buffer, count);
  if (result != Err_None) return result;
  return iaccount(progress, *count);
}

Err iwrite(Stream *stream, uint32_t n, const void *buffer, uint32_t *count) {
  ProgressStream *progress = iprogress(stream);
  Err result = Stream_Write(progress->filter.below, n, buffer, count);
  if (result != Err_None) return result;
  return iaccount(progress, *count);
}

const StreamMethodTable kProgressMethods = {idelete, iread, fwsdk::read_available_below, iwrite,
                                            fwsdk::find_type_below};

}  // namespace

extern "C" {

FWSDK_API Err ProgressStream_New(uint32_t interval_ms, ProgressStreamProgressMethod progress,
                                 ProgressStreamRateMethod rate, ProgressStreamCancelMethod cancel,
                                 void *user_data, Stream **stream) {
  auto *filter = static_cast<ProgressStream *>(Memory_NewZero(sizeof(ProgressStream)));
  if (filter == nullptr) return Err_Memory;
  Stream_Init(PROGRESS_STREAM_TYPE, &kProgressMethods, &filter->filter.header);
  filter->progress = progress;
  filter->rate = rate;
  filter->cancel = cancel;
  filter->user_data = user_data;
  filter->interval_ms = interval_ms;
  filter->last_reported = kNothingReported;
  // The caller's stream becomes the lower one and the filter takes its place in *stream; if memory
  // runs out, *stream is left as it was.
  filter->filter.below = *stream;
  *stream = &filter->filter.header;
  return Err_None;
}

FWSDK_API Err ProgressStream_SetPosition(Stream *stream, uint64_t done, uint64_t total) {
  Stream *found = Stream_FindType(stream, PROGRESS_STREAM_TYPE);
  if (found == nullptr) return Err_NotFound;
  ProgressStream *progress = iprogress(found);
  progress->done = done;
  progress->total = total > done ? total : done;
  if (done != progress->last_reported) {
    Time now;
    Time_Get(&now);
    // A new position is reported at once and restarts the interval.
    progress->last_report = now;
    ireport(progress, now);
  }
  return Err_None;
}

FWSDK_API Err ProgressStream_Remove(Stream **stream) {
  return fwsdk::remove_filter(stream, PROGRESS_STREAM_TYPE, ifree_kept_below);
}

}  // extern "C"
