// The settings of the Explore windows: the "Explorer" section of the
// program's profile settings, read and written by string-table numbers,
// and the rules that place the first window and split it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/window_placement.h"

namespace fwc {

// "ExplorerX"/"ExplorerY" before a window stored them.
constexpr int kExplorerPositionUnset = -255;
// Below this stored width the tree pane takes a quarter of the window.
constexpr int kMinTreeWidth = 32;

// The list pane's view styles.
enum ExploreViewStyle : int {
  kViewLargeIcons = 0,
  kViewDetails = 1,
  kViewSmallIcons = 2,
  kViewList = 3
};
// The list pane's sort keys.
enum ExploreSortKey : int {
  kSortName = 0,
  kSortSize = 1,
  kSortDate = 2,
  kSortType = 3,
  kSortUrl = 4
};
constexpr int kExploreColumnCount = 5;

struct ExplorerSettings {
  int x = kExplorerPositionUnset, y = kExplorerPositionUnset;
  int width = 300, height = 300;
  int tree_width = 0;
  std::string upload_path, download_to_path;  // native folders
  int auto_refresh = 0, auto_refresh_minutes = 10;
  int arrange_by = kSortName, ascend = 1, view_style = kViewList;
  int columns[kExploreColumnCount] = {200, 60, 100, 100, 100};  // Name Size Type Modified URL
  int show_avail_msg = 1, show_greeting = 0;
};

// The stored settings, defaults for what is missing. The view style is
// given as stored (see ViewStyleOf).
ExplorerSettings LoadExplorerSettings();
// Where the Upload and Download To choosers start: the stored folder, else
// the root (the "C:\" of the stored default).
std::string DefaultExplorerFolder();

// Writers; each value is written only when it differs from what is stored.
void StoreExplorerPlacement(const FrameRect &rect);
void StoreTreeWidth(int width);
void StoreUploadPath(const std::string &folder);
void StoreDownloadToPath(const std::string &folder);
// The list pane's own settings at its end; the column widths only when
// given (the list was in the details view).
void StoreListSettings(int arrange_by, int view_style, int ascend, const int *columns);

// Whether the list column's width (0 "ColName" to 4 "ColURL") is stored.
bool ExplorerColumnWidthStored(int column);

// The style a stored value gives: 0 to 3 as they are, anything else the
// list style.
int ViewStyleOf(int stored);
// The rectangle of a new Explore window: the stored one when no other
// Explore window is open and both coordinates were stored; else none (the
// default placement).
std::optional<FrameRect> NewExplorerRect(const ExplorerSettings &settings, bool other_window_open);
// The tree pane's width in a window of the client width.
int TreePaneWidth(int stored_width, int client_width);
// Whether a closing window stores its position and size: only the last
// Explore window, and only when it is not minimized.
bool StoresPlacementOnClose(bool last_window, bool minimized);

// The automatic refresh of a remote folder.
struct AutoRefreshState {
  bool on = false;
  uint32_t interval_seconds = 0;
  uint32_t last_tick_ms = 0;  // the last automatic refresh (or reset)
};
// Due when on with an interval, the list has rows, the selected node is a
// remote folder and more whole seconds than the interval have passed.
bool AutoRefreshDue(const AutoRefreshState &state, bool list_has_rows, bool node_remote,
                    uint32_t now_ms);

}  // namespace fwc
