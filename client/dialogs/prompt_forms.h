// The prompt dialogs' forms, apart from their windows: what each one shows,
// checks and answers. A caller fills a request, runs the dialog
// (dialogs/wx/prompt_dialogs.h) and reads the answer; nothing of a prompt
// is remembered between runs, so a typed password lives only in the
// answer the caller is given.
#pragma once

#include <cstddef>
#include <string>

namespace fwc {

// Control ids of the prompt dialogs, as their templates number them.
enum PromptControlId : int {
  kIdTransferLater = 1088,
  kIdDeleteSelection = 1089,
  kIdPromptText = 1091,
  kIdDestDirText = 1095,
  kIdUserName = 1097,
  kIdPassword = 1098,  // the new password in Change Password
  kIdOldPassword = 1101,
  kIdRetypedPassword = 1103,
  kIdCertificateText = 1060,
  kIdQuoteCommand = 1188,
  kIdAcceptForever = 1198,
};

// Requires Authorization (185): credentials for a site or a proxy.
struct CredentialsRequest {
  std::string user;      // shown in the user field; empty for none
  std::string password;  // shown masked; empty for none
  std::string prompt;    // the text above the fields
};
struct CredentialsAnswer {
  bool ok = false;  // false: cancelled, the fields below are empty
  std::string user;
  std::string password;
};
// The field that has the focus when the dialog opens: the password when a
// user name was given, else the user name.
int AuthorizationFocus(const CredentialsRequest &request);

// Requires Password (20514): the secure layer's key pass phrase.
struct PasswordAnswer {
  bool ok = false;
  std::string password;
};
// The prompt the secure layer's key pass-phrase callback shows.
constexpr const char *kPrivateKeyPasswordPrompt = "The private file requires a password.";
// Copies the password into a caller's buffer of size bytes, terminator
// included: the buffer is cleared first, and a password longer than the
// buffer is cut. A buffer of 0 bytes (or none) is not written at all. The
// length copied.
size_t CopyPasswordToBuffer(const std::string &password, char *buffer, size_t size);

// Cancel Active Transfer (181).
enum CancelTransferChoice : int {
  kCancelChoiceNone = -1,  // before the dialog runs, and after Cancel
  kCancelChoiceTransferLater = 0,
  kCancelChoiceDelete = 1,
};
struct CancelTransferAnswer {
  bool ok = false;
  int choice = kCancelChoiceNone;
};

// Certificate Information (214). The decisions carry the numbers the
// secure layer's certificate callback returns.
enum class CertificateDecision : int { kReject = 0, kAcceptForSession = 1, kAcceptForever = 2 };
struct CertificateRequest {
  std::string caption;  // replaces the title when not empty
  std::string text;     // the certificate, shown read-only
};
struct CertificateAnswer {
  CertificateDecision decision = CertificateDecision::kReject;
};
// The window title: the caption when one was given, else the template's.
std::string CertificateCaption(const CertificateRequest &request);
constexpr const char *kCertificateNotice =
    "Ferrowyn does not recognize the authority who signed this certificate.\nWould you like to "
    "accept this certificate for the purposes of exchanging encrypted information with this "
    "site?";

// Change Password (20515).
struct ChangePasswordRequest {
  std::string user;  // read-only in the dialog when given
  std::string prompt;
};
struct ChangePasswordFields {
  std::string user, old_password, new_password, retyped_password;
};
struct ChangePasswordAnswer {
  bool ok = false;
  std::string user, old_password, new_password;
};
// The field focused on opening: the old password when a user name was
// given, else the user name.
int ChangePasswordFocus(const ChangePasswordRequest &request);
// OK is enabled only while all four fields hold text.
bool ChangePasswordComplete(const ChangePasswordFields &fields);
// What OK does with the fields: accept them, or show a message and put the
// focus (with the text selected) on a field.
struct ChangePasswordCheck {
  bool accepted = false;
  std::string message;  // empty when accepted
  int focus = 0;        // the control to select and focus when refused
};
ChangePasswordCheck CheckChangePassword(const ChangePasswordFields &fields);

// Quote (211): OK is enabled only while the command holds text.
struct QuoteAnswer {
  bool ok = false;
  std::string command;
};

// Destination Directory Not Found (20502).
struct DestDirNotFoundRequest {
  std::string folder;         // SDK form; shown in its native form
  std::string download_name;  // the entry's display name
};
struct DestDirNotFoundAnswer {
  bool change_destination = false;  // false: "Later" (or Escape)
};
// Text 1095 with the folder (native form) and the download name.
std::string DestDirNotFoundText(const DestDirNotFoundRequest &request);

}  // namespace fwc
