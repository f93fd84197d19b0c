// What an Explore window decides without a display: its settings and
// placement, the enabling of its commands and context menus, the item
// list's order and texts, and which URLs its tree nodes show.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/formatting.h"
#include "core/profile_settings.h"
#include "explorer/explore_commands.h"
#include "explorer/explore_view_rules.h"
#include "explorer/explorer_settings.h"
#include "explorer/icon_rows_layout.h"
#include "res/string_ids.h"

namespace {

using namespace fwc;

// The first load must run before any store, because both go through the same profile: defaults can
// only be seen while nothing is stored. A second load then shows what each Store function wrote,
// and a direct profile read checks the keys.
TEST(ExplorerSettings, DefaultsThenStoredValuesAndOnlyChangesAreWritten) {
  ExplorerSettings s = LoadExplorerSettings();
  EXPECT_EQ(kExplorerPositionUnset, s.x);
  EXPECT_EQ(kExplorerPositionUnset, s.y);
  EXPECT_EQ(300, s.width);
  EXPECT_EQ(300, s.height);
  EXPECT_EQ(0, s.tree_width);
  EXPECT_EQ(10, s.auto_refresh_minutes);
  EXPECT_EQ(0, s.auto_refresh);
  EXPECT_EQ(kViewList, s.view_style);
  EXPECT_EQ(1, s.ascend);
  EXPECT_EQ(1, s.show_avail_msg);
  EXPECT_EQ(0, s.show_greeting);
  EXPECT_EQ((std::vector<int>{200, 60, 100, 100, 100}),
            std::vector<int>(std::begin(s.columns), std::end(s.columns)));
  EXPECT_EQ("/", s.upload_path);

  // The rectangle holds edges, while the profile keeps position and size: 640 - 40 gives the width
  // 600 and 450 - 50 the height 400 expected after the reload.
  StoreExplorerPlacement(FrameRect{40, 50, 640, 450});
  StoreTreeWidth(180);
  const int columns[kExploreColumnCount] = {150, 70, 90, 110, 120};
  StoreListSettings(kSortDate, kViewDetails, 0, columns);
  StoreUploadPath("/tmp/up");
  s = LoadExplorerSettings();
  EXPECT_EQ(40, s.x);
  EXPECT_EQ(50, s.y);
  EXPECT_EQ(600, s.width);
  EXPECT_EQ(400, s.height);
  EXPECT_EQ(180, s.tree_width);
  EXPECT_EQ(kSortDate, s.arrange_by);
  EXPECT_EQ(kViewDetails, s.view_style);
  EXPECT_EQ(0, s.ascend);
  EXPECT_EQ(120, s.columns[4]);
  EXPECT_EQ("/tmp/up", s.upload_path);
  // Reading the profile directly pins the key names. Renaming a key in both the store and load
  // code would still pass the round trip above, yet would lose the settings users already have;
  // these two lines catch that.
  EXPECT_EQ(600, GetProfileInt("Explorer", "ExplorerWidth", 0));
  EXPECT_EQ(120, GetProfileInt("Explorer", "ColURL", 0));

  // Without the details view the column widths stay as they were.
  StoreListSettings(kSortName, kViewList, 1, nullptr);
  // A null column array means "do not touch the widths", so the 120 stored for the URL column
  // earlier in this test has to survive the switch to the list view.
  EXPECT_EQ(120, LoadExplorerSettings().columns[4]);
}

// These rules take their inputs as arguments, so the settings struct is filled by hand here and
// nothing has to be stored in the profile first.
TEST(ExplorerSettings, PlacementSplitViewStyleAndAutoRefreshRules) {
  ExplorerSettings s;
  struct Placement {
    int x, y;
    bool other_open;
    bool placed;
  } placements[] = {
      {10, 20, false, true},
      {10, kExplorerPositionUnset, false, false},  // X set, Y not: the default placement
      {kExplorerPositionUnset, 20, false, false},
      {10, 20, true, false},  // only the first window takes the stored place
  };
  // Only the position and the other-window flag vary. With the size fixed at 500 by 400, a stored
  // place of 10, 20 must give the edges 10, 20, 510, 420; an empty result leaves the default
  // placement to the caller.
  for (const Placement &p : placements) {
    s.x = p.x;
    s.y = p.y;
    s.width = 500;
    s.height = 400;
    auto rect = NewExplorerRect(s, p.other_open);
    EXPECT_EQ(p.placed, rect.has_value()) << p.x << "," << p.y << " " << p.other_open;
    if (rect) {
      EXPECT_EQ((FrameRect{10, 20, 510, 420}), *rect);
    }
  }

  // A stored width under 32 counts as unusable and a quarter of the client width replaces it: 20
  // in 800 gives 200, 31 in 400 gives 100. From 32 on the stored value is kept, even where it is
  // less than a quarter, as with 250 and 800 it is more.
  struct Split {
    int stored, client, expected;
  } splits[] = {{20, 800, 200}, {0, 600, 150}, {31, 400, 100}, {32, 400, 32}, {250, 800, 250}};
  for (const Split &c : splits)
    EXPECT_EQ(c.expected, TreePaneWidth(c.stored, c.client)) << c.stored;

  // The valid styles are 0 to 3. Values on either side of that range, which a damaged profile
  // could hold, fall back to the list view.
  struct Style {
    int stored, expected;
  } styles[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, kViewList}, {-1, kViewList}, {4, kViewList}};
  for (const Style &c : styles) EXPECT_EQ(c.expected, ViewStyleOf(c.stored)) << c.stored;

  EXPECT_TRUE(StoresPlacementOnClose(true, false));
  EXPECT_FALSE(StoresPlacementOnClose(true, true));
  EXPECT_FALSE(StoresPlacementOnClose(false, false));

  // One minute: due after 61 whole seconds, never for a local folder.
  AutoRefreshState on{true, 60, 1000};
  // The elapsed milliseconds are cut to whole seconds and must exceed the interval: 60999 ms
  // counts as 60 seconds, which is not more than 60, while 61000 ms counts as 61.
  EXPECT_FALSE(AutoRefreshDue(on, true, true, 1000 + 60999));
  EXPECT_TRUE(AutoRefreshDue(on, true, true, 1000 + 61000));
  EXPECT_FALSE(AutoRefreshDue(on, true, false, 1000 + 600000)) << "local folder";
  EXPECT_FALSE(AutoRefreshDue(on, false, true, 1000 + 600000)) << "no rows";
  EXPECT_FALSE(AutoRefreshDue(AutoRefreshState{false, 60, 0}, true, true, 600000)) << "off";
  EXPECT_FALSE(AutoRefreshDue(AutoRefreshState{true, 0, 0}, true, true, 600000)) << "interval 0";
  // The last refresh lies 296 ms before the 32-bit tick count returns to zero, so at tick 70000
  // the unsigned difference is 70296 ms, or 70 whole seconds. Comparing the ticks directly would
  // see time running backwards and stop refreshing.
  EXPECT_TRUE(AutoRefreshDue(AutoRefreshState{true, 60, 4294967000u}, true, true, 70000))
      << "the tick count wrapped";
}

// Each set of facts is a copy of an earlier one with a few fields changed, so a differing result
// in the table can be traced to those fields. The order of the copies matters: a field set later
// on a base does not reach its copies.
TEST(ExploreCommands, EnablingFollowsTargetNodeSelectionAndClipboard) {
  ExploreCommandFacts none;
  ExploreCommandFacts remote_folder;
  remote_folder.has_target = remote_folder.target_remote = true;
  remote_folder.node_remote = remote_folder.node_selected = remote_folder.selected_remote = true;
  remote_folder.selected_can_create_folder = remote_folder.selected_can_rename = true;
  ExploreCommandFacts root = remote_folder;
  root.node_is_root = true;
  ExploreCommandFacts local = remote_folder;
  // Only the three remote flags are cleared; the target, the selected node and the rename and
  // new-folder abilities stay set. That isolates what being local costs: the transfers and Quote
  // go, Delete remains.
  local.target_remote = local.node_remote = local.selected_remote = false;
  ExploreCommandFacts two_rows = remote_folder;
  two_rows.selected_rows = 2;
  two_rows.has_first_row = true;
  ExploreCommandFacts file_row = remote_folder;
  file_row.selected_rows = 1;
  file_row.has_first_row = true;
  ExploreCommandFacts pastable = file_row;
  pastable.clipboard_has_data = pastable.clipboard_drops_on_target = true;
  // The clipboard still has data here, but the target does not take it. Paste needs both facts, so
  // holding data alone is not enough.
  ExploreCommandFacts clipboard_refused = pastable;
  clipboard_refused.clipboard_drops_on_target = false;
  ExploreCommandFacts password = remote_folder;
  password.selected_can_change_password = true;

  // The facts are held by reference, so the objects named in the table must outlive the loop
  // below.
  struct Case {
    const char *what;
    const ExploreCommandFacts &facts;
    int command;
    bool enabled;
  } cases[] = {
      {"nothing", none, kExpCmdExploreFromHere, false},
      {"nothing", none, kExpCmdNewExplore, true},
      {"nothing", none, kExpCmdExploreMore, true},
      {"nothing", none, kExpCmdDelete, false},
      {"nothing", none, kExpCmdProperties, false},
      {"nothing", none, kExpCmdCopy, false},
      {"nothing", none, kExpCmdRefresh, true},
      {"nothing", none, kExpCmdSelectAll, true},
      {"nothing", none, kExpCmdClose, true},
      {"remote", remote_folder, kExpCmdExploreFromHere, true},
      {"remote", remote_folder, kExpCmdAddToProfile, true},
      {"remote", remote_folder, kExpCmdRemoveExplore, false},
      {"root", root, kExpCmdRemoveExplore, true},
      {"remote", remote_folder, kExpCmdDownload, true},
      {"remote", remote_folder, kExpCmdDownloadTo, true},
      {"remote", remote_folder, kExpCmdUpload, true},
      {"remote", remote_folder, kExpCmdNewFolder, true},
      {"remote", remote_folder, kExpCmdRename, true},
      {"remote", remote_folder, kExpCmdQuote, true},
      {"remote", remote_folder, kExpCmdChangePassword, false},
      {"password", password, kExpCmdChangePassword, true},
      {"local", local, kExpCmdDownload, false},
      {"local", local, kExpCmdDownloadTo, false},
      {"local", local, kExpCmdUpload, false},
      {"local", local, kExpCmdQuote, false},
      {"local", local, kExpCmdDelete, true},
      {"two rows", two_rows, kExpCmdRename, false},
      {"two rows", two_rows, kExpCmdCopy, true},
      {"two rows", two_rows, kExpCmdOpen, true},
      {"file row", file_row, kExpCmdOpen, true},
      {"file row", file_row, kExpCmdPaste, false},
      {"pastable", pastable, kExpCmdPaste, true},
      {"refused", clipboard_refused, kExpCmdPaste, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.enabled, IsExploreCommandEnabled(c.command, c.facts)) << c.what << " " << c.command;

  ExploreCommandFacts folder_row = file_row;
  folder_row.first_row_container = true;
  EXPECT_FALSE(IsExploreCommandEnabled(kExpCmdOpen, folder_row)) << "a folder row is not opened";
  // Paste was enabled with one selected row and the same clipboard; a second row alone turns it
  // off, as the target is then no longer a single item.
  ExploreCommandFacts paste_two = pastable;
  paste_two.selected_rows = 2;
  EXPECT_FALSE(IsExploreCommandEnabled(kExpCmdPaste, paste_two));
}

// The flag here is the reverse of the one in the enabling test: true means the item is grayed. The
// same facts are asked about in several menus, since the answer depends on the menu as well as on
// the item.
TEST(ExploreCommands, ContextMenusGrayWhatTheItemCannotDo) {
  ExploreMenuFacts local_file;
  local_file.local = true;
  local_file.can_delete = local_file.can_rename = true;
  ExploreMenuFacts remote_folder;
  remote_folder.container = remote_folder.can_delete = remote_folder.can_rename = true;
  ExploreMenuFacts remote_root = remote_folder;
  remote_root.is_root = true;
  remote_root.can_delete = false;
  // The row count matters only to the list. With two rows selected, Rename is grayed in the row
  // menu but stays available in the tree menu, which acts on its node.
  ExploreMenuFacts two_selected = remote_folder;
  two_selected.selected_rows = 2;
  struct Case {
    ExploreMenu menu;
    const ExploreMenuFacts &facts;
    int command;
    bool grayed;
  } cases[] = {
      {ExploreMenu::kTreeNode, remote_folder, kExpCmdRemoveExplore, true},
      {ExploreMenu::kTreeNode, remote_root, kExpCmdRemoveExplore, false},
      {ExploreMenu::kTreeNode, remote_root, kExpCmdDelete, true},
      {ExploreMenu::kTreeNode, remote_folder, kExpCmdDownload, false},
      {ExploreMenu::kTreeNode, local_file, kExpCmdDownload, true},
      {ExploreMenu::kTreeNode, local_file, kExpCmdDownloadTo, true},
      {ExploreMenu::kTreeNode, local_file, kExpCmdUpload, true},
      {ExploreMenu::kTreeNode, remote_folder, kExpCmdUpload, false},
      {ExploreMenu::kTreeNode, remote_folder, kExpCmdPaste, true},
      {ExploreMenu::kTreeNode, two_selected, kExpCmdRename, false},
      {ExploreMenu::kListRow, two_selected, kExpCmdRename, true},
      {ExploreMenu::kListRow, remote_folder, kExpCmdRename, false},
      {ExploreMenu::kListRow, remote_folder, kExpCmdOpen, true},
      {ExploreMenu::kListRow, local_file, kExpCmdOpen, false},
      {ExploreMenu::kListRow, local_file, kExpCmdUpload, true},
      {ExploreMenu::kListEmpty, remote_folder, kExpCmdNewFolder, true},
      {ExploreMenu::kListEmpty, remote_folder, kExpCmdUpload, false},
      {ExploreMenu::kListEmpty, local_file, kExpCmdUpload, true},
  };
  // New Folder is grayed in the table for the plain remote folder because its create flag was
  // never set. Setting that one flag must be enough to free the item.
  ExploreMenuFacts can_create = remote_folder;
  can_create.can_create_folder = true;
  EXPECT_FALSE(IsExploreMenuItemGrayed(ExploreMenu::kListEmpty, kExpCmdNewFolder, can_create));
  for (const Case &c : cases)
    EXPECT_EQ(c.grayed, IsExploreMenuItemGrayed(c.menu, c.command, c.facts))
        << static_cast<int>(c.menu) << " " << c.command;
}

// The ids are written as numbers on purpose of comparison: the whole sequence must match, zeros
// included, so a renumbered, moved or dropped command fails even where the constants still agree
// among themselves.
TEST(ExploreCommands, ToolbarOrderStylesSortKeysAndColumns) {
  const std::vector<int> expected = {34785, 32824, 34772, 0,     34778, 0,     32821, 34803,
                                     34802, 0,     34792, 34793, 0,     34788, 34790, 0,
                                     34774, 34775, 34776, 34777, 0,     32848};
  EXPECT_EQ(expected, ExploreToolbarCommands());
  // Large icons, details, small icons, list.
  EXPECT_EQ(34774, ViewStyleCommand(0));
  EXPECT_EQ(34777, ViewStyleCommand(1));
  EXPECT_EQ(34775, ViewStyleCommand(2));
  EXPECT_EQ(34776, ViewStyleCommand(3));
  // The command ids do not run in style order (style 1 is 34777, style 2 is 34775), so neither
  // direction can be computed as an offset. The round trip checks that the two mappings stay
  // inverse.
  for (int style = 0; style < 4; ++style)
    EXPECT_EQ(style, ViewStyleOfCommand(ViewStyleCommand(style)));
  // A command that selects no view style gives -1, which cannot be mistaken for one of the styles
  // 0 to 3.
  EXPECT_EQ(-1, ViewStyleOfCommand(kExpCmdRefresh));
  // Name, size, date, type, URL.
  const int sort_commands[] = {34780, 34782, 34783, 34781, 32835};
  // Sort keys and command ids also run in different orders: key 1, size, is 34782, while key 3,
  // type, is 34781. Both directions are checked for each key.
  for (int key = 0; key < 5; ++key) {
    EXPECT_EQ(sort_commands[key], SortKeyCommand(key));
    EXPECT_EQ(key, SortKeyOfCommand(sort_commands[key]));
  }
  // The columns Name, Size, Type, Modified, URL.
  EXPECT_EQ((std::vector<int>{kSortName, kSortSize, kSortType, kSortDate, kSortUrl}),
            (std::vector<int>{SortKeyOfColumn(0), SortKeyOfColumn(1), SortKeyOfColumn(2),
                              SortKeyOfColumn(3), SortKeyOfColumn(4)}));
}

// Takes the rows by value, so the caller's list keeps its order for the next case. The sort is
// stable: rows that compare as equal stay in input order, which makes the expected names definite
// even for ties.
std::vector<std::string> sorted_names(std::vector<ExploreRowKey> rows, int key, bool ascending) {
  std::stable_sort(rows.begin(), rows.end(), [&](const ExploreRowKey &a, const ExploreRowKey &b) {
    // The direction goes into the comparison instead of reversing the sorted result; a reversal
    // would put the folders last.
    return CompareExploreRows(a, b, key, ascending) < 0;
  });
  std::vector<std::string> names;
  for (const ExploreRowKey &r : rows) names.push_back(r.name);
  return names;
}

// The mixed-case names show that case is ignored: "C.bin" follows "b.txt", though a byte
// comparison would put it first. Both folders have size 0 and come out in name order when sorted
// by size, but by type they tie and keep the input order, "Zeta" before "alpha".
TEST(ExploreListOrder, FoldersFirstThenByTheKeyInEitherOrder) {
  const std::vector<ExploreRowKey> rows = {
      {false, "b.txt", 300, {200, 0}, "Text", "ftp://h/b.txt"},
      {true, "Zeta", 0, {100, 0}, "Folder", "ftp://h/Zeta/"},
      {false, "a.TXT", 1500, {300, 0}, "text", "ftp://h/a.TXT"},
      {true, "alpha", 0, {400, 0}, "Folder", "ftp://h/alpha/"},
      {false, "C.bin", 20, {100, 0}, "Binary", "ftp://h/C.bin"},
  };
  struct Case {
    int key;
    bool ascending;
    std::vector<std::string> expected;
  } cases[] = {
      {kSortName, true, {"alpha", "Zeta", "a.TXT", "b.txt", "C.bin"}},
      {kSortName, false, {"Zeta", "alpha", "C.bin", "b.txt", "a.TXT"}},
      {kSortSize, true, {"alpha", "Zeta", "C.bin", "b.txt", "a.TXT"}},
      {kSortSize, false, {"Zeta", "alpha", "a.TXT", "b.txt", "C.bin"}},
      {kSortDate, true, {"Zeta", "alpha", "C.bin", "b.txt", "a.TXT"}},
      {kSortType, true, {"Zeta", "alpha", "C.bin", "b.txt", "a.TXT"}},
      {kSortUrl, true, {"alpha", "Zeta", "a.TXT", "b.txt", "C.bin"}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.expected, sorted_names(rows, c.key, c.ascending)) << c.key << " " << c.ascending;
  // A row compared with its copy must give 0. A nonzero result would claim that each comes before
  // the other in one of the orders, and std::stable_sort requires a consistent ordering.
  ExploreRowKey same = rows[0];
  EXPECT_EQ(0, CompareExploreRows(rows[0], same, kSortSize, true)) << "equal sizes are equal";
}

TEST(ExploreListTexts, CountsSummaryLabelsAndTitles) {
  EXPECT_EQ("0 object(s)", ObjectCountText(0));
  EXPECT_EQ("10000 object(s)", ObjectCountText(10000));
  // The expected text calls FormatSize itself, so this checks how the summary is put together and
  // does not break when the size format changes.
  EXPECT_EQ("2 object(s) selected, " + FormatSize(3000, nullptr, UINT32_MAX, true),
            SelectionSummaryText(2, 3000, 2));
  // The third argument, the number of files, decides whether a size is shown, not the byte total.
  // Both this case and the next total 0 bytes, but only the one that counts a file shows a size.
  EXPECT_EQ("1 object(s) selected", SelectionSummaryText(1, 0, 0)) << "a folder alone";
  EXPECT_EQ("1 object(s) selected, " + FormatSize(0, nullptr, UINT32_MAX, true),
            SelectionSummaryText(1, 0, 1))
      << "an empty file";

  // Spaces, tabs and line ends are cut from both ends only; the space inside the label stays.
  EXPECT_EQ("New name", TrimLabel(" \t New name\r\n"));
  EXPECT_EQ("", TrimLabel(" \n\r\t"));
  EXPECT_EQ("a b", TrimLabel("a b"));

  const std::string site = "Site";
  // The folder name appears in braces after the site. With the flag set, as in the next case, the
  // site name stands alone, and without a site only the plain title is left.
  EXPECT_EQ("Upload -> Site{docs}", UploadDialogTitle(&site, false, "docs"));
  EXPECT_EQ("Upload -> Site", UploadDialogTitle(&site, true, "Site"));
  EXPECT_EQ("Upload", UploadDialogTitle(nullptr, false, "docs"));
}

// A node shows a URL only if both name the same folder. A trailing slash makes no difference and a
// missing FTP port equals 21, but scheme, user, port and the case of the path all count. A
// subfolder is not shown by its parent's node.
TEST(ExploreTreeUrls, WhichNodeShowsAUrlAndWhichRootCoversIt) {
  struct Case {
    const char *node, *url;
    bool shows;
  } cases[] = {
      {"ftp://u@h/pub/", "ftp://u@h/pub", true},
      {"ftp://u@h/pub", "ftp://u@h/pub/", true},
      {"ftp://u@h/pub/", "ftp://u@h/pub/", true},
      {"ftp://u@h/pub/", "ftp://u@h/Pub/", false},
      {"ftp://u@h/pub/", "ftp://v@h/pub/", false},
      {"ftp://u@h/pub/", "ftp://u@h:2121/pub/", false},
      {"ftp://u@h:21/pub/", "ftp://u@h/pub/", true},
      {"ftp://u@h/pub/", "http://u@h/pub/", false},
      {"ftp://u@h/", "ftp://u@h", true},
      {"ftp://u@h/pub/", "ftp://u@h/pub/x/", false},
      {"file:///C|/tmp/a/", "file:///C|/tmp/a", true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.shows, UrlShowsSameFolder(c.node, c.url)) << c.node << " " << c.url;

  // Covering is wider than showing: deeper paths count too, and scheme and host match in either
  // case. A missing final slash is forgiven, but "pu" is not under "pub" merely because the two
  // begin alike.
  EXPECT_TRUE(RootCoversUrl("ftp://h/pub/", "FTP://H/pub/x/y"));
  EXPECT_TRUE(RootCoversUrl("ftp://h/pub/", "ftp://h/pub"));
  EXPECT_FALSE(RootCoversUrl("ftp://h/pub/", "ftp://h/pu"));
  EXPECT_FALSE(RootCoversUrl("", "ftp://h/"));
  // Only the part before the path is compared here, again without regard to case, so different
  // folders on one host match and different hosts do not.
  EXPECT_TRUE(UrlHeadsMatch("ftp://h/", "FTP://h/pub/"));
  EXPECT_FALSE(UrlHeadsMatch("ftp://g/", "ftp://h/pub/"));

  // The last path segment is removed whether or not a slash follows it, and the result keeps its
  // own final slash, so it can be passed in again to climb one more level.
  EXPECT_EQ("ftp://h/a/", ParentFolderUrl("ftp://h/a/b/"));
  EXPECT_EQ("ftp://h/a/", ParentFolderUrl("ftp://h/a/b"));
  EXPECT_EQ("ftp://h/", ParentFolderUrl("ftp://h/a/"));
  EXPECT_EQ("", ParentFolderUrl("ftp://h/"));

  // The log is named after host and port; the user name and the path are left out, so folders on
  // one server share a log. Without a port the scheme supplies it, 21 for FTP and 443 for HTTPS,
  // and a slash ending the directory is not doubled.
  EXPECT_EQ("/cache/files.example-2121.log",
            ProtocolLogPath("/cache", "ftp://u@files.example:2121/pub/"));
  EXPECT_EQ("/cache/files.example-21.log", ProtocolLogPath("/cache/", "ftp://files.example/"));
  EXPECT_EQ("/cache/w.example-443.log", ProtocolLogPath("/cache", "https://w.example/"));
  EXPECT_EQ("", ProtocolLogPath("/cache", "file:///C|/tmp/")) << "a local folder has no log";
}

// The icon views fill rows left to right, then down: three cells of 100
// pixels to a row of 330 (5 pixels of margin), the fourth item below the
// first.
TEST(IconRowsLayout, RowsLeftToRightThenDown) {
  const IconRowsLayout layout(100, 60, 5);
  EXPECT_EQ(3, layout.Columns(330));
  // A window narrower than one cell still gets a column. Items are placed by dividing their index
  // by this count, so it must not reach zero.
  EXPECT_EQ(1, layout.Columns(40)) << "at least one to a row";
  const int columns = layout.Columns(330);
  struct Case {
    long index;
    int x, y;
  } cells[] = {{0, 5, 5}, {1, 105, 5}, {2, 205, 5}, {3, 5, 65}, {7, 105, 125}};
  // For index 7, 7 / 3 is row 2 and 7 % 3 is column 1, so the cell starts at 5 + 100 = 105 and 5 +
  // 2 * 60 = 125. Half a cell is then added to hit its middle, which must lead back to the same
  // index.
  for (const Case &c : cells) {
    const IconCell cell = layout.CellOf(c.index, columns);
    EXPECT_EQ(c.x, cell.x) << c.index;
    EXPECT_EQ(c.y, cell.y) << c.index;
    EXPECT_EQ(c.index, layout.IndexAt(cell.x + 50, cell.y + 30, 8, columns)) << c.index;
  }
  EXPECT_EQ(-1, layout.IndexAt(2, 2, 8, columns)) << "in the margin";
  // Here (320 - 5) / 100 is column 3, one past the last. Without a check on the column, the point
  // would pass for item 3, which sits at the start of the next row.
  EXPECT_EQ(-1, layout.IndexAt(320, 10, 8, columns)) << "right of the last column";
  // This point is in row 2, column 2, so its index is 2 * 3 + 2 = 8. The cell is within the grid,
  // but the items end at 7.
  EXPECT_EQ(-1, layout.IndexAt(250, 130, 8, columns)) << "past the last item";
  // Eight items at three to a row need three rows, the last partly filled, plus the margin of 5
  // above and below: 190. With no items only the two margins remain.
  EXPECT_EQ(10 + 3 * 60, layout.TotalHeight(8, columns));
  EXPECT_EQ(10, layout.TotalHeight(0, columns));
}

// Where the keys take the focus mark among 8 items, 3 to a row, 2 rows to
// a page.
TEST(IconRowsLayout, KeyMovesKeepTheirColumn) {
  // Left and right step through the index and so cross rows, as from 2 to 3. Down from 5 would
  // reach 8, which does not exist, so it lands on the last item, 7. A page is 2 * 3 = 6 items;
  // page up from 4 would pass the top and stops at 1, the first row of the same column.
  struct Case {
    IconMove move;
    long from, to;
  } cases[] = {
      {IconMove::kRight, 2, 3},    {IconMove::kRight, 7, 7},  {IconMove::kLeft, 3, 2},
      {IconMove::kLeft, 0, 0},     {IconMove::kDown, 1, 4},   {IconMove::kDown, 5, 7},
      {IconMove::kDown, 7, 7},     {IconMove::kUp, 4, 1},     {IconMove::kUp, 2, 2},
      {IconMove::kHome, 5, 0},     {IconMove::kEnd, 1, 7},    {IconMove::kPageDown, 1, 7},
      {IconMove::kPageDown, 0, 6}, {IconMove::kPageUp, 7, 1}, {IconMove::kPageUp, 4, 1},
      {IconMove::kRight, -1, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.to, IconMoveTarget(c.move, c.from, 8, 3, 2))
        << static_cast<int>(c.move) << " from " << c.from;
  // With no mark yet (-1) a move starts at item 0, as the last table row shows, but an empty list
  // has no item to take it, so the result stays -1.
  EXPECT_EQ(-1, IconMoveTarget(IconMove::kDown, -1, 0, 3, 2)) << "no items";
}

}  // namespace
