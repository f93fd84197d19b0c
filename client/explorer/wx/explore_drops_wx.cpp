// The Explore window's drags, drops, Copy and Paste, opened files and
// completed transfers; the decisions are explorer/explore_drops.h's.
#include <fwsdk/File.h>
#include <fwsdk/URL.h>
#include <wx/app.h>
#include <wx/dnd.h>
#include <wx/settings.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "core/client_paths.h"
#include "core/wx/message_box.h"
#include "explorer/drop_locator.h"
#include "explorer/explore_paths.h"
#include "explorer/explore_view_rules.h"
#include "explorer/shell_file_ops.h"
#include "explorer/wx/drop_data.h"
#include "explorer/wx/explore_frame.h"
#include "explorer/wx/explore_icon_rows.h"
#include "queue/transfer_entry.h"
#include "queue/transfer_queue.h"
#include "schedule/wx/edit_schedule.h"

namespace fwexplore {

namespace {

uint32_t now_ms() { return static_cast<uint32_t>(wxGetLocalTimeMillis().GetValue()); }

// How long the clipboard's content, as read for the enabling of Paste,
// stands before it is read again.
constexpr uint32_t kClipboardReadMs = 500;

// The names of the drag this program runs now (none: no drag, or one from
// outside), so that its drop targets can judge it before the drop.
std::optional<std::vector<std::string>> &current_drag_names() {
  static std::optional<std::vector<std::string>> names;
  return names;
}

uint32_t shift_state() { return wxGetKeyState(WXK_SHIFT) ? fwc::kKeyShift : 0; }

// The Explore window as the drop decisions use it.
class WindowDropActions : public fwc::DropActions {
 public:
  explicit WindowDropActions(CFtpBrowser &frame) : frame_(frame) {}

  bool AskSchedule(Schedule **schedule) override { return frame_.AskSchedule(schedule); }
  bool IsScheduledLater(Schedule *schedule) override {
    return fwc::CTransferEntry::IsScheduledLater(schedule);
  }
  void CopyLocal(const fwc::DropList &names, const std::string &folder) override {
    fwc::CopyDropList(names, folder, false);
  }
  void QueueRefresh(const std::string &url) override { frame_.queue().QueueRefresh(url); }
  void QueueReceiveFolder(const std::string &url, const std::string &folder,
                          const Schedule *schedule) override {
    frame_.queue().QueueReceiveFolder(url, folder, "", false, schedule, false, nullptr);
  }
  void QueueReceiveFile(const std::string &url, const std::string &folder,
                        const Schedule *schedule) override {
    frame_.queue().QueueReceiveFile(url, folder, "", false, schedule, false);
  }
  void QueueSendFolder(const std::string &path, const std::string &url,
                       const Schedule *schedule) override {
    frame_.queue().QueueSendFolder(path, url, "", false, schedule, false, nullptr);
  }
  void QueueSendFile(const std::string &path, const std::string &url,
                     const Schedule *schedule) override {
    frame_.queue().QueueSendFile(path, url, "", false, schedule, false);
  }
  void SubmitEntry(const fwc::DropSubmission &batch) override {
    fwc::SubmitNames(frame_.transfers(), batch);
  }
  void StartQueue() override { frame_.queue().StartQueue(false); }
  bool Exists(const std::string &path, bool *folder) override {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return false;
    *folder = S_ISDIR(info.st_mode);
    return true;
  }
  void OpenLocal(const std::string &path) override { frame_.OpenLocalFile(path); }
  void RelistIfSelected(const std::string &folder_url) override {
    for (CFtpBrowser *window : frame_.windows().Windows()) window->RelistIfSelected(folder_url);
  }
  // A completed upload names the file it made: the folder that shows it
  // is listed again.
  void RefreshFolder(const std::string &url) override {
    bool shown = fwc::IsFolderUrl(url) || URL_GetProtocolType(url.c_str()) == ProtocolType_File;
    for (CFtpBrowser *window : frame_.windows().Windows())
      shown = shown || !window->GetTreeView()->NodesShowing(url).empty();
    frame_.RefreshFolder(shown ? url : fwc::UrlFolderPart(url));
  }

 private:
  CFtpBrowser &frame_;
};

// The drop target of the folder tree, the item list and the frame around
// them: the folder under the cursor is highlighted and takes the drop.
class ExploreDropTarget : public wxDropTarget {
 public:
  explicit ExploreDropTarget(CFtpBrowser &frame) : frame_(frame) {
    reader_ = new fwexp::DropReader;
    SetDataObject(reader_);
  }
  wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override {
    return OnDragOver(x, y, def);
  }
  // The cursor on the screen: the coordinates the toolkit gives are the
  // list's inner window's, below its header.
  wxDragResult OnDragOver(wxCoord, wxCoord, wxDragResult) override {
    const wxPoint screen = ::wxGetMousePosition();
    Highlight(screen);
    const auto &names = current_drag_names();
    return effect_of(frame_.GetDropEffect(names ? &*names : nullptr, shift_state(), screen));
  }
  void OnLeave() override { Highlight(std::nullopt); }
  wxDragResult OnData(wxCoord, wxCoord, wxDragResult) override {
    Highlight(std::nullopt);
    const wxPoint screen = ::wxGetMousePosition();
    if (!GetData()) return wxDragNone;
    // Files from outside the program: the window comes to the front.
    if (!current_drag_names()) frame_.Raise();
    const std::optional<fwc::DropList> block = fwexp::DropListOf(reader_->Offer());
    if (!block) return wxDragNone;
    const auto names = fwc::ParseDropList(*block);
    fwc::CExploreItem *target = frame_.DropTargetAt(screen);
    if (!names || target == nullptr) return wxDragNone;
    if (frame_.GetDropEffect(&*names, 0, screen) == fwc::kDropRefused) return wxDragNone;
    const fwc::DropEffect effect = frame_.GetDropEffect(&*names, shift_state(), screen);
    const std::string destination = fwc::DropDestinationOf(*target);
    const fwc::DropDirection direction = fwc::DropDirectionOf(*names, destination);
    if (direction == fwc::DropDirection::kLocalToLocal) {
      // Copied now, before a moving source deletes its names.
      frame_.ProcessDrop(*block, destination);
      return effect_of(effect);
    }
    // The schedule may be asked: after the drag's loop has ended.
    CFtpBrowser *frame = &frame_;
    fwc::DropList list = *block;
    frame->CallAfter([frame, list, destination] { frame->ProcessDrop(list, destination); });
    // An upload runs later from the files where they are: the source must
    // not remove them.
    return direction == fwc::DropDirection::kLocalToRemote ? wxDragCopy : effect_of(effect);
  }

 private:
  static wxDragResult effect_of(fwc::DropEffect effect) {
    return effect == fwc::kDropMove   ? wxDragMove
           : effect == fwc::kDropCopy ? wxDragCopy
                                      : wxDragNone;
  }
  // The row or node under the point drop-highlighted, the previous one not.
  void Highlight(std::optional<wxPoint> screen) {
    CShellViewTreeList *tree = frame_.GetTreeView();
    CShellViewListView *list = frame_.GetListView();
    wxTreeItemId node;
    long row = -1;
    if (screen && tree->GetScreenRect().Contains(*screen)) node = tree->NodeAtScreen(*screen);
    if (screen && list->GetScreenRect().Contains(*screen)) row = list->RowAtScreen(*screen);
    if (node != highlighted_node_) {
      // Found again by its URL: the tree may have been refilled meanwhile.
      if (highlighted_node_.IsOk())
        for (const wxTreeItemId &shown : tree->NodesShowing(highlighted_url_))
          tree->SetItemDropHighlight(shown, false);
      if (node.IsOk()) tree->SetItemDropHighlight(node, true);
      highlighted_node_ = node;
      highlighted_url_ = node.IsOk() ? tree->ItemOf(node)->GetUrl() : "";
    }
    if (row != highlighted_row_) {
      list->SetDropHighlight(highlighted_row_, false);
      list->SetDropHighlight(row, true);
      highlighted_row_ = row;
    }
  }

  CFtpBrowser &frame_;
  fwexp::DropReader *reader_;
  wxTreeItemId highlighted_node_;  // compared, never used: it may be gone
  std::string highlighted_url_;
  long highlighted_row_ = -1;
};

// The signature folder, once per process: in the program's folder, else
// (an installed program's folder is not writable) in the application data
// folder.
void make_signature_folder() {
  static bool made = false;
  if (made) return;
  made = true;
  std::string folder = fwc::MakeSignatureFolder(fwc::GetSystemDirPath(SystemDirectory_Program));
  if (folder.empty())
    folder = fwc::MakeSignatureFolder(fwc::GetSystemDirPath(SystemDirectory_ApplicationData));
  if (folder.empty()) return;
  fwc::GetDropLocator().SetSignatureDestFile(folder);
  fwexp::InstallDropFolderAsker();
}

}  // namespace

// ---- hit testing and drop highlights of the panes ----

wxTreeItemId CShellViewTreeList::NodeAtScreen(const wxPoint &screen) {
  int flags = 0;
  const wxTreeItemId node = HitTest(ScreenToClient(screen), flags);
  if (!node.IsOk() || !(flags & wxTREE_HITTEST_ONITEM) || ItemOf(node) == nullptr) return {};
  return node;
}

long CShellViewListView::RowAtScreen(const wxPoint &screen) {
  const wxPoint at = ScreenToClient(screen);
  if (InIconView()) return icon_rows_->RowAt(icon_rows_->ScreenToClient(screen));
  if (InReportView()) {
    // The toolkit's hit test takes the point as if the column header were
    // not there (one row too low); the rows' own rectangles are placed
    // below it, so the shown rows are looked through instead.
    const long count = GetItemCount();
    const long top = std::max(0L, GetTopItem());
    const long last = std::min(count, top + GetCountPerPage() + 2);
    for (long row = top; row < last; ++row) {
      wxRect rect;
      if (GetItemRect(row, rect) && rect.Contains(at)) return row;
    }
    return -1;
  }
  int flags = 0;
  const long row = HitTest(at, flags);
  if (row < 0 || row >= GetItemCount() || !(flags & wxLIST_HITTEST_ONITEM)) return -1;
  return row;
}

void CShellViewListView::SetDropHighlight(long row, bool on) {
  if (row < 0 || row >= GetItemCount()) return;
  SetItemState(row, on ? wxLIST_STATE_DROPHILITED : 0, wxLIST_STATE_DROPHILITED);
  // The list draws no state of its own for it: the row takes the colours
  // of a selection while the drag is over it (in the virtual view through
  // the row's attributes, in the icon views by their own window).
  if (HasFlag(wxLC_VIRTUAL) || InIconView()) {
    if (on) {
      drop_row_ = row;
    } else if (drop_row_ == row) {
      drop_row_ = -1;
    }
    if (InIconView())
      icon_rows_->RefreshRow(row);
    else
      RefreshItem(row);
    return;
  }
  SetItemBackgroundColour(
      row, on ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT) : GetBackgroundColour());
  SetItemTextColour(
      row, on ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT) : GetForegroundColour());
}

wxItemAttr *CShellViewListView::OnGetItemAttr(long row) const {
  if (row != drop_row_) return nullptr;
  drop_attr_.SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
  drop_attr_.SetTextColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
  return &drop_attr_;
}

void CFtpBrowser::InstallDragAndDrop() {
  drop_actions_ = std::make_unique<WindowDropActions>(*this);
  if (fwc::GetDropLocator().signature_folder().empty()) make_signature_folder();
  SetDropTarget(new ExploreDropTarget(*this));
  tree_->SetDropTarget(new ExploreDropTarget(*this));
  list_->SetDropTarget(new ExploreDropTarget(*this));
  list_->icon_rows()->SetDropTarget(new ExploreDropTarget(*this));
  tree_->Bind(wxEVT_TREE_BEGIN_DRAG, &CFtpBrowser::OnTreeBeginDrag, this);
  // The list's drag starts from the mouse of the window that shows its
  // rows: the toolkit's own list sends no begin-drag event for a press
  // that moves on at once.
  auto press = std::make_shared<std::optional<wxPoint>>();
  for (wxWindow *rows : list_->GetChildren()) {
    rows->Bind(wxEVT_LEFT_DOWN, [press](wxMouseEvent &event) {
      *press = event.GetPosition();
      event.Skip();
    });
    rows->Bind(wxEVT_LEFT_UP, [press](wxMouseEvent &event) {
      press->reset();
      event.Skip();
    });
    rows->Bind(wxEVT_MOTION, [this, press, rows](wxMouseEvent &event) {
      event.Skip();
      if (!event.LeftIsDown() || !*press) return;
      const wxPoint moved = event.GetPosition() - **press;
      if (std::abs(moved.x) <= wxSystemSettings::GetMetric(wxSYS_DRAG_X, rows) &&
          std::abs(moved.y) <= wxSystemSettings::GetMetric(wxSYS_DRAG_Y, rows))
        return;
      const wxPoint start = rows->ClientToScreen(**press);
      press->reset();
      if (list_->RowAtScreen(start) < 0) return;
      wxListEvent begin(wxEVT_LIST_BEGIN_DRAG, list_->GetId());
      OnListBeginDrag(begin);
    });
  }
}

// ---- drags ----

void CFtpBrowser::OnListBeginDrag(wxListEvent &) {
  std::vector<fwc::CExploreItem *> items;
  for (long row : list_->SelectedRows())
    if (fwc::CExploreItem *item = list_->ItemAt(row)) items.push_back(item);
  if (!items.empty()) DragItems(items, list_, wxTreeItemId());
}

void CFtpBrowser::OnTreeBeginDrag(wxTreeEvent &event) {
  const wxTreeItemId node = event.GetItem();
  fwc::CExploreItem *item = tree_->ItemOf(node);
  if (item == nullptr || !item->CanDelete()) return;
  DragItems({item}, tree_, node);
}

void CFtpBrowser::DragItems(const std::vector<fwc::CExploreItem *> &items, wxWindow *source,
                            const wxTreeItemId &node) {
  fwc::DropList block;
  for (fwc::CExploreItem *item : items) fwc::AppendItemToDropList(*item, block);
  const auto names = fwc::ParseDropList(block);
  if (!names || names->empty()) return;
  const bool remote = !items.front()->IsLocal();
  // What a move refreshes, taken before the drag: the drop may refill the
  // panes meanwhile.
  const std::string node_url = node.IsOk() ? items.front()->GetUrl() : "";
  current_drag_names() = *names;
  const wxDragResult result = fwexp::StartDropListDrag(source, block, remote);
  current_drag_names().reset();
  if (result == wxDragNone) return;
  if (remote) {
    fwc::SetPendingDragList(std::move(block));
    return;
  }
  if (result != wxDragMove || !fwc::DeleteDropList(block, true)) return;
  if (!node.IsOk()) {
    if (fwc::CExploreItem *folder = tree_->ItemOf(tree_->selected_node())) {
      queue_->QueueRefresh(folder->GetUrl());
      queue_->StartQueue(false);
    }
  } else {
    RemoveTreeNodeAndRefresh(node_url);
  }
}

void CFtpBrowser::DropKeptDragList() {
  // The drop target may tell its folder while the drag still runs (the
  // timer ticks in the drag's own loop), before the drag list is kept as
  // the drag ends: the folder waits for the list.
  if (!fwc::HasPendingDragList()) return;
  char folder[1024];
  fwc::GetDropLocator().GetMostRecentDestFile(folder, sizeof folder);
  if (folder[0] == '\0') return;
  fwc::GetDropLocator().ClearMostRecentDestFile();
  if (auto block = fwc::TakePendingDragList()) ProcessDrop(*block, folder);
}

// ---- drops ----

void CFtpBrowser::ProcessDrop(const fwc::DropList &names, const std::string &destination) {
  fwc::ProcessDrop(names, destination, *drop_actions_);
}

void CFtpBrowser::DropOnItem(const fwc::DropList &names, const fwc::CExploreItem &target) {
  ProcessDrop(names, fwc::DropDestinationOf(target));
}

fwc::CExploreItem *CFtpBrowser::DropTargetAt(const wxPoint &screen) {
  fwc::DropArea area = fwc::DropArea::kNone;
  fwc::CExploreItem *under = nullptr;
  if (list_->GetScreenRect().Contains(screen)) {
    area = fwc::DropArea::kList;
    under = list_->ItemAt(list_->RowAtScreen(screen));
  } else if (tree_->GetScreenRect().Contains(screen)) {
    area = fwc::DropArea::kTree;
    under = tree_->ItemOf(tree_->NodeAtScreen(screen));
  }
  return const_cast<fwc::CExploreItem *>(
      fwc::DropTargetOf(area, under, tree_->ItemOf(tree_->selected_node())));
}

fwc::DropEffect CFtpBrowser::GetDropEffect(const std::vector<std::string> *names,
                                           uint32_t key_state, const wxPoint &screen) {
  return fwc::DropEffectOf(names, key_state, DropTargetAt(screen));
}

bool CFtpBrowser::AskSchedule(Schedule **schedule) {
  *schedule = nullptr;
  if (!fwc::AsksForSchedule(2)) return true;
  return ::EditSchedule(this, schedule);
}

// ---- Copy and Paste ----

void CFtpBrowser::CopySelection() {
  std::vector<fwc::CExploreItem *> items;
  const bool rows =
      list_->context_row() >= 0 || (list_->HasFocus() && list_->GetSelectedItemCount() > 0);
  if (rows) {
    const long context = list_->TakeContextRow();
    std::vector<long> selected = list_->SelectedRows();
    if (selected.empty() && context >= 0) selected.push_back(context);
    for (long row : selected)
      if (fwc::CExploreItem *item = list_->ItemAt(row)) items.push_back(item);
  } else {
    wxTreeItemId node = tree_->TakeContextNode();
    if (!node.IsOk()) node = tree_->selected_node();
    if (fwc::CExploreItem *item = tree_->ItemOf(node)) items.push_back(item);
  }
  fwc::DropList block;
  for (fwc::CExploreItem *item : items) fwc::AppendItemToDropList(*item, block);
  if (block.empty()) return;
  if (fwexp::PutDropListOnClipboard(block, !items.front()->IsLocal())) {
    clipboard_ = block;
    clipboard_read_ms_ = now_ms();
    clipboard_read_ = true;
  }
}

fwc::CExploreItem *CFtpBrowser::PasteTarget() {
  long row = list_->context_row();
  if (row < 0) row = list_->GetFirstSelected();
  if (row >= 0) {
    fwc::CExploreItem *item = list_->ItemAt(row);
    if (item != nullptr && item->IsContainer() && item->CanDropInto()) return item;
  }
  wxTreeItemId node = tree_->context_node();
  if (!node.IsOk()) node = tree_->selected_node();
  fwc::CExploreItem *item = tree_->ItemOf(node);
  return item != nullptr && item->CanDropInto() ? item : nullptr;
}

std::optional<fwc::DropList> CFtpBrowser::ClipboardList(bool fresh) {
  if (fresh || !clipboard_read_ || now_ms() - clipboard_read_ms_ >= kClipboardReadMs) {
    clipboard_ = fwexp::ClipboardHasDropData() ? fwexp::ClipboardDropList() : std::nullopt;
    clipboard_read_ms_ = now_ms();
    clipboard_read_ = true;
  }
  return clipboard_;
}

bool CFtpBrowser::ClipboardDropsOn(const fwc::CExploreItem &item, bool fresh) {
  const std::optional<fwc::DropList> block = ClipboardList(fresh);
  const auto names = block ? fwc::ParseDropList(*block) : std::nullopt;
  return names && !names->empty() && fwc::CanDropOnItem(*names, 0, &item) != fwc::kDropRefused;
}

void CFtpBrowser::PasteSelection() {
  fwc::CExploreItem *target = PasteTarget();
  list_->ClearContextRow();
  tree_->TakeContextNode();
  if (target == nullptr) return;
  if (!ClipboardDropsOn(*target, true)) return;
  DropOnItem(*clipboard_, *target);
}

// ---- opened files and completed transfers ----

void CFtpBrowser::OnOpen(fwc::CExploreItem *item) {
  if (item == nullptr) item = list_->ItemAt(list_->GetFirstSelected());
  const fwc::OpenDecision decision = fwc::DecideOpen(item, fwc::GetOpenedFileList());
  fwc::OpenItem(decision, fwc::GetOpenPendingList(), *drop_actions_);
}

void CFtpBrowser::OpenLocalFile(const std::string &path) {
  // The opener's failure comes from the thread that waits for it, maybe
  // after this window has gone: the box then stands alone.
  wxWeakRef<CFtpBrowser> self(this);
  auto tell = [self, path](int status) {
    ShowMessageBox(wxString::FromUTF8(fwc::OpenFailureText(path, status)), "Open",
                   wxOK | wxICON_ERROR, self.get());
  };
  const bool started = fwc::ShellOpenFile(
      path, [tell](int status) { wxTheApp->CallAfter([tell, status] { tell(status); }); });
  if (started) return;
  struct stat info;
  tell(::stat(path.c_str(), &info) == 0 ? fwc::kOpenerNotStarted : fwc::kOpenerNoFile);
}

void CFtpBrowser::OnFileCompleted(const fwc::CompletedFile &file) {
  fwc::CheckCompletedTransfer(file, fwc::GetOpenedFileList(), fwc::GetOpenPendingList(),
                              *drop_actions_);
  // A file now has a local copy: its row shows the mark.
  if (list_ != nullptr) list_->UpdateCopyMarks();
}

void CFtpBrowser::RelistIfSelected(const std::string &folder_url) {
  fwc::CExploreItem *item = tree_ != nullptr ? tree_->ItemOf(tree_->selected_node()) : nullptr;
  if (item == nullptr || !fwc::UrlShowsSameFolder(item->GetUrl(), folder_url)) return;
  queue_->QueueListFolder(item->GetUrl());
  queue_->StartQueue(false);
}

}  // namespace fwexplore
