// Shared by the fuzz targets. A target's body is written once with
// FUZZ_TARGET(name): the clang build of tests/fuzz/run_fuzz.sh makes it
// libFuzzer's entry point, the unit test build (FWSDK_FUZZ_REGRESSION) makes
// it a registered function that the regression suite calls on every input
// kept in tests/data/fuzz_regressions/<name>/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fwfuzz {

using Entry = int (*)(const uint8_t *data, size_t size);

// Registers a target for the regression suite; returns true.
bool register_target(const char *name, Entry entry);

[[noreturn]] inline void fail(const char *file, int line, const char *what) {
  std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, what);
  std::abort();
}

// The input's first byte picks a reader, the rest is what it reads.
struct Input {
  const uint8_t *data;
  size_t size;
  int choice(int count) const { return size > 0 ? data[0] % count : 0; }
  std::string text() const {
    return size > 1 ? std::string(reinterpret_cast<const char *>(data) + 1, size - 1)
                    : std::string();
  }
  const uint8_t *rest() const { return size > 1 ? data + 1 : nullptr; }
  size_t rest_size() const { return size > 1 ? size - 1 : 0; }
};

}  // namespace fwfuzz

// A check of what a reader promises (a round trip, a bound): aborts, which
// libFuzzer and the regression suite both report with the input.
#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::fwfuzz::fail(__FILE__, __LINE__, #condition))

#ifdef FWSDK_FUZZ_REGRESSION
#define FUZZ_TARGET(name)                                         \
  static int fuzz_entry_##name(const uint8_t *data, size_t size); \
  [[maybe_unused]] static const bool fuzz_registered_##name =     \
      ::fwfuzz::register_target(#name, fuzz_entry_##name);        \
  static int fuzz_entry_##name(const uint8_t *data, size_t size)
#else
#define FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
#endif
