/*
 * Implements the two panes of a browsing window, a folder tree and an item list, with the images
 * and context menus they share. Selecting a tree node fills the list from a listing already in
 * memory or queues a read of it. FillFolder merges a listing into a node's children and refills
 * the list when that node is the selected one. Tree nodes own their items through NodeData, while
 * the list keeps items_, names_ and icons_ as parallel vectors indexed by row. Commands chosen
 * from the menus run later through CallAfter, once the event being handled is over.
 */
#include "explorer/wx/explore_panes.h"

#include <fwsdk/FluxBrowser.h>
#include <fwsdk/OS.h>
#include <wx/activityindicator.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <functional>

#include "controls/wx/right_press.h"
#include "core/formatting.h"
#include "core/wx/message_box.h"
#include "explorer/explore_commands.h"
#include "explorer/explore_paths.h"
#include "explorer/explore_profile.h"
#include "explorer/explore_view_rules.h"
#include "explorer/explorer_settings.h"
#include "explorer/opened_files.h"
#include "explorer/shell_file_ops.h"
#include "explorer/wx/desktop_icons.h"
#include "explorer/wx/explore_frame.h"
#include "explorer/wx/explore_icon_rows.h"

namespace fwexplore {

namespace {

// Text outside the controls is UTF-8 in std::string. These two convert it where it enters or
// leaves the toolkit.
wxString wx_text(const std::string &text) { return wxString::FromUTF8(text); }
std::string utf8(const wxString &text) { return text.utf8_string(); }

// A tree node's explore item, owned by the node.
class NodeData : public wxTreeItemData {
 public:
  // Takes ownership of the item, which goes with the node's data when the node is deleted.
  // AddChild passes -1 as the profile id, since only a root stands for a profile.
  NodeData(fwc::CExploreItem *item, int profile_id) : item(item), profile_id(profile_id) {}
  std::unique_ptr<fwc::CExploreItem> item;
  int profile_id;  // a root's profile in the program's list
};

bool is_dot_name(const std::string &name) { return name == "." || name == ".."; }

// Whatever is neither a file nor a link gets a place in the tree, so servers and other container
// types count as folders here.
bool folder_like(FluxObjectType type) {
  return type != FluxObjectType_File && type != FluxObjectType_Link;
}

// The context menus' commands; 0 is a separator.
const std::vector<int> &menu_commands(fwc::ExploreMenu menu, bool server_node) {
  using namespace fwc;
  static const std::vector<int> kTree = {kExpCmdExploreFromHere,
                                         kExpCmdAddToProfile,
                                         0,
                                         kExpCmdNewFolder,
                                         0,
                                         kExpCmdDownload,
                                         kExpCmdDownloadTo,
                                         kExpCmdUpload,
                                         0,
                                         kExpCmdCopy,
                                         kExpCmdPaste,
                                         0,
                                         kExpCmdDelete,
                                         kExpCmdRename,
                                         kExpCmdRemoveExplore,
                                         0,
                                         kExpCmdRefresh,
                                         kExpCmdProperties};
  static const std::vector<int> kServer = {kExpCmdExploreFromHere,
                                           kExpCmdAddToProfile,
                                           0,
                                           kExpCmdDownload,
                                           kExpCmdDownloadTo,
                                           kExpCmdUpload,
                                           0,
                                           kExpCmdPaste,
                                           0,
                                           kExpCmdQuote,
                                           kExpCmdChangePassword,
                                           0,
                                           kExpCmdRename,
                                           kExpCmdRemoveExplore,
                                           0,
                                           kExpCmdRefresh,
                                           kExpCmdProperties};
  static const std::vector<int> kRow = {kExpCmdOpen,
                                        kExpCmdExploreFromHere,
                                        0,
                                        kExpCmdDownload,
                                        kExpCmdDownloadTo,
                                        kExpCmdUpload,
                                        0,
                                        kExpCmdCopy,
                                        kExpCmdPaste,
                                        0,
                                        kExpCmdDelete,
                                        kExpCmdRename,
                                        0,
                                        kExpCmdProperties};
  static const std::vector<int> kEmpty = {
      kExpCmdNewFolder, kExpCmdUpload,          0, kExpCmdPaste,  0,
      kExpCmdSelectAll, kExpCmdInvertSelection, 0, kExpCmdRefresh};
  static const std::vector<int> kTreeEmpty = {kExpCmdNewExplore, kExpCmdExploreMore};
  // The server variant matters only for a tree node. The other three menus come out the same
  // whatever server_node says.
  if (menu == ExploreMenu::kTreeEmpty) return kTreeEmpty;
  if (menu == ExploreMenu::kListEmpty) return kEmpty;
  if (menu == ExploreMenu::kListRow) return kRow;
  return server_node ? kServer : kTree;
}

// Shows the menu and gives the chosen command, 0 for none.
int run_menu(wxWindow *window, fwc::ExploreMenu menu, bool server_node,
             const fwc::ExploreMenuFacts &facts, const wxPoint &at) {
  wxMenu popup;
  for (int command : menu_commands(menu, server_node)) {
    if (command == 0) {
      popup.AppendSeparator();
      continue;
    }
    // Each command of the table is added and then grayed by rule, so a menu keeps its layout
    // whatever the item allows.
    popup.Append(ExploreMenuId(command), fwc::ExploreCommandText(command));
    popup.Enable(ExploreMenuId(command), !fwc::IsExploreMenuItemGrayed(menu, command, facts));
  }
  const int chosen = window->GetPopupMenuSelectionFromUser(popup, at);
  // A dismissed menu gives wxID_NONE, turned into 0 here. The tables reserve 0 for separators, so
  // it cannot be mistaken for a command.
  return chosen == wxID_NONE ? 0 : ExploreCommandOfMenuId(chosen);
}

// What the menu of the item sees; Paste asks the clipboard.
fwc::ExploreMenuFacts menu_facts(CFtpBrowser &frame, const fwc::CExploreItem &item, bool root) {
  fwc::ExploreMenuFacts facts;
  facts.paste_allowed = frame.ClipboardDropsOn(item, true);
  facts.is_root = root;
  facts.local = item.IsLocal();
  facts.container = item.IsContainer();
  facts.can_delete = item.CanDelete();
  // A root may be renamed even where its item says no, the same rule OnBeginLabelEdit applies.
  facts.can_rename = root || item.CanRename();
  facts.can_create_folder = item.CanCreateFolder();
  return facts;
}

}  // namespace

// ---- images ----

ExploreImages::ExploreImages()
    : small_(new wxImageList(16, 16, true)), large_(new wxImageList(32, 32, true)) {}

// SetImageList leaves the ownership of a list with the caller, so both are freed here. The
// controls must not draw from them after this.
ExploreImages::~ExploreImages() {
  delete small_;
  delete large_;
}

// Both lists grow in step: an image is added to the small and the large one together, so one index
// serves both sizes. Adding to only one of them would shift the indexes of all images that follow.
int ExploreImages::IndexOf(ProgramImage image) {
  auto found = indexes_.find(image);
  if (found != indexes_.end()) return found->second;
  const int index = small_->Add(ProgramImageBitmap(image, 16));
  large_->Add(ProgramImageBitmap(image, 32));
  indexes_[image] = index;
  return index;
}

int ExploreImages::IndexOf(const fwc::ExploreIcon &icon) {
  if (icon.role == fwc::ExploreIconRole::kFileType) {
    auto found = file_types_.find(icon.extension);
    if (found == file_types_.end()) {
      const wxBitmap small = DesktopFileTypeBitmap(icon.extension, 16);
      const wxBitmap large = DesktopFileTypeBitmap(icon.extension, 32);
      // Unless the desktop gives both sizes, -1 is what gets remembered for the extension. The
      // desktop is then not asked again, and the lookup falls through to the program's own image.
      int index = -1;
      if (small.IsOk() && large.IsOk()) {
        index = small_->Add(small);
        large_->Add(large);
      }
      found = file_types_.emplace(icon.extension, index).first;
    }
    if (found->second >= 0) return found->second;
  }
  return IndexOf(ExploreIconImage(icon));
}

// Adds a marked twin of an image the first time it is asked for and remembers it under the plain
// image's index. An index outside the list, such as -1, comes back unchanged.
int ExploreImages::MarkedIndexOf(int index) {
  if (index < 0 || index >= small_->GetImageCount()) return index;
  auto found = marked_.find(index);
  if (found != marked_.end()) return found->second;
  const int marked = small_->Add(WithLocalCopyMark(small_->GetBitmap(index)));
  large_->Add(WithLocalCopyMark(large_->GetBitmap(index)));
  marked_[index] = marked;
  return marked;
}

// ---- the folder tree ----

CShellViewTreeList::CShellViewTreeList(wxWindow *parent, CFtpBrowser &frame)
    : wxTreeCtrl(
          parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
          wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_EDIT_LABELS | wxTR_HIDE_ROOT | wxTR_SINGLE),
      frame_(frame) {
  SetImageList(frame.images().small_list());
  // The hidden root lets several servers stand side by side at the top level. It has no item, and
  // ItemOf gives null for it.
  hidden_root_ = AddRoot("");
  Bind(wxEVT_TREE_SEL_CHANGED, &CShellViewTreeList::OnSelChanged, this);
  Bind(wxEVT_TREE_ITEM_EXPANDING, &CShellViewTreeList::OnExpanding, this);
  Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, &CShellViewTreeList::OnBeginLabelEdit, this);
  Bind(wxEVT_TREE_END_LABEL_EDIT, &CShellViewTreeList::OnEndLabelEdit, this);
  Bind(wxEVT_TREE_ITEM_MENU, &CShellViewTreeList::OnItemMenu, this);
  Bind(wxEVT_RIGHT_DOWN, &CShellViewTreeList::OnRightDown, this);
  Bind(wxEVT_TREE_ITEM_ACTIVATED, &CShellViewTreeList::OnActivated, this);
  Bind(wxEVT_TREE_DELETE_ITEM, &CShellViewTreeList::OnDeleteItem, this);
  Bind(wxEVT_TREE_KEY_DOWN, &CShellViewTreeList::OnKeyDown, this);
  TakeRightDoubleClicksAsPresses(this);
}

CShellViewTreeList::~CShellViewTreeList() {
  // Every root's server keeps its cache for the next session.
  for (const wxTreeItemId &root : Roots()) {
    fwc::CExploreItem *item = ItemOf(root);
    if (item == nullptr) continue;
    // A root without a profile counts as one that does not want its cache kept.
    const bool keep = item->profile() != nullptr && item->profile()->cache();
    frame_.calls().SaveServerCacheData(item->GetUrl().c_str(), keep ? 1 : 0);
  }
  // Deleting nodes calls OnDeleteItem, which touches context_ and initial_. The nodes therefore go
  // while those members still exist, not in the base class's destructor.
  DeleteAllItems();
}

// Null stands for an invalid node, the hidden root or a node without data. The item belongs to the
// node, and FillFolder may replace it, so the pointer must not be kept across a fill.
fwc::CExploreItem *CShellViewTreeList::ItemOf(const wxTreeItemId &node) const {
  if (!node.IsOk() || node == hidden_root_) return nullptr;
  auto *data = static_cast<NodeData *>(GetItemData(node));
  return data != nullptr ? data->item.get() : nullptr;
}

std::vector<wxTreeItemId> CShellViewTreeList::Roots() const {
  std::vector<wxTreeItemId> roots;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = GetFirstChild(hidden_root_, cookie); c.IsOk();
       c = GetNextChild(hidden_root_, cookie))
    roots.push_back(c);
  return roots;
}

bool CShellViewTreeList::IsRoot(const wxTreeItemId &node) const {
  return node.IsOk() && node != hidden_root_ && GetItemParent(node) == hidden_root_;
}

// Gives the id of the listed profile the root was copied from, or -1 for a node that is not a
// root.
int CShellViewTreeList::RootProfileId(const wxTreeItemId &root) const {
  auto *data = IsRoot(root) ? static_cast<NodeData *>(GetItemData(root)) : nullptr;
  return data != nullptr ? data->profile_id : -1;
}

// Reading the context node also clears it, so the target of one menu command cannot carry over
// into the next command.
wxTreeItemId CShellViewTreeList::TakeContextNode() {
  wxTreeItemId node = context_;
  context_ = wxTreeItemId();
  return node;
}

void CShellViewTreeList::SetNodeIcons(const wxTreeItemId &node) {
  fwc::CExploreItem *item = ItemOf(node);
  if (item == nullptr) return;
  SetItemImage(node, frame_.images().IndexOf(item->GetIcon(&frame_.windows())),
               wxTreeItemIcon_Normal);
  SetItemImage(node, frame_.images().IndexOf(item->GetOpenIcon(&frame_.windows())),
               wxTreeItemIcon_Expanded);
}

// Changes the images alone, and only where the icon now says loaded or cancelled, so server icons
// keep theirs. The item is not touched: the next SetNodeIcons replaces the mark with the icon its
// state calls for.
void CShellViewTreeList::MarkNotLoaded(const wxTreeItemId &node) {
  fwc::CExploreItem *item = ItemOf(node);
  if (item == nullptr) return;
  const fwc::ExploreIconRole role = item->GetIcon(&frame_.windows()).role;
  if (role != fwc::ExploreIconRole::kFolderLoaded && role != fwc::ExploreIconRole::kFolderCancelled)
    return;
  SetItemImage(node, frame_.images().IndexOf(ProgramImage::kExploreFolderUnlisted),
               wxTreeItemIcon_Normal);
  SetItemImage(node, frame_.images().IndexOf(ProgramImage::kExploreFolderUnlistedOpen),
               wxTreeItemIcon_Expanded);
}

bool CShellViewTreeList::InsertProfileRoot(fwc::CExploreProfile *profile) {
  if (profile == nullptr) return false;
  // The root works on a copy of the profile. OnConnected and OnConnectFailed find their root by
  // comparing pointers to this copy, so the same profile inserted twice gives two roots that
  // connect separately. The node data keeps the id of the listed profile.
  auto *copy = new fwc::CExploreProfile(*profile);
  auto *item = new fwc::CExploreItem(nullptr, nullptr, copy, frame_.calls());
  copy->Release();  // the item holds it
  item->connection_state = fwc::kConnecting;
  // Without roots there can be no selected node, so an id left over from a removed one is dropped.
  if (Roots().empty()) selected_ = wxTreeItemId();
  wxTreeItemId root =
      AppendItem(hidden_root_, wx_text(copy->name()), -1, -1, new NodeData(item, profile->id()));
  // The item notes its node's id as a plain number, the way back from the item to the tree.
  item->tree_node = reinterpret_cast<uintptr_t>(root.GetID());
  SetNodeIcons(root);
  // Queued before SelectItem below, because the selection event reaches ShowNodeInList, which
  // queues a listing of the same root while it is still connecting.
  frame_.queue().QueueConnect(this, copy);
  frame_.queue().StartQueue(false);
  if (!GetSelection().IsOk()) SelectItem(root);
  return true;
}

void CShellViewTreeList::OnConnected(fwc::CExploreProfile *profile, FluxBrowser *browser) {
  wxTreeItemId last;
  for (const wxTreeItemId &root : Roots()) {
    fwc::CExploreItem *item = ItemOf(root);
    if (item == nullptr || item->profile() != profile) continue;
    item->connection_state = fwc::kConnected;
    item->SetBrowser(browser);
    // Forgotten first, so that a root without an initial folder does not select the node of an
    // earlier connect in AfterConnected.
    initial_ = wxTreeItemId();
    // A server that logged the user into a folder of its own: the root
    // shows the server's top folder and the nodes down to that folder.
    // A profile of a folder (a folder URL opened) keeps that folder as its
    // root: the server's initial folder would replace the profile's path.
    const std::string folder = item->profile()->HasFolderPath()
                                   ? std::string()
                                   : frame_.calls().GetInitialDirectory(browser);
    if (!folder.empty()) {
      // For a share such as "//D/home" the root's path becomes "//D", its first three characters,
      // and "home" is left for the chain. For "/pub/docs" the root's path is "/" and both names go
      // into the chain.
      const bool share = folder.size() > 2 && folder.rfind("//", 0) == 0;
      item->SetPathOverride(share ? folder.substr(0, 3) : "/");
      initial_ = MakeInitialChain(root, folder);
    }
    SetNodeIcons(root);
    AfterConnected(root, browser);
    last = root;
  }
  // Done once, for the last root matched, after the loop has set up the tree of each matching
  // root.
  if (!last.IsOk() || !frame_.settings().show_greeting) return;
  fwc::CExploreItem *item = ItemOf(last);
  const char *greeting = FluxBrowser_GetGreetingMessage(item->browser());
  if (greeting != nullptr && *greeting != '\0')
    ShowMessageBox(wx_text(greeting), wx_text(item->profile()->name()), wxOK, &frame_);
}

// Builds one node for each path element below the root and returns the deepest one. For
// "/pub/docs" it makes "/pub" and under it "/pub/docs", each opened with the cache-only flag. If a
// browser cannot be made it stops and returns the node reached so far, which is an invalid id when
// there is none yet.
wxTreeItemId CShellViewTreeList::MakeInitialChain(const wxTreeItemId &root,
                                                  const std::string &folder) {
  fwc::CExploreItem *root_item = ItemOf(root);
  fwc::FolderBrowserCalls &calls = frame_.calls();
  std::string path;
  size_t at = 0;
  // A share's "//X" stays whole: it is the root's own path.
  if (folder.size() > 2 && folder.rfind("//", 0) == 0) {
    path = folder.substr(0, 3);
    at = 3;
  }
  wxTreeItemId parent = root, last;
  while (at < folder.size()) {
    const size_t slash = folder.find('/', at);
    const size_t end = slash == std::string::npos ? folder.size() : slash;
    const std::string element = folder.substr(at, end - at);
    // The next search starts one past the slash, or past the end, which finishes the loop. A
    // doubled or trailing slash gives an empty element, skipped below.
    at = end + 1;
    if (element.empty() || is_dot_name(element)) continue;
    path += "/" + element;
    const std::string url = fwc::UrlWithPath(root_item->GetUrl(), path);
    FluxBrowser *browser = nullptr;
    if (calls.New(url.c_str(), FluxBrowserOpen_CacheOnly, nullptr, &browser) != 0 ||
        browser == nullptr) {
      if (browser != nullptr) calls.Delete(browser);
      break;
    }
    // The node already there (a second connect) is kept.
    wxTreeItemId node;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = GetFirstChild(parent, cookie); c.IsOk() && !node.IsOk();
         c = GetNextChild(parent, cookie))
      if (ItemOf(c)->GetDisplayName() == element) node = c;
    if (node.IsOk()) {
      calls.Delete(browser);
    } else {
      auto *shown = new fwc::CExploreItem(nullptr, browser, root_item->profile(), calls);
      // The item is built on a browser alone, without an object from a parent's listing.
      // FillFolder relies on that difference when it removes children.
      shown->SetShownAsFolder(true);
      node = AddChild(parent, shown);
      calls.Delete(browser);
      SortChildren(parent);
    }
    SetItemHasChildren(parent, true);
    // The child is in place before this, so OnExpanding sees that the parent has children and
    // returns without filling it or queueing a read.
    Expand(parent);
    parent = last = node;
  }
  return last;
}

// Fills what is already cached, then sees to it that the right node is shown. Selecting another
// node does the rest through OnSelChanged. When the root is selected already, no such event would
// come, so its listing is filled or queued directly.
void CShellViewTreeList::AfterConnected(const wxTreeItemId &root, FluxBrowser *browser) {
  FillFromCache(root);
  if (initial_.IsOk()) {
    if (GetSelection() != initial_) SelectItem(initial_);
  } else if (GetSelection() != root) {
    SelectItem(root);
  } else if (!frame_.calls().CacheInMemory(browser)) {
    frame_.queue().QueueListFolder(ItemOf(root)->GetUrl());
    frame_.queue().StartQueue(false);
  } else {
    FillFolder(browser, root);
  }
}

void CShellViewTreeList::OnConnectFailed(fwc::CExploreProfile *profile) {
  for (const wxTreeItemId &root : Roots()) {
    fwc::CExploreItem *item = ItemOf(root);
    if (item == nullptr || item->profile() != profile) continue;
    // OnActivated looks for this state when the user activates the root to connect it again.
    item->connection_state = fwc::kConnectFailed;
    // The busy indicator belongs to the selected node, so the failure of another root leaves it
    // running. With nothing selected it is stopped too.
    if (root == selected_ || !selected_.IsOk()) frame_.GetListView()->StopBusyAnimation();
  }
}

wxTreeItemId CShellViewTreeList::AddChild(const wxTreeItemId &parent, fwc::CExploreItem *item) {
  wxTreeItemId node =
      AppendItem(parent, wx_text(item->GetDisplayName()), -1, -1, new NodeData(item, -1));
  item->tree_node = reinterpret_cast<uintptr_t>(node.GetID());
  SetNodeIcons(node);
  // Not listed yet: it may hold folders, so it can be opened.
  SetItemHasChildren(node, true);
  return node;
}

// Merges a listing into the node's children instead of rebuilding them, so open subfolders, their
// own listings and the selection survive a refresh. A listed folder that matches a child updates
// it in place, one without a match is added, and a child that is no longer listed is deleted.
// Files are passed over here and appear only in the list.
void CShellViewTreeList::FillFolder(FluxBrowser *browser, const wxTreeItemId &node) {
  fwc::CExploreItem *item = ItemOf(node);
  if (item == nullptr || browser == nullptr) return;
  fwc::FolderBrowserCalls &calls = frame_.calls();
  // Taken over before the early returns below, so the node refers to this listing even when the
  // fill itself is put off.
  if (item->browser() != browser) item->SetBrowser(browser);
  item->icon_cache().clear();
  // A read of this listing under way elsewhere fills the node when done.
  if (item->profile() == nullptr || calls.HasObjectProgressMethod(browser)) return;
  // On Err_Block the children stay as they are. Other results go on with the listing.
  if (frame_.queue().SyncWithHook(browser) == Err_Block) return;
  SetNodeIcons(node);
  // The parent caches the icons of its rows, and this node's icon may just have changed, so its
  // rows look theirs up again.
  if (fwc::CExploreItem *parent = ItemOf(GetItemParent(node))) parent->icon_cache().clear();

  // The children by object and by name, to keep what is listed again.
  std::vector<wxTreeItemId> children;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = GetFirstChild(node, cookie); c.IsOk(); c = GetNextChild(node, cookie))
    children.push_back(c);
  // The snapshot of the children is complete by now, so these indexes stay valid while AddChild
  // appends nodes to the tree.
  std::vector<bool> seen(children.size(), false);
  bool saw_folder = false;
  for (FluxObject *object = calls.NextObject(browser, nullptr); object != nullptr;
       object = calls.NextObject(browser, object)) {
    if (!folder_like(calls.ObjectType(object))) continue;
    const std::string name = calls.ObjectName(object);
    if (is_dot_name(name)) continue;
    saw_folder = true;
    // The size stands for no match: with three children, 3. The search by name runs only if the
    // one by object left it at 3, and it passes over children already taken, so a second entry of
    // the same name does not claim the same node.
    size_t match = children.size();
    for (size_t i = 0; i < children.size() && match == children.size(); ++i)
      if (ItemOf(children[i])->object() == object) match = i;
    for (size_t i = 0; i < children.size() && match == children.size(); ++i)
      if (!seen[i] && ItemOf(children[i])->GetDisplayName() == name) match = i;
    auto *fresh = new fwc::CExploreItem(object, nullptr, item->profile(), calls);
    fresh->SetParentBrowser(browser);
    if (match == children.size()) {
      AddChild(node, fresh);
      continue;
    }
    // The node keeps its own listing; the item takes the new object.
    seen[match] = true;
    auto *data = static_cast<NodeData *>(GetItemData(children[match]));
    // The old item's browser is handed over before reset deletes that item. Without this the
    // subfolder would lose its own listing on each refresh of its parent.
    if (data->item->browser() != nullptr) fresh->SetBrowser(data->item->browser());
    fresh->tree_node = data->item->tree_node;
    data->item.reset(fresh);
    SetItemText(children[match], wx_text(name));
    SetNodeIcons(children[match]);
  }
  // Tells OnDeleteItem that these nodes went because the listing no longer has them, so their
  // cached listings are deleted too. A root that is merely removed from the tree keeps its cache.
  pruning_ = true;
  // Only children that came from a listing have an object. The nodes of MakeInitialChain were
  // built without one and stay even if this listing does not name them.
  for (size_t i = 0; i < children.size(); ++i)
    if (!seen[i] && ItemOf(children[i])->object() != nullptr) {
      // The selection moves up to this node before the child goes. It then does not name a deleted
      // node, and the list is refilled for the parent below.
      if (selected_ == children[i] || IsDescendant(children[i], selected_)) selected_ = node;
      Delete(children[i]);
    }
  pruning_ = false;
  SortChildren(node);
  // AddChild gave the node an expand button before its contents were known. A folder found to have
  // no subfolders loses it here.
  SetItemHasChildren(node, saw_folder);
  if (node == selected_) frame_.GetListView()->Fill(browser, node);
}

// Looks for the same folder's listing in memory, in the trees of all windows, and after that in
// the cache file of a remote folder. The first one found fills the node. The children then go
// through the same steps, so a cached subtree comes back whole without a read being queued.
void CShellViewTreeList::FillFromCache(const wxTreeItemId &node) {
  fwc::CExploreItem *item = ItemOf(node);
  if (item == nullptr) return;
  const std::string url = item->GetUrl();
  fwc::FolderBrowserCalls &calls = frame_.calls();
  bool filled = false;
  for (CFtpBrowser *window : frame_.windows().Windows()) {
    for (const wxTreeItemId &other : window->GetTreeView()->NodesShowing(url)) {
      if (window == &frame_ && other == node) continue;
      FluxBrowser *listing = window->GetTreeView()->ItemOf(other)->browser();
      if (listing != nullptr && calls.CacheInMemory(listing)) {
        FillFolder(listing, node);
        filled = true;
        break;
      }
    }
    if (filled) break;
  }
  if (!filled && !item->IsLocal() && calls.CacheFileExistURL(url.c_str())) {
    FluxBrowser *cached = nullptr;
    if (calls.New(url.c_str(), FluxBrowserOpen_CacheOnly, nullptr, &cached) == 0 &&
        cached != nullptr)
      FillFolder(cached, node);
    if (cached != nullptr) calls.Delete(cached);
  }
  wxTreeItemIdValue cookie;
  std::vector<wxTreeItemId> children;
  for (wxTreeItemId c = GetFirstChild(node, cookie); c.IsOk(); c = GetNextChild(node, cookie))
    children.push_back(c);
  for (const wxTreeItemId &child : children) FillFromCache(child);
}

// Climbs from the node towards the hidden root. A node counts as its own descendant, and an
// invalid one gives false.
bool CShellViewTreeList::IsDescendant(const wxTreeItemId &ancestor,
                                      const wxTreeItemId &node) const {
  for (wxTreeItemId at = node; at.IsOk() && at != hidden_root_; at = GetItemParent(at))
    if (at == ancestor) return true;
  return false;
}

// Visits a parent before its children and leaves out the starting node. The function must not add
// or delete nodes, because the walk goes on from the node it was just given.
void CShellViewTreeList::ForEachNode(const wxTreeItemId &from,
                                     const std::function<void(const wxTreeItemId &)> &fn) const {
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = GetFirstChild(from, cookie); c.IsOk(); c = GetNextChild(from, cookie)) {
    fn(c);
    ForEachNode(c, fn);
  }
}

std::vector<wxTreeItemId> CShellViewTreeList::NodesShowing(const std::string &url) const {
  std::vector<wxTreeItemId> nodes;
  ForEachNode(hidden_root_, [&](const wxTreeItemId &node) {
    if (fwc::UrlShowsSameFolder(ItemOf(node)->GetUrl(), url)) nodes.push_back(node);
  });
  return nodes;
}

// Searches depth first and enters a branch only if its URL covers the wanted one. For "/pub/docs"
// the branch "/home" is dropped without a look at its children.
wxTreeItemId CShellViewTreeList::FindInRoot(const wxTreeItemId &node,
                                            const std::string &url) const {
  const std::string node_url = ItemOf(node)->GetUrl();
  if (fwc::UrlShowsSameFolder(node_url, url)) return node;
  if (!fwc::RootCoversUrl(node_url, url)) return wxTreeItemId();
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = GetFirstChild(node, cookie); c.IsOk(); c = GetNextChild(node, cookie)) {
    wxTreeItemId found = FindInRoot(c, url);
    if (found.IsOk()) return found;
  }
  return wxTreeItemId();
}

wxTreeItemId CShellViewTreeList::FindItemByUrl(const std::string &url,
                                               const wxTreeItemId &start) const {
  std::vector<wxTreeItemId> roots = Roots();
  size_t first = 0;
  if (start.IsOk()) {
    wxTreeItemId root = start;
    while (GetItemParent(root) != hidden_root_) root = GetItemParent(root);
    // With a start node the search begins behind that node's root, so repeated calls step from
    // root to root. If it lies in the second of four roots, its index 1 plus 1 makes the third
    // root the next one tried. Behind the last root nothing is searched, and the result is
    // invalid.
    first = std::find(roots.begin(), roots.end(), root) - roots.begin() + 1;
  }
  for (size_t i = first; i < roots.size(); ++i) {
    wxTreeItemId found = FindInRoot(roots[i], url);
    if (found.IsOk()) return found;
  }
  return wxTreeItemId();
}

bool CShellViewTreeList::HasRootForUrl(const std::string &url) const {
  for (const wxTreeItemId &root : Roots())
    if (fwc::RootCoversUrl(ItemOf(root)->GetUrl(), url)) return true;
  return false;
}

void CShellViewTreeList::MarkSecured(const std::string &url) {
  // The loop does not stop at the first match, as the same server can be open under several roots.
  for (const wxTreeItemId &root : Roots()) {
    fwc::CExploreItem *item = ItemOf(root);
    if (!fwc::UrlHeadsMatch(item->GetUrl(), url)) continue;
    if (item->GetIcon(&frame_.windows()).role != fwc::ExploreIconRole::kFtpServer) continue;
    item->secured = true;
    SetNodeIcons(root);
  }
}

void CShellViewTreeList::RemoveRoot(const wxTreeItemId &node) {
  if (!IsRoot(node)) return;
  // The URL is copied before Delete frees the item. The check for an unused server comes after it,
  // when this root no longer counts among the server's users.
  const std::string url = ItemOf(node)->GetUrl();
  if (context_ == node) context_ = wxTreeItemId();
  if (selected_ == node) selected_ = wxTreeItemId();
  Delete(node);
  frame_.windows().DisconnectServerIfUnused(url);
  // With the last root gone there is no node left whose selection could refill the list, so it is
  // emptied here.
  if (Roots().empty()) {
    CShellViewListView *list = frame_.GetListView();
    list->DeleteAllRows();
    list->StopBusyAnimation();
    frame_.SetStatusText("");
  }
}

void CShellViewTreeList::GoUp() {
  // The parent of a root is the hidden root, which has no item and must not be selected.
  if (!selected_.IsOk() || IsRoot(selected_)) return;
  SelectItem(GetItemParent(selected_));
}

// Decides by the node's connection state. A connected folder is shown at once if nothing else is
// being read and its listing is in memory and syncs without error. Otherwise a read is queued. A
// folder still connecting shows the busy indicator and queues its listing behind the connect. Any
// other state leaves an empty list.
void CShellViewTreeList::ShowNodeInList(const wxTreeItemId &node) {
  CShellViewListView *list = frame_.GetListView();
  fwc::CExploreItem *item = ItemOf(node);
  if (item == nullptr) {
    list->DeleteAllRows();
    frame_.SetStatusText("");
    return;
  }
  fwc::FolderBrowserCalls &calls = frame_.calls();
  switch (item->connection_state) {
    case fwc::kConnected: {
      // While a read or a fill is under way the listing comes through the
      // queue, after it.
      const bool busy = list->filling() || frame_.queue().reading_listing();
      FluxBrowser *browser = item->browser();
      if (!busy && browser != nullptr && calls.CacheInMemory(browser) && calls.Sync(browser) == 0) {
        list->Fill(browser, node);
      } else {
        frame_.queue().QueueListFolder(item->GetUrl());
        frame_.queue().StartQueue(false);
      }
      break;
    }
    case fwc::kConnecting:
      list->DeleteAllRows();
      frame_.SetStatusText("");
      list->StartBusyAnimation();
      frame_.queue().QueueListFolder(item->GetUrl());
      frame_.queue().StartQueue(false);
      break;
    default:
      list->DeleteAllRows();
      frame_.SetStatusText("");
      list->StopBusyAnimation();
      break;
  }
}

void CShellViewTreeList::OnSelChanged(wxTreeEvent &event) {
  selected_ = event.GetItem();
  // A row remembered from a menu belongs to the previous folder, so a command run from now on must
  // not find it.
  frame_.GetListView()->ClearContextRow();
  std::vector<std::string> texts;
  // Climbs from the node to its root and puts each name in front of the others, so the names run
  // downwards: for docs under pub on a server they are server, pub, docs.
  for (wxTreeItemId at = selected_; at.IsOk() && at != hidden_root_; at = GetItemParent(at))
    texts.insert(texts.begin(), utf8(GetItemText(at)));
  frame_.SetDocumentTitle(fwc::JoinShownNames(texts));
  frame_.ResetRefreshTick();
  ShowNodeInList(selected_);
}

void CShellViewTreeList::OnExpanding(wxTreeEvent &event) {
  const wxTreeItemId node = event.GetItem();
  fwc::CExploreItem *item = ItemOf(node);
  // Only direct children are counted. If there are some they are shown as they stand, and a
  // listing is needed only for a node without any.
  if (item == nullptr || GetChildrenCount(node, false) > 0) return;
  FluxBrowser *browser = item->browser();
  if (browser != nullptr && frame_.calls().CacheInMemory(browser)) {
    FillFolder(browser, node);
    return;
  }
  if (item->connection_state != fwc::kConnected) return;
  frame_.queue().QueueListFolder(item->GetUrl());
  frame_.queue().StartQueue(false);
}

void CShellViewTreeList::OnBeginLabelEdit(wxTreeEvent &event) {
  fwc::CExploreItem *item = ItemOf(event.GetItem());
  if (item == nullptr || !(IsRoot(event.GetItem()) || item->CanRename())) event.Veto();
}

void CShellViewTreeList::OnEndLabelEdit(wxTreeEvent &event) {
  if (event.IsEditCancelled()) return;
  const std::string text = fwc::TrimLabel(utf8(event.GetLabel()));
  fwc::CExploreItem *item = ItemOf(event.GetItem());
  event.Veto();  // the node shows the new text itself
  if (text.empty() || item == nullptr) return;
  // The trimmed text is shown at once, ahead of the rename itself, which is left to the frame.
  SetItemText(event.GetItem(), wx_text(text));
  frame_.RenameItem(*item, text);
}

// Remembers the node as the target of the command that follows. It is kept once a command is
// chosen and cleared when the menu is dismissed. The list's context row is cleared at the start,
// so just one pane holds a target.
void CShellViewTreeList::ShowContextMenu(const wxTreeItemId &node, const wxPoint &at) {
  context_ = node;
  frame_.GetListView()->ClearContextRow();
  fwc::CExploreItem *item = ItemOf(node);
  if (item == nullptr) {
    context_ = wxTreeItemId();
    return;
  }
  const bool server = item->GetType() == FluxObjectType_Server;
  const int command = run_menu(this, fwc::ExploreMenu::kTreeNode, server,
                               menu_facts(frame_, *item, IsRoot(node)), at);
  if (command == 0) {
    context_ = wxTreeItemId();
    return;
  }
  // The command may delete or remove the very node whose event is still being handled, so it runs
  // after this handler has returned.
  frame_.CallAfter([this, command] { frame_.RunCommand(command); });
}

void CShellViewTreeList::OnItemMenu(wxTreeEvent &event) {
  ShowContextMenu(event.GetItem(), event.GetPoint());
}

void CShellViewTreeList::OnRightDown(wxMouseEvent &event) {
  int flags = 0;
  wxTreeItemId node = HitTest(event.GetPosition(), flags);
  // Over a node the press goes on to the toolkit, whose item menu event opens the node's menu.
  // Only a press on empty space is answered here.
  if (node.IsOk()) {
    event.Skip();
    return;
  }
  context_ = wxTreeItemId();
  frame_.GetListView()->ClearContextRow();
  const int command = run_menu(this, fwc::ExploreMenu::kTreeEmpty, false, {}, event.GetPosition());
  if (command != 0) frame_.CallAfter([this, command] { frame_.RunCommand(command); });
}

void CShellViewTreeList::OnActivated(wxTreeEvent &event) {
  const wxTreeItemId node = event.GetItem();
  fwc::CExploreItem *item = ItemOf(node);
  // Activating a root whose connect failed tries it again with the profile copy it already holds.
  // Other nodes keep the toolkit's own action.
  if (item != nullptr && IsRoot(node) && item->connection_state == fwc::kConnectFailed) {
    item->connection_state = fwc::kConnecting;
    frame_.GetListView()->StartBusyAnimation();
    frame_.queue().QueueConnect(this, item->profile());
    frame_.queue().StartQueue(false);
    return;
  }
  event.Skip();
}

// Drops remembered ids so that they do not outlive their nodes. The node's data is freed only
// after this event, so the item can still be read here.
void CShellViewTreeList::OnDeleteItem(wxTreeEvent &event) {
  const wxTreeItemId node = event.GetItem();
  if (context_ == node) context_ = wxTreeItemId();
  if (initial_ == node) initial_ = wxTreeItemId();
  if (pruning_) {
    if (fwc::CExploreItem *item = ItemOf(node)) item->DeleteListingCache();
  }
}

void CShellViewTreeList::OnKeyDown(wxTreeEvent &event) {
  // A key pressed in the tree cancels a row left over from a list menu, so that Delete does not
  // act on that row.
  frame_.GetListView()->ClearContextRow();
  if (event.GetKeyCode() == WXK_DELETE) {
    frame_.RunCommand(fwc::kExpCmdDelete);
    return;
  }
  event.Skip();
}

// ---- the item list ----

namespace {

// Details is the one virtual style: there the control asks OnGetItemText and OnGetItemImage for
// what it draws. In the others it holds its own rows. An unknown value gives the plain list.
long style_flag(int view_style) {
  switch (view_style) {
    case fwc::kViewLargeIcons:
      return wxLC_ICON;
    case fwc::kViewDetails:
      return wxLC_REPORT | wxLC_VIRTUAL;
    case fwc::kViewSmallIcons:
      return wxLC_SMALL_ICON;
    default:
      return wxLC_LIST;
  }
}

// SetViewStyle clears all of these before it sets the new mode. A mode flag missing here would
// stay on beside the next one.
constexpr long kModeFlags = wxLC_ICON | wxLC_REPORT | wxLC_SMALL_ICON | wxLC_LIST | wxLC_VIRTUAL;

// Column fitting measures this many rows from the top: enough for the
// first screens, cheap for any listing.
constexpr size_t kFitSampleRows = 200;
// Nor does fitting make a column wider than this.
constexpr int kFitMaxWidth = 480;

// Beyond the name and the container flag, only the value sorted on is filled in. Reading all of
// them for each row would cost time in a long listing for nothing.
fwc::ExploreRowKey row_key(const fwc::CExploreItem &item, int key) {
  fwc::ExploreRowKey row;
  row.container = item.IsContainer();
  row.name = item.GetDisplayName();
  if (key == fwc::kSortSize) row.size = item.GetSize();
  if (key == fwc::kSortDate) row.modified = item.GetModTime();
  if (key == fwc::kSortType) row.type = item.GetTypeName();
  if (key == fwc::kSortUrl) row.url = item.GetUrl();
  return row;
}

}  // namespace

CShellViewListView::CShellViewListView(wxWindow *parent, CFtpBrowser &frame, int view_style)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 style_flag(view_style) | wxLC_EDIT_LABELS | wxLC_AUTOARRANGE),
      frame_(frame),
      view_style_(view_style),
      sort_key_(frame.settings().arrange_by),
      ascending_(frame.settings().ascend != 0),
      busy_timer_(this) {
  std::copy(std::begin(frame.settings().columns), std::end(frame.settings().columns), columns_);
  SetImageList(frame.images().small_list(), wxIMAGE_LIST_SMALL);
  SetImageList(frame.images().large_list(), wxIMAGE_LIST_NORMAL);
  // Uses the widths copied just above, and does nothing unless the list starts in Details.
  CreateColumns();
  // Made before the busy indicator, which stands above it.
  icon_rows_ = new IconRowsWindow(*this);
  icon_rows_->Hide();
  busy_indicator_ = new wxActivityIndicator(this, wxID_ANY);
  busy_indicator_->Hide();
  Bind(wxEVT_LIST_COL_CLICK, &CShellViewListView::OnColumnClick, this);
  Bind(wxEVT_LIST_END_LABEL_EDIT, &CShellViewListView::OnEndLabelEdit, this);
  Bind(wxEVT_LIST_ITEM_ACTIVATED, &CShellViewListView::OnItemActivated, this);
  Bind(wxEVT_LIST_ITEM_SELECTED, &CShellViewListView::OnSelectionChanged, this);
  Bind(wxEVT_LIST_ITEM_DESELECTED, &CShellViewListView::OnSelectionChanged, this);
  Bind(wxEVT_CONTEXT_MENU, &CShellViewListView::OnContextMenu, this);
  Bind(wxEVT_LIST_KEY_DOWN, &CShellViewListView::OnKeyDown, this);
  Bind(wxEVT_KILL_FOCUS, &CShellViewListView::OnFocus, this);
  Bind(wxEVT_SET_FOCUS, &CShellViewListView::OnFocus, this);
  Bind(wxEVT_TIMER, &CShellViewListView::OnBusyTimer, this, busy_timer_.GetId());
  Bind(wxEVT_SIZE, &CShellViewListView::OnSize, this);
  // The windows of the rows (the toolkit's, the icon views' own) get the
  // presses; their context menu events come up to the list. The toolkit's
  // sends one of its own too while no row is current, before the one that
  // follows the press: a press opens one menu (see OnContextMenu).
  for (wxWindow *rows : {GetTargetWindow(), static_cast<wxWindow *>(icon_rows_)}) {
    if (rows == nullptr) continue;
    rows->Bind(wxEVT_RIGHT_DOWN, [this, rows](wxMouseEvent &event) {
      press_menu_due_ = true;
      // A right press takes the keyboard focus as a left one does: the
      // row it selects is the list's selection, summarised in the status
      // bar and the one the keys act on.
      if (wxWindow::FindFocus() != rows) rows->SetFocus();
      event.Skip();
    });
  }
  if (wxWindow *rows = GetTargetWindow()) TakeRightDoubleClicksAsPresses(rows);
  ShowRowsWindow();
}

bool CShellViewListView::InIconView() const {
  return view_style_ == fwc::kViewLargeIcons || view_style_ == fwc::kViewSmallIcons;
}

void CShellViewListView::ShowRowsWindow() {
  // The toolkit's window of the rows is the one its scrolling moves.
  wxWindow *own = GetTargetWindow();
  // Asked before the windows are swapped, since hiding the focused one takes the focus away. The
  // window that now shows the rows gets it back at the end.
  const bool focused = HasFocus();
  if (InIconView()) {
    icon_rows_->SetSize(GetClientSize());
    icon_rows_->Arrange(view_style_ == fwc::kViewLargeIcons);
    icon_rows_->Show();
    // The target window can be the list itself. Hiding that would hide the icon view too, which is
    // its child.
    if (own != nullptr && own != this) own->Hide();
    // The toolkit still arranges its hidden rows in columns, and would
    // show a scrollbar for them.
    ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_NEVER);
  } else {
    icon_rows_->Hide();
    if (own != nullptr && own != this) own->Show();
    ShowScrollbars(wxSHOW_SB_DEFAULT, wxSHOW_SB_DEFAULT);
  }
  if (focused) {
    if (InIconView())
      icon_rows_->SetFocus();
    else if (own != nullptr)
      own->SetFocus();
  }
}

// In the icon views the rectangle comes in the icon window's coordinates, and that window's
// position is added to give the list's. An empty rectangle means the row has no place, and the
// result is false.
bool CShellViewListView::GetItemRect(long row, wxRect &rect, int code) const {
  if (!InIconView()) return wxListCtrl::GetItemRect(row, rect, code);
  rect = icon_rows_->RowRect(row, code);
  if (rect.IsEmpty()) return false;
  rect.Offset(icon_rows_->GetPosition());
  return true;
}

bool CShellViewListView::EnsureVisible(long row) {
  if (!InIconView()) return wxListCtrl::EnsureVisible(row);
  icon_rows_->EnsureVisible(row);
  return true;
}

wxTextCtrl *CShellViewListView::EditLabel(long row) {
  if (!InIconView()) return wxListCtrl::EditLabel(row);
  return icon_rows_->EditLabel(row);
}

CShellViewListView::~CShellViewListView() {
  busy_timer_.Stop();
  // items_ owns its items, while the control knows only row numbers. The null entry of an
  // unfinished new folder needs no test, as deleting null does nothing.
  for (fwc::CExploreItem *item : items_) delete item;
  items_.clear();
}

void CShellViewListView::SaveSettings() {
  const bool details = view_style_ == fwc::kViewDetails;
  if (details)
    for (int i = 0; i < fwc::kExploreColumnCount && i < GetColumnCount(); ++i)
      columns_[i] = GetColumnWidth(i);
  // Widths are read and passed on only in Details. In the other views there are no columns to
  // measure, and null goes in their place.
  fwc::StoreListSettings(sort_key_, view_style_, ascending_ ? 1 : 0, details ? columns_ : nullptr);
}

// The row is checked against the vectors and not against the control's count, since the two can
// differ while rows are being changed. The temporary row of a new folder has a name but no item,
// so its other columns stay blank.
wxString CShellViewListView::ColumnText(long row, long column) const {
  if (row < 0 || static_cast<size_t>(row) >= names_.size()) return wxString();
  if (column == 0) return names_[row];
  fwc::CExploreItem *item = items_[row];
  if (item == nullptr) return wxString();
  switch (column) {
    case 1:
      return item->IsContainer() ? wxString()
                                 : wx_text(fwc::FormatSize(item->GetSize(), nullptr, 100000, true));
    case 2:
      return wx_text(item->GetTypeName());
    case 3: {
      const Time modified = item->GetModTime();
      char when[OS_TEXT_BUFFER_SIZE] = "";
      Time_ToString(&modified, when);
      return wx_text(when);
    }
    case 4:
      return wx_text(fwc::ShownUrlText(item->GetUrlWithoutPassword()));
    default:
      return wxString();
  }
}

wxString CShellViewListView::OnGetItemText(long row, long column) const {
  return ColumnText(row, column);
}

int CShellViewListView::OnGetItemImage(long row) const { return RowImage(row); }

int CShellViewListView::RowImage(long row) const {
  if (row < 0 || static_cast<size_t>(row) >= icons_.size()) return -1;
  // Only the rows of a remote folder can have a downloaded copy.
  fwc::CExploreItem *item = items_[row];
  // All rows come from one folder, so the first one answers for the whole listing whether it is
  // local. When the new folder's temporary row is the only one, the first item is null and the
  // plain icon is used.
  if (item == nullptr || items_.front() == nullptr || items_.front()->IsLocal() ||
      item->IsContainer() || !fwc::HasOpenedCopy(item->GetUrl()))
    return icons_[row];
  return frame_.images().MarkedIndexOf(icons_[row]);
}

// Details draws its images through RowImage, so a redraw is enough. The views that hold their rows
// are compared row by row, and only an image that differs is set again.
void CShellViewListView::UpdateCopyMarks() {
  if (IsVirtualView()) {
    Refresh();
    return;
  }
  if (InIconView()) icon_rows_->Refresh();
  // The smaller of the two counts keeps the loop inside both the control's rows and the vectors.
  const long rows = std::min<long>(GetItemCount(), static_cast<long>(icons_.size()));
  for (long row = 0; row < rows; ++row) {
    const int image = RowImage(row);
    wxListItem shown;
    shown.SetId(row);
    shown.SetMask(wxLIST_MASK_IMAGE);
    if (GetItem(shown) && shown.GetImage() != image) SetItemImage(row, image);
  }
}

// Puts the rows held in the vectors into the control. Outside Details the rows are inserted, not
// replaced, so the control must be empty beforehand or they would appear twice.
void CShellViewListView::PutRows() {
  drop_row_ = -1;
  if (IsVirtualView()) {
    SetItemCount(static_cast<long>(names_.size()));
    FitUnstoredColumns();
    Refresh();
    return;
  }
  Freeze();
  for (size_t row = 0; row < names_.size(); ++row)
    InsertItem(static_cast<long>(row), names_[row], RowImage(static_cast<long>(row)));
  Thaw();
  if (InIconView()) icon_rows_->RowsChanged();
}

// Works once for each list, at the first listing with rows that Details shows, and only on columns
// without a stored width. It widens columns and does not narrow them. At normal scaling a widest
// text of 200 gives 200 + 24 = 224, while 470 + 24 = 494 is held to 480.
void CShellViewListView::FitUnstoredColumns() {
  if (columns_fitted_ || names_.empty() || GetColumnCount() != fwc::kExploreColumnCount) return;
  columns_fitted_ = true;
  const size_t rows = std::min(names_.size(), kFitSampleRows);
  // Room for the header's sort arrow and the cell's margins, and for the
  // row's image in the first column.
  const int margin = FromDIP(24), image = FromDIP(20);
  for (int column = 0; column < fwc::kExploreColumnCount; ++column) {
    if (fwc::ExplorerColumnWidthStored(column)) continue;
    wxListItem header;
    header.SetMask(wxLIST_MASK_TEXT);
    GetColumn(column, header);
    int widest = GetTextExtent(header.GetText()).x;
    for (size_t row = 0; row < rows; ++row)
      widest = std::max(widest, GetTextExtent(ColumnText(static_cast<long>(row), column)).x +
                                    (column == 0 ? image : 0));
    const int width = std::min(kFitMaxWidth, widest + margin);
    if (width > GetColumnWidth(column)) SetColumnWidth(column, width);
  }
}

void CShellViewListView::CreateColumns() {
  if (!InReportView() || GetColumnCount() == fwc::kExploreColumnCount) return;
  DeleteAllColumns();
  const char *names[fwc::kExploreColumnCount] = {"Name", "Size", "Type", "Modified", "URL"};
  for (int i = 0; i < fwc::kExploreColumnCount; ++i)
    InsertColumn(i, names[i], wxLIST_FORMAT_LEFT, columns_[i]);
}

// Null stands for a row out of range and for the temporary row of a new folder, so callers cover
// both with one test.
fwc::CExploreItem *CShellViewListView::ItemAt(long row) const {
  return row >= 0 && static_cast<size_t>(row) < items_.size() ? items_[row] : nullptr;
}

// The control is emptied before the items are deleted, so nothing it still asks for reaches a
// freed item. With new_folder_ dropped, an edit that ends later is not taken for the naming of a
// folder whose row is gone.
void CShellViewListView::DeleteAllRows() {
  DeleteAllItems();
  for (fwc::CExploreItem *item : items_) delete item;
  items_.clear();
  names_.clear();
  icons_.clear();
  context_row_ = -1;
  new_folder_ = false;
  if (InIconView()) icon_rows_->RowsChanged();
}

// The rows come in ascending order. Starting from -1 takes in row 0, and -1 as the answer ends the
// walk.
std::vector<long> CShellViewListView::SelectedRows() const {
  std::vector<long> rows;
  for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
       row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    rows.push_back(row);
  return rows;
}

// Gives -1 without the keyboard focus even if rows are selected, so a command does not act on a
// selection the user has left for the tree.
long CShellViewListView::GetFirstSelected() const {
  if (!HasFocus()) return -1;
  return GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

// Follows the rule of the tree's TakeContextNode: the row is handed out once and then forgotten.
long CShellViewListView::TakeContextRow() {
  long row = context_row_;
  context_row_ = -1;
  return row;
}

// Replaces the rows with the folder's entries in sorted order. They are gathered as loose records,
// sorted, and only then split into the three vectors, so one row number means the same entry in
// each of them. A missing folder, a listing still being read or a failed sync leaves the list
// empty.
void CShellViewListView::Fill(FluxBrowser *browser, const wxTreeItemId &node) {
  // Turns away a nested call while this one is at work. Each return below has to clear the flag,
  // or the list would not fill again.
  if (filling_) return;
  filling_ = true;
  DeleteAllRows();
  fwc::CExploreItem *folder = frame_.GetTreeView()->ItemOf(node);
  fwc::FolderBrowserCalls &calls = frame_.calls();
  if (browser == nullptr || folder == nullptr || folder->profile() == nullptr ||
      calls.HasObjectProgressMethod(browser)) {
    filling_ = false;
    return;
  }
  const Err result = frame_.queue().SyncWithHook(browser);
  // On Err_Block the busy indicator goes on. Any other result, an error included, ends the wait.
  if (result != Err_Block) StopBusyAnimation();
  if (result != 0) {
    filling_ = false;
    return;
  }
  frame_.ResetRefreshTick();

  // Gathered before any row is made, because the icon cache goes by position in the listing and
  // its size must be right first.
  std::vector<FluxObject *> objects;
  for (FluxObject *o = calls.NextObject(browser, nullptr); o != nullptr;
       o = calls.NextObject(browser, o))
    objects.push_back(o);
  std::vector<int32_t> &icons = folder->icon_cache();
  // The cache runs parallel to the listing as read, before sorting and with the dot entries
  // counted, so index i fits both. It is a reference into the folder, so the new size and the
  // icons looked up below stay there for the next fill. An entry of -1 has not been looked up yet.
  if (icons.size() != objects.size()) folder->SetIconCacheSize(objects.size());

  struct Row {
    fwc::ExploreRowKey key;
    fwc::CExploreItem *item;
    int icon;
  };
  std::vector<Row> rows;
  rows.reserve(objects.size());
  bool saw_container = false;
  for (size_t i = 0; i < objects.size(); ++i) {
    auto *item = new fwc::CExploreItem(objects[i], nullptr, folder->profile(), calls);
    item->SetParentBrowser(browser);
    if (item->IsContainer() && is_dot_name(item->GetDisplayName())) {
      delete item;
      continue;
    }
    saw_container = saw_container || item->IsContainer();
    if (icons[i] == -1) icons[i] = frame_.images().IndexOf(item->GetIcon(&frame_.windows()));
    rows.push_back(Row{row_key(*item, sort_key_), item, icons[i]});
  }
  // A stable sort keeps entries that compare equal in the order of the listing, so they do not
  // change places from one fill to the next.
  std::stable_sort(rows.begin(), rows.end(), [this](const Row &a, const Row &b) {
    return fwc::CompareExploreRows(a.key, b.key, sort_key_, ascending_) < 0;
  });

  items_.reserve(rows.size());
  names_.reserve(rows.size());
  icons_.reserve(rows.size());
  for (const Row &row : rows) {
    items_.push_back(row.item);
    names_.push_back(wx_text(row.key.name));
    icons_.push_back(row.icon);
  }
  PutRows();
  frame_.SetStatusText("");
  frame_.ResetRefreshTick();
  // A folder seen here gives the node its expand button. Nothing here takes the button away, which
  // is left to FillFolder.
  if (saw_container) frame_.GetTreeView()->SetItemHasChildren(node, true);
  // Cleared before the message is shown, so a fill asked for from then on is not turned away.
  filling_ = false;

  if (frame_.settings().show_avail_msg && folder->browser() != nullptr) {
    const char *message = FluxBrowser_GetFolderMessage(folder->browser());
    if (message != nullptr && *message != '\0') {
      ShowMessageBox(wx_text(message), wx_text(folder->profile()->name()), wxOK, &frame_);
      frame_.ResetRefreshTick();
    }
  }
}

// A running timer means the indicator is up already, so repeated calls change nothing. It stands
// in the middle by half of the space left over: in a list 400 wide, an indicator 32 wide starts at
// (400 - 32) / 2 = 184.
void CShellViewListView::StartBusyAnimation() {
  if (busy_timer_.IsRunning()) return;
  busy_frame_ = 0;
  busy_timer_.Start(300);
  const wxSize size = GetClientSize(), own = busy_indicator_->GetBestSize();
  busy_indicator_->SetSize(own);
  busy_indicator_->Move((size.x - own.x) / 2, (size.y - own.y) / 2);
  busy_indicator_->Show();
  busy_indicator_->Start();
}

// Needs no matching start, so callers may stop the indicator whenever a wait could be over.
void CShellViewListView::StopBusyAnimation() {
  busy_timer_.Stop();
  busy_indicator_->Stop();
  busy_indicator_->Hide();
  Refresh();
}

void CShellViewListView::OnBusyTimer(wxTimerEvent &) { ++busy_frame_; }

void CShellViewListView::OnSize(wxSizeEvent &event) {
  event.Skip();
  // The icon window lies over the list without a sizer, so it has to be given the new size here.
  if (InIconView()) icon_rows_->SetSize(GetClientSize());
  if (!busy_indicator_->IsShown()) return;
  const wxSize size = GetClientSize(), own = busy_indicator_->GetSize();
  busy_indicator_->Move((size.x - own.x) / 2, (size.y - own.y) / 2);
}

void CShellViewListView::SetViewStyle(int style) {
  style = fwc::ViewStyleOf(style);
  if (style == view_style_) return;
  // The widths are noted while the columns still exist, so CreateColumns can give them back on the
  // return to Details.
  if (view_style_ == fwc::kViewDetails)
    for (int i = 0; i < fwc::kExploreColumnCount && i < GetColumnCount(); ++i)
      columns_[i] = GetColumnWidth(i);
  // The control's rows go and come again in the new style (a virtual list
  // and one holding its rows cannot turn into each other); the selection
  // and the focused row stay.
  const std::vector<long> selected = SelectedRows();
  const long focused = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
  Freeze();
  // Only the control is emptied, not the vectors as DeleteAllRows would do. The items stay, and
  // PutRows shows them again without another read or sort.
  DeleteAllItems();
  // Set before the calls below, since PutRows chooses by the view style between a row count and
  // inserted rows. The window style changes while the control is empty.
  view_style_ = style;
  SetWindowStyleFlag((GetWindowStyleFlag() & ~kModeFlags) | style_flag(style));
  CreateColumns();
  PutRows();
  for (long row : selected) SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  if (focused >= 0 && focused < GetItemCount())
    SetItemState(focused, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
  Thaw();
  ShowRowsWindow();
  Refresh();
  // Emptying the control on the way cleared the status bar's summary.
  ShowSelectionSummary();
}

// The focus comes first because GetFirstSelected and the status bar's summary count a selection
// only while the list has it. Each row set sends its own event, and summarise_soon turns them into
// a single update.
void CShellViewListView::SelectAllRows() {
  SetFocus();
  if (GetItemCount() > 0) SetItemState(0, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
  for (long row = 0; row < GetItemCount(); ++row)
    SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void CShellViewListView::InvertSelection() {
  SetFocus();
  // Only the focus mark goes to the first row. Its selection is inverted like that of the other
  // rows.
  if (GetItemCount() > 0) SetItemState(0, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
  for (long row = 0; row < GetItemCount(); ++row) {
    const bool selected = GetItemState(row, wxLIST_STATE_SELECTED) != 0;
    SetItemState(row, selected ? 0 : wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  }
}

// Adds a temporary row with a null item to all three vectors and opens its label for editing. No
// folder is made yet: OnEndLabelEdit queues that once there is a name, and removes the row whether
// or not one was given.
void CShellViewListView::BeginNewFolder() {
  const long row = static_cast<long>(items_.size());
  items_.push_back(nullptr);
  names_.push_back("New Folder");
  icons_.push_back(frame_.images().IndexOf(ProgramImage::kExploreFolder));
  if (IsVirtualView())
    SetItemCount(row + 1);
  else
    InsertItem(row, names_[row], icons_[row]);
  if (InIconView()) icon_rows_->RowsChanged();
  // Set before the edit starts, as OnEndLabelEdit tells a new folder from a rename by it.
  new_folder_ = true;
  EnsureVisible(row);
  EditLabel(row);
}

void CShellViewListView::ShowSelectionSummary() {
  std::vector<long> rows = SelectedRows();
  if (!HasFocus() || rows.empty()) {
    frame_.SetStatusText("");
    return;
  }
  // Containers count among the selected rows but add neither files nor bytes. Two folders and one
  // file of 500 bytes are reported as 3 rows, 1 file and 500 bytes.
  uint64_t bytes = 0;
  size_t files = 0;
  for (long row : rows) {
    fwc::CExploreItem *item = ItemAt(row);
    if (item == nullptr || item->IsContainer()) continue;
    ++files;
    bytes += item->GetSize();
  }
  frame_.SetStatusText(fwc::SelectionSummaryText(rows.size(), bytes, files));
}

void CShellViewListView::summarise_soon() {
  // A selection of many rows sends one event per row: summarise once.
  if (summary_pending_) return;
  summary_pending_ = true;
  CallAfter([this] {
    // Cleared ahead of the summary, so a change of selection from here on asks for a fresh one.
    summary_pending_ = false;
    ShowSelectionSummary();
  });
}

void CShellViewListView::OnSelectionChanged(wxListEvent &event) {
  event.Skip();
  summarise_soon();
}

void CShellViewListView::OnFocus(wxFocusEvent &event) {
  event.Skip();
  // The list back in focus (after a menu, another pane) shows its
  // selection again: a right-click selects a row while its menu holds the
  // focus.
  if (event.GetEventType() == wxEVT_SET_FOCUS)
    summarise_soon();
  else
    frame_.SetStatusText("");
}

void CShellViewListView::OnColumnClick(wxListEvent &event) {
  const int key = fwc::SortKeyOfColumn(event.GetColumn());
  if (key < 0) return;
  // Only the direction is turned here, by a second click on the column already sorted on. The key
  // itself is left to the command, which runs after the click has been handled.
  if (key == sort_key_) ascending_ = !ascending_;
  const int command = fwc::SortKeyCommand(key);
  frame_.CallAfter([this, command] { frame_.RunCommand(command); });
}

// Ends both a rename and the naming of a new folder, told apart by the flag, which is read and
// cleared at once. Either edit is vetoed, so the control does not put in the text as typed. A
// rename shows the trimmed name instead.
void CShellViewListView::OnEndLabelEdit(wxListEvent &event) {
  const long row = event.GetIndex();
  const bool new_folder = new_folder_;
  new_folder_ = false;
  // A cancelled edit counts as an empty name, so both branches treat the two alike: nothing is
  // created or renamed.
  const std::string text = event.IsEditCancelled() ? "" : fwc::TrimLabel(utf8(event.GetLabel()));
  if (new_folder) {
    event.Veto();
    // The temporary row goes once the edit control is gone.
    CallAfter([this, row] {
      // The row is looked at again because the list may have been filled anew in the meantime.
      // Only a null item marks the temporary row, so a real entry now at this number is left
      // alone.
      if (row < static_cast<long>(items_.size()) && items_[row] == nullptr) {
        items_.erase(items_.begin() + row);
        names_.erase(names_.begin() + row);
        icons_.erase(icons_.begin() + row);
        DeleteItem(row);
        if (InIconView()) icon_rows_->RowsChanged();
      }
    });
    fwc::CExploreItem *folder = frame_.GetTreeView()->ItemOf(frame_.GetTreeView()->selected_node());
    if (!text.empty() && folder != nullptr) {
      frame_.queue().QueueNewFolder(folder->GetUrl(), text);
      frame_.queue().StartQueue(false);
    }
    return;
  }
  fwc::CExploreItem *item = ItemAt(row);
  if (text.empty() || item == nullptr) {
    event.Veto();
    return;
  }
  event.Veto();
  // The vector changes along with the control, because Details draws from it and a change of view
  // puts the rows in from it again.
  names_[row] = wx_text(text);
  if (IsVirtualView())
    RefreshItem(row);
  else
    SetItemText(row, names_[row]);
  if (InIconView()) icon_rows_->RefreshRow(row);
  frame_.RenameItem(*item, text);
}

// A folder is opened by way of the tree: its node is found by name under the selected one and
// selected, and that selection refills this list. A local file goes to the frame to be opened. The
// temporary row has no item and does nothing.
void CShellViewListView::ActivateRow(long row) {
  fwc::CExploreItem *item = ItemAt(row);
  if (item == nullptr) return;
  if (item->IsContainer()) {
    CShellViewTreeList *tree = frame_.GetTreeView();
    const wxTreeItemId node = tree->selected_node();
    if (!node.IsOk()) return;
    // Copied before Expand, which can reach OnExpanding and FillFolder and so refill this list.
    // After that neither the row number nor the item can be relied on.
    const wxString name = GetItemText(row);
    if (!tree->IsExpanded(node)) tree->Expand(node);
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(node, cookie); c.IsOk();
         c = tree->GetNextChild(node, cookie))
      if (tree->GetItemText(c) == name) {
        tree->SelectItem(c);
        return;
      }
    return;
  }
  if (item->IsLocal()) {
    frame_.OnOpen(item);
    return;
  }
  // A remote file is not opened from here: the user says where it goes
  // first, as Download To asks.
  frame_.RunCommand(fwc::kExpCmdDownloadTo);
}

void CShellViewListView::OnItemActivated(wxListEvent &event) {
  const long row = event.GetIndex();
  // Remembered so that a command run for the row can take it as its target.
  context_row_ = row;
  // Opening a folder refills this list: not while the control is still
  // handling the click on the row.
  CallAfter([this, row] { ActivateRow(row); });
}

// On a row the menu is about that row, and elsewhere about the selected folder. The temporary row
// of a new folder has no item and counts as empty space. Without a selected folder the facts keep
// their defaults apart from local.
void CShellViewListView::ShowMenu(long row, const wxPoint &at) {
  fwc::ExploreMenuFacts facts;
  fwc::ExploreMenu menu = fwc::ExploreMenu::kListEmpty;
  if (row >= 0 && ItemAt(row) != nullptr) {
    context_row_ = row;
    menu = fwc::ExploreMenu::kListRow;
    facts = menu_facts(frame_, *ItemAt(row), false);
    facts.selected_rows = GetSelectedItemCount();
  } else {
    context_row_ = -1;
    fwc::CExploreItem *folder = frame_.GetTreeView()->ItemOf(frame_.GetTreeView()->selected_node());
    if (folder != nullptr)
      facts = menu_facts(frame_, *folder, false);
    else
      facts.local = true;
  }
  const int command = run_menu(this, menu, false, facts, at);
  // A dismissed menu leaves no target behind for a later command to pick up.
  if (command == 0) {
    context_row_ = -1;
    return;
  }
  frame_.CallAfter([this, command] { frame_.RunCommand(command); });
}

void CShellViewListView::OnContextMenu(wxContextMenuEvent &event) {
  const wxPoint screen = event.GetPosition();
  if (screen == wxDefaultPosition) {
    // From the keyboard: the menu of the focused row, at its place.
    const long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    wxRect rect;
    if (row >= 0 && GetItemRect(row, rect)) {
      ShowMenu(row, rect.GetBottomLeft());
      return;
    }
    ShowMenu(-1, wxPoint(0, 0));
    return;
  }
  // A press may bring two events: the menu is shown for the first, the
  // second would open it again once it is closed.
  if (!press_menu_due_) return;
  press_menu_due_ = false;
  // The row is found from the screen position, while the menu opens on the list and needs the
  // point in the list's own coordinates.
  ShowMenu(RowAtScreen(screen), ScreenToClient(screen));
}

void CShellViewListView::OnKeyDown(wxListEvent &event) {
  // Delete is not skipped, so the toolkit does not handle the key as well. Other keys go on to it.
  if (event.GetKeyCode() == WXK_DELETE) {
    frame_.RunCommand(fwc::kExpCmdDelete);
    return;
  }
  event.Skip();
}

}  // namespace fwexplore
