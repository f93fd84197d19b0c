/*
 * Shows the document's transfer entries as rows of a report list and carries out the user's
 * commands on the selected ones. A row's item data is a bare pointer to its entry, so rows,
 * selection and sort keys lead back to the entries without owning them. Document notices arrive in
 * OnDocumentUpdate or OnEntryChanged, which bring the rows in line with shown_mask_, sort them
 * and, where needed, refit the columns. Mouse, key and menu events end in RunCommand, which checks
 * that the command is enabled before a handler changes entries; several handlers then report to
 * the document, which brings the list up to date through those same notices. InitialUpdate has to
 * follow construction, and Detach has to run while the host's document still exists.
 */
#include "manager/wx/manager_list_view.h"
#include "controls/wx/right_press.h"
#include "core/wx/menu_ids.h"
#include "core/wx/message_box.h"
#include "dialogs/folder_choice.h"
#include "dialogs/wx/folder_dialogs.h"
#include "manager/wx/manager_windows.h"
#include "schedule/wx/edit_schedule.h"

#include <fwsdk/Error.h>
#include <fwsdk/Schedule.h>
#include <wx/artprov.h>
#include <wx/bitmap.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <algorithm>
#include <filesystem>

#include "core/client_paths.h"
#include "core/file_types.h"
#include "core/formatting.h"
#include "core/product_texts.h"
#include "core/profile_settings.h"
#include "core/window_placement.h"
#include "res/string_ids.h"
#include "res/string_table.h"
#include "res/wx/icons.h"

namespace {

// Text is taken as UTF-8. FromUTF8 gives an empty string for bytes that are not valid UTF-8, so
// such a name would show as a blank cell.
wxString text_of(const std::string &text) { return wxString::FromUTF8(text); }
wxString res_text(int id) { return text_of(fwc::LoadResString(id)); }

// Whether the entry's engine lets the user change its local path.
bool local_path_editable(fwc::CTransferEntry &entry) {
  QRTClient *client = entry.client();
  return client != nullptr && (entry.calls().EditFlags(client) & QRTClientEdit_LocalPath) != 0;
}

// The size of one set of row icons. The image list holds two sets, plain ones at 0 to 7 and those
// with the server mark at 8 to 15, and the constructor and state_icon both count on that layout.
constexpr int kStateImages = 8;

// GTK draws no state images in list rows, so the row's icon carries the
// state: a page with the state's badge, and for entries on the maker's
// transfer server the maker's mark over its corner. A row in state 0 (none)
// is never shown; its place takes the waiting image.
wxBitmap compose_row_icon(int state, bool maker_server) {
  static constexpr ProgramImage kStateImageOf[kStateImages] = {
      ProgramImage::kRowWaiting,      ProgramImage::kRowWaiting,  ProgramImage::kRowReady,
      ProgramImage::kRowTransferring, ProgramImage::kRowStopping, ProgramImage::kRowStopped,
      ProgramImage::kRowError,        ProgramImage::kRowDone};
  // The clamp keeps the lookup inside the table: a state of 9 takes the last image, kRowDone, and
  // a negative one takes the first.
  const ProgramImage image = kStateImageOf[std::clamp(state, 0, kStateImages - 1)];
  if (maker_server) return OverlaidImageBitmap(image, ProgramImage::kRowMakerServer, 16);
  return ProgramImageBitmap(image, 16);
}

// Cuts at the last separator: "/a/b.txt" gives "/a", and a bare "b.txt" gives an empty string,
// which callers have to expect.
std::string folder_of(const std::string &path) {
  std::filesystem::path p(path);
  return p.has_parent_path() ? p.parent_path().string() : std::string();
}

// The short destination of a row: the download folder of a download, with
// the desktop and the cache shown by their names, or the remote path of an
// upload.
std::string display_path(fwc::CTransferEntry &entry, const std::string &cache_folder) {
  if (entry.client() == nullptr) return "";
  const int kind = entry.kind();
  // Uploads leave here with the remote path, so the folder tests below see local paths of the
  // other kinds only.
  if (kind & (fwc::kKindSend | fwc::kKindSent)) return entry.calls().RemoteFilePath(entry.client());
  std::string folder = folder_of(entry.GetLocalPath());
  const char *desktop = std::getenv("XDG_DESKTOP_DIR");
  // HOME is tested before it becomes a std::string, because building one from a null pointer is
  // undefined.
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  if ((desktop && folder == desktop) || (!home.empty() && folder == home + "/Desktop"))
    return fwc::LoadResString(fwc::kIdsDesktop);
  // An empty cache folder must not be compared: an entry whose path has no folder would equal it
  // and be labelled as the cache.
  if (!cache_folder.empty() && folder == cache_folder) return fwc::LoadResString(fwc::kIdsCache);
  std::filesystem::path p(folder);
  // Only the last part of the folder is shown, so "/home/u/in" becomes "in". A path such as "/"
  // has no last part and is shown whole.
  return p.filename().empty() ? folder : p.filename().string();
}

// Takes what follows the last dot, without the dot: "a.tar.gz" gives "gz". A name without a dot
// gives an empty string.
std::string extension_of(const std::string &name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

}  // namespace

// Registers with the document but makes no columns or rows; those wait for InitialUpdate, when the
// stored settings are read.
ManagerListView::ManagerListView(wxWindow *parent, ManagerWindows &host,
                                 std::function<void()> show_frame)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxBORDER_SUNKEN),
      host_(host),
      show_frame_(std::move(show_frame)) {
  images_ = std::make_unique<wxImageList>(16, 16, false, 2 * kStateImages);
  // The order of the loops fixes the image numbers: server * 8 + state. Swapping them would make
  // state_icon pick wrong images.
  for (int server = 0; server < 2; ++server)
    for (int state = 0; state < kStateImages; ++state)
      images_->Add(compose_row_icon(state, server != 0));
  // SetImageList does not take ownership, unlike AssignImageList; images_ keeps the list and has
  // to outlive its use by the control.
  SetImageList(images_.get(), wxIMAGE_LIST_SMALL);
  host_.Document().AddObserver(this);
  Bind(wxEVT_LIST_COL_CLICK, &ManagerListView::on_column_click, this);
  Bind(wxEVT_LIST_COL_RIGHT_CLICK, &ManagerListView::on_header_right_click, this);
  Bind(wxEVT_LIST_ITEM_ACTIVATED, &ManagerListView::on_double_click, this);
  Bind(wxEVT_LEFT_DOWN, &ManagerListView::on_left_down, this);
  Bind(wxEVT_RIGHT_DOWN, &ManagerListView::on_right_down, this);
  TakeRightDoubleClicksAsPresses(this);
  Bind(wxEVT_KEY_DOWN, &ManagerListView::on_key_down, this);
}

ManagerListView::~ManagerListView() {
  Detach();
  // The members are destroyed before the wxListCtrl base, so the control must let go of the image
  // list here or it would hold a dangling pointer while it is torn down.
  SetImageList(nullptr, wxIMAGE_LIST_SMALL);
}

// May be called more than once: the flag makes the destructor's call do nothing after an earlier
// explicit one, so host_ is not touched again when the host has already gone.
void ManagerListView::Detach() {
  if (detached_) return;
  detached_ = true;
  host_.Document().RemoveObserver(this);
}

// Meant to run once, since a second call would append the columns again. The mask, the sort order
// and the columns must be in place before the closing OnDocumentUpdate, which reads all of them.
void ManagerListView::InitialUpdate() {
  using namespace fwc;
  shown_mask_ = StoredList();
  auto_column_resize_ = GetProfileIntById(kIdsSectionMainWindow, kIdsEntryAutoColResize, 1) != 0;
  sort_column_ = GetProfileIntById(kIdsSectionMainWindow, kIdsEntrySortItem, 0);
  sort_ascending_ = GetProfileIntById(kIdsSectionMainWindow, kIdsEntrySortAscend, 1) != 0;
  for (int column = 0; column < kColumnCount; ++column) {
    const ColumnSpec &spec = ManagerColumnSpec(column);
    AppendColumn(res_text(spec.header_id),
                 spec.right_aligned ? wxLIST_FORMAT_RIGHT : wxLIST_FORMAT_LEFT, spec.width);
  }
  std::vector<unsigned> stored;
  GetProfileUIntArrayById(kIdsSectionMainWindow, kIdsEntryColWidths, stored, 0);
  std::vector<int> widths = StoredColumnWidths(stored);
  // A stored width of 0 is passed over, so that column keeps the width from its ColumnSpec.
  for (size_t i = 0; i < widths.size(); ++i)
    if (widths[i] > 0) SetColumnWidth(static_cast<int>(i), widths[i]);
  OnDocumentUpdate(kHintNone, nullptr);
}

// The row must exist and its item data must have been set by insert_row. The entry remains the
// document's; the list never frees it.
fwc::CTransferEntry *ManagerListView::EntryAt(long row) const {
  return reinterpret_cast<fwc::CTransferEntry *>(GetItemData(row));
}

// A linear search that compares pointers without following them, so it also works for an entry
// that is no longer alive. Gives -1 when the entry has no row.
long ManagerListView::RowOf(const fwc::CTransferEntry *entry) const {
  for (long row = 0; row < GetItemCount(); ++row)
    if (EntryAt(row) == entry) return row;
  return -1;
}

std::string ManagerListView::cache_folder_native() const {
  return fwc::GetSystemDirPath(SystemDirectory_Cache);
}

// Adds the offset of the second icon set for the marked server: state 6 gives image 6, or 14 when
// IsQRTServer says yes. An entry without a client gets the plain set.
int ManagerListView::state_icon(fwc::CTransferEntry *entry) {
  bool maker = entry->client() && entry->calls().IsQRTServer(entry->client()) != 0;
  return std::clamp(entry->state(), 0, kStateImages - 1) + (maker ? kStateImages : 0);
}

// An entry that already has a row is left alone, which lets a rebuild run over the whole document
// without clearing first. The row goes at the end; its place is settled by a later sort_rows.
void ManagerListView::insert_row(fwc::CTransferEntry *entry) {
  if (RowOf(entry) >= 0) return;
  long row = InsertItem(GetItemCount(), text_of(entry->GetDisplayName(false)), state_icon(entry));
  if (row < 0) {
    Error("Unable to insert item into list control.");
    return;
  }
  // The pointer must be stored before anything looks the row up: EntryAt, RowOf and the sort all
  // depend on it.
  SetItemPtrData(row, reinterpret_cast<wxUIntPtr>(entry));
  fill_row(entry, row);
}

// Brings one entry's row in line with its state and kind, which may mean adding the row, deleting
// it or refreshing it. Row numbers held by a caller can therefore be stale afterwards. Sorting and
// column fitting are left to the caller.
void ManagerListView::update_row(fwc::CTransferEntry *entry) {
  long row = RowOf(entry);
  const bool qualifies = fwc::EntryHasRow(entry->state(), entry->kind(), shown_mask_);
  if (row < 0) {
    if (qualifies) insert_row(entry);
    return;
  }
  if (!qualifies) {
    DeleteItem(row);
    return;
  }
  const int icon = state_icon(entry);
  wxListItem item;
  item.SetId(row);
  item.SetMask(wxLIST_MASK_IMAGE);
  // The image is written only if it differs or could not be read, which spares a redraw on
  // frequent updates.
  if (!GetItem(item) || item.GetImage() != icon) SetItemImage(row, icon);
  fill_row(entry, row);
}

// Collects the entry's values in a RowValues, lets RowTexts turn them into one text per column,
// and writes the cells that differ. It may set columns_outgrown_ but does not resize;
// OnDocumentUpdate and OnEntryChanged act on the flag once the rows are sorted.
void ManagerListView::fill_row(fwc::CTransferEntry *entry, long row) {
  fwc::RowValues v;
  v.display_name = entry->GetDisplayName(false);
  v.file_count = entry->IsMultiFile() ? entry->file_count() : 0;
  v.day_log = entry->is_day_log();
  const int kind = entry->kind();
  v.finished_kind = (kind & (fwc::kKindReceived | fwc::kKindSent)) != 0;
  v.completion_time = entry->completion_time();
  if (!v.finished_kind) {
    // DuplicateSchedule hands over a copy that belongs to this function, so it must be deleted
    // after the text is made. It can be null, hence the check.
    Schedule *copy = entry->DuplicateSchedule();
    v.schedule_text = fwc::FormatScheduleText(copy, false);
    if (copy) Schedule_Delete(copy);
  }
  v.size = entry->shown_size();
  v.kind_name = fwc::GetFileTypeName(extension_of(entry->GetDisplayName(true)));
  v.seconds = static_cast<uint32_t>(entry->shown_seconds());
  v.display_path = display_path(*entry, cache_folder_native());
  std::string status = entry->GetStatusText(true);
  // A status may span several lines, but a list cell has one, so line breaks become spaces.
  std::replace(status.begin(), status.end(), '\n', ' ');
  v.status = status;
  v.move = entry->client() && entry->calls().IsMove(entry->client()) != 0;
  std::vector<std::string> texts = fwc::RowTexts(v);
  for (int column = 0; column < fwc::kColumnCount; ++column) {
    wxString text = text_of(texts[column]);
    // Only a text that changed is written: every write redraws the row.
    if (GetItemText(row, column) == text) continue;
    // The icon belongs to column 0; -1 means that no image is given for the other columns.
    SetItem(row, column, text, column == 0 ? state_icon(entry) : -1);
    // A text that outgrew its column (a size or status that got longer)
    // asks for a new fit. After a fit that had to shrink the columns to
    // the window only where the column is kept readable: there the new
    // text would otherwise be cut.
    if (auto_column_resize_ &&
        fwc::TextOutgrowsColumn(column, GetTextExtent(text).GetWidth(), GetColumnWidth(column),
                                columns_shrunk_, client_width_))
      columns_outgrown_ = true;
  }
}

// What a comparison needs, passed through SortItems as one integer. It borrows the key map and
// lives on sort_rows' stack, so it is valid only during that call.
struct SortContext {
  const std::map<const fwc::CTransferEntry *, fwc::SortKeys> *keys;
  int column;
  bool ascending;
  uint32_t mask;
};

namespace {
// Compares the keys collected beforehand instead of asking the entries again, so values cannot
// shift in the middle of a sort. An entry without keys counts as equal to whatever it is compared
// with.
int wxCALLBACK CALLBACK_compare(wxIntPtr first, wxIntPtr second, wxIntPtr data) {
  auto *context = reinterpret_cast<SortContext *>(data);
  auto a = context->keys->find(reinterpret_cast<fwc::CTransferEntry *>(first));
  auto b = context->keys->find(reinterpret_cast<fwc::CTransferEntry *>(second));
  if (a == context->keys->end() || b == context->keys->end()) return 0;
  return fwc::CompareSortKeys(a->second, b->second, context->column, context->ascending,
                              context->mask);
}
}  // namespace

void ManagerListView::sort_rows() {
  // GTK clears the selection and the focus on every sort: both are kept by
  // entry and put back afterwards.
  std::vector<fwc::CTransferEntry *> selected = SelectedEntries();
  long focused_row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
  fwc::CTransferEntry *focused = focused_row >= 0 ? EntryAt(focused_row) : nullptr;
  // The keys are gathered afresh each time, because sizes, times and states change between
  // updates. This reads every row's entry, so rows of entries that are gone must have been deleted
  // first.
  sort_keys_.clear();
  for (long row = 0; row < GetItemCount(); ++row) {
    fwc::CTransferEntry *entry = EntryAt(row);
    fwc::SortKeys k;
    k.name = entry->GetDisplayName(false);
    k.completion_time = entry->completion_time();
    k.queue = entry->GetQueueKey();
    // The packed value holds the low ten bits in one field and the rest in the other: 5123 is 5 *
    // 1024 + 3 and splits into 5 and 3.
    k.next_time = Time{static_cast<uint32_t>(k.queue.next_time >> 10),
                       static_cast<uint32_t>(k.queue.next_time & 1023)};
    k.size = entry->shown_size();
    k.kind_name = fwc::GetFileTypeName(extension_of(entry->GetDisplayName(true)));
    k.seconds = static_cast<uint32_t>(entry->shown_seconds());
    k.destination = display_path(*entry, cache_folder_native());
    sort_keys_[entry] = k;
  }
  SortContext context{&sort_keys_, sort_column_, sort_ascending_, shown_mask_};
  // Rows already in order are left alone: a sort redraws the whole list.
  bool in_order = true;
  // Comparing neighbours is enough to prove the whole order, and the loop stops at the first pair
  // that is out of place.
  for (long row = 1; row < GetItemCount() && in_order; ++row)
    in_order = CALLBACK_compare(reinterpret_cast<wxIntPtr>(EntryAt(row - 1)),
                                reinterpret_cast<wxIntPtr>(EntryAt(row)),
                                reinterpret_cast<wxIntPtr>(&context)) <= 0;
  if (in_order) return;
  SortItems(CALLBACK_compare, reinterpret_cast<wxIntPtr>(&context));
  for (long row = 0; row < GetItemCount(); ++row) {
    fwc::CTransferEntry *entry = EntryAt(row);
    bool on = std::find(selected.begin(), selected.end(), entry) != selected.end();
    long state = (on ? wxLIST_STATE_SELECTED : 0) | (entry == focused ? wxLIST_STATE_FOCUSED : 0);
    // Both bits are in the mask, so a row that was neither selected nor focused is cleared as well
    // as the others being set.
    SetItemState(row, state, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  }
}

// PlanUpdateHint decides whether the hint calls for a rebuild or for a pass over the existing
// entries. The steps keep a fixed order: rows first, then the sort, then the column fit, all
// between Freeze and Thaw so that the half-done list is not painted.
void ManagerListView::OnDocumentUpdate(int hint, fwc::CTransferEntry *) {
  fwc::HintPlan plan = fwc::PlanUpdateHint(hint);
  fwc::CMorvexDoc &document = host_.Document();
  const long rows_before = GetItemCount();
  Freeze();
  if (plan.rebuild) {
    if (plan.clear_first) DeleteAllItems();
    if (plan.add_rows)
      for (fwc::CTransferEntry *entry : document.entries())
        if (fwc::EntryHasRow(entry->state(), entry->kind(), shown_mask_)) insert_row(entry);
    if (plan.remove_rows) {
      const auto &entries = document.entries();
      // The index moves on only when the row stays. After a deletion the next row slides into the
      // same index and would be skipped by an increment.
      for (long row = 0; row < GetItemCount();) {
        fwc::CTransferEntry *entry = EntryAt(row);
        bool present = std::find(entries.begin(), entries.end(), entry) != entries.end();
        // The membership test comes first, so for a row whose entry has left the document the
        // entry itself is never read.
        if (!present || !fwc::EntryHasRow(entry->state(), entry->kind(), shown_mask_))
          DeleteItem(row);
        else
          ++row;
      }
    }
  } else {
    // update_row also adds and deletes rows, so an entry whose state no longer suits the shown
    // list vanishes here without a rebuild.
    for (fwc::CTransferEntry *entry : document.entries()) update_row(entry);
  }
  sort_rows();
  // Rows that came or went, or texts that outgrew their columns, change what
  // the columns must hold; without this the widths stay fitted to the list
  // as it was at the last resize of the frame and new texts are cut short.
  if (plan.rebuild || GetItemCount() != rows_before || columns_outgrown_) AutoSizeColumns(false);
  Thaw();
  Refresh();
  if (plan.rebuild) document.UpdateRunAtStartup();
}

// The path for a single entry: one row is updated instead of all. A null entry means the change is
// not tied to one, and the whole list is gone through.
void ManagerListView::OnEntryChanged(fwc::CTransferEntry *entry, int) {
  if (entry == nullptr) {
    OnDocumentUpdate(fwc::kHintChanged, nullptr);
    return;
  }
  const long rows_before = GetItemCount();
  update_row(entry);
  sort_rows();
  if (GetItemCount() != rows_before || columns_outgrown_) AutoSizeColumns(true);
}

// The mask has to change before the update, which filters by it. The selection anchor is dropped
// last, since its row number referred to the previous list.
void ManagerListView::ShowList(uint32_t kind) {
  shown_mask_ = kind;
  OnDocumentUpdate(fwc::kHintSwitchList, nullptr);
  StoreShownList(kind);
  selection_.ResetAnchor();
}

uint32_t ManagerListView::StoredList() {
  auto kind = static_cast<uint32_t>(
      fwc::GetProfileIntById(fwc::kIdsSectionMainWindow, fwc::kIdsEntryCurList, fwc::kKindReceive));
  // A stored 0 would be a mask without any kind in it, so it is replaced by the receive list.
  return kind == 0 ? static_cast<uint32_t>(fwc::kKindReceive) : kind;
}

void ManagerListView::StoreShownList(uint32_t kind) {
  fwc::WriteProfileIntById(fwc::kIdsSectionMainWindow, fwc::kIdsEntryCurList,
                           static_cast<int>(kind));
}

// Measures the header and every cell of each column, then lets FitColumnWidths share out the
// width. The cost grows with the number of rows, which is why updates ask for it only after a
// rebuild, a change in the row count or an outgrown text. Callers that refresh the list themselves
// pass false.
void ManagerListView::AutoSizeColumns(bool redraw) {
  if (!auto_column_resize_) return;
  fwc::ColumnTextWidths texts;
  texts.widest.assign(fwc::kColumnCount, 0);
  texts.header.assign(fwc::kColumnCount, 0);
  wxListItem header;
  header.SetMask(wxLIST_MASK_TEXT);
  for (int column = 0; column < fwc::kColumnCount; ++column) {
    GetColumn(column, header);
    texts.header[column] = GetTextExtent(header.GetText()).GetWidth();
    // Starting from the header's width keeps an empty column at least as wide as its title.
    texts.widest[column] = texts.header[column];
    for (long row = 0; row < GetItemCount(); ++row)
      texts.widest[column] =
          std::max(texts.widest[column], GetTextExtent(GetItemText(row, column)).GetWidth());
  }
  // Sample texts are measured besides the real ones, so the readable width of the size column does
  // not depend on the sizes that happen to be listed.
  for (const std::string &sample : fwc::SizeColumnSamples())
    texts.size_texts = std::max(texts.size_texts, GetTextExtent(text_of(sample)).GetWidth());
  client_width_ =
      GetParent() ? GetParent()->GetClientSize().GetWidth() : GetClientSize().GetWidth();
  std::vector<int> widths = fwc::FitColumnWidths(texts.widest, client_width_,
                                                 fwc::ManagerReadableWidths(texts, client_width_));
  // Adds up what the columns would like to have: text plus 20, and 32 more for column 0. A text of
  // 100 there counts as 152, a text of 60 elsewhere as 80. If the total exceeds the client width
  // the columns had to shrink, and fill_row passes that on to TextOutgrowsColumn.
  long sum = 0;
  for (int column = 0; column < fwc::kColumnCount; ++column)
    sum += texts.widest[column] + 20 + (column == 0 ? 32 : 0);
  columns_shrunk_ = client_width_ < sum;
  // The request is met by this fit. Left set, it would cause a new measurement on every later
  // update.
  columns_outgrown_ = false;
  Freeze();
  for (int column = 0; column < fwc::kColumnCount; ++column) SetColumnWidth(column, widths[column]);
  Thaw();
  if (redraw) Refresh();
}

// Stores one value per column in column order, cut to its low 16 bits; InitialUpdate reads the
// same array back.
void ManagerListView::SaveColumnWidths() {
  std::vector<unsigned> widths;
  for (int column = 0; column < fwc::kColumnCount; ++column)
    widths.push_back(static_cast<unsigned>(GetColumnWidth(column)) & 0xFFFFu);
  fwc::WriteProfileUIntArrayById(fwc::kIdsSectionMainWindow, fwc::kIdsEntryColWidths, widths);
}

// Returns a copy in row order. Handlers can therefore delete or move rows while they loop over it,
// which would upset a walk with GetNextItem.
std::vector<fwc::CTransferEntry *> ManagerListView::SelectedEntries() const {
  std::vector<fwc::CTransferEntry *> out;
  for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
       row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    out.push_back(EntryAt(row));
  return out;
}

// A snapshot of what GetCommandState judges by. It is built anew for each question, so it reflects
// the selection and the editing_ flag at that moment.
fwc::CommandContext ManagerListView::CommandContextNow(uint32_t selector_kind) const {
  fwc::CommandContext c;
  c.editing = editing_;
  c.stops_waiting = host_.StopsWaiting();
  c.shown_mask = shown_mask_;
  c.row_count = GetItemCount();
  c.selector_kind = selector_kind;
  c.auto_column_resize = auto_column_resize_;
  for (fwc::CTransferEntry *entry : SelectedEntries()) {
    fwc::SelectedEntry s;
    s.kind = entry->kind();
    s.state = entry->state();
    // Without a client there is nothing to ask, and the three fields keep their initial values.
    if (QRTClient *client = entry->client()) {
      s.local_path_editable = local_path_editable(*entry);
      s.has_information = !entry->calls().InfoFileName(client).empty();
      s.move = entry->calls().IsMove(client) != 0;
    }
    c.selected.push_back(s);
  }
  return c;
}

// Replaces the selection: rows not named are deselected. Only the selected bit is in the mask, so
// the focus stays where it was.
void ManagerListView::SelectRowsByIndex(const std::vector<long> &rows) {
  for (long row = 0; row < GetItemCount(); ++row) {
    bool on = std::find(rows.begin(), rows.end(), row) != rows.end();
    SetItemState(row, on ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
  }
}

void ManagerListView::on_column_click(wxListEvent &event) {
  int column = event.GetColumn();
  if (column < 0) return;
  // A second click on the same column turns the order round, while a new column keeps the current
  // direction. With column 2 descending, a click on 4 sorts it descending and another click makes
  // it ascending.
  if (column == sort_column_) sort_ascending_ = !sort_ascending_;
  sort_column_ = column;
  sort_rows();
  fwc::WriteProfileIntById(fwc::kIdsSectionMainWindow, fwc::kIdsEntrySortItem, sort_column_);
  fwc::WriteProfileIntById(fwc::kIdsSectionMainWindow, fwc::kIdsEntrySortAscend,
                           sort_ascending_ ? 1 : 0);
}

// Row clicks are settled by selection_ and not passed on, so the control's own selection handling
// does not run over the result. Clicks outside the visible rows are skipped through to it.
void ManagerListView::on_left_down(wxMouseEvent &event) {
  int flags = 0;
  long hit = HitTest(event.GetPosition(), flags);
  hit = fwc::RowSelectionModel::VisibleHit(hit, GetTopItem(), GetCountPerPage(), GetItemCount());
  if (hit < 0) {
    event.Skip();
    return;
  }
  std::vector<bool> selected(GetItemCount());
  for (long row = 0; row < GetItemCount(); ++row)
    selected[row] = GetItemState(row, wxLIST_STATE_SELECTED) != 0;
  fwc::RowSelectionModel::Result result =
      selection_.Click(selected, static_cast<int>(hit), event.ControlDown(), event.ShiftDown());
  for (long row = 0; row < GetItemCount(); ++row)
    SetItemState(row, selected[row] ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
  if (result.focus >= 0) SetItemState(result.focus, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
  // The control would take the keyboard focus in its own handling of the press; as the event is
  // not passed on, it has to be done here.
  SetFocus();
}

void ManagerListView::on_right_down(wxMouseEvent &event) {
  int flags = 0;
  long hit = HitTest(event.GetPosition(), flags);
  hit = fwc::RowSelectionModel::VisibleHit(hit, GetTopItem(), GetCountPerPage(), GetItemCount());
  // A press on an unselected row makes it the sole selection, so the menu acts on what was
  // pressed. A press on a selected row leaves a selection of several rows intact.
  if (hit >= 0 && GetItemState(hit, wxLIST_STATE_SELECTED) == 0) {
    std::vector<bool> selected(GetItemCount(), false);
    selection_.Click(selected, static_cast<int>(hit), false, false);
    SelectRowsByIndex({hit});
    SetItemState(hit, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
  }
  wxMenu menu;
  menu.Append(MenuIdOfCommand(fwc::kCmdLocate), "&Locate");
  menu.Append(MenuIdOfCommand(fwc::kCmdTransferNow), "&Transfer Now");
  menu.Append(MenuIdOfCommand(fwc::kCmdSchedule), "Sc&hedule...");
  menu.Append(MenuIdOfCommand(fwc::kCmdChangeDestination), "&Change Destination...");
  menu.Append(MenuIdOfCommand(fwc::kCmdRemove), "&Delete");
  menu.AppendCheckItem(MenuIdOfCommand(fwc::kCmdSetMove), "Set &Move");
  menu.Append(MenuIdOfCommand(fwc::kCmdInformation), "&Information...");
  // The check mark shows the setting of the row under the pointer; a press beside the rows leaves
  // it unchecked.
  if (hit >= 0) {
    fwc::CTransferEntry *entry = EntryAt(hit);
    menu.Check(MenuIdOfCommand(fwc::kCmdSetMove),
               entry->client() && entry->calls().IsMove(entry->client()));
  }
  // The frame is the command target: its update handlers enable the items.
  wxWindow *frame = wxGetTopLevelParent(this);
  // The event's position is relative to the list, and the frame that pops up the menu wants its
  // own coordinates, so it goes by way of the screen.
  frame->PopupMenu(&menu, frame->ScreenToClient(ClientToScreen(event.GetPosition())));
}

void ManagerListView::on_double_click(wxListEvent &event) {
  long row = event.GetIndex();
  fwc::CTransferEntry *entry = row >= 0 ? EntryAt(row) : nullptr;
  // The entry is tested before is_day_log is called, because an activation without a valid row
  // leaves it null.
  switch (fwc::DoubleClickActionFor(entry != nullptr, entry && entry->is_day_log(), shown_mask_)) {
    case fwc::DoubleClickAction::kInformation:
      RunCommand(fwc::kCmdInformation);
      break;
    case fwc::DoubleClickAction::kTransferNow:
      // Paints what is pending before the transfer command starts.
      Update();
      RunCommand(fwc::kCmdTransferNow);
      break;
    case fwc::DoubleClickAction::kLocate:
      RunCommand(fwc::kCmdLocate);
      break;
    case fwc::DoubleClickAction::kNothing:
      break;
  }
}

void ManagerListView::on_key_down(wxKeyEvent &event) {
  if (event.GetKeyCode() == WXK_DELETE) {
    // Handled here: passed on, the key also reached the menu's Del
    // accelerator and the removal was asked a second time.
    RunCommand(fwc::kCmdRemove);
    return;
  }
  event.Skip();
}

void ManagerListView::on_header_right_click(wxListEvent &) {
  wxMenu menu;
  menu.AppendCheckItem(MenuIdOfCommand(fwc::kCmdAutoColumnResize), "&Auto Column Resize");
  menu.Check(MenuIdOfCommand(fwc::kCmdAutoColumnResize), auto_column_resize_);
  wxWindow *frame = wxGetTopLevelParent(this);
  // With no position given, the menu opens at the mouse pointer.
  frame->PopupMenu(&menu);
}

// The gate for commands from keys and double clicks as well: a command that GetCommandState
// reports as disabled does nothing, and so does one without a case below. No selector is involved
// here, so its kind is given as 0.
void ManagerListView::RunCommand(int command) {
  fwc::CommandContext context = CommandContextNow(0);
  if (!fwc::GetCommandState(command, context).enabled) return;
  switch (command) {
    case fwc::kCmdRemove:
      remove_selected();
      break;
    case fwc::kCmdTransferNow:
      transfer_now();
      break;
    case fwc::kCmdSetMove:
      set_move();
      break;
    case fwc::kCmdInformation:
      show_information();
      break;
    case fwc::kCmdLocate:
      locate();
      break;
    case fwc::kCmdChangeDestination:
      change_destination();
      break;
    case fwc::kCmdSchedule:
      edit_schedule();
      break;
    case fwc::kCmdSelectAll:
      for (long row = 0; row < GetItemCount(); ++row)
        SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
      break;
    case fwc::kCmdInvertSelection:
      for (long row = 0; row < GetItemCount(); ++row)
        SetItemState(row, GetItemState(row, wxLIST_STATE_SELECTED) ? 0 : wxLIST_STATE_SELECTED,
                     wxLIST_STATE_SELECTED);
      break;
    case fwc::kCmdAutoColumnResize:
      auto_column_resize_ = !auto_column_resize_;
      fwc::WriteProfileIntById(fwc::kIdsSectionMainWindow, fwc::kIdsEntryAutoColResize,
                               auto_column_resize_ ? 1 : 0);
      // Switching on fits the columns at once. Switching off makes this call return early, so the
      // widths stay as they are.
      AutoSizeColumns(true);
      break;
    default:
      break;
  }
}

// The first selected receive entry supplies the starting folder and name; without one there is
// nothing to ask. A cancelled chooser changes nothing.
void ManagerListView::change_destination() {
  std::vector<fwc::CTransferEntry *> selected = SelectedEntries();
  fwc::CTransferEntry *first = nullptr;
  for (fwc::CTransferEntry *e : selected)
    if (e->kind() == fwc::kKindReceive) {
      first = e;
      break;
    }
  if (first == nullptr) return;
  // The chooser takes and gives SDK paths: a folder for several entries,
  // a file name in a folder for one.
  const std::string local = fwc::DosPathToFileName(first->GetLocalPath());
  fwc::ReceiveDestinationRequest request;
  request.file_name = first->GetDestinationName();
  // Keeps the closing slash: "x/in/a.txt" gives "x/in/". Without a slash rfind gives npos, adding
  // 1 wraps to 0, and the folder is empty.
  request.folder = local.substr(0, local.rfind('/') + 1);
  // All selected entries count, including those that are not receives, and the loop below uses the
  // same count. One receive beside one send therefore asks for a folder only, and the receive
  // keeps its file name.
  request.folder_mode = selected.size() > 1;
  fwc::ReceiveDestinationAnswer answer =
      fwdlg::ChooseReceiveDestination(wxGetTopLevelParent(this), request);
  if (!answer.ok) return;
  for (fwc::CTransferEntry *e : selected) {
    if (e->kind() != fwc::kKindReceive || !local_path_editable(*e)) continue;
    std::string chosen = answer.folder;
    if (selected.size() == 1) {
      chosen += answer.file_name;
    } else {
      const std::string own = fwc::DosPathToFileName(e->GetLocalPath());
      // Each entry keeps its own file name under the new folder. The parts are joined as they are,
      // so answer.folder has to end with a slash.
      chosen += own.substr(own.rfind('/') + 1);
    }
    e->SetLocalPath(fwc::NativeOfSdkPath(chosen));
  }
  // One notice without an entry, after the loop, refreshes the whole list once instead of once per
  // changed path.
  host_.Document().NotifyEntryChanged(nullptr, 0);
}

// Finished entries in the selection are left out; only pending receives and sends take the
// schedule.
void ManagerListView::edit_schedule() {
  std::vector<fwc::CTransferEntry *> pending;
  for (fwc::CTransferEntry *e : SelectedEntries())
    if (e->kind() & (fwc::kKindReceive | fwc::kKindSend)) pending.push_back(e);
  if (pending.empty()) return;
  // The first entry's schedule is edited as a copy; the entries take their
  // own copies of it, and the caller's copy goes in every case.
  Schedule *edited = pending.front()->DuplicateSchedule();
  // The editor gets the pointer's address and may replace the schedule or leave null. What is
  // deleted at the end is therefore whatever edited holds by then, not the first copy.
  if (EditSchedule(wxGetTopLevelParent(this), &edited)) {
    for (fwc::CTransferEntry *e : pending) {
      // While the flag is set, CommandContextNow reports an edit in progress, so command states
      // asked for during the change can take it into account.
      editing_ = true;
      e->SetSchedule(edited, true);
      update_row(e);
      editing_ = false;
      // The entry in progress cannot stay the current one once its new schedule puts it off until
      // later.
      if (e == host_.ProgressEntry() && fwc::CTransferEntry::IsScheduledLater(edited))
        host_.ClearProgressEntry();
    }
    host_.Document().NotifyEntryChanged(nullptr, 0);
  }
  if (edited != nullptr) Schedule_Delete(edited);
}

// The entry in progress is not removed like the others but goes through the host's
// CancelProgressEntry. With the prompt setting off, no question is asked and the loop below
// handles every case.
void ManagerListView::remove_selected() {
  std::vector<fwc::CTransferEntry *> selected = SelectedEntries();
  if (selected.empty()) return;
  fwc::CTransferEntry *progress = host_.ProgressEntry();
  wxWindow *frame = wxGetTopLevelParent(this);
  if (fwc::GetProfileIntById(fwc::kIdsSectionPrompt, fwc::kIdsEntryBeforeDelete, 1) != 0) {
    // Alone in the selection, the entry in progress is asked about here only if the user had
    // already stopped it. Otherwise the host is called with false and this function asks nothing.
    if (selected.size() == 1 && selected.front() == progress) {
      if (progress->state() == fwc::kStateStoppedByUser) {
        if (ShowMessageBox(res_text(fwc::kIdsRemoveEntry), res_text(fwc::kIdsAppTitle),
                           wxYES_NO | wxICON_QUESTION, frame) == wxYES)
          host_.CancelProgressEntry(true);
      } else {
        host_.CancelProgressEntry(false);
      }
      return;
    }
    int question = fwc::RemoveQuestionId(shown_mask_, selected.size());
    if (ShowMessageBox(res_text(question), res_text(fwc::kIdsAppTitle), wxYES_NO | wxICON_QUESTION,
                       frame) != wxYES)
      return;
  }
  bool progress_selected = false;
  editing_ = true;
  for (fwc::CTransferEntry *entry : selected) {
    if (entry == progress) {
      progress_selected = true;
      continue;
    }
    // The entry must not be used after this call. The notice to observers is held back to a single
    // one after the loop, when editing_ is false again.
    host_.Document().RemoveEntry(entry, false);
  }
  editing_ = false;
  host_.Document().NotifyEntryRemoved(nullptr);
  // Comes last, so the other entries are gone and the list is up to date before the host deals
  // with its current one.
  if (progress_selected) host_.CancelProgressEntry(true);
}

void ManagerListView::transfer_now() {
  for (fwc::CTransferEntry *entry : SelectedEntries())
    if (entry->kind() & (fwc::kKindReceive | fwc::kKindSend)) entry->TransferNow();
  // A single notice after the loop lets the list take up all the new states in one pass.
  host_.Document().NotifyEntryChanged(nullptr, 0);
}

void ManagerListView::set_move() {
  std::vector<fwc::CTransferEntry *> selected = SelectedEntries();
  if (selected.empty() || selected.front()->client() == nullptr) return;
  // The first selected entry decides for all: if it is set to move and the second is not, both end
  // up not moving. It must have a client, or nothing happens.
  const int value = selected.front()->calls().IsMove(selected.front()->client()) ? 0 : 1;
  for (fwc::CTransferEntry *entry : selected)
    if (entry->client()) {
      entry->calls().SetMove(entry->client(), value, 0);
      update_row(entry);
    }
}

void ManagerListView::show_information() {
  for (fwc::CTransferEntry *entry : SelectedEntries()) {
    if (entry->client() == nullptr || entry->calls().InfoFileName(entry->client()).empty())
      continue;
    fwc::CTransferEntry *shown = entry;
    // An entry that uses a day log is shown through the log of its completion date and kind; if
    // none is found, the entry itself is shown.
    if (entry->uses_day_log()) {
      Time date = entry->completion_time();
      if (fwc::CTransferEntry *day_log = host_.Document().GetDayLogEntry(&date, entry->kind()))
        shown = day_log;
    }
    host_.ShowFileInfo(shown);
  }
}

void ManagerListView::locate() {
  for (fwc::CTransferEntry *entry : SelectedEntries()) {
    // Opens the folder of an entry's file, not the file. Day logs are passed over.
    if (entry->is_day_log()) continue;
    std::string folder = folder_of(entry->GetLocalPath());
    show_frame_();
    if (!folder.empty() && !wxLaunchDefaultApplication(text_of(folder)))
      Error("ShellExecute got error code %d", 0);
  }
}
