/*
 * Text and line arithmetic for a log window; no function here keeps state or touches a widget.
 */
#include "manager/file_info_model.h"

namespace fwc {

std::string FileInfoCaption(const std::string &display_name, bool has_text) {
  return has_text ? display_name : "Ferrowyn File Info";
}

std::string FileInfoText(const std::string &failure_status, const std::string &log) {
  if (failure_status.empty()) return log;
  std::string text;
  // Each '\n' of the status gains a '\r' before it; the log is appended unconverted.
  for (char c : failure_status) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return text + "\r\n\r\n" + log;
}

int FileInfoLinesToScroll(int line_count, int first_visible, int visible_lines) {
  const int lines = line_count - first_visible - 1 - visible_lines;
  return lines > 0 ? lines : 0;
}

}  // namespace fwc
