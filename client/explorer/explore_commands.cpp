/*
 * Maps the command numbers of an Explore window to menu texts, a toolbar order, view styles and
 * sort keys, and decides when a command may be used. The lookups run both ways over two small
 * tables, in which a position is the style or key and -1 means no match. Availability has two
 * separate rule sets: one answers whether a command is enabled from the window's state, the other
 * whether a context menu item is grayed from the item it applies to. Both work only on the facts
 * passed in and keep no state, so the caller has to gather fresh facts before each query.
 */
#include "explorer/explore_commands.h"

#include "explorer/explorer_settings.h"

namespace fwc {

// The texts are string literals, so the pointer stays valid for the whole run and must not be
// freed. A command without a case, such as kExpCmdUpOneLevel, gives an empty string rather than
// null.
const char *ExploreCommandText(int command) {
  switch (command) {
    case kExpCmdExploreFromHere:
      return "Explore From &Here";
    case kExpCmdNewExplore:
      return "&New Explore...\tF10";
    case kExpCmdExploreMore:
      return "Exp&lore More...\tF11";
    case kExpCmdAddToProfile:
      return "&Add To Explore Profile";
    case kExpCmdRemoveExplore:
      return "Remo&ve Explore";
    case kExpCmdOpen:
      return "&Open";
    case kExpCmdNewFolder:
      return "&Folder";
    case kExpCmdDownload:
      return "&Download";
    case kExpCmdDownloadTo:
      return "Dowload &To...";
    case kExpCmdUpload:
      return "&Upload...";
    case kExpCmdDelete:
      return "D&elete";
    case kExpCmdRename:
      return "Re&name";
    case kExpCmdProperties:
      return "P&roperties...";
    case kExpCmdClose:
      return "&Close";
    case kExpCmdCopy:
      return "&Copy\tCtrl+X";
    case kExpCmdPaste:
      return "&Paste\tCtrl+V";
    case kExpCmdSelectAll:
      return "Select &All\tCtrl+A";
    case kExpCmdInvertSelection:
      return "&Invert Selection";
    case kExpCmdQuote:
      return "&Quote...";
    case kExpCmdChangePassword:
      return "Change Pass&word...";
    case kExpCmdPreferences:
      return "P&references...";
    case kExpCmdToolbar:
      return "&Toolbar";
    case kExpCmdStatusBar:
      return "&Status Bar";
    case kExpCmdLargeIcons:
      return "Lar&ge Icons";
    case kExpCmdSmallIcons:
      return "S&mall Icons";
    case kExpCmdList:
      return "&List";
    case kExpCmdDetails:
      return "&Details";
    case kExpCmdByName:
      return "by &Name";
    case kExpCmdBySize:
      return "by &Size";
    case kExpCmdByDate:
      return "by &Date";
    case kExpCmdByType:
      return "by &Type";
    case kExpCmdByUrl:
      return "by &URL";
    case kExpCmdRefresh:
      return "&Refresh\tF5";
    case kExpCmdManager:
      return "M&anager";
    case kExpCmdQuickHelp:
      return "Quick &Help";
    case kExpCmdHelpOnline:
      return "Help &Online";
    default:
      return "";
  }
}

// The vector is built on the first call and kept for the rest of the run, so callers may hold the
// reference.
const std::vector<int> &ExploreToolbarCommands() {
  static const std::vector<int> kCommands = {kExpCmdUpOneLevel,
                                             kExpCmdNewExplore,
                                             kExpCmdExploreFromHere,
                                             0,
                                             kExpCmdRefresh,
                                             0,
                                             kExpCmdDownloadTo,
                                             kExpCmdDownload,
                                             kExpCmdUpload,
                                             0,
                                             kExpCmdCopy,
                                             kExpCmdPaste,
                                             0,
                                             kExpCmdDelete,
                                             kExpCmdProperties,
                                             0,
                                             kExpCmdLargeIcons,
                                             kExpCmdSmallIcons,
                                             kExpCmdList,
                                             kExpCmdDetails,
                                             0,
                                             kExpCmdManager};
  return kCommands;
}

namespace {

// Style by style: large icons, details, small icons, list.
constexpr int kStyleCommands[] = {kExpCmdLargeIcons, kExpCmdDetails, kExpCmdSmallIcons,
                                  kExpCmdList};
// Key by key: name, size, date, type, URL.
constexpr int kSortCommands[] = {kExpCmdByName, kExpCmdBySize, kExpCmdByDate, kExpCmdByType,
                                 kExpCmdByUrl};

// The array is taken by reference so that N follows the table's own length. The first match wins:
// kExpCmdSmallIcons in kStyleCommands gives 2.
template <size_t N> int index_of(const int (&table)[N], int command) {
  for (size_t i = 0; i < N; ++i)
    if (table[i] == command) return static_cast<int>(i);
  return -1;
}

}  // namespace

// The bound 4 must change together with kStyleCommands, as it is not taken from the table. Style 2
// gives kExpCmdSmallIcons, while 4 or a negative style gives -1 without reading the table.
int ViewStyleCommand(int style) { return style >= 0 && style < 4 ? kStyleCommands[style] : -1; }
int ViewStyleOfCommand(int command) { return index_of(kStyleCommands, command); }
// The bound 5 is tied to the length of kSortCommands in the same way; key 2 gives kExpCmdByDate.
int SortKeyCommand(int key) { return key >= 0 && key < 5 ? kSortCommands[key] : -1; }
int SortKeyOfCommand(int command) { return index_of(kSortCommands, command); }

// Columns and sort keys are ordered differently, so a column number must not be used as a key.
// Column 2 gives kSortType, for example, whereas the third sort command is the one by date.
int SortKeyOfColumn(int column) {
  constexpr int kKeys[kExploreColumnCount] = {kSortName, kSortSize, kSortType, kSortDate, kSortUrl};
  return column >= 0 && column < kExploreColumnCount ? kKeys[column] : -1;
}

// A command without a case is enabled. The facts start out false and zero, so with nothing filled
// in each command listed here is disabled.
bool IsExploreCommandEnabled(int command, const ExploreCommandFacts &f) {
  switch (command) {
    case kExpCmdExploreFromHere:
    case kExpCmdAddToProfile:
      return f.has_target;
    case kExpCmdRemoveExplore:
      return f.node_is_root;
    case kExpCmdOpen:
      // Needs a first selected row that is no container, in line with DecideOpen, which does
      // nothing for containers.
      return f.has_first_row && !f.first_row_container;
    case kExpCmdNewFolder:
      return f.selected_can_create_folder;
    case kExpCmdDownload:
    case kExpCmdDownloadTo:
      return f.node_remote;
    case kExpCmdUpload:
      return f.has_target && f.target_remote;
    case kExpCmdDelete:
    case kExpCmdProperties:
      return f.node_selected;
    case kExpCmdRename:
      // No selected row is fine, since the command then concerns the tree node; two or more rows
      // disable it.
      return f.node_selected && f.selected_rows <= 1 && f.selected_can_rename;
    case kExpCmdCopy:
      return f.node_selected || f.selected_rows > 0;
    case kExpCmdPaste:
      return f.clipboard_has_data && f.has_target && f.selected_rows <= 1 &&
             f.clipboard_drops_on_target;
    case kExpCmdQuote:
      return f.selected_remote;
    case kExpCmdChangePassword:
      return f.selected_remote && f.selected_can_change_password;
    default:
      return true;
  }
}

// The answer is the reverse of IsExploreCommandEnabled: true means the command cannot be used. The
// two empty-area menus are settled before the switch, so the item rules below apply to tree nodes
// and list rows only.
bool IsExploreMenuItemGrayed(ExploreMenu menu, int command, const ExploreMenuFacts &f) {
  if (menu == ExploreMenu::kTreeEmpty) return false;
  if (menu == ExploreMenu::kListEmpty) {
    if (command == kExpCmdNewFolder) return !f.can_create_folder;
    if (command == kExpCmdUpload) return f.local || !f.container;
    return false;
  }
  switch (command) {
    case kExpCmdRemoveExplore:
      return !f.is_root;
    case kExpCmdPaste:
      return !f.paste_allowed;
    case kExpCmdDownload:
    case kExpCmdDownloadTo:
      return f.local;
    case kExpCmdUpload:
      return f.local || !f.container;
    case kExpCmdDelete:
      return !f.can_delete;
    case kExpCmdRename:
      // The row count matters for a list row alone: with five rows selected a tree node can still
      // be renamed from its own menu.
      return !f.can_rename || (menu == ExploreMenu::kListRow && f.selected_rows > 1);
    case kExpCmdOpen:
      // A container is refused only in the row menu; the same command on a tree node stays
      // available.
      return menu == ExploreMenu::kListRow && f.container;
    default:
      return false;
  }
}

}  // namespace fwc
