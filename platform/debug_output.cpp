/*
 * Sends a diagnostic line to the hook if one is set, and otherwise to standard error or the file
 * that FWSDK_DEBUG names. A line that cannot be written is dropped without a report.
 */
#include "platform/debug_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace fwplat {
namespace {

std::mutex hook_lock;  // guards hook and hook_context
DebugHook hook = nullptr;
void *hook_context = nullptr;

void write_all(int fd, const char *text, size_t length) {
  // write may take only part of the text or be interrupted by a signal; the loop goes on with the
  // rest. Any other error gives up.
  while (length > 0) {
    ssize_t n = ::write(fd, text, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text += n;
    length -= static_cast<size_t>(n);
  }
}

}  // namespace

void set_debug_hook(DebugHook new_hook, void *context) {
  std::lock_guard<std::mutex> guard(hook_lock);
  hook = new_hook;
  hook_context = context;
}

void debug_output(const char *text) {
  if (text == nullptr) return;
  {
    // Held while the hook runs, so once set_debug_hook returns the old hook and context are no
    // longer in use. The mutex is not recursive: a hook must not call back into these functions.
    std::lock_guard<std::mutex> guard(hook_lock);
    if (hook != nullptr) {
      hook(hook_context, text);
      return;
    }
  }
  const char *target = std::getenv("FWSDK_DEBUG");
  if (target == nullptr || *target == '\0') return;
  size_t length = std::strlen(text);
  if (std::strcmp(target, "stderr") == 0) {
    write_all(STDERR_FILENO, text, length);
    return;
  }
  // One write per line with O_APPEND keeps lines of concurrent writers whole.
  int fd = ::open(target, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  write_all(fd, text, length);
  ::close(fd);
}

}  // namespace fwplat
