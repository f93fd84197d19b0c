/*
 * Moves the Explore windows' settings between one section of the profile store and an
 * ExplorerSettings value, and makes the small decisions based on them. Loading passes each
 * number's initial value in the struct as the default of its read, so a missing entry leaves that
 * value standing. The writers go through put and put_text, which read first and skip a write that
 * would change nothing. From ViewStyleOf on, the functions touch no store and work on their
 * arguments alone.
 */
#include "explorer/explorer_settings.h"

#include "core/profile_settings.h"
#include "res/string_ids.h"

namespace fwc {

namespace {

// In the order of ExplorerSettings::columns, since one index serves both arrays when loading and
// storing.
constexpr int kColumnIds[kExploreColumnCount] = {
    kIdsEntryColName, kIdsEntryColSize, kIdsEntryColType, kIdsEntryColModified, kIdsEntryColURL};

int get(int entry, int default_value) {
  return GetProfileIntById(kIdsSectionExplorer, entry, default_value);
}

// Writes the value unless the store already holds it.
void put(int entry, int value) {
  // Two different defaults tell a stored value from a missing one.
  const int stored = get(entry, value);
  // A missing entry returns whichever default it is given. For value 5 it reads as 5, then 6, and
  // 5 is written; a stored 5 reads as 5 twice and is skipped.
  if (stored == value && get(entry, value + 1) == value) return;
  WriteProfileIntById(kIdsSectionExplorer, entry, value);
}

void put_text(int entry, const std::string &text) {
  if (GetProfileStringById(kIdsSectionExplorer, entry, "") == text) return;
  WriteProfileStringById(kIdsSectionExplorer, entry, text);
}

}  // namespace

std::string DefaultExplorerFolder() { return "/"; }

ExplorerSettings LoadExplorerSettings() {
  ExplorerSettings s;
  s.x = get(kIdsEntryExplorerX, s.x);
  s.y = get(kIdsEntryExplorerY, s.y);
  s.width = get(kIdsEntryExplorerWidth, s.width);
  s.height = get(kIdsEntryExplorerHeight, s.height);
  s.tree_width = get(kIdsEntryTreeViewWidth, s.tree_width);
  s.upload_path =
      GetProfileStringById(kIdsSectionExplorer, kIdsEntryUploadPath, DefaultExplorerFolder());
  s.download_to_path =
      GetProfileStringById(kIdsSectionExplorer, kIdsEntryDownloadToPath, DefaultExplorerFolder());
  s.auto_refresh = get(kIdsEntryAutoRefresh, s.auto_refresh);
  s.auto_refresh_minutes = get(kIdsEntryAutoRefreshMinutes, s.auto_refresh_minutes);
  s.arrange_by = get(kIdsEntryArrangeBy, s.arrange_by);
  s.ascend = get(kIdsEntryAscendSort, s.ascend);
  s.view_style = get(kIdsEntryViewStyle, s.view_style);
  for (int i = 0; i < kExploreColumnCount; ++i) s.columns[i] = get(kColumnIds[i], s.columns[i]);
  s.show_avail_msg = get(kIdsEntryShowAvailMsg, s.show_avail_msg);
  s.show_greeting = get(kIdsEntryShowGreeting, s.show_greeting);
  return s;
}

void StoreExplorerPlacement(const FrameRect &rect) {
  put(kIdsEntryExplorerX, rect.left);
  put(kIdsEntryExplorerY, rect.top);
  // The store holds a size, not the far edges: left 100 and right 400 are kept as 100 and 300,
  // which NewExplorerRect adds up again.
  put(kIdsEntryExplorerWidth, rect.right - rect.left);
  put(kIdsEntryExplorerHeight, rect.bottom - rect.top);
}

void StoreTreeWidth(int width) { put(kIdsEntryTreeViewWidth, width); }
void StoreUploadPath(const std::string &folder) { put_text(kIdsEntryUploadPath, folder); }
void StoreDownloadToPath(const std::string &folder) { put_text(kIdsEntryDownloadToPath, folder); }

void StoreListSettings(int arrange_by, int view_style, int ascend, const int *columns) {
  put(kIdsEntryArrangeBy, arrange_by);
  put(kIdsEntryViewStyle, view_style);
  put(kIdsEntryAscendSort, ascend);
  if (columns != nullptr)
    for (int i = 0; i < kExploreColumnCount; ++i) put(kColumnIds[i], columns[i]);
}

bool ExplorerColumnWidthStored(int column) {
  if (column < 0 || column >= kExploreColumnCount) return false;
  // Two different defaults tell a stored value from a missing one.
  const int entry = kColumnIds[column];
  // A missing width reads as 0 and then 1, which differ; a stored one, even 0, reads the same
  // twice.
  return get(entry, 0) == get(entry, 1);
}

int ViewStyleOf(int stored) { return stored >= 0 && stored <= 3 ? stored : kViewList; }

std::optional<FrameRect> NewExplorerRect(const ExplorerSettings &settings, bool other_window_open) {
  if (other_window_open || settings.x == kExplorerPositionUnset ||
      settings.y == kExplorerPositionUnset)
    return std::nullopt;
  return FrameRect{settings.x, settings.y, settings.x + settings.width,
                   settings.y + settings.height};
}

int TreePaneWidth(int stored_width, int client_width) {
  // The initial width 0 is below 32, so a window 800 wide gives its tree 200.
  return stored_width < kMinTreeWidth ? client_width / 4 : stored_width;
}

bool StoresPlacementOnClose(bool last_window, bool minimized) { return last_window && !minimized; }

bool AutoRefreshDue(const AutoRefreshState &state, bool list_has_rows, bool node_remote,
                    uint32_t now_ms) {
  if (!state.on || state.interval_seconds == 0 || !list_has_rows || !node_remote) return false;
  // The unsigned difference stays right when the millisecond counter wraps. The division drops the
  // fraction and the comparison is strict: with an interval of 600, 600999 ms is not yet due and
  // 601000 ms is.
  return (now_ms - state.last_tick_ms) / 1000 > state.interval_seconds;
}

}  // namespace fwc
