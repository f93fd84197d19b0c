// The size of the transfer buffer: a quarter second of data at the
// server's expected throughput, rounded up to a power-of-two multiple that
// grows with the throughput, between 1 KB and 256 KB.
#include <cmath>

#include "engine/transfer/qrt_step.h"

namespace fwsdk {

namespace {
constexpr int32_t kMinBuffer = 1024;
constexpr int32_t kMaxBuffer = 262144;
constexpr int32_t kNoThroughputBuffer = 4096;
}  // namespace

int32_t qrt_buffer_size_for(float throughput) {
  if (throughput == 0) return kNoThroughputBuffer;
  double x = (static_cast<double>(throughput) - 1024.0) / 1048576.0;
  double quarter_second = std::trunc(x * 262144.0);
  int k = 12 - static_cast<int>(std::trunc(x * -4.0));
  if (k < 12) k = 12;
  if (k > 16) k = 16;
  double unit = std::ldexp(1.0, k);
  double size = std::ceil(quarter_second / unit) * unit;
  if (size < kMinBuffer) size = kMinBuffer;
  if (size > kMaxBuffer) size = kMaxBuffer;
  return static_cast<int32_t>(size);
}

}  // namespace fwsdk
