// Small stream kinds that drive the filters in tests: a source that serves
// scripted chunks and results, and a sink that records what it is given.
#pragma once

#include <fwsdk/Stream.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace fwtest {

// One scripted answer: a result with the bytes served by that read. A read
// for fewer bytes than the step holds leaves the rest for the next read.
struct Step {
  Err result;
  std::string data;
};

// A source stream of kind 'test'. Once the script is used up every read gives
// 9. Writes are recorded in written; write_limit (0 none) caps each write's
// count, and write_fail_after makes writes fail with 1 once that many bytes
// were accepted.
struct ScriptStream {
  Stream header;
  std::deque<Step> script;
  std::string written;
  uint32_t write_limit = 0;
  uint64_t write_fail_after = UINT64_MAX;
  int reads = 0;
  int writes = 0;
  bool deleted_flag = false;
  bool *deleted = &deleted_flag;  // set when the stream is freed

  static constexpr StreamType kType = FWSDK_TAG('t', 'e', 's', 't');

  static Err read(Stream *stream, uint32_t n, void *buffer, uint32_t *count) {
    auto *self = reinterpret_cast<ScriptStream *>(stream);
    ++self->reads;
    if (self->script.empty()) return Err_Ended;
    Step &step = self->script.front();
    uint32_t take = n < step.data.size() ? n : static_cast<uint32_t>(step.data.size());
    std::memcpy(buffer, step.data.data(), take);
    *count = take;
    Err result = step.result;
    step.data.erase(0, take);
    if (step.data.empty()) self->script.pop_front();
    return result;
  }

  static Err write(Stream *stream, uint32_t n, const void *buffer, uint32_t *count) {
    auto *self = reinterpret_cast<ScriptStream *>(stream);
    ++self->writes;
    if (self->written.size() >= self->write_fail_after) return Err_Fail;
    uint32_t take = self->write_limit != 0 && n > self->write_limit ? self->write_limit : n;
    self->written.append(static_cast<const char *>(buffer), take);
    *count = take;
    return Err_None;
  }

  static void destroy(Stream *stream) {
    auto *self = reinterpret_cast<ScriptStream *>(stream);
    *self->deleted = true;
    delete self;
  }

  static const StreamMethodTable *methods() {
    static const StreamMethodTable table = {destroy, read, nullptr, write, nullptr};
    return &table;
  }

  // A heap stream owned by whoever holds its reference.
  static ScriptStream *create(std::deque<Step> script = {}) {
    auto *self = new ScriptStream;
    Stream_Init(kType, methods(), &self->header);
    self->script = std::move(script);
    return self;
  }

  Stream *stream() { return &header; }
};

// Steps serving text in chunks of the given size, all with result 0.
inline std::deque<Step> chunked(const std::string &text, size_t chunk) {
  std::deque<Step> steps;
  for (size_t at = 0; at < text.size(); at += chunk)
    steps.push_back({Err_None, text.substr(at, chunk)});
  return steps;
}

// Reads a stream with reads of n bytes until it ends or fails, at most
// max_calls reads (so a stream that never ends cannot hang the test).
inline std::string read_all(Stream *stream, uint32_t n, Err *last = nullptr,
                            int max_calls = 100000) {
  std::string out;
  std::vector<char> buffer(n);
  Err result = Err_None;
  for (int call = 0; call < max_calls; ++call) {
    uint32_t count = 0;
    result = Stream_Read(stream, n, buffer.data(), &count);
    out.append(buffer.data(), count);
    if (result != Err_None && result != Err_Block) break;
  }
  if (last != nullptr) *last = result;
  return out;
}

}  // namespace fwtest
