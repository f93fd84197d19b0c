/*
 * Turns an entry's state code into a word, wraps the word in batch text and puts the text on disk
 * through a temporary file and a rename. WriteStatusFile builds on StatusFileText, which builds on
 * StatusFileWord. Calls share no state, and a failure is both logged and returned as an error
 * code.
 */
#include "queue/status_file.h"

#include <fcntl.h>
#include <fwsdk/Error.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/client_paths.h"

namespace fwc {

const char *StatusFileWord(int state) {
  static const char *const kWords[] = {"INVALID", "WAITING", "WAITING", "ACTIVE", "STOP",
                                       "STOP",    "ERROR",   "DONE",    "ERROR",  "NOTEXIST"};
  // The code indexes the table, 3 giving ACTIVE and 9 NOTEXIST, so a negative code must be caught
  // here as well.
  if (state < 0 || state > 9) return "";
  return kWords[state];
}

std::string StatusFileText(const std::string &path, int state) {
  return std::string("set ZelvaneStatus=") + StatusFileWord(state) + "\r\ndel \"" + path + "\"";
}

int WriteStatusFile(const std::string &path, int state) {
  if (path.empty()) return 0;
  if (path.find_first_of("\"\r\n%") != std::string::npos) {
    Error("Status file path refused (it holds a quote, a line end or a percent sign)");
    return Err_Invalid;
  }
  std::vector<char> temporary(path.begin(), path.end());
  const char kSuffix[] = "zzvtempXXXXXX";
  // sizeof counts the terminating zero, so mkostemp gets a C string ending in the six X's it
  // replaces in place.
  temporary.insert(temporary.end(), kSuffix, kSuffix + sizeof kSuffix);
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    Err result = Error_FromErrno(errno);
    Error("Could not write temp file, error code: %d", result);
    return result;
  }
  const std::string text = StatusFileText(path, state);
  // The first error is kept: close runs even after a failed write, but its own error counts only
  // when the write succeeded.
  int error = WriteAllBytes(fd, text.data(), text.size()) ? 0 : errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.data(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.data());
    Err result = Error_FromErrno(error);
    Error("Could not write status file, error code: %d", result);
    return result;
  }
  return 0;
}

}  // namespace fwc
