// State 4: logging in to the FTP or HTTP server, with the anonymous user
// list, a pending password change sent with the login, and the mapping of
// refusals onto the reasons that make the caller ask for credentials.
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>

#include <cstring>

#include "engine/transfer/qrt_step.h"
#include "net/ftp_session_state.h"

namespace fwsdk {

namespace {

// The pending password change: user, old and new password.
struct PasswordChange {
  const char *user;
  const char *old_password;
  const char *new_password;
};

bool ipending_change(QRTClient *c, PasswordChange *out) {
  if (c->password_change == nullptr) return false;
  out->user = c->password_change;
  out->old_password = out->user + std::strlen(out->user) + 1;
  out->new_password = out->old_password + std::strlen(out->old_password) + 1;
  return true;
}

void idrop_change(QRTClient *c) {
  Memory_Delete(c->password_change);
  c->password_change = nullptr;
}

// The client's stored login becomes the user and the new password.
void ikeep_changed_login(QRTClient *c, const PasswordChange &change) {
  String_CopyMax(change.user, sizeof c->record.user, c->record.user);
  String_CopyMax(change.new_password, sizeof c->record.password, c->record.password);
  iQRTClient_Changed(c);
}

void iremember_login(QRTClient *c, const char *user, const char *password, bool anonymous) {
  c->login_valid = 0;
  c->login_anonymous = anonymous ? 1 : 0;
  if (String_CopyMax(user, sizeof c->login_user, c->login_user) >=
          static_cast<int>(sizeof c->login_user) ||
      String_CopyMax(password, sizeof c->login_password, c->login_password) >=
          static_cast<int>(sizeof c->login_password))
    return;
  c->login_valid = 1;
}

// The welcome text the server sent with its greeting and login goes into
// the information log; its file is removed afterwards.
void icopy_welcome(QRTClient *c) {
  char path[OS_TEXT_BUFFER_SIZE];
  if (FTPc_InfoFile(c->ftp, path) != Err_None) return;
  char *text = nullptr;
  if (File_ToString(path, &text) == Err_None) {
    if (text[0] != '\0') QRTClient_AddInfo(c, text);
    Memory_Delete(text);
  }
  File_Unlink(path);
}

Err ilogin_http(QRTClient *c) {
  const URLData *url = c->url_in_use;
  const char *user = url->user != nullptr ? url->user : "";
  const char *password = url->password != nullptr ? url->password : "";
  if (iQRTClient_StoredCredentialsFor(c, url)) {
    user = c->record.user;
    password = c->record.password;
  }
  ServerReply reply{};
  Err e = HTTPc_Login(c->http, user, password, &reply);
  PasswordChange change{};
  if (e == Err_AccountExpired && ipending_change(c, &change)) {
    e = HTTPc_ChangePassword(c->http, change.user, change.old_password, change.new_password,
                             &reply);
    if (e == Err_None) ikeep_changed_login(c, change);
  }
  idrop_change(c);
  iQRTClient_KeepMessageText(c, reply.text);
  if (e != Err_None) {
    iQRTClient_Disconnect(c, 1);
    return e;
  }
  if (c->record.own_server)
    c->resume_supported = 1;
  else
    QRT_MESSAGE(c, NotOwnServer);
  return Err_None;
}

Err ilogin_ftp(QRTClient *c) {
  char user[kQRTLoginSize];
  char password[kQRTLoginSize];
  iQRTClient_FTPLoginCredentials(c, user, password);
  bool anonymous = iQRTClient_FTPLoginIsAnonymous(c) != 0;
  const URLData *url = c->url_in_use;
  // An anonymous login starts with the name this server accepted last.
  size_t order[kFtpAnonymousUserCount];
  ftp_anonymous_order(url->host, url->port, order);
  if (anonymous) String_CopyMax(kFtpAnonymousUsers[order[0]], sizeof user, user);
  QRT_MESSAGE(c, LoggingIn, user);
  ServerReply reply{};
  PasswordChange change{};
  if (ipending_change(c, &change)) {
    Err e =
        FTPc_ChangePassword(c->ftp, change.user, change.old_password, change.new_password, &reply);
    iQRTClient_KeepMessageText(c, reply.text);
    if (e == Err_None) {
      ikeep_changed_login(c, change);
      String_CopyMax(change.user, sizeof user, user);
      String_CopyMax(change.new_password, sizeof password, password);
      e = FTPc_Login(c->ftp, user, password, &reply);
    }
    idrop_change(c);
    if (e == Err_None) iremember_login(c, user, password, false);
    return e;
  }
  size_t next_anonymous = 1;
  for (;;) {
    Err e = FTPc_Login(c->ftp, user, password, &reply);
    iQRTClient_KeepMessageText(c, reply.text);
    icopy_welcome(c);
    if (e == Err_None) {
      if (anonymous) ftp_anonymous_accepted(url->host, url->port, order[next_anonymous - 1]);
      iremember_login(c, user, password, anonymous);
      return Err_None;
    }
    QRT_MESSAGE(c, CannotLogIn, user);
    if (anonymous && e == Err_NoAccess && next_anonymous >= kFtpAnonymousUserCount)
      ftp_anonymous_accepted(url->host, url->port, kFtpAnonymousUserCount);
    if (anonymous && next_anonymous > 1 && e != Err_NoAccess) {
      // Servers end the session after a few refused logins: the
      // anonymous names were refused, whatever the dead connection says
      // to the next one. The next login needs a new connection.
      iQRTClient_Disconnect(c, 1);
      return Err_NoAccess;
    }
    if (!anonymous || e != Err_NoAccess || next_anonymous >= kFtpAnonymousUserCount) return e;
    String_CopyMax(kFtpAnonymousUsers[order[next_anonymous++]], sizeof user, user);
    iQRTClient_AnonymousPassword(password);
    QRT_MESSAGE(c, LoggingIn, user);
  }
}

}  // namespace

// The first refusal leaves the client where it was (at the login with its
// connection open, or back at the start when the connection went), so
// that the caller can give credentials (QRTClient_SetUser) and step again.
int qrt_refused(QRTClient *c, const QRTStep &step, int32_t reason) {
  const bool answered = c->credentials_asked == reason && c->credentials_answered != 0;
  if (step.previous_reason != reason && !answered) {
    c->credentials_asked = reason;
    c->credentials_answered = 0;
    c->reason = reason;
    return QRTClientIdleResult_Ended;
  }
  qrt_login_accepted(c);
  qrt_fail(c, QRTClientReason_LoginRefusedAgain);
  iQRTClient_SetState(c, QRTClientState_ChooseServer);
  return QRTClientIdleResult_Ended;
}

void qrt_login_accepted(QRTClient *c) {
  c->credentials_asked = 0;
  c->credentials_answered = 0;
}

Err qrt_login(QRTClient *c) {
  if (c->url_in_use == nullptr) return Err_Invalid;
  if (c->http != nullptr) return ilogin_http(c);
  if (c->ftp != nullptr) return ilogin_ftp(c);
  return Err_Invalid;
}

int qrt_state_login(QRTClient *c, const QRTStep &step) {
  Err e = qrt_login(c);
  switch (e) {
    case Err_None:
      qrt_login_accepted(c);
      iQRTClient_SetState(c, c->http != nullptr ? QRTClientState_Locate : QRTClientState_Mirrors);
      return QRTClientIdleResult_Nothing;
    case Err_NoAccess:
      return qrt_refused(c, step, QRTClientReason_NeedCredentials);
    case Err_AccountExpired:
      return qrt_refused(c, step, QRTClientReason_PasswordExpired);
    case Err_Unimplemented:
      QRT_MESSAGE(c, SecurityNotSelected);
      return qrt_error_exit(c, e);
    default:
      return qrt_error_exit(c, e);
  }
}

}  // namespace fwsdk
