/*
 * Builds the modal prompts for credentials, passwords, a cancelled transfer, a certificate, a raw
 * command and a missing destination directory. A constructor lays out its controls with the shared
 * layout helpers, and where there is something to store it binds the accepting buttons to code
 * that fills answer_ before EndModal. The Ask functions and their like run a dialog through
 * AnswerOf, which copies the answer while the dialog still exists. Cancel and Escape have no
 * handler here: the toolkit ends the loop and answer_ keeps its initial state.
 */
#include "dialogs/wx/prompt_dialogs.h"

// The generic message box's header needs the message box base first.
#include <wx/msgdlg.h>

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "core/wx/message_box.h"
#include "dialogs/wx/dialog_layout.h"
#include "res/string_ids.h"
#include "res/string_table.h"

namespace fwdlg {

namespace {

// In device-independent pixels: AddText scales it for the display of the parent.
constexpr int kTextWidth = 320;

// Puts the focus on a control once the dialog is shown: a focus set while
// the window is still hidden is not kept by every toolkit.
void FocusOnShow(wxDialog *dialog, wxWindow *control) {
  dialog->Bind(wxEVT_INIT_DIALOG, [control](wxInitDialogEvent &event) {
    // Skip lets the dialog's own initialisation run as well; the handler only adds the focus. The
    // control is held as a bare pointer, so it must be a child that lives as long as the dialog.
    event.Skip();
    control->SetFocus();
  });
}

// With the old text selected, the next key typed replaces it, which suits a password that has just
// been refused.
void FocusAndSelect(wxTextCtrl *edit) {
  edit->SetFocus();
  edit->SelectAll();
}

}  // namespace

AuthorizationDialog::AuthorizationDialog(wxWindow *parent, const fwc::CredentialsRequest &request)
    : wxDialog(parent, wxID_ANY, "Requires Authorization") {
  auto *content = new wxBoxSizer(wxVERTICAL);
  AddText(this, content, request.prompt.empty() ? "<filled in>" : request.prompt, kTextWidth,
          fwc::kIdPromptText);
  user_ = AddLabelledEdit(this, content, "&User:", fwc::kIdUserName, 0, request.user);
  password_ = AddLabelledEdit(this, content, "&Password:", fwc::kIdPassword, wxTE_PASSWORD,
                              request.password);
  content->Add(ButtonRow(this, {{wxID_OK, "OK"}, {wxID_CANCEL, "Cancel"}}), 0, wxEXPAND | wxTOP, 4);
  FitDialog(this, content);
  // The focus rule answers with a control id; any id other than the password's puts the user in
  // the name field.
  FocusOnShow(this, fwc::AuthorizationFocus(request) == fwc::kIdPassword ? password_ : user_);
  Bind(
      wxEVT_BUTTON,
      [this](wxCommandEvent &) {
        // The edits are read once, at OK, so text typed before a Cancel never reaches the answer.
        answer_ = {true, utf8_of(user_->GetValue()), utf8_of(password_->GetValue())};
        EndModal(wxID_OK);
      },
      wxID_OK);
}

fwc::CredentialsAnswer AskCredentials(wxWindow *parent, const fwc::CredentialsRequest &request) {
  return AnswerOf<AuthorizationDialog>(parent, request);
}

PasswordPromptDialog::PasswordPromptDialog(wxWindow *parent, const std::string &prompt)
    : wxDialog(parent, wxID_ANY, "Requires Password", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP) {
  auto *content = new wxBoxSizer(wxVERTICAL);
  AddText(this, content, prompt, kTextWidth, fwc::kIdPromptText);
  password_ = AddLabelledEdit(this, content, "&Password:", fwc::kIdPassword, wxTE_PASSWORD);
  content->Add(ButtonRow(this, {{wxID_OK, "OK"}, {wxID_CANCEL, "Cancel"}}), 0, wxEXPAND | wxTOP, 4);
  FitDialog(this, content);
  // Centring needs the final size, so it comes after FitDialog.
  CentreOnScreen();
  FocusOnShow(this, password_);
  Bind(
      wxEVT_BUTTON,
      [this](wxCommandEvent &) {
        answer_ = {true, utf8_of(password_->GetValue())};
        EndModal(wxID_OK);
      },
      wxID_OK);
}

fwc::PasswordAnswer AskPassword(wxWindow *parent, const std::string &prompt) {
  return AnswerOf<PasswordPromptDialog>(parent, prompt);
}

void ShowPasswordPrompt(wxWindow *parent, const std::string &prompt, char *buffer, size_t size) {
  // Cleared before the prompt opens, so that after Cancel the caller does not find the old content
  // of its buffer.
  fwc::CopyPasswordToBuffer("", buffer, size);
  fwc::PasswordAnswer answer = AskPassword(parent, prompt);
  if (answer.ok) fwc::CopyPasswordToBuffer(answer.password, buffer, size);
}

CancelTransferDialog::CancelTransferDialog(wxWindow *parent)
    : wxDialog(parent, wxID_ANY, "Cancel Active Transfer") {
  auto *content = new wxBoxSizer(wxVERTICAL);
  // wxRB_GROUP starts a new group and the next radio button, made without it, joins in. The two
  // must therefore be created in this order, with no other group between them.
  later_ = new wxRadioButton(this, fwc::kIdTransferLater, "I would like to &transfer it later.",
                             wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  remove_ = new wxRadioButton(this, fwc::kIdDeleteSelection, "I want to &delete this selection.");
  content->Add(later_, 0, wxBOTTOM, 6);
  content->Add(remove_, 0, wxBOTTOM, 10);
  // Deleting is the preselected choice: OK pressed at once answers kCancelChoiceDelete. Setting
  // this button also clears the other one of the group.
  remove_->SetValue(true);
  content->Add(ButtonRow(this, {{wxID_OK, "OK"}, {wxID_CANCEL, "Cancel"}}), 0, wxEXPAND);
  FitDialog(this, content);
  Bind(
      wxEVT_BUTTON,
      [this](wxCommandEvent &) {
        // One button of the group is set at this point, so testing later_ alone decides between
        // the two answers.
        answer_ = {true,
                   later_->GetValue() ? fwc::kCancelChoiceTransferLater : fwc::kCancelChoiceDelete};
        EndModal(wxID_OK);
      },
      wxID_OK);
}

fwc::CancelTransferAnswer AskCancelTransfer(wxWindow *parent) {
  return AnswerOf<CancelTransferDialog>(parent);
}

CertificatePromptDialog::CertificatePromptDialog(wxWindow *parent,
                                                 const fwc::CertificateRequest &request)
    : wxDialog(parent, wxID_ANY, wx_text(fwc::CertificateCaption(request)), wxDefaultPosition,
               wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP) {
  auto *content = new wxBoxSizer(wxVERTICAL);
  AddText(this, content, fwc::kCertificateNotice, 420);
  // The certificate text is read-only and does not wrap: long lines are reached with the
  // horizontal scroll bar.
  auto *text =
      new wxTextCtrl(this, fwc::kIdCertificateText, wx_text(request.text), wxDefaultPosition,
                     FromDIP(wxSize(420, 160)), wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL);
  content->Add(text, 1, wxEXPAND | wxBOTTOM, 10);
  // The array order is the order on screen. These labels are too long for a ButtonRow, so each
  // button takes a full line of its own. The refusing button carries wxID_CANCEL and needs no
  // handler, which leaves answer_.decision at its initial value.
  const std::pair<int, const char *> buttons[] = {
      {wxID_OK, "&Accept this certificate for this session"},
      {wxID_CANCEL, "Do &not accept this certificate and do not connect"},
      {fwc::kIdAcceptForever, "Accept this certificate &forever (until it expires)"}};
  for (const auto &[id, label] : buttons) {
    auto *button = new wxButton(this, id, label);
    if (id == wxID_OK) button->SetDefault();
    content->Add(button, 0, wxEXPAND | wxBOTTOM, 4);
  }
  FitDialog(this, content);
  CentreOnScreen();
  using fwc::CertificateDecision;
  // The decision is stored before the loop ends. The lambda holds only the dialog pointer and is
  // copied into both handlers, so they do not depend on this local after the constructor returns.
  auto decide = [this](CertificateDecision decision, int code) {
    answer_.decision = decision;
    EndModal(code);
  };
  Bind(
      wxEVT_BUTTON,
      [decide](wxCommandEvent &) { decide(CertificateDecision::kAcceptForSession, wxID_OK); },
      wxID_OK);
  // This id is not one of the toolkit's standard ones, so without this handler the button would
  // not close the dialog.
  Bind(
      wxEVT_BUTTON,
      [decide](wxCommandEvent &) {
        decide(CertificateDecision::kAcceptForever, fwc::kIdAcceptForever);
      },
      fwc::kIdAcceptForever);
}

fwc::CertificateAnswer ShowCertificatePrompt(wxWindow *parent,
                                             const fwc::CertificateRequest &request) {
  return AnswerOf<CertificatePromptDialog>(parent, request);
}

ChangePasswordDialog::ChangePasswordDialog(wxWindow *parent,
                                           const fwc::ChangePasswordRequest &request)
    : wxDialog(parent, wxID_ANY, "Change Password") {
  auto *content = new wxBoxSizer(wxVERTICAL);
  AddText(this, content, request.prompt.empty() ? "<fill in>" : request.prompt, kTextWidth,
          fwc::kIdPromptText);
  // A user name that was given is shown, not edited; without one the user
  // types it, or OK could never be enabled.
  user_ = AddLabelledEdit(this, content, "&User:", fwc::kIdUserName,
                          request.user.empty() ? 0 : wxTE_READONLY, request.user);
  old_ = AddLabelledEdit(this, content, "&Old password:", fwc::kIdOldPassword, wxTE_PASSWORD);
  new_ = AddLabelledEdit(this, content, "&New password:", fwc::kIdPassword, wxTE_PASSWORD);
  retyped_ = AddLabelledEdit(this, content, "&Retype new password:", fwc::kIdRetypedPassword,
                             wxTE_PASSWORD);
  content->Add(ButtonRow(this, {{wxID_OK, "OK"}, {wxID_CANCEL, "Cancel"}}), 0, wxEXPAND | wxTOP, 4);
  // Looked up after ButtonRow has created the button and before the code below uses it. The cast
  // relies on ButtonRow making a plain wxButton for this id.
  ok_ = static_cast<wxButton *>(FindWindow(wxID_OK));
  FitDialog(this, content);
  FocusOnShow(this, fwc::ChangePasswordFocus(request) == fwc::kIdOldPassword ? old_ : user_);
  // The initial user name was set before the handlers below were bound, so the starting state is
  // worked out here.
  ok_->Enable(fwc::ChangePasswordComplete(fields()));
  // All four edits run the same test over the whole form, as a change in one of them can complete
  // it or make it incomplete again.
  for (wxTextCtrl *edit : {user_, old_, new_, retyped_})
    edit->Bind(wxEVT_TEXT,
               [this](wxCommandEvent &) { ok_->Enable(fwc::ChangePasswordComplete(fields())); });
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent &) { OnOk(); }, wxID_OK);
}

fwc::ChangePasswordFields ChangePasswordDialog::fields() const {
  return {utf8_of(user_->GetValue()), utf8_of(old_->GetValue()), utf8_of(new_->GetValue()),
          utf8_of(retyped_->GetValue())};
}

// Works in two stages: an incomplete form is ignored silently, while a complete one that fails the
// check gets a message. In both cases the dialog stays open with what was typed.
void ChangePasswordDialog::OnOk() {
  const fwc::ChangePasswordFields typed = fields();
  // The Enter key reaches OK even while it is disabled.
  if (!fwc::ChangePasswordComplete(typed)) return;
  fwc::ChangePasswordCheck check = fwc::CheckChangePassword(typed);
  if (!check.accepted) {
    // The dialog itself is the parent, so the message stands over it and returns to it.
    ProgramMessageDialog message(this, wx_text(check.message),
                                 wx_text(fwc::LoadResString(fwc::kIdsAppTitle)),
                                 wxOK | wxICON_EXCLAMATION);
    message.ShowModal();
    // Done after the message has closed, since the message holds the focus while it is open. Any
    // focus id other than the old password's leads to the new password.
    FocusAndSelect(check.focus == fwc::kIdOldPassword ? old_ : new_);
    return;
  }
  // The retyped password served only the check and is left out of the answer.
  answer_ = {true, typed.user, typed.old_password, typed.new_password};
  EndModal(wxID_OK);
}

fwc::ChangePasswordAnswer AskChangePassword(wxWindow *parent,
                                            const fwc::ChangePasswordRequest &request) {
  return AnswerOf<ChangePasswordDialog>(parent, request);
}

QuoteDialog::QuoteDialog(wxWindow *parent) : wxDialog(parent, wxID_ANY, "Quote") {
  auto *content = new wxBoxSizer(wxVERTICAL);
  command_ =
      AddLabelledEdit(this, content, "Enter command to &send to server:", fwc::kIdQuoteCommand);
  content->Add(ButtonRow(this, {{wxID_OK, "OK"}, {wxID_CANCEL, "Cancel"}}), 0, wxEXPAND | wxTOP, 4);
  FitDialog(this, content);
  CentreOnParent();
  wxWindow *ok = FindWindow(wxID_OK);
  // The command starts empty, so OK starts disabled; the text handler below enables it with the
  // first character and disables it when the field is emptied.
  ok->Disable();
  FocusOnShow(this, command_);
  command_->Bind(wxEVT_TEXT,
                 [this, ok](wxCommandEvent &) { ok->Enable(!command_->GetValue().empty()); });
  Bind(
      wxEVT_BUTTON,
      [this](wxCommandEvent &) {
        // The same guard as in ChangePasswordDialog::OnOk: an empty command is not accepted even
        // if the event arrives.
        if (command_->GetValue().empty()) return;
        answer_ = {true, utf8_of(command_->GetValue())};
        EndModal(wxID_OK);
      },
      wxID_OK);
}

fwc::QuoteAnswer AskQuote(wxWindow *parent) { return AnswerOf<QuoteDialog>(parent); }

DestDirNotFoundDialog::DestDirNotFoundDialog(wxWindow *parent,
                                             const fwc::DestDirNotFoundRequest &request)
    : wxDialog(parent, wxID_ANY, "Destination Directory Not Found") {
  auto *content = new wxBoxSizer(wxVERTICAL);
  AddText(this, content, fwc::DestDirNotFoundText(request), 380, fwc::kIdDestDirText);
  // No handlers are bound: the toolkit ends the loop for both standard ids, and answer() compares
  // the return code with wxID_OK. Escape therefore means the same as Later.
  content->Add(ButtonRow(this, {{wxID_OK, "&Change Destination..."}, {wxID_CANCEL, "&Later"}}), 0,
               wxEXPAND | wxTOP, 6);
  FitDialog(this, content);
}

fwc::DestDirNotFoundAnswer AskDestDirNotFound(wxWindow *parent,
                                              const fwc::DestDirNotFoundRequest &request) {
  return AnswerOf<DestDirNotFoundDialog>(parent, request);
}

}  // namespace fwdlg
