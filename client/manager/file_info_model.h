// The file information windows apart from their widgets: at most one
// window per entry, the caption, when the log text is put in again and how
// far the view scrolls so that the last line is the bottom visible one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace fwc {

// "Ferrowyn File Info" until the first text, then the entry's name.
std::string FileInfoCaption(const std::string &display_name, bool has_text);

// Whether a refresh puts the text in again: only when the log's size
// changed, so a reader's scroll position stays while nothing new came.
inline bool FileInfoNeedsRefresh(bool has_text, uint32_t size, uint32_t last_size) {
  return has_text && size != last_size;
}

// The window's text: after a failed attempt the entry's status (which names
// the cause) comes first, then the log.
std::string FileInfoText(const std::string &failure_status, const std::string &log);

// Lines to scroll down so that the last line is the bottom visible line;
// 0 when it already shows.
int FileInfoLinesToScroll(int line_count, int first_visible, int visible_lines);

// The open windows by entry; Window is the window class, Entry the entry.
template <typename Entry, typename Window> class FileInfoWindowList {
 public:
  Window *Find(const Entry *entry) const {
    for (const auto &row : rows_)
      if (row.entry == entry) return row.window;
    return nullptr;
  }
  void Add(const Entry *entry, Window *window) { rows_.push_back({entry, window}); }
  void Remove(Window *window) {
    rows_.erase(std::remove_if(rows_.begin(), rows_.end(),
                               [window](const Row &r) { return r.window == window; }),
                rows_.end());
  }
  std::vector<Window *> WindowsOf(const Entry *entry) const {
    std::vector<Window *> out;
    for (const auto &row : rows_)
      if (row.entry == entry) out.push_back(row.window);
    return out;
  }
  std::vector<Window *> All() const {
    std::vector<Window *> out;
    for (const auto &row : rows_) out.push_back(row.window);
    return out;
  }
  size_t size() const { return rows_.size(); }

 private:
  struct Row {
    const Entry *entry;
    Window *window;
  };
  std::vector<Row> rows_;
};

}  // namespace fwc
