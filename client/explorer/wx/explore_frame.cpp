/*
 * Implements the Explore window, a frame with a folder tree beside a list, and the set of open
 * windows through which listing results reach each window that shows a folder. A menu, toolbar or
 * key event arrives as a toolkit id, is mapped back to a program command, checked against facts
 * gathered from both panes and then run by RunCommand. Remote changes are put on the window's own
 * queue and take effect once StartQueue is called. A window enters the shared window list in its
 * constructor and has to leave it through SaveOnDestroy before its panes are deleted.
 */
#include "explorer/wx/explore_frame.h"

#include <fwsdk/File.h>
#include <fwsdk/FluxBrowser.h>
#include <wx/accel.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include <sys/stat.h>
#include <algorithm>

#include "core/client_paths.h"
#include "core/drop_list.h"
#include "core/product_texts.h"
#include "core/wx/message_box.h"
#include "dialogs/folder_choice.h"
#include "dialogs/wx/folder_dialogs.h"
#include "dialogs/wx/prompt_dialogs.h"
#include "explorer/drop_locator.h"
#include "explorer/explore_paths.h"
#include "explorer/explore_profile.h"
#include "explorer/explore_view_rules.h"
#include "explorer/shell_file_ops.h"
#include "explorer/wx/explore_profile_dialogs.h"
#include "explorer/wx/properties_sheet.h"
#include "queue/transfer_queue.h"
#include "res/wx/icons.h"

namespace fwexplore {

namespace {

// The program's strings are UTF-8. Bytes that are not valid UTF-8 come out as an empty string, so
// a badly encoded name shows as blank.
wxString wx_text(const std::string &text) { return wxString::FromUTF8(text); }
std::string utf8(const wxString &text) { return text.utf8_string(); }

// The commands from 32768 up go 30000 lower, below the toolkit's own ids.
constexpr int kFirstHighCommand = 32768, kLastHighCommand = 34999, kHighCommandShift = 30000;
// The pane switches of F6 and Shift+F6.
constexpr int kNextPaneId = 4990, kPreviousPaneId = 4991;

uint32_t now_ms() { return static_cast<uint32_t>(wxGetLocalTimeMillis().GetValue()); }

// "/home/a//" becomes "/home/a". The size test keeps "/" itself, which would otherwise end up
// empty, and an empty path stays empty.
std::string without_trailing_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// "/home/a/x.txt" gives "/home/a". Both "/x.txt" and a bare "x.txt" give "/", so the result is
// never empty.
std::string folder_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// A question with Yes and No (Escape answers No); a dialog of the toolkit's
// own, so that it behaves the same on every desktop.
bool ask_yes_no(wxWindow *parent, const std::string &text, const char *title) {
  ProgramMessageDialog box(parent, wx_text(text), title, wxYES_NO | wxICON_QUESTION);
  return box.ShowModal() == wxID_YES;
}

// The program images the toolbar shows.
struct Tool {
  // The program's command number, not the menu id: CreateToolbar compares it as it stands and
  // converts it with ExploreMenuId afterwards.
  int command;
  // Serves as the button's label and as its short help.
  const char *tip;
  ProgramImage image;
};
// The order here has no effect, as the buttons follow ExploreToolbarCommands(). A command listed
// there without an entry in this table gets no button and no message.
const Tool kTools[] = {
    {fwc::kExpCmdUpOneLevel, "Up One Level", ProgramImage::kToolUpOneLevel},
    {fwc::kExpCmdNewExplore, "New Explore", ProgramImage::kToolExplore},
    {fwc::kExpCmdExploreFromHere, "Explore From Here", ProgramImage::kToolExploreFromHere},
    {fwc::kExpCmdRefresh, "Refresh", ProgramImage::kToolRefresh},
    {fwc::kExpCmdDownloadTo, "Download To", ProgramImage::kToolDownloadTo},
    {fwc::kExpCmdDownload, "Download", ProgramImage::kToolReceiveFiles},
    {fwc::kExpCmdUpload, "Upload", ProgramImage::kToolSendFiles},
    {fwc::kExpCmdCopy, "Copy", ProgramImage::kToolCopy},
    {fwc::kExpCmdPaste, "Paste", ProgramImage::kToolPaste},
    {fwc::kExpCmdDelete, "Delete", ProgramImage::kToolRemove},
    {fwc::kExpCmdProperties, "Properties", ProgramImage::kToolInformation},
    {fwc::kExpCmdLargeIcons, "Large Icons", ProgramImage::kToolLargeIcons},
    {fwc::kExpCmdSmallIcons, "Small Icons", ProgramImage::kToolSmallIcons},
    {fwc::kExpCmdList, "List", ProgramImage::kToolList},
    {fwc::kExpCmdDetails, "Details", ProgramImage::kToolDetails},
    {fwc::kExpCmdManager, "Manager", ProgramImage::kApplication},
};

// A tool's image at the toolbar's size. The toolkit sizes every button
// after the largest image, so a drawing made for another grid (the
// program's 48-pixel icon) is brought to the tools' 24 pixels.
constexpr int kToolImageSize = 24;
// An image that cannot be loaded or already measures 24 by 24 is returned as it is; the others are
// drawn anew.
wxBitmapBundle ToolImage(ProgramImage image) {
  wxBitmapBundle bundle = ProgramImageBundle(image);
  if (!bundle.IsOk() || bundle.GetDefaultSize() == wxSize(kToolImageSize, kToolImageSize))
    return bundle;
  wxVector<wxBitmap> sizes;
  // Makes a 24-pixel bitmap and a 48-pixel one for displays at double scale. A size that fails is
  // left out, and if both fail the original bundle is used after all.
  for (int scale : {1, 2}) {
    wxBitmap bitmap = ProgramImageBitmap(image, kToolImageSize * scale);
    if (!bitmap.IsOk()) continue;
    bitmap.SetScaleFactor(scale);
    sizes.push_back(bitmap);
  }
  return sizes.empty() ? bundle : wxBitmapBundle::FromBitmaps(sizes);
}

}  // namespace

// Command 32768 becomes id 2768 and 34999 becomes 4999; numbers outside that range pass unchanged.
// About takes the toolkit's own id, by which some platforms move the item to their usual place.
// Each id given to a menu, a tool or an accelerator has to come from here, because OnCommand
// applies the inverse.
int ExploreMenuId(int command) {
  if (command == fwc::kExpCmdAbout) return wxID_ABOUT;
  return command >= kFirstHighCommand && command <= kLastHighCommand ? command - kHighCommandShift
                                                                     : command;
}

// The inverse of ExploreMenuId: 2768 becomes 32768 again. Toolkit ids such as wxID_OK (5100) lie
// outside the shifted range and come back unchanged, below kFirstHighCommand, which is how
// OnUpdateCommand tells them apart.
int ExploreCommandOfMenuId(int id) {
  if (id == wxID_ABOUT) return fwc::kExpCmdAbout;
  return id >= kFirstHighCommand - kHighCommandShift && id <= kLastHighCommand - kHighCommandShift
             ? id + kHighCommandShift
             : id;
}

// ---- document ----

void CShellViewDoc::SetProfile(fwc::CExploreProfile *profile) {
  // The new reference is taken before the old one is dropped. In the other order, setting the same
  // profile again could free it when the document holds the last reference. Null just clears the
  // document.
  if (profile != nullptr) profile->AddRef();
  if (profile_ != nullptr) profile_->Release();
  profile_ = profile;
}

// ---- every window ----

namespace {

// The open Explore windows in the order they opened; on the user-interface
// thread.
std::vector<CFtpBrowser *> &open_windows() {
  // Holds plain pointers and owns no window. Each frame adds itself in its constructor and erases
  // itself in SaveOnDestroy, which is why the vector is returned by reference.
  static std::vector<CFtpBrowser *> windows;
  return windows;
}

}  // namespace

// Hands out a copy, so a loop over it survives a window joining or leaving the list meanwhile. The
// copy does not keep a window alive.
std::vector<CFtpBrowser *> OpenExploreWindows() { return open_windows(); }

std::vector<CFtpBrowser *> ExploreWindowSet::Windows() const { return OpenExploreWindows(); }

bool ExploreWindowSet::HasRootForUrl(const std::string &url) {
  for (CFtpBrowser *window : Windows())
    if (window->GetTreeView()->HasRootForUrl(url)) return true;
  return false;
}

// Returns the first browser for the URL whose cache is in memory, in the order the windows opened.
// Nodes without a browser are passed over, and null means that no window has such a listing.
FluxBrowser *ExploreWindowSet::FindListingInMemory(const std::string &url) {
  for (CFtpBrowser *window : Windows())
    for (const wxTreeItemId &node : window->GetTreeView()->NodesShowing(url)) {
      FluxBrowser *browser = window->GetTreeView()->ItemOf(node)->browser();
      if (browser != nullptr && calls_.CacheInMemory(browser)) return browser;
    }
  return nullptr;
}

// The same search without the memory test, so the browser found here may have a cache that is not
// in memory.
FluxBrowser *ExploreWindowSet::FindNodeListing(const std::string &url) {
  for (CFtpBrowser *window : Windows())
    for (const wxTreeItemId &node : window->GetTreeView()->NodesShowing(url))
      if (FluxBrowser *browser = window->GetTreeView()->ItemOf(node)->browser()) return browser;
  return nullptr;
}

// Clears the list and starts the animation in each window whose selected folder is the one about
// to be read. Windows that show another folder are left alone.
void ExploreWindowSet::ListingPending(FluxBrowser *, const std::string &url, bool force) {
  for (CFtpBrowser *window : Windows()) {
    CShellViewTreeList *tree = window->GetTreeView();
    // With no root left there is nothing to wait for, so an animation still running from before is
    // stopped.
    if (tree->Roots().empty()) {
      window->GetListView()->StopBusyAnimation();
      continue;
    }
    fwc::CExploreItem *item = tree->ItemOf(tree->selected_node());
    if (item == nullptr || !fwc::UrlShowsSameFolder(item->GetUrl(), url)) continue;
    FluxBrowser *own = item->browser();
    // Without force, a window keeps its rows when its browser answers Sync with anything but
    // Err_Block. A window with no browser yet, or any matching window under force, goes on to be
    // cleared.
    if (!force && own != nullptr && calls_.Sync(own) != Err_Block) continue;
    window->GetListView()->DeleteAllRows();
    // Empty text makes SetStatusText show the object count, so the rows have to be deleted first
    // or the old number would appear.
    window->SetStatusText("");
    window->GetListView()->StartBusyAnimation();
  }
}

// One finished listing fills each tree node that shows the folder, in all open windows. The
// animation stops only where that node is selected, since the list pane belongs to the selected
// folder.
void ExploreWindowSet::ListingDone(FluxBrowser *browser, const std::string &url) {
  for (CFtpBrowser *window : Windows()) {
    CShellViewTreeList *tree = window->GetTreeView();
    for (const wxTreeItemId &node : tree->NodesShowing(url)) {
      tree->FillFolder(browser, node);
      if (node == tree->selected_node()) window->GetListView()->StopBusyAnimation();
    }
  }
}

// The way back from ListingPending: the cleared list is filled again from the browser its selected
// node already has. That browser may be null if the node was never listed.
void ExploreWindowSet::RestoreListing(const std::string &url) {
  for (CFtpBrowser *window : Windows()) {
    CShellViewTreeList *tree = window->GetTreeView();
    fwc::CExploreItem *item = tree->ItemOf(tree->selected_node());
    if (item == nullptr || !fwc::UrlShowsSameFolder(item->GetUrl(), url)) continue;
    window->GetListView()->StopBusyAnimation();
    window->GetListView()->Fill(item->browser(), tree->selected_node());
  }
}

void ExploreWindowSet::MarkSecured(const std::string &url) {
  for (CFtpBrowser *window : Windows()) window->GetTreeView()->MarkSecured(url);
}

// Stops the animation where nothing is selected, where the selected folder is the URL itself, and
// where the URL is a root that covers the selected folder. Windows waiting for something else keep
// theirs.
void ExploreWindowSet::StopBusyAnimations(const std::string &url) {
  for (CFtpBrowser *window : Windows()) {
    CShellViewTreeList *tree = window->GetTreeView();
    fwc::CExploreItem *item = tree->ItemOf(tree->selected_node());
    if (item == nullptr || fwc::UrlShowsSameFolder(item->GetUrl(), url) ||
        fwc::RootCoversUrl(url, item->GetUrl()))
      window->GetListView()->StopBusyAnimation();
  }
}

// The new password arrives inside the URL. A URL that does not parse or carries no password
// changes nothing.
void ExploreWindowSet::StoreChangedPassword(const std::string &url) {
  fwc::ExploreUrl parsed = fwc::ParseExploreUrl(url);
  if (!parsed.ok || !parsed.has_password) return;
  // The nodes are found by server, user and path: their own URLs still
  // carry the old password. Each one's root profile takes the new one, in
  // the window and in the program's list (which is saved from there).
  fwc::CExploreProfileList &profiles = fwc::GetExploreProfiles();
  for (CFtpBrowser *window : Windows()) {
    CShellViewTreeList *tree = window->GetTreeView();
    // The id is taken by value because the climb to the root overwrites it. Two nodes under one
    // root lead to the same profile, which then simply gets the same password twice.
    for (wxTreeItemId root : tree->NodesShowing(url)) {
      while (root.IsOk() && !tree->IsRoot(root)) root = tree->GetItemParent(root);
      fwc::CExploreItem *item = tree->ItemOf(root);
      if (item == nullptr || item->profile() == nullptr) continue;
      item->profile()->SetPassword(parsed.password);
      profiles.SetPasswordById(tree->RootProfileId(root), parsed.password);
    }
  }
}

// A root in any open window keeps the connection. A closing window therefore has to leave
// open_windows() before it calls this, or its own root would be found and the server would stay
// connected.
void ExploreWindowSet::DisconnectServerIfUnused(const std::string &server_url) {
  if (HasRootForUrl(server_url)) return;
  calls_.Disconnect(server_url.c_str(), nullptr, nullptr);
}

// ---- the frame ----

CFtpBrowser::CFtpBrowser(fwc::TransferQueue &transfers, fwc::CExploreProfile *profile,
                         ExplorerHooks hooks, fwc::FolderBrowserCalls &calls)
    : wxFrame(nullptr, wxID_ANY, wx_text(fwc::GetProductTitle())),
      transfers_(transfers),
      calls_(calls),
      hooks_(std::move(hooks)),
      settings_(fwc::LoadExplorerSettings()),
      windows_(calls),
      timer_(this) {
  // This window is not in open_windows() yet, so the second argument tells whether another one is
  // open. Without a rectangle to use, the size falls back to 720 by 480, scaled to the display.
  if (auto rect = fwc::NewExplorerRect(settings_, !open_windows().empty())) {
    SetPosition(wxPoint(rect->left, rect->top));
    // Right and bottom lie one past the edge, so plain differences give the size. SaveOnDestroy
    // stores them the same way.
    SetSize(wxSize(rect->right - rect->left, rect->bottom - rect->top));
  } else {
    SetSize(FromDIP(wxSize(720, 480)));
  }
  SetIcons(ApplicationIcons());
  CreateMenus();
  CreateToolbar();
  CreateStatusBar(1);

  // The queue and the status window refer to each other: the queue is built on status_window_,
  // which then gets a raw pointer back. The frame owns both, and the queue must exist before a
  // pane or command uses it.
  queue_ = std::make_unique<fwc::CExploreStatusDlg>(status_window_, windows_, calls_);
  queue_->set_transfer_queue(&transfers_);
  queue_->set_has_status_window(true);
  status_window_.set_queue(queue_.get());
  status_window_.set_owner(this);
  status_window_.set_status_text([this](const std::string &text) { SetStatusText(text); });

  splitter_ = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxSP_3D | wxSP_LIVE_UPDATE);
  splitter_->SetMinimumPaneSize(20);
  // The splitter is the parent of both panes and so owns them; tree_ and list_ are plain pointers
  // that are cleared when the splitter goes.
  tree_ = new CShellViewTreeList(splitter_, *this);
  list_ = new CShellViewListView(splitter_, *this, fwc::ViewStyleOf(settings_.view_style));
  splitter_->SplitVertically(tree_, list_,
                             fwc::TreePaneWidth(settings_.tree_width, GetClientSize().x));
  // Done only once both panes exist, because ExploreWindowSet calls into the tree and list of each
  // registered window without a null test.
  open_windows().push_back(this);
  transfers_.AddObserver(this);
  // Marks that SaveOnDestroy is still due. It runs from OnClose or from the destructor, whichever
  // comes first, and clears the flag.
  registered_ = true;
  InstallDragAndDrop();

  refresh_.on = settings_.auto_refresh != 0;
  // Minutes become seconds: 5 gives 300. A negative setting counts as 0, since the cast to
  // unsigned would turn it into a huge interval.
  refresh_.interval_seconds =
      static_cast<uint32_t>(std::max(0, settings_.auto_refresh_minutes)) * 60;
  refresh_.last_tick_ms = now_ms();
  Bind(wxEVT_TIMER, &CFtpBrowser::OnTimer, this, timer_.GetId());
  // Five ticks a second. OnTimer runs the browser library's event loop, so a longer period would
  // delay the events handled there.
  timer_.Start(200);

  // Bound without an id, so the handlers see the menu and update events of the whole frame,
  // including ids that are not the program's.
  Bind(wxEVT_MENU, &CFtpBrowser::OnCommand, this);
  Bind(wxEVT_UPDATE_UI, &CFtpBrowser::OnUpdateCommand, this);
  Bind(wxEVT_CLOSE_WINDOW, &CFtpBrowser::OnClose, this);

  // The keys send the same ids as the menu items and so pass through the same checks in
  // RunCommand. F6 and Shift+F6 have ids of their own, which OnCommand handles itself.
  wxAcceleratorEntry keys[] = {
      {wxACCEL_CTRL, 'C', ExploreMenuId(fwc::kExpCmdCopy)},
      {wxACCEL_CTRL, WXK_INSERT, ExploreMenuId(fwc::kExpCmdCopy)},
      {wxACCEL_CTRL, 'V', ExploreMenuId(fwc::kExpCmdPaste)},
      {wxACCEL_SHIFT, WXK_INSERT, ExploreMenuId(fwc::kExpCmdPaste)},
      {wxACCEL_NORMAL, WXK_F10, ExploreMenuId(fwc::kExpCmdNewExplore)},
      {wxACCEL_NORMAL, WXK_F11, ExploreMenuId(fwc::kExpCmdExploreMore)},
      {wxACCEL_NORMAL, WXK_F5, ExploreMenuId(fwc::kExpCmdRefresh)},
      {wxACCEL_CTRL | wxACCEL_ALT, 'L', ExploreMenuId(fwc::kExpCmdLogView)},
      {wxACCEL_CTRL | wxACCEL_ALT, 'Z', ExploreMenuId(fwc::kExpCmdLogView)},
      {wxACCEL_NORMAL, WXK_F6, kNextPaneId},
      {wxACCEL_SHIFT, WXK_F6, kPreviousPaneId},
  };
  SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));

  if (profile != nullptr) {
    // The document holds the profile only while the root is inserted. The caller keeps its own
    // reference and releases it, as RunCommand does with its copy; whatever needs the profile
    // longer has to take one too.
    document_.SetProfile(profile);
    tree_->InsertProfileRoot(document_.profile());
    document_.SetProfile(nullptr);
  }
  SetStatusText("");
}

CFtpBrowser::~CFtpBrowser() {
  // No tick may arrive while the window is taken apart, so the timer stops first. SaveOnDestroy is
  // then made up for if the frame is deleted without passing through OnClose.
  timer_.Stop();
  if (registered_) SaveOnDestroy();
  queue_->StopQueue();
  // The panes go while the window they work for is whole.
  delete splitter_;
  // Both panes were deleted as children of the splitter. Left to the base class, they would be
  // destroyed only after queue_ and the frame's other members.
  splitter_ = nullptr;
  tree_ = nullptr;
  list_ = nullptr;
}

void CFtpBrowser::CreateMenus() {
  using namespace fwc;
  // The commands of a menu in order, 0 a separator; the switches get check
  // marks, the view styles and sort keys radio marks.
  auto make = [](std::initializer_list<int> commands) {
    auto *menu = new wxMenu;
    for (int command : commands) {
      if (command == 0) {
        menu->AppendSeparator();
        continue;
      }
      // Neighbouring radio items form one group in the toolkit. The separator between the view
      // styles and the sort keys in the View menu thus keeps them apart; without it, choosing a
      // sort key would unmark the view style.
      wxItemKind kind = wxITEM_NORMAL;
      if (command == kExpCmdToolbar || command == kExpCmdStatusBar)
        kind = wxITEM_CHECK;
      else if (ViewStyleOfCommand(command) >= 0 || SortKeyOfCommand(command) >= 0)
        kind = wxITEM_RADIO;
      menu->Append(ExploreMenuId(command), ExploreCommandText(command), "", kind);
    }
    return menu;
  };
  wxMenu *file = make({kExpCmdExploreFromHere,
                       kExpCmdNewExplore,
                       kExpCmdExploreMore,
                       kExpCmdAddToProfile,
                       kExpCmdRemoveExplore,
                       0,
                       kExpCmdOpen,
                       kExpCmdNewFolder,
                       0,
                       kExpCmdDownload,
                       kExpCmdDownloadTo,
                       kExpCmdUpload,
                       0,
                       kExpCmdDelete,
                       kExpCmdRename,
                       kExpCmdProperties,
                       0,
                       kExpCmdQuote,
                       kExpCmdChangePassword,
                       0,
                       kExpCmdClose});
  wxMenu *edit = make({kExpCmdCopy, kExpCmdPaste, 0, kExpCmdSelectAll, kExpCmdInvertSelection, 0,
                       kExpCmdPreferences});
  wxMenu *view = make({kExpCmdToolbar, kExpCmdStatusBar, 0, kExpCmdLargeIcons, kExpCmdSmallIcons,
                       kExpCmdList, kExpCmdDetails, 0, kExpCmdByName, kExpCmdBySize, kExpCmdByDate,
                       kExpCmdByType, kExpCmdByUrl, 0, kExpCmdRefresh, 0, kExpCmdManager});
  wxMenu *help = make({kExpCmdQuickHelp, kExpCmdHelpOnline});
  // Added by hand because its text contains the product title, which is fetched at run time.
  help->Append(wxID_ABOUT, wx_text("&About " + GetProductTitle() + "..."));
  auto *bar = new wxMenuBar;
  bar->Append(file, "&File");
  bar->Append(edit, "&Edit");
  bar->Append(view, "&View");
  bar->Append(help, "&Help");
  SetMenuBar(bar);
}

void CFtpBrowser::CreateToolbar() {
  wxToolBar *tools = CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT);
  for (int command : fwc::ExploreToolbarCommands()) {
    if (command == 0) {
      tools->AddSeparator();
      continue;
    }
    for (const Tool &tool : kTools)
      if (tool.command == command) {
        const int id = ExploreMenuId(command);
        // Only the view styles stay pressed. Like radio items in a menu, neighbouring radio tools
        // form one group, so these commands should stay next to each other.
        const bool radio = fwc::ViewStyleOfCommand(command) >= 0;
        tools->AddTool(id, tool.tip, ToolImage(tool.image), tool.tip,
                       radio ? wxITEM_RADIO : wxITEM_NORMAL);
      }
  }
  // The toolkit needs this call after the last tool has been added, or the new buttons do not show
  // properly.
  tools->Realize();
}

// Hides the toolkit's method of the same name, which is therefore called with its class name
// below. Empty text stands for the object count, and before the list pane exists that count is 0.
void CFtpBrowser::SetStatusText(const std::string &text) {
  if (GetStatusBar() == nullptr) return;
  const std::string shown =
      text.empty() ? fwc::ObjectCountText(list_ != nullptr ? list_->RowCount() : 0) : text;
  wxFrame::SetStatusText(wx_text(shown), 0);
  // Drawn at once: a long read shows its progress while it holds the
  // events back.
  GetStatusBar()->Update();
}

// A title "docs" shows as the product title followed by " - docs"; an empty one leaves the product
// title alone.
void CFtpBrowser::SetDocumentTitle(const std::string &title) {
  const std::string product = fwc::GetProductTitle();
  SetTitle(wx_text(title.empty() ? product : product + " - " + title));
}

void CFtpBrowser::ResetRefreshTick() { refresh_.last_tick_ms = now_ms(); }

// The tick is reset too, so a new interval is counted in full from the moment it is set.
void CFtpBrowser::SetAutoRefresh(bool on, uint32_t interval_seconds) {
  refresh_.on = on;
  refresh_.interval_seconds = interval_seconds;
  ResetRefreshTick();
}

// Nodes that show the folder are marked in all open windows, but the read is queued once, on this
// window's queue. Marking comes first, so that no node still counts as loaded when the queue
// starts.
void CFtpBrowser::RefreshFolder(const std::string &url) {
  for (CFtpBrowser *window : windows_.Windows())
    for (const wxTreeItemId &node : window->GetTreeView()->NodesShowing(url))
      window->GetTreeView()->MarkNotLoaded(node);
  queue_->QueueRefresh(url);
  queue_->StartQueue(false);
}

// Looks for the folder a command applies to: the list's context row, its first selected row, the
// tree's context node, then the tree's selected node. With take set, the context mark is used up,
// so the next command does not act on it again.
fwc::CExploreItem *CFtpBrowser::GetCommandTarget(bool take, bool *root) {
  if (root != nullptr) *root = false;
  long row = take ? list_->TakeContextRow() : list_->context_row();
  if (row < 0) row = list_->GetFirstSelected();
  if (row >= 0) {
    fwc::CExploreItem *item = list_->ItemAt(row);
    // A file row ends the search with null instead of falling back to the tree. Otherwise a
    // command would act on the folder behind the list while the user has a file selected.
    return item != nullptr && item->IsContainer() ? item : nullptr;
  }
  wxTreeItemId node = take ? tree_->TakeContextNode() : tree_->context_node();
  if (!node.IsOk()) node = tree_->selected_node();
  if (root != nullptr) *root = tree_->IsRoot(node);
  return tree_->ItemOf(node);
}

// Gathers what decides which commands are enabled. It runs for update events as well as before a
// command, so it must only look and not change what the panes hold.
fwc::ExploreCommandFacts CFtpBrowser::CommandFacts() {
  fwc::ExploreCommandFacts facts;
  if (tree_ == nullptr) return facts;
  // Passing false leaves the context row and node in place; taking them here would rob the command
  // that runs right after the check.
  fwc::CExploreItem *target = GetCommandTarget(false);
  facts.has_target = target != nullptr;
  facts.target_remote = target != nullptr && !target->IsLocal();
  const wxTreeItemId node = tree_->CommandNode();
  fwc::CExploreItem *node_item = tree_->ItemOf(node);
  facts.node_is_root = tree_->IsRoot(node);
  facts.node_remote = node_item != nullptr && !node_item->IsLocal();
  fwc::CExploreItem *selected = tree_->ItemOf(tree_->selected_node());
  facts.node_selected = selected != nullptr;
  if (selected != nullptr) {
    facts.selected_remote = !selected->IsLocal();
    facts.selected_can_create_folder = selected->CanCreateFolder();
    // A root can be renamed whatever CanRename says, because RenameItem then changes the profile's
    // name and nothing on the server.
    facts.selected_can_rename = tree_->IsRoot(tree_->selected_node()) || selected->CanRename();
    facts.selected_can_change_password = selected->CanChangePassword();
  }
  facts.selected_rows = list_->GetSelectedItemCount();
  const long first = list_->GetFirstSelected();
  facts.has_first_row = first >= 0;
  facts.first_row_container =
      first >= 0 && list_->ItemAt(first) != nullptr && list_->ItemAt(first)->IsContainer();
  if (fwc::CExploreItem *paste = PasteTarget()) {
    facts.clipboard_drops_on_target = ClipboardDropsOn(*paste, false);
    // Drop data that may be dropped here is drop data.
    facts.clipboard_has_data = facts.clipboard_drops_on_target;
  }
  return facts;
}

void CFtpBrowser::OnUpdateCommand(wxUpdateUIEvent &event) {
  const int command = ExploreCommandOfMenuId(event.GetId());
  // Ids below the shifted commands belong to the toolkit or to others, so they are passed on
  // untouched.
  if (command < kFirstHighCommand) {
    event.Skip();
    return;
  }
  // The menu item and the toolbar button of a command share one id, so this answer and the check
  // marks below keep both in step with the panes.
  event.Enable(fwc::IsExploreCommandEnabled(command, CommandFacts()));
  if (command == fwc::kExpCmdToolbar)
    event.Check(GetToolBar() != nullptr && GetToolBar()->IsShown());
  else if (command == fwc::kExpCmdStatusBar)
    event.Check(GetStatusBar() != nullptr && GetStatusBar()->IsShown());
  else if (fwc::ViewStyleOfCommand(command) >= 0)
    event.Check(list_ != nullptr && list_->GetViewStyle() == fwc::ViewStyleOfCommand(command));
  else if (fwc::SortKeyOfCommand(command) >= 0)
    event.Check(list_ != nullptr && list_->sort_key() == fwc::SortKeyOfCommand(command));
}

void CFtpBrowser::OnCommand(wxCommandEvent &event) {
  // These ids, 4990 and 4991, lie inside the shifted range and would map to commands 34990 and
  // 34991. They have to be tested before the mapping, and those two command numbers must stay
  // unused.
  if (event.GetId() == kNextPaneId || event.GetId() == kPreviousPaneId) {
    // With two panes, forward and backward come to the same thing. Focus anywhere but in the tree,
    // the toolbar included, goes to the tree.
    if (tree_->HasFocus())
      list_->SetFocus();
    else
      tree_->SetFocus();
    return;
  }
  RunCommand(ExploreCommandOfMenuId(event.GetId()));
}

void CFtpBrowser::RunCommand(int command) {
  using namespace fwc;
  // The facts may have changed since the last update event, so they are checked again here. A
  // command that is not enabled is dropped without a message.
  if (tree_ == nullptr || !IsExploreCommandEnabled(command, CommandFacts())) return;
  if (const int style = ViewStyleOfCommand(command); style >= 0) {
    list_->SetViewStyle(style);
    return;
  }
  if (const int key = SortKeyOfCommand(command); key >= 0) {
    list_->set_sort_key(key);
    // The selected folder is listed again so that its rows come back under the new key. Unlike
    // RefreshFolder, this does not mark its nodes as not loaded.
    if (CExploreItem *item = tree_->ItemOf(tree_->selected_node())) {
      queue_->QueueListFolder(item->GetUrl());
      queue_->StartQueue(false);
    }
    return;
  }
  switch (command) {
    case kExpCmdExploreFromHere:
    case kExpCmdAddToProfile: {
      bool root = false;
      CExploreItem *target = GetCommandTarget(true, &root);
      if (target == nullptr || target->profile() == nullptr) return;
      // Works on a copy, since the URL and name change below must not reach the profile the open
      // tree uses.
      auto *copy = new CExploreProfile(*target->profile());
      copy->SetUrl(target->GetUrl());
      // A folder "docs" under the profile "Work" gives "Work-docs". A root keeps its profile's
      // name.
      if (!root) copy->SetName(target->profile()->name() + "-" + target->GetDisplayName());
      if (copy->IsValid()) {
        if (command == kExpCmdExploreFromHere) {
          (new CFtpBrowser(transfers_, copy, hooks_, calls_))->Show();
        } else {
          CExploreProfileList &profiles = GetExploreProfiles();
          // The question is put only when an equal profile is already listed; otherwise the left
          // side is true and decides alone.
          const bool add =
              profiles.FindEqual(*copy) == nullptr ||
              ask_yes_no(this,
                         copy->name() +
                             " is already in the explore profiles.\nDo you want to add it anyway?",
                         "Explore Profiles");
          if (add) profiles.AddCopy(*copy);
        }
      }
      // Gives up the reference that came with creation. It has to run for a valid and an invalid
      // copy alike, so no return may be placed between the creation and this line.
      copy->Release();
      return;
    }
    case kExpCmdNewExplore:
      // New Explore and Explore More open the same dialog and differ only in the argument: null
      // here, this window there.
      if (hooks_.profiles_dialog) hooks_.profiles_dialog(nullptr);
      return;
    case kExpCmdExploreMore:
      if (hooks_.profiles_dialog) hooks_.profiles_dialog(this);
      return;
    case kExpCmdRemoveExplore: {
      wxTreeItemId node = tree_->TakeContextNode();
      tree_->RemoveRoot(node.IsOk() ? node : tree_->selected_node());
      return;
    }
    case kExpCmdOpen:
      OnOpen();
      return;
    case kExpCmdCopy:
      CopySelection();
      return;
    case kExpCmdPaste:
      PasteSelection();
      return;
    case kExpCmdNewFolder:
      list_->SetFocus();
      list_->BeginNewFolder();
      return;
    case kExpCmdDownload:
      DownloadSelection(nullptr);
      return;
    case kExpCmdDownloadTo:
      DownloadTo();
      return;
    case kExpCmdUpload:
      Upload();
      return;
    case kExpCmdDelete:
      DeleteSelection();
      return;
    case kExpCmdRename:
      StartRename();
      return;
    case kExpCmdClose:
      // Put off until the menu event has been handled, so the frame is not taken down inside its
      // own handler. Close() still passes through OnClose and may be vetoed there.
      CallAfter([this] { Close(); });
      return;
    case kExpCmdSelectAll:
      list_->SelectAllRows();
      return;
    case kExpCmdInvertSelection:
      list_->InvertSelection();
      return;
    case kExpCmdToolbar:
      if (GetToolBar() != nullptr) {
        GetToolBar()->Show(!GetToolBar()->IsShown());
        // Makes the frame lay itself out again, so that the panes take up or give back the space
        // of the bar.
        SendSizeEvent();
      }
      return;
    case kExpCmdStatusBar:
      if (GetStatusBar() != nullptr) {
        GetStatusBar()->Show(!GetStatusBar()->IsShown());
        SendSizeEvent();
      }
      return;
    case kExpCmdRefresh:
      if (CExploreItem *item = tree_->ItemOf(tree_->selected_node())) RefreshFolder(item->GetUrl());
      return;
    case kExpCmdUpOneLevel:
      tree_->GoUp();
      return;
    case kExpCmdManager:
      if (hooks_.show_manager) hooks_.show_manager();
      return;
    case kExpCmdPreferences:
    case kExpCmdQuickHelp:
    case kExpCmdHelpOnline:
    case kExpCmdAbout:
      // These four commands are not handled by this window; the number goes on to the manager's
      // hook, and without a hook nothing happens.
      if (hooks_.manager_command) hooks_.manager_command(command);
      return;
    case kExpCmdLogView:
      ViewLog();
      return;
    case kExpCmdProperties:
      ShowProperties();
      return;
    case kExpCmdQuote:
      Quote();
      return;
    case kExpCmdChangePassword:
      ChangePassword();
      return;
    default:
      return;
  }
}

// Renames in one of three ways: a root changes its profile's name, a local item is renamed on disk
// at once, and a remote one is queued for the server.
void CFtpBrowser::RenameItem(fwc::CExploreItem &item, const std::string &new_name) {
  for (const wxTreeItemId &root : tree_->Roots()) {
    // Compared by address and not by URL, since a folder inside another root may show the same URL
    // and must not be taken for this root.
    if (tree_->ItemOf(root) != &item) continue;
    item.profile()->SetName(new_name);
    tree_->SetItemText(root, wx_text(item.profile()->name()));
    fwc::CExploreProfileList &profiles = fwc::GetExploreProfiles();
    // The program's list holds its own profile, found by id. It may have been removed there, in
    // which case only this window shows the new name.
    if (fwc::CExploreProfile *listed = profiles.FindById(tree_->RootProfileId(root))) {
      listed->SetName(new_name);
      profiles.set_dirty(true);
    }
    return;
  }
  if (item.IsLocal()) {
    std::string path;
    item.GetLocalPath(&path);
    // A folder path may end in '/', and rfind would then leave nothing after the slash.
    // "/home/a/docs/" becomes "/home/a/docs", the slash is at 7, and the new path is "/home/a/"
    // plus the new name.
    path = without_trailing_slash(path);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return;  // a root is not renamed
    if (fwc::RenameLocal(path, path.substr(0, slash + 1) + new_name))
      queue_->QueueRefresh(fwc::UrlFolderPart(item.GetUrl()));
  } else {
    queue_->QueueRename(item.GetUrl(), new_name);
  }
  queue_->StartQueue(false);
}

// Only opens the label for editing, in the list if it has a context or selected row, else in the
// tree.
void CFtpBrowser::StartRename() {
  long row = list_->TakeContextRow();
  if (row < 0) row = list_->GetFirstSelected();
  if (row >= 0) {
    list_->EditLabel(row);
    return;
  }
  const wxTreeItemId node = tree_->CommandNode();
  if (node.IsOk()) tree_->EditLabel(node);
}

// A null folder means the lead item's own download folder. The lead item also decides whether
// anything happens at all: nothing is downloaded when it is missing or local.
void CFtpBrowser::DownloadSelection(const std::string *folder) {
  std::vector<long> rows = list_->SelectedRows();
  fwc::CExploreItem *lead = nullptr;
  if (rows.empty()) {
    wxTreeItemId node = tree_->TakeContextNode();
    if (!node.IsOk()) node = tree_->selected_node();
    lead = tree_->ItemOf(node);
  } else {
    // The focused row leads; GetNextItem gives -1 when no row has the focus, and the first
    // selected row stands in.
    long focused = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (focused < 0) focused = rows.front();
    lead = list_->ItemAt(focused);
  }
  if (lead == nullptr || lead->IsLocal()) return;
  std::string destination;
  if (folder != nullptr)
    destination = *folder;
  else if (!lead->GetDownloadFolder(&destination))
    return;
  // The node's folder, or the selected rows (folders with their '/').
  fwc::DropList names;
  if (rows.empty()) fwc::AppendItemToDropList(*lead, names);
  for (long row : rows)
    if (fwc::CExploreItem *item = list_->ItemAt(row)) fwc::AppendItemToDropList(*item, names);
  // The names are put in drop-list form and read back, so this command hands ReceiveNames parsed
  // URLs. An unreadable or empty list ends the download quietly.
  const auto urls = fwc::ParseDropList(names);
  if (!urls || urls->empty()) return;
  // The queue is started for any result but a cancelled one.
  if (fwc::ReceiveNames(*urls, destination, rows.empty(), false, *drop_actions_) !=
      fwc::ReceiveResult::kCancelled)
    queue_->StartQueue(false);
}

void CFtpBrowser::DownloadTo() {
  fwc::FolderChooserRequest request;
  request.folder = settings_.download_to_path;
  request.title = "Download To";
  fwdlg::SelectFolderDialog dialog(this, request);
  if (dialog.ShowModal() != wxID_OK || !dialog.answer().ok) return;
  const std::string folder = without_trailing_slash(dialog.answer().folder);
  DownloadSelection(&folder);
  // The chosen folder is remembered whatever DownloadSelection did with it, both for the next
  // dialog of this window and in the stored settings.
  settings_.download_to_path = folder;
  fwc::StoreDownloadToPath(folder);
}

void CFtpBrowser::Upload() {
  bool root = false;
  fwc::CExploreItem *target = GetCommandTarget(true, &root);
  if (target == nullptr || target->IsLocal()) return;
  // Points into the target's profile and makes no copy, so it is used at once for the title. It
  // stays null when the item has no profile.
  const std::string *profile_name =
      target->profile() != nullptr ? &target->profile()->name() : nullptr;
  wxFileDialog dialog(this,
                      wx_text(fwc::UploadDialogTitle(profile_name, root, target->GetDisplayName())),
                      wx_text(settings_.upload_path), "", wxFileSelectorDefaultWildcardStr,
                      wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return;
  wxArrayString paths;
  dialog.GetPaths(paths);
  std::vector<std::string> names;
  for (const wxString &chosen : paths) names.push_back(utf8(chosen));
  if (names.empty()) return;
  const std::string last = names.back();
  // The chosen files go the way of files dropped on the folder: the
  // schedule is asked, a later one makes one Manager entry.
  DropOnItem(fwc::BuildDropList(names), *target);
  // The next dialog opens in the folder of the last chosen file: "/home/a/x.txt" stores "/home/a".
  settings_.upload_path = folder_of(last);
  fwc::StoreUploadPath(settings_.upload_path);
}

// Selected rows go before the tree's node. Remote items are queued for deletion, while local ones
// are collected and handed to DeleteLocal together.
void CFtpBrowser::DeleteSelection() {
  std::vector<fwc::CExploreItem *> items;
  const bool from_list = list_->GetSelectedItemCount() > 0;
  wxTreeItemId node;
  if (from_list) {
    for (long row : list_->SelectedRows())
      if (fwc::CExploreItem *item = list_->ItemAt(row)) items.push_back(item);
  } else {
    node = tree_->TakeContextNode();
    if (!node.IsOk()) node = tree_->selected_node();
    if (fwc::CExploreItem *item = tree_->ItemOf(node)) items.push_back(item);
  }
  if (items.empty()) return;
  // One remote item is enough to ask here, once for the whole selection. The question about the
  // trash for local items is put through DeleteLocal.
  const bool any_remote =
      std::any_of(items.begin(), items.end(), [](fwc::CExploreItem *i) { return !i->IsLocal(); });
  if (any_remote) {
    const std::string text = items.size() == 1 ? "Are you sure you want to delete " +
                                                     items.front()->GetDisplayName() + "?"
                                               : "Are you sure you want to delete the selected " +
                                                     std::to_string(items.size()) + " items?";
    if (!ask_yes_no(this, text, "Delete")) return;
  }
  std::vector<fwc::CExploreItem *> local;
  std::string node_url;
  // Kept as text, so that nothing after the delete depends on the node or its item still being
  // there.
  if (!from_list && node.IsOk()) node_url = tree_->ItemOf(node)->GetUrl();
  for (fwc::CExploreItem *item : items) {
    // Items that do not allow deletion are passed over without a message.
    if (!item->CanDelete()) continue;
    if (item->IsLocal())
      local.push_back(item);
    else if (item->IsContainer())
      queue_->QueueDeleteFolder(item->GetUrl());
    else
      queue_->QueueDeleteFile(item->GetUrl());
  }
  // A local delete that was cancelled or failed leaves the tree as it is.
  const bool local_deleted = !local.empty() && DeleteLocal(local, from_list);
  queue_->StartQueue(false);
  if (local_deleted && !from_list) RemoveTreeNodeAndRefresh(node_url);
}

// Returns false when the user answers No or the deletion fails. For list rows it also refreshes
// the selected folder; for a tree node the caller has to do that with RemoveTreeNodeAndRefresh.
bool CFtpBrowser::DeleteLocal(const std::vector<fwc::CExploreItem *> &items, bool from_list) {
  fwc::DropList block;
  for (fwc::CExploreItem *item : items) fwc::AppendItemToDropList(*item, block);
  // Handed to DeleteDropList, which supplies the names. One name is shown in full, several only as
  // a number.
  auto confirm = [this](const std::vector<std::string> &names) {
    const std::string text =
        names.size() == 1 ? "Are you sure you want to move " + names.front() + " to the trash?"
                          : "Are you sure you want to move these " + std::to_string(names.size()) +
                                " items to the trash?";
    return ask_yes_no(this, text, "Delete");
  };
  if (!fwc::DeleteDropList(block, false, confirm)) return false;
  if (from_list)
    if (fwc::CExploreItem *folder = tree_->ItemOf(tree_->selected_node()))
      RefreshFolder(folder->GetUrl());
  return true;
}

// A root is removed here directly. Any other node goes when its parent is read again, which
// happens only if the parent is in this tree.
void CFtpBrowser::RemoveTreeNodeAndRefresh(const std::string &url) {
  const std::string parent = fwc::ParentFolderUrl(url);
  wxTreeItemId node = tree_->FindItemByUrl(url);
  if (node.IsOk() && tree_->IsRoot(node)) tree_->RemoveRoot(node);
  if (!parent.empty() && tree_->FindItemByUrl(parent).IsOk()) RefreshFolder(parent);
  // With the last root gone no selected folder is left to refill the list, so its old rows are
  // cleared here.
  if (tree_->Roots().empty()) list_->DeleteAllRows();
}

void CFtpBrowser::ViewLog() {
  fwc::CExploreItem *item = tree_->ItemOf(tree_->CommandNode());
  if (item == nullptr) return;
  const std::string path =
      fwc::ProtocolLogPath(fwc::GetSystemDirPath(SystemDirectory_Cache), item->GetUrl());
  if (path.empty()) return;
  struct stat info;
  // Only tests that the log exists: a log that is there is opened, otherwise the user is told how
  // to switch logging on.
  if (stat(path.c_str(), &info) == 0) {
    OpenLocalFile(path);
    return;
  }
  const std::string host = fwc::ParseExploreUrl(item->GetUrl()).host;
  ShowMessageBox(
      wx_text("The log file for \"" + host +
              "\" does not exist.\nPlease close all explore windows and press CTRL-ALT-L "
              "from " +
              fwc::GetProductTitle() + " to enable/disable logging."),
      "Log", wxOK | wxICON_INFORMATION, this);
}

void CFtpBrowser::ShowProperties() {
  // The list's context row, else its first selected row, else the tree's
  // context or selected node.
  long row = list_->TakeContextRow();
  if (row < 0) row = list_->GetFirstSelected();
  wxTreeItemId node;
  fwc::CExploreItem *item = nullptr;
  if (row >= 0) {
    item = list_->ItemAt(row);
  } else {
    node = tree_->TakeContextNode();
    if (!node.IsOk()) node = tree_->selected_node();
    item = tree_->ItemOf(node);
  }
  if (item == nullptr) return;
  // The node is valid only if the item came from the tree, so a list row never takes this branch.
  if (node.IsOk() && tree_->IsRoot(node)) {
    // A root's properties are its profile's, with the connection locked.
    if (item->profile() == nullptr) return;
    ExploreSheetDialog sheet(this);
    sheet.SetReadOnly();
    sheet.LoadProfile(item->profile());
    if (sheet.ShowModal() != wxID_OK || !sheet.edited().IsValid()) return;
    // The window's profile, the program's listed one and the label in the tree are brought to the
    // same state in turn. An invalid or cancelled edit has returned before this and changes none
    // of them.
    item->profile()->CopyFrom(sheet.edited());
    fwc::GetExploreProfiles().ReplaceById(tree_->RootProfileId(node), *item->profile());
    tree_->SetItemText(node, wx_text(item->profile()->name()));
    return;
  }
  std::function<void()> help;
  if (hooks_.manager_command) {
    // The hook is copied into the function, which therefore does not depend on this frame. Without
    // a hook, help stays empty.
    std::function<void(int)> command = hooks_.manager_command;
    help = [command] { command(fwc::kExpCmdQuickHelp); };
  }
  CPropertiesSheet sheet(*item, this, 0, help);
  sheet.ShowModal();
}

void CFtpBrowser::Quote() {
  // The item is looked up before the context node is given up by the next line. In the other
  // order, the command could act on the selected node instead.
  fwc::CExploreItem *item = tree_->ItemOf(tree_->CommandNode());
  tree_->TakeContextNode();
  if (item == nullptr || item->IsLocal()) return;
  const fwc::QuoteAnswer answer = fwdlg::AskQuote(this);
  if (!answer.ok) return;
  queue_->QueueSendCommand(item->GetUrl(), answer.command);
  queue_->StartQueue(false);
}

void CFtpBrowser::ChangePassword() {
  fwc::CExploreItem *item = tree_->ItemOf(tree_->CommandNode());
  tree_->TakeContextNode();
  if (item == nullptr || item->IsLocal()) return;
  // Copied before the dialog opens, so the item is not needed again once the user has answered.
  const std::string url = item->GetUrl();
  const fwc::ChangePasswordAnswer answer = fwdlg::AskChangePassword(
      this, {fwc::ParseExploreUrl(url).user, "Please enter the new password:"});
  if (!answer.ok) return;
  queue_->QueueChangePassword(url, answer.user, answer.old_password, answer.new_password);
  queue_->StartQueue(false);
}

// While a listing is read or rows are being filled, the answer is no, as that work uses the panes
// that closing takes away.
bool CFtpBrowser::CanClose() const {
  return !queue_->reading_listing() && (list_ == nullptr || !list_->filling());
}

void CFtpBrowser::OnClose(wxCloseEvent &event) {
  // A close that cannot be vetoed goes ahead even during a read; any other is refused and has to
  // be asked for again.
  if (event.CanVeto() && !CanClose()) {
    event.Veto();
    return;
  }
  // The destructor stops the queue once more after Destroy(), so StopQueue has to bear being
  // called twice.
  queue_->StopQueue();
  if (registered_) SaveOnDestroy();
  Destroy();
}

// Takes the window out of the shared lists and stores its settings. It reads the panes, so it has
// to run before they are deleted.
void CFtpBrowser::SaveOnDestroy() {
  registered_ = false;
  fwc::SetPendingDragList(std::nullopt);
  // Must come before the steps below: open_windows().empty() then means that this was the last
  // window, and the search for servers still in use no longer finds this window's own roots.
  std::erase(open_windows(), this);
  transfers_.RemoveObserver(this);
  if (fwc::StoresPlacementOnClose(open_windows().empty(), IsIconized())) {
    // GetRight() and GetBottom() name the last pixel inside. A window at x 100 that is 720 wide
    // has its right at 819; with 1 added, 820 is stored, and the constructor gets 720 back from
    // 820 - 100.
    const wxRect rect = GetRect();
    fwc::StoreExplorerPlacement(
        fwc::FrameRect{rect.x, rect.y, rect.GetRight() + 1, rect.GetBottom() + 1});
  }
  if (tree_ != nullptr) fwc::StoreTreeWidth(tree_->GetClientSize().x);
  if (list_ != nullptr) list_->SaveSettings();
  if (tree_ != nullptr)
    for (const wxTreeItemId &root : tree_->Roots())
      windows_.DisconnectServerIfUnused(tree_->ItemOf(root)->GetUrl());
}

void CFtpBrowser::OnTimer(wxTimerEvent &) {
  // Gives the browser library its turn on the user-interface thread. The tree is tested
  // afterwards, and again after the kept drag list, before it is used.
  FluxBrowserSystem_EventLoop();
  if (tree_ == nullptr) return;
  DropKeptDragList();
  if (tree_ == nullptr) return;
  fwc::CExploreItem *item = tree_->ItemOf(tree_->selected_node());
  const bool remote = item != nullptr && !item->IsLocal() && item->IsContainer();
  // A missing item makes remote false, and the next line uses the item without a test.
  // AutoRefreshDue therefore has to answer false whenever remote is false.
  if (fwc::AutoRefreshDue(refresh_, list_->RowCount() > 0, remote, now_ms())) {
    RefreshFolder(item->GetUrl());
    // Counted from after the refresh was queued, so the next one is due a full interval later.
    refresh_.last_tick_ms = now_ms();
  }
}

}  // namespace fwexplore
