/*
 * Gathers files and folders for a destination and lets the user sort, remove, schedule or mark
 * them for moving before Send makes the answer. rows_ holds the state and the list control mirrors
 * it: list item i shows rows_.rows()[i], so a change goes to rows_ first and the list is then
 * rebuilt or patched at the same index. Files, folders and drops all arrive through AddPaths,
 * while buttons, row menu and Delete key share their handlers. Choosers and the schedule editor
 * come in as services, and column widths are loaded on construction and remembered on destruction.
 */
#include "dialogs/wx/send_files_dialog.h"

#include <fwsdk/Time.h>
#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include <filesystem>

#include "controls/wx/bitmap_text_button.h"
#include "controls/wx/right_press.h"
#include "core/file_types.h"
#include "core/formatting.h"
#include "core/wx/menu_ids.h"
#include "dialogs/wx/fit_to_text.h"
#include "res/string_table.h"

namespace fwdlg {

namespace {

wxString text_of(const std::string &text) { return wxString::FromUTF8(text); }
std::string utf8_of(const wxString &text) { return text.utf8_string(); }

// The template's texts, kept as formats of one text argument.
constexpr char kDestinationFormat[] = "Send files to: %s";
constexpr char kTotalFormat[] = "Total size: %s";

// Puts the argument in place of the first %s by plain replacement, so a percent sign inside the
// argument is only text. "Total size: %s" with "12 KB" gives "Total size: 12 KB". The format must
// contain %s, or replace throws for a position past the end.
wxString formatted(const char *format, const std::string &argument) {
  std::string text = format;
  text.replace(text.find("%s"), 2, argument);
  return text_of(text);
}

// The fallback when no choose_files service is given. Cancel gives an empty vector, which
// OnAddFiles takes as nothing chosen.
std::vector<std::string> toolkit_file_dialog(wxWindow *parent, const std::string &folder) {
  wxFileDialog dialog(parent, wxFileSelectorPromptStr, text_of(folder), "",
                      wxFileSelectorDefaultWildcardStr,
                      wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return {};
  wxArrayString paths;
  dialog.GetPaths(paths);
  std::vector<std::string> chosen;
  for (const wxString &path : paths) chosen.push_back(utf8_of(path));
  return chosen;
}

// Files dragged from the desktop onto the dialog.
class SendFilesDropTarget : public wxFileDropTarget {
 public:
  // The dialog owns its drop target once it is set, so this bare pointer does not outlive the
  // dialog.
  explicit SendFilesDropTarget(SendFilesDialog *dialog) : dialog_(dialog) {}
  bool OnDropFiles(wxCoord, wxCoord, const wxArrayString &names) override {
    std::vector<std::string> dropped;
    for (const wxString &name : names) dropped.push_back(utf8_of(name));
    // The rows come from AcceptedDrop's result, not from the raw names. The drop is reported as
    // taken even if that result is empty.
    dialog_->AddPaths(fwc::AcceptedDrop(dropped));
    return true;
  }

 private:
  SendFilesDialog *dialog_;
};

}  // namespace

SendFilesDialog::SendFilesDialog(wxWindow *parent, const std::string &destination_url,
                                 SendFilesServices services)
    : wxDialog(parent, fwc::kSendFilesFormTemplate, "Send File(s)", wxDefaultPosition,
               wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      destination_(destination_url),
      services_(std::move(services)) {
  auto *content = new wxBoxSizer(wxVERTICAL);
  // The label shows the destination as DestinationWithoutPassword gives it; destination_ keeps the
  // full text for the later question about wildcards.
  content->Add(new wxStaticText(
                   this, fwc::kIdSendFilesDestination,
                   formatted(kDestinationFormat, fwc::DestinationWithoutPassword(destination_))),
               0, wxEXPAND | wxBOTTOM, FromDIP(6));

  auto *middle = new wxBoxSizer(wxHORIZONTAL);
  list_ = new wxListCtrl(this, fwc::kIdSendFilesList, wxDefaultPosition, FromDIP(wxSize(480, 220)),
                         wxLC_REPORT | wxBORDER_SUNKEN);
  images_ = new wxImageList(FromDIP(16), FromDIP(16), true);
  // The list takes ownership and deletes the images with itself. images_ remains as a plain
  // pointer through which RowImage adds to them.
  list_->AssignImageList(images_, wxIMAGE_LIST_SMALL);
  std::vector<int> widths = fwc::LoadSendFilesColumnWidths();
  for (int column = 0; column < fwc::kSendFilesColumns; ++column) {
    const fwc::SendFilesColumnSpec &spec = fwc::SendFilesColumnAt(column);
    // A remembered width is used as it stands, in real pixels, while the default is scaled for the
    // display. With two remembered widths, columns 0 and 1 take them and later columns fall back
    // to their defaults.
    int width = static_cast<size_t>(column) < widths.size() ? widths[static_cast<size_t>(column)]
                                                            : FromDIP(spec.width);
    list_->AppendColumn(text_of(fwc::LoadResString(spec.title_id)),
                        spec.right_aligned ? wxLIST_FORMAT_RIGHT : wxLIST_FORMAT_LEFT, width);
  }
  middle->Add(list_, 1, wxEXPAND);

  auto *commands = new wxBoxSizer(wxVERTICAL);
  for (auto [id, text] : {std::pair<int, const char *>{fwc::kIdSendFilesAddFiles, "&Add Files..."},
                          {fwc::kIdSendFilesAddFolder, "Add &Folder..."},
                          {fwc::kIdSendFilesRemove, "&Remove"},
                          {fwc::kIdSendFilesSchedule, "Sche&dule..."},
                          {fwc::kIdSendFilesToggleMove, "Toggle &Move"}}) {
    wxButton *button = nullptr;
    // Only this button shows a picture beside its text, so it needs the other class; the rest of
    // the loop treats both kinds alike.
    if (id == fwc::kIdSendFilesSchedule) {
      auto *schedule = new CBitmapTextButton(this, id, text);
      schedule->LoadBitmap(ProgramImage::kToolSchedule);
      button = schedule;
    } else {
      button = new wxButton(this, id, text);
    }
    commands->Add(button, 0, wxEXPAND | wxBOTTOM, FromDIP(4));
  }
  commands->AddStretchSpacer();
  // Send carries wxID_OK: UpdateButtons finds it by that id and OnSend is bound to it.
  auto *send = new wxButton(this, wxID_OK, "&Send");
  send->SetDefault();
  commands->Add(send, 0, wxEXPAND | wxBOTTOM, FromDIP(4));
  commands->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxEXPAND);
  middle->Add(commands, 0, wxEXPAND | wxLEFT, FromDIP(8));
  content->Add(middle, 1, wxEXPAND);

  total_ = new wxStaticText(this, fwc::kIdSendFilesTotal, "");
  content->Add(total_, 0, wxEXPAND | wxTOP, FromDIP(6));

  auto *outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(content, 1, wxEXPAND | wxALL, FromDIP(10));
  SetSizerAndFit(outer);
  Centre();
  SetDropTarget(new SendFilesDropTarget(this));

  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent &) { OnAddFiles(); }, fwc::kIdSendFilesAddFiles);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent &) { OnAddFolder(); }, fwc::kIdSendFilesAddFolder);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent &) { OnRemove(); }, fwc::kIdSendFilesRemove);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent &) { OnSchedule(); }, fwc::kIdSendFilesSchedule);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent &) { OnToggleMove(); }, fwc::kIdSendFilesToggleMove);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent &) { OnSend(); }, wxID_OK);
  // The row menu uses the ids of the buttons, but its choices arrive as menu events, so these
  // commands are bound a second time.
  Bind(
      wxEVT_MENU, [this](wxCommandEvent &) { OnRemove(); }, fwc::kIdSendFilesRemove);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent &) { OnSchedule(); }, fwc::kIdSendFilesSchedule);
  // OnRowMenu must build its item with the same MenuIdOfCommand call, or the choice would not
  // reach this handler.
  Bind(
      wxEVT_MENU, [this](wxCommandEvent &) { OnToggleMove(); },
      MenuIdOfCommand(fwc::kIdSendFilesSetMove));
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent &) { UpdateButtons(); });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent &) { UpdateButtons(); });
  list_->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK,
              [this](wxListEvent &event) { OnRowMenu(event.GetIndex()); });
  // The rows' own window gets the presses: a quick second right-click
  // there is a press too, and brings the row's right-click event again.
  if (wxWindow *rows = list_->GetTargetWindow()) TakeRightDoubleClicksAsPresses(rows);
  list_->Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent &event) {
    if (event.GetKeyCode() == WXK_DELETE) OnRemove();
  });
  // Rebuilding the list loses the selection, so it happens only when Sort returns true.
  list_->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent &event) {
    Time now;
    Time_Get(&now);
    if (rows_.Sort(event.GetColumn(), now)) ShowRows();
  });
  // There are no rows yet: this call sets the first button states and the total.
  ShowRows();
}

// The list is a child window and is destroyed by the base class after this body, so its widths can
// still be read here. They are remembered after Cancel as well as after Send.
SendFilesDialog::~SendFilesDialog() {
  std::vector<int> widths;
  for (int column = 0; column < fwc::kSendFilesColumns; ++column)
    widths.push_back(list_->GetColumnWidth(column));
  fwc::RememberSendFilesColumnWidths(widths);
}

// Each new row is taken to be the last one in rows_, so the list only grows at its end and the
// existing items keep their selection.
void SendFilesDialog::AddPaths(const std::vector<std::string> &paths) {
  for (const std::string &path : paths) {
    rows_.Add(fwc::MakeSendFileRow(path));
    InsertRow(rows_.size() - 1);
  }
  UpdateButtons();
}

// Needs the row to be in rows_ already and the items before it to be in the list, so that both
// indexes agree. The path fills column 0 and the remaining cells follow from column 1.
void SendFilesDialog::InsertRow(size_t index) {
  const fwc::SendFileRow &row = rows_.rows()[index];
  long item = list_->InsertItem(static_cast<long>(index), text_of(row.path), RowImage(row));
  for (int column = 1; column < fwc::kSendFilesColumns; ++column)
    list_->SetItem(item, column, text_of(fwc::SendFileCell(row, column)));
  WidenColumnFor(list_, fwc::kSendColumnDateTime,
                 text_of(fwc::SendFileCell(row, fwc::kSendColumnDateTime)));
}

// Gives the index of the row's picture in images_, adding it at the first use of its icon number:
// ten rows with one icon number add one image. If the named icon is not found, the toolkit's
// general folder or file picture is tried. A final failure is kept as -1, so it is not looked up
// again.
int SendFilesDialog::RowImage(const fwc::SendFileRow &row) {
  const int icon =
      row.is_folder ? fwc::GetFolderIconIndex() : fwc::GetFileIconIndex(row.path, true);
  auto found = images_of_icons_.find(icon);
  if (found != images_of_icons_.end()) return found->second;
  const wxSize size = images_->GetSize();
  wxBitmap bitmap = wxArtProvider::GetBitmap(text_of(fwc::FileIconName(icon)), wxART_LIST, size);
  if (!bitmap.IsOk())
    bitmap = wxArtProvider::GetBitmap(row.is_folder ? wxART_FOLDER : wxART_NORMAL_FILE, wxART_LIST,
                                      size);
  const int image = bitmap.IsOk() ? images_->Add(bitmap) : -1;
  images_of_icons_[icon] = image;
  return image;
}

// Rebuilds the whole list, which brings items and row indexes back in step after a sort or a
// removal.
void SendFilesDialog::ShowRows() {
  list_->DeleteAllItems();
  for (size_t i = 0; i < rows_.size(); ++i) InsertRow(i);
  UpdateButtons();
}

// The search starts before the first item with -1 and moves on from each hit, so the indexes come
// out in rising order: items 1 and 3 selected give {1, 3}. They serve directly as indexes into
// rows_.
std::vector<size_t> SendFilesDialog::Selection() const {
  std::vector<size_t> selected;
  for (long item = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item != -1;
       item = list_->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    selected.push_back(static_cast<size_t>(item));
  return selected;
}

// Has to run after each change of the rows or the selection, as both counts decide which buttons
// are enabled. The layout is redone because the new total may need another width.
void SendFilesDialog::UpdateButtons() {
  fwc::SendFilesButtons state = fwc::SendFilesButtonState(rows_.size(), Selection().size());
  FindWindow(wxID_OK)->Enable(state.send);
  FindWindow(fwc::kIdSendFilesRemove)->Enable(state.remove);
  FindWindow(fwc::kIdSendFilesToggleMove)->Enable(state.toggle_move);
  FindWindow(fwc::kIdSendFilesSchedule)->Enable(state.schedule);
  total_->SetLabel(formatted(kTotalFormat, fwc::FormatSize(rows_.TotalSize(), nullptr, 0, true)));
  Layout();
}

void SendFilesDialog::OnAddFiles() {
  std::string folder = fwc::SendFilesStartFolder();
  std::vector<std::string> chosen = services_.choose_files ? services_.choose_files(this, folder)
                                                           : toolkit_file_dialog(this, folder);
  if (chosen.empty()) return;
  AddPaths(chosen);
  // The folder of the first file is where the next choice starts: /data/in/a.txt remembers
  // /data/in.
  fwc::RememberSendFilesFolder(std::filesystem::path(chosen.front()).parent_path().string());
}

void SendFilesDialog::OnAddFolder() {
  // There is no toolkit fallback here, unlike for files: without the service the button does
  // nothing.
  if (!services_.choose_folder) return;
  std::optional<std::string> chosen = services_.choose_folder(
      this, fwc::SendFilesStartFolder(), fwc::FolderNeedsWildcard(destination_));
  if (!chosen) return;
  AddPaths({*chosen});
  fwc::RememberSendFilesFolder(*chosen);
}

void SendFilesDialog::OnRemove() {
  // The indexes are collected before the removal, while they still match the list; ShowRows then
  // numbers the remaining rows anew.
  std::vector<size_t> selected = Selection();
  if (selected.empty()) return;
  rows_.Remove(selected);
  ShowRows();
}

// Edits one schedule for the whole selection. The editor starts from a copy of the first selected
// row's schedule, so a cancelled edit leaves the rows untouched and the copy is freed on return.
// An accepted result goes to every selected row.
void SendFilesDialog::OnSchedule() {
  std::vector<size_t> selected = Selection();
  if (selected.empty() || !services_.edit_schedule) return;
  fwc::ScheduleHandle working = fwc::CopySchedule(rows_.rows()[selected.front()].schedule.get());
  Schedule *schedule = working.get();
  wxWindow *main_window = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
  // The address of the pointer is passed so that the editor can put another schedule in its place.
  if (!services_.edit_schedule(main_window ? main_window : this, &schedule)) return;
  // The editor freed the working copy and handed over the new schedule.
  (void)working.release();
  // The release above must come first: a reset alone would free the old copy a second time.
  working.reset(schedule);
  rows_.SetSchedule(selected, working.get());
  for (size_t index : selected) {
    const wxString shown =
        text_of(fwc::SendFileCell(rows_.rows()[index], fwc::kSendColumnDateTime));
    // Only the changed cell is written, so the selection survives for a further command.
    list_->SetItem(static_cast<long>(index), fwc::kSendColumnDateTime, shown);
    WidenColumnFor(list_, fwc::kSendColumnDateTime, shown);
  }
}

// Rewrites just the Move cells of the selected rows, which keeps the selection, so a second press
// acts on the same rows.
void SendFilesDialog::OnToggleMove() {
  std::vector<size_t> selected = Selection();
  rows_.ToggleMove(selected);
  for (size_t index : selected)
    list_->SetItem(static_cast<long>(index), fwc::kSendColumnMove,
                   text_of(fwc::SendFileCell(rows_.rows()[index], fwc::kSendColumnMove)));
}

void SendFilesDialog::OnRowMenu(long item) {
  if (item < 0) return;
  // The clicked row joins the selection and the other selected rows stay in it, so a menu command
  // acts on all of them.
  list_->SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  wxMenu menu;
  menu.Append(fwc::kIdSendFilesRemove, "&Remove");
  menu.Append(fwc::kIdSendFilesSchedule, "&Schedule...");
  menu.AppendSeparator();
  const int set_move = MenuIdOfCommand(fwc::kIdSendFilesSetMove);
  menu.AppendCheckItem(set_move, "Set &Move");
  // The check mark shows the state of the clicked row alone.
  menu.Check(set_move, rows_.rows()[static_cast<size_t>(item)].move);
  // PopupMenu returns only after the menu has closed, so a menu on the stack lives long enough.
  PopupMenu(&menu);
}

// Sends all rows, whatever is selected. The count is tested here too, so an empty list cannot end
// the dialog as confirmed.
void SendFilesDialog::OnSend() {
  if (rows_.size() == 0) return;
  answer_ = fwc::SendFilesResult(rows_);
  EndModal(wxID_OK);
}

fwc::SendFilesAnswer AskSendFiles(wxWindow *parent, const std::string &destination_url,
                                  SendFilesServices services) {
  SendFilesDialog dialog(parent, destination_url, std::move(services));
  dialog.ShowModal();
  // The answer is moved out before the dialog is destroyed, where AnswerOf would copy it. After
  // Cancel it is still in its initial state.
  return std::move(dialog.answer());
}

}  // namespace fwdlg
