/*
 * Holds the rules and texts behind the prompt dialogs as plain functions of a request or of typed
 * fields, with no state kept between calls.
 */
#include "dialogs/prompt_forms.h"

#include <cstring>

#include "core/client_paths.h"
#include "dialogs/folder_choice.h"

namespace fwc {

int AuthorizationFocus(const CredentialsRequest &request) {
  return request.user.empty() ? kIdUserName : kIdPassword;
}

size_t CopyPasswordToBuffer(const std::string &password, char *buffer, size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  buffer[0] = '\0';
  // size is at least 1 here, so size - 1 cannot wrap; the byte it leaves is for the terminator. A
  // 12-character password in a buffer of 8 copies 7 characters and returns 7.
  size_t length = password.size() < size - 1 ? password.size() : size - 1;
  std::memcpy(buffer, password.data(), length);
  buffer[length] = '\0';
  return length;
}

std::string CertificateCaption(const CertificateRequest &request) {
  return request.caption.empty() ? "Certificate Information" : request.caption;
}

int ChangePasswordFocus(const ChangePasswordRequest &request) {
  return request.user.empty() ? kIdUserName : kIdOldPassword;
}

bool ChangePasswordComplete(const ChangePasswordFields &fields) {
  return !fields.user.empty() && !fields.old_password.empty() && !fields.new_password.empty() &&
         !fields.retyped_password.empty();
}

// The comparisons are exact, case included. The test against the old password comes first, so when
// a new password fails both tests, the message is about the old one and the focus goes there.
ChangePasswordCheck CheckChangePassword(const ChangePasswordFields &fields) {
  if (fields.new_password == fields.old_password)
    return {false, "Old password and new password cannot be the same.", kIdOldPassword};
  if (fields.new_password != fields.retyped_password)
    return {false, "New passwords are mismatched.", kIdPassword};
  return {true, "", 0};
}

std::string DestDirNotFoundText(const DestDirNotFoundRequest &request) {
  return "The destination directory \"" + NativeOfSdkPath(request.folder) +
         "\" specified for download \"" + request.download_name +
         "\" has been renamed or moved.  You may change the destination, or complete this "
         "download later after creating the directory.";
}

}  // namespace fwc
