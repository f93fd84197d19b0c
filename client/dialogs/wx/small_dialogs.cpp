/*
 * Builds five small windows on the same pattern: a vertical sizer collects the texts or field, a
 * button row goes below in the modal ones, and FitDialog comes last, when everything to be
 * measured is in place. Shutdown and About give their answer through the dialog's return code,
 * while Open URL fills its answer in the OK handler. The start-up window is modeless instead: Show
 * creates it when there is none, and Close destroys it and clears the pointer so that a later Show
 * starts afresh.
 */
#include "dialogs/wx/small_dialogs.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialogs/wx/dialog_layout.h"

namespace fwdlg {

namespace {

// An icon to the left of the dialog's texts.
wxSizer *BesideIcon(wxWindow *parent, const wxBitmap &icon, wxSizer *texts) {
  // The picture has proportion 0 and keeps its width; the texts have proportion 1 and take the
  // rest of the row.
  auto *row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticBitmap(parent, wxID_ANY, icon), 0, wxRIGHT, parent->FromDIP(12));
  row->Add(texts, 1, wxEXPAND);
  return row;
}

}  // namespace

OpenUrlDialog::OpenUrlDialog(wxWindow *parent) : wxDialog(parent, wxID_ANY, "Open URL") {
  wxIcon icon;
  icon.CopyFromBitmap(ProgramBitmap());
  SetIcon(icon);
  auto *content = new wxBoxSizer(wxVERTICAL);
  url_ = AddLabelledEdit(this, content, "&URL", fwc::kIdOpenUrlEdit);
  url_->SetMinSize(FromDIP(wxSize(380, -1)));
  content->Add(ButtonRow(this, {{wxID_OK, "OK"}, {wxID_CANCEL, "Cancel"}}), 0, wxEXPAND | wxTOP, 4);
  FitDialog(this, content);
  // The lookup by id succeeds only after ButtonRow has created the button, so it has to stay below
  // that call.
  wxWindow *ok = FindWindow(wxID_OK);
  url_->Bind(wxEVT_TEXT, [this, ok](wxCommandEvent &) { ok->Enable(!url_->GetValue().empty()); });
  // Loaded when the dialog opens, so the last URL is the one shown.
  Bind(wxEVT_INIT_DIALOG, [this, ok](wxInitDialogEvent &event) {
    event.Skip();
    // ChangeValue sends no wxEVT_TEXT, so the handler above does not run and the state of OK is
    // set by hand on the next line.
    url_->ChangeValue(wx_text(fwc::LoadLastOpenUrl()));
    ok->Enable(!url_->GetValue().empty());
    url_->SetFocus();
    // With the whole text selected, typing replaces the last URL at once.
    url_->SelectAll();
  });
  Bind(
      wxEVT_BUTTON,
      [this](wxCommandEvent &) {
        // Returning without Skip keeps wxDialog's own OK handling from running, so with an empty
        // field the dialog stays open and answer_ keeps its initial value.
        if (url_->GetValue().empty()) return;
        answer_ = {true, utf8_of(url_->GetValue())};
        fwc::RememberOpenUrl(answer_.url);
        EndModal(wxID_OK);
      },
      wxID_OK);
}

fwc::OpenUrlAnswer AskOpenUrl(wxWindow *parent) { return AnswerOf<OpenUrlDialog>(parent); }

// The shown texts are worked out twice because the base class needs the caption before any local
// of the body exists. OK and Cancel have no handlers here: wxDialog ends the modal loop with the
// button's id, and answer() compares that id with wxID_OK.
ShutdownWarningDialog::ShutdownWarningDialog(wxWindow *parent,
                                             const fwc::ShutdownWarningTexts &texts)
    : wxDialog(parent, wxID_ANY, wx_text(fwc::ShownShutdownTexts(texts).caption)) {
  const fwc::ShutdownWarningTexts shown = fwc::ShownShutdownTexts(texts);
  auto *texts_column = new wxBoxSizer(wxVERTICAL);
  AddText(this, texts_column, shown.message, 360, fwc::kIdShutdownMessage);
  auto *content = new wxBoxSizer(wxVERTICAL);
  content->Add(
      BesideIcon(this, wxArtProvider::GetBitmap(wxART_WARNING, wxART_MESSAGE_BOX), texts_column), 1,
      wxEXPAND);
  content->Add(ButtonRow(this, {{wxID_OK, shown.ok_text}, {wxID_CANCEL, "&Cancel"}}), 0,
               wxEXPAND | wxTOP, 8);
  FitDialog(this, content);
}

fwc::ShutdownWarningAnswer ConfirmShutdown(wxWindow *parent,
                                           const fwc::ShutdownWarningTexts &texts) {
  return AnswerOf<ShutdownWarningDialog>(parent, texts);
}

// The texts are read only while the window is being created, so SetTexts changes nothing in one
// that is already open; it takes effect after Close and another Show.
void SplashWindow::Show() {
  if (window_ == nullptr) {
    const fwc::SplashTexts shown = fwc::ShownSplashTexts(texts_);
    auto *dialog = new wxDialog(parent_, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                wxBORDER_RAISED | wxFRAME_NO_TASKBAR);
    auto *lines = new wxBoxSizer(wxVERTICAL);
    AddText(dialog, lines, shown.company, -1, fwc::kIdSplashCompany);
    wxStaticText *title = AddText(dialog, lines, shown.title, -1, fwc::kIdSplashTitle);
    // The larger font is set before FitDialog so that the size is measured with it.
    title->SetFont(title->GetFont().Bold().Scaled(1.4f));
    AddText(dialog, lines, fwc::kSplashWait, -1);
    FitDialog(dialog, BesideIcon(dialog, ProgramBitmap(), lines));
    dialog->CentreOnScreen();
    // The window goes with the caller's object, never before it.
    dialog->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent &event) { event.Veto(); });
    window_ = dialog;
  }
  window_->Show();
  window_->Raise();
  // Paints right away, so the texts are visible even if the caller goes on working without
  // returning to the event loop.
  window_->Update();
}

void SplashWindow::Close() {
  if (window_ == nullptr) return;
  // Destroy sends no close event, so the veto bound in Show does not hold it back. Clearing the
  // pointer makes a second Close, such as the one from the destructor, do nothing.
  window_->Destroy();
  window_ = nullptr;
}

DownloadManagerDialog::DownloadManagerDialog(wxWindow *parent)
    : wxDialog(parent, wxID_ANY, "Download Manager") {
  auto *texts = new wxBoxSizer(wxVERTICAL);
  AddText(this, texts, "Installation was successful!", -1);
  auto *content = new wxBoxSizer(wxVERTICAL);
  content->Add(BesideIcon(this, ProgramBitmap(), texts), 1, wxEXPAND);
  content->Add(ButtonRow(this, {{wxID_OK, "&Continue"}}), 0, wxEXPAND | wxTOP, 8);
  FitDialog(this, content);
}

void ShowDownloadManagerNotice(wxWindow *parent) {
  DownloadManagerDialog dialog(parent);
  dialog.ShowModal();
}

AboutDialog::AboutDialog(wxWindow *parent, const fwc::AboutTexts &texts)
    : wxDialog(parent, wxID_ANY, wx_text(texts.caption)) {
  auto *lines = new wxBoxSizer(wxVERTICAL);
  wxStaticText *title = AddText(this, lines, texts.title, -1, fwc::kIdAboutTitle);
  title->SetFont(title->GetFont().Bold());
  // Without a version text the line takes no room.
  AddText(this, lines, texts.version, -1, fwc::kIdAboutVersion)->Show(!texts.version.empty());
  // Lines are hidden before FitDialog runs, since a sizer leaves hidden windows out of its
  // measure.
  AddText(this, lines, texts.build, -1, fwc::kIdAboutBuild)->Show(fwc::AboutShowsBuild(texts));
  AddText(this, lines, texts.security, -1, fwc::kIdAboutSecurity);
  auto *content = new wxBoxSizer(wxVERTICAL);
  content->Add(BesideIcon(this, ProgramBitmap(), lines), 1, wxEXPAND);
  content->Add(ButtonRow(this, {{wxID_OK, "OK"}, {fwc::kIdAboutMaker, texts.maker_button}}), 0,
               wxEXPAND | wxTOP, 8);
  FitDialog(this, content);
  // wxDialog does not close by itself for a custom id, so this button needs its own handler; the
  // id becomes the return code that answer() tests.
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent &) { EndModal(fwc::kIdAboutMaker); }, fwc::kIdAboutMaker);
}

fwc::AboutAnswer ShowAbout(wxWindow *parent) {
  return AnswerOf<AboutDialog>(parent, fwc::LoadAboutTexts());
}

}  // namespace fwdlg
