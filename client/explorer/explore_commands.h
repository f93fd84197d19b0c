// The commands of an Explore window (menus, toolbar, accelerators and the
// panes' context menus) and the rules that enable them.
#pragma once

#include <vector>

namespace fwc {

enum ExploreCommandId : int {
  kExpCmdPreferences = 32779,
  kExpCmdHelpOnline = 32800,
  kExpCmdQuickHelp = 32802,
  kExpCmdNewFolder = 32807,
  kExpCmdOpen = 32820,
  kExpCmdDownloadTo = 32821,
  kExpCmdExploreMore = 32823,
  kExpCmdNewExplore = 32824,
  kExpCmdAddToProfile = 32825,
  kExpCmdRemoveExplore = 32833,
  kExpCmdByUrl = 32835,
  kExpCmdLogView = 32836,
  kExpCmdQuote = 32845,
  kExpCmdManager = 32848,
  kExpCmdChangePassword = 32853,
  kExpCmdExploreFromHere = 34772,
  kExpCmdLargeIcons = 34774,
  kExpCmdSmallIcons = 34775,
  kExpCmdList = 34776,
  kExpCmdDetails = 34777,
  kExpCmdRefresh = 34778,
  kExpCmdByName = 34780,
  kExpCmdByType = 34781,
  kExpCmdBySize = 34782,
  kExpCmdByDate = 34783,
  kExpCmdUpOneLevel = 34785,
  kExpCmdDelete = 34788,
  kExpCmdRename = 34789,
  kExpCmdProperties = 34790,
  kExpCmdCopy = 34792,
  kExpCmdPaste = 34793,
  kExpCmdSelectAll = 34794,
  kExpCmdInvertSelection = 34795,
  kExpCmdClose = 34799,
  kExpCmdToolbar = 34800,
  kExpCmdStatusBar = 34801,
  kExpCmdUpload = 34802,
  kExpCmdDownload = 34803,
  kExpCmdAbout = 57664,
};

// The menu text of a command ("&" marks the mnemonic, a tab the shown
// accelerator); empty for one without a menu item.
const char *ExploreCommandText(int command);

// The toolbar's commands in order; 0 is a separator.
const std::vector<int> &ExploreToolbarCommands();

// The view style command of a style and back (-1 for none).
int ViewStyleCommand(int style);
int ViewStyleOfCommand(int command);
// The sort command of a sort key and back (-1 for none).
int SortKeyCommand(int key);
int SortKeyOfCommand(int command);
// The list's column (Name, Size, Type, Modified, URL) and its sort key.
int SortKeyOfColumn(int column);

// What the window knows when it enables its commands.
struct ExploreCommandFacts {
  // The command target (the list's row or the tree's node a command
  // applies to) exists, and is remote.
  bool has_target = false;
  bool target_remote = false;
  // "node": the tree's context node, else the selected one.
  bool node_is_root = false;
  bool node_remote = false;
  // A tree node is selected; its item's abilities.
  bool node_selected = false;
  bool selected_remote = false;
  bool selected_can_create_folder = false;
  bool selected_can_rename = false;
  bool selected_can_change_password = false;
  // The list's selection and its first selected row.
  int selected_rows = 0;
  bool has_first_row = false;
  bool first_row_container = false;
  // The clipboard holds drop data that may be dropped on the target.
  bool clipboard_has_data = false;
  bool clipboard_drops_on_target = false;
};
bool IsExploreCommandEnabled(int command, const ExploreCommandFacts &facts);

// The context menus of the panes.
enum class ExploreMenu {
  kTreeNode,   // a tree node (menus 131 and 204)
  kListRow,    // a list row (menus 201 and 203)
  kListEmpty,  // the list's empty area (menu 202)
  kTreeEmpty,  // the tree's empty area (menu 205)
};
// What the item under the cursor (or, for the empty area, the selected
// tree node) is and can do.
struct ExploreMenuFacts {
  bool is_root = false;
  bool local = false;
  bool container = false;
  bool can_delete = false;
  bool can_rename = false;
  bool can_create_folder = false;
  bool paste_allowed = false;  // drop data on the clipboard that may drop here
  int selected_rows = 0;
};
// Whether the menu's command is grayed.
bool IsExploreMenuItemGrayed(ExploreMenu menu, int command, const ExploreMenuFacts &facts);

}  // namespace fwc
