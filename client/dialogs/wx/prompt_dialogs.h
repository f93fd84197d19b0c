// The prompt dialogs: each is built from its request, run modally, and
// read through its answer (which says "not confirmed" unless OK ended it).
// The Ask... functions do the three steps for a caller. Escape answers
// Cancel in every one of them (for the certificate: do not accept).
#pragma once

#include <wx/dialog.h>

#include <string>

#include "dialogs/prompt_forms.h"

class wxButton;
class wxRadioButton;
class wxTextCtrl;

namespace fwdlg {

// Requires Authorization.
class AuthorizationDialog : public wxDialog {
 public:
  AuthorizationDialog(wxWindow *parent, const fwc::CredentialsRequest &request);
  const fwc::CredentialsAnswer &answer() const { return answer_; }

 private:
  fwc::CredentialsAnswer answer_;
  wxTextCtrl *user_, *password_;
};
fwc::CredentialsAnswer AskCredentials(wxWindow *parent, const fwc::CredentialsRequest &request);

// Requires Password: centred on the screen and kept on top, since the
// secure layer may ask before any window of the program exists.
class PasswordPromptDialog : public wxDialog {
 public:
  PasswordPromptDialog(wxWindow *parent, const std::string &prompt);
  const fwc::PasswordAnswer &answer() const { return answer_; }

 private:
  fwc::PasswordAnswer answer_;
  wxTextCtrl *password_;
};
fwc::PasswordAnswer AskPassword(wxWindow *parent, const std::string &prompt);
// The secure layer's form of it: the buffer (size bytes, terminator
// included) is cleared and, after OK, holds the password cut to fit.
void ShowPasswordPrompt(wxWindow *parent, const std::string &prompt, char *buffer, size_t size);

// Cancel Active Transfer.
class CancelTransferDialog : public wxDialog {
 public:
  explicit CancelTransferDialog(wxWindow *parent);
  const fwc::CancelTransferAnswer &answer() const { return answer_; }

 private:
  fwc::CancelTransferAnswer answer_;
  wxRadioButton *later_, *remove_;
};
fwc::CancelTransferAnswer AskCancelTransfer(wxWindow *parent);

// Certificate Information: centred on the screen and kept on top.
class CertificatePromptDialog : public wxDialog {
 public:
  CertificatePromptDialog(wxWindow *parent, const fwc::CertificateRequest &request);
  const fwc::CertificateAnswer &answer() const { return answer_; }

 private:
  fwc::CertificateAnswer answer_;
};
fwc::CertificateAnswer ShowCertificatePrompt(wxWindow *parent,
                                             const fwc::CertificateRequest &request);

// Change Password.
class ChangePasswordDialog : public wxDialog {
 public:
  ChangePasswordDialog(wxWindow *parent, const fwc::ChangePasswordRequest &request);
  const fwc::ChangePasswordAnswer &answer() const { return answer_; }

 private:
  fwc::ChangePasswordFields fields() const;
  void OnOk();

  fwc::ChangePasswordAnswer answer_;
  wxTextCtrl *user_, *old_, *new_, *retyped_;
  wxButton *ok_;
};
fwc::ChangePasswordAnswer AskChangePassword(wxWindow *parent,
                                            const fwc::ChangePasswordRequest &request);

// Quote: a raw command for the server.
class QuoteDialog : public wxDialog {
 public:
  explicit QuoteDialog(wxWindow *parent);
  const fwc::QuoteAnswer &answer() const { return answer_; }

 private:
  fwc::QuoteAnswer answer_;
  wxTextCtrl *command_;
};
fwc::QuoteAnswer AskQuote(wxWindow *parent);

// Destination Directory Not Found.
class DestDirNotFoundDialog : public wxDialog {
 public:
  DestDirNotFoundDialog(wxWindow *parent, const fwc::DestDirNotFoundRequest &request);
  fwc::DestDirNotFoundAnswer answer() const { return {GetReturnCode() == wxID_OK}; }
};
fwc::DestDirNotFoundAnswer AskDestDirNotFound(wxWindow *parent,
                                              const fwc::DestDirNotFoundRequest &request);

}  // namespace fwdlg
