// Pumping bytes from one stream into another through one block.
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>
#include <fwsdk/Thread.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>

#include "foundation/file_internal.h"

namespace {

constexpr uint64_t kUnlimited = UINT64_MAX;
// A kernel copy moves no bytes through the block, so it may take bigger steps
// (fewer system calls) while the source is still checked between steps. The
// step starts at kKernelCopyStep and follows the copy's speed: it doubles
// while a step takes less than kKernelCopyQuick (a page-cached copy then
// needs few calls, as cp makes) and halves while one takes longer than
// kKernelCopySlow (a slow disk still sees a stop within about that time).
constexpr uint64_t kKernelCopyStep = 16u << 20;
constexpr uint64_t kKernelCopyMinStep = 1u << 20;
constexpr uint64_t kKernelCopyMaxStep = 1u << 30;
constexpr auto kKernelCopyQuick = std::chrono::milliseconds(20);
constexpr auto kKernelCopySlow = std::chrono::milliseconds(100);

// The source is read atomically before every block, so another thread may
// clear it (Pipe_ClearSource) to stop the pump.
Stream *isource(Pipe *pipe) {
  return std::atomic_ref<Stream *>(pipe->source).load(std::memory_order_acquire);
}

// Between two bare files the kernel copies a block without passing it through
// the program (copy_file_range); the pump still goes block by block and reads
// the source pointer before each. The descriptors carry the files' positions,
// as the files' own reads and writes do. Returns false when the kernel cannot
// copy between these files, so the caller moves the block itself.
bool ikernel_copy(Stream *source, Stream *destination, uint32_t want, uint32_t *moved,
                  bool *ended) {
  if (Stream_GetType(source, fwsdk::tag("file")) == nullptr ||
      Stream_GetType(destination, fwsdk::tag("file")) == nullptr)
    return false;
  auto *from = reinterpret_cast<File *>(source);
  auto *to = reinterpret_cast<File *>(destination);
  for (;;) {
    ssize_t n = ::copy_file_range(from->fd, nullptr, to->fd, nullptr, want, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;  // e.g. an append-mode target: copy by hand
    *moved = static_cast<uint32_t>(n);
    *ended = n == 0;
    return true;
  }
}

Err ipump(Pipe *pipe, uint64_t n, bool unlimited, uint64_t *copied) {
  *copied = 0;
  auto *block = static_cast<uint8_t *>(Memory_New(PIPE_BLOCK_SIZE));
  if (block == nullptr) return Err_Memory;
  uint64_t remaining = n;
  Err result = Err_None;
  bool kernel_copy = true;
  uint64_t kernel_step = kKernelCopyStep;
  while (unlimited || remaining > 0) {
    Stream *source = isource(pipe);
    if (source == nullptr) {
      result = Err_Cancel;
      break;
    }
    uint32_t want = !unlimited && remaining < PIPE_BLOCK_SIZE ? static_cast<uint32_t>(remaining)
                                                              : PIPE_BLOCK_SIZE;
    if (kernel_copy && pipe->destination != nullptr) {
      uint32_t moved = 0;
      bool ended = false;
      uint32_t step =
          static_cast<uint32_t>(unlimited ? kernel_step : std::min(remaining, kernel_step));
      const auto started = std::chrono::steady_clock::now();
      if (ikernel_copy(source, pipe->destination, step, &moved, &ended)) {
        if (ended) {
          result = Err_Ended;
          break;
        }
        const auto took = std::chrono::steady_clock::now() - started;
        if (moved == step && took < kKernelCopyQuick)
          kernel_step = std::min(kernel_step * 2, kKernelCopyMaxStep);
        else if (took > kKernelCopySlow)
          kernel_step = std::max(kernel_step / 2, kKernelCopyMinStep);
        *copied += moved;
        if (!unlimited) remaining -= moved;
        continue;
      }
      kernel_copy = false;
    }
    uint32_t read = 0;
    result = Stream_Read(source, want, block, &read);
    if (result != Err_None && result != Err_Block) break;
    if (read > want) read = want;  // a kind that overstates its count moves no more
    uint32_t moved = read;
    if (read > 0 && pipe->destination != nullptr) {
      result = Stream_WriteSync(pipe->destination, read, block, &moved);
    } else if (read == 0 && result == Err_Block) {
      Thread_Yield();
    }
    *copied += moved;
    if (!unlimited) remaining -= moved;
    if (result != Err_None && result != Err_Block) break;
    result = Err_None;
  }
  Memory_Delete(block);
  if (result == Err_Ended && unlimited) result = Err_None;
  return result;
}

}  // namespace

extern "C" {

FWSDK_API Err Pipe_Pump64(Pipe *pipe, uint64_t n, uint64_t *count) {
  uint64_t copied = 0;
  Err result = ipump(pipe, n, n == kUnlimited, &copied);
  if (count != nullptr) *count = copied;
  return result;
}

FWSDK_API Err Pipe_Pump(Pipe *pipe, uint32_t n, uint32_t *count) {
  uint64_t copied = 0;
  Err result = ipump(pipe, n, n == UINT32_MAX, &copied);
  if (copied >= UINT32_MAX && n == UINT32_MAX) {
    // The 32-bit count cannot tell this copy from "all": say so.
    copied = UINT32_MAX;
    if (result == Err_None) result = Err_Exceed;
  }
  if (count != nullptr) *count = static_cast<uint32_t>(copied);
  return result;
}

}  // extern "C"
