/*
 * Shows a modal folder chooser driven by a folder browser model, and offers it together with the
 * toolkit's save dialog when the place for received files is chosen. The constructor builds the
 * controls, fills them from the model and binds the events. Opening a row or a drive changes the
 * model first, and ShowFolder then redraws path, list and drive box from it, so the controls are
 * only a view of the model. Confirm joins the model's folder and the wildcard into the answer,
 * which the caller reads after the modal loop ends.
 */
#include "dialogs/wx/folder_dialogs.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialogs/wx/dialog_layout.h"

namespace fwdlg {

namespace {

// Lends this program's windows to fwc::ChooseReceiveDestination, which calls back through the base
// class. Both methods turn a cancelled dialog into nullopt.
class ProgramReceiveWindows : public fwc::ReceiveDestinationWindows {
 public:
  explicit ProgramReceiveWindows(wxWindow *parent) : parent_(parent) {}

  std::optional<std::string> ChooseFolder(const fwc::FolderChooserRequest &request) override {
    fwc::FolderChooserAnswer answer = fwdlg::ChooseFolder(parent_, request);
    if (!answer.ok) return std::nullopt;
    return answer.folder;
  }

  std::optional<std::string> ChooseFile(const fwc::SaveFileRequest &request) override {
    wxFileDialog dialog(parent_, wx_text(request.title), wx_text(request.initial_folder),
                        wx_text(request.initial_name), wx_text(request.filter), wxFD_SAVE);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return utf8_of(dialog.GetPath());
  }

 private:
  wxWindow *parent_;
};

}  // namespace

SelectFolderDialog::SelectFolderDialog(wxWindow *parent, const fwc::FolderChooserRequest &request)
    : wxDialog(parent, wxID_ANY, wx_text(fwc::FolderChooserTitle(request)), wxDefaultPosition,
               wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      request_(request),
      model_(std::make_unique<fwc::FolderBrowserModel>(request.folder)) {
  auto *content = new wxBoxSizer(wxVERTICAL);
  // wildcard_ stays null for other templates, so each later use has to test it first.
  if (request_.template_id == fwc::kSelectFolderWildcardTemplate)
    wildcard_ = AddLabelledEdit(this, content, "&Wildcard:", fwc::kIdChooserWildcard);
  content->Add(new wxStaticText(this, wxID_ANY, "&Folders:"), 0, wxBOTTOM, 2);
  // Cutting the text at its start keeps the end of a long path in view, which names the folder the
  // user is in.
  path_ =
      new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_START);
  content->Add(path_, 0, wxEXPAND | wxBOTTOM, 4);
  folders_ = new wxListBox(this, fwc::kIdChooserFolders, wxDefaultPosition,
                           FromDIP(wxSize(300, 220)), 0, nullptr, wxLB_SINGLE);
  content->Add(folders_, 1, wxEXPAND | wxBOTTOM, 6);
  content->Add(new wxStaticText(this, wxID_ANY, "Dri&ves:"), 0, wxBOTTOM, 2);
  drives_ = new wxChoice(this, fwc::kIdChooserDrives);
  // Appended in the model's order, so that an index in the box is also an index into drives().
  for (const fwc::ChooserDrive &drive : model_->drives()) drives_->Append(wx_text(drive.label));
  content->Add(drives_, 0, wxEXPAND | wxBOTTOM, 6);
  content->Add(ButtonRow(this, {{wxID_OK, "OK"}, {wxID_CANCEL, "Cancel"}}), 0, wxEXPAND | wxTOP, 4);
  FitDialog(this, content);
  // Filled after the fit, so a long path does not set the width of the dialog.
  ShowFolder();

  folders_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent &event) {
    if (event.GetSelection() >= 0) OpenRow(event.GetSelection());
  });
  // Enter in the folder list opens the highlighted folder, before the
  // dialog's default button can take the key; on the folder the user is
  // already in it confirms, as OK does.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent &event) {
    const bool enter = event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER;
    const int row = folders_->GetSelection();
    if (!enter || wxWindow::FindFocus() != folders_ || row < 0) {
      // Without Skip this hook would swallow every other key typed in the dialog.
      event.Skip();
      return;
    }
    if (row == model_->current_row())
      Confirm();
    else
      OpenRow(row);
  });
  drives_->Bind(wxEVT_CHOICE, [this](wxCommandEvent &event) {
    int drive = event.GetSelection();
    // ShowFolder follows in either case, so the box goes back to the model's own drive if the
    // model did not move.
    if (drive >= 0 && static_cast<size_t>(drive) < model_->drives().size())
      model_->OpenFolder(model_->drives()[static_cast<size_t>(drive)].folder);
    ShowFolder();
  });
  if (wildcard_) wildcard_->Bind(wxEVT_TEXT, [this](wxCommandEvent &) { UpdateOk(); });
  // A required wildcard is typed first; otherwise the user starts in the
  // folder list (with no focus at all the window would take no keys).
  wxWindow *first =
      wildcard_ && request_.wildcard_required ? static_cast<wxWindow *>(wildcard_) : folders_;
  Bind(wxEVT_INIT_DIALOG, [first](wxInitDialogEvent &event) {
    event.Skip();
    first->SetFocus();
  });
  // The field starts without a text event, so the first state of OK is set by hand.
  UpdateOk();
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent &) { Confirm(); }, wxID_OK);
}

void SelectFolderDialog::Confirm() {
  // Enter in the folder list comes here without passing through the button, so its disabled state
  // is checked again.
  if (!FindWindow(wxID_OK)->IsEnabled()) return;
  answer_ = {
      true, fwc::AppendWildcard(model_->folder(), wildcard_ ? utf8_of(wildcard_->GetValue()) : "")};
  EndModal(wxID_OK);
}

// A list row and a model row share one index because ShowFolder appends them in order. If the
// model cannot open the row, the list stays as it is.
void SelectFolderDialog::OpenRow(int row) {
  if (model_->Open(static_cast<size_t>(row))) ShowFolder();
}

void SelectFolderDialog::ShowFolder() {
  path_->SetLabel(wx_text(model_->folder()));
  folders_->Freeze();
  folders_->Clear();
  // Two spaces for each level show the tree: a row of depth 3 is indented by six.
  for (const fwc::FolderBrowserModel::Row &row : model_->rows())
    folders_->Append(wxString(' ', static_cast<size_t>(row.depth) * 2) + wx_text(row.name));
  folders_->SetSelection(model_->current_row());
  folders_->Thaw();
  drives_->SetSelection(model_->current_drive());
}

void SelectFolderDialog::UpdateOk() {
  const bool needs_wildcard = wildcard_ && request_.wildcard_required;
  // The first test also guards the pointer: without a required wildcard the expression is true
  // before wildcard_ is read.
  FindWindow(wxID_OK)->Enable(!needs_wildcard || !utf8_of(wildcard_->GetValue()).empty());
}

fwc::FolderChooserAnswer ChooseFolder(wxWindow *parent, const fwc::FolderChooserRequest &request) {
  return AnswerOf<SelectFolderDialog>(parent, request);
}

fwc::ReceiveDestinationAnswer ChooseReceiveDestination(
    wxWindow *parent, const fwc::ReceiveDestinationRequest &request) {
  ProgramReceiveWindows windows(parent);
  return fwc::ChooseReceiveDestination(request, windows);
}

}  // namespace fwdlg
