// FTP login: the user's own USER/PASS exchange and the command sequences of
// the firewall login types (Proxy slot 1's flags), with the replies judged
// into SDK codes.
#include <fwsdk/FTPc.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "net/ftp_internal.h"

namespace {

constexpr int kNoFirewall = -1;

// What a login needs besides the session: the user's account, the firewall
// account of Proxy slot 1, and the host as the firewall is to reach it.
struct Login {
  FTPc *session;
  int type;
  const char *user;      // NULL: only PASS is sent
  const char *password;  // may be NULL
  char fire_user[PROXY_USER_SIZE];
  char fire_password[PROXY_USER_SIZE];
  std::string hostspec;  // host, and ":port" unless the port is 21
  ServerReply *reply;
};

const char *iLogin_Text(const char *text) { return text != nullptr ? text : ""; }

// The parts one after another (appended, which also keeps g++ 12 from a
// false overlap warning on chained operator+).
std::string iLogin_Join(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) joined.append(part);
  return joined;
}

bool iLogin_HasFirewallAccount(const Login &login) {
  return login.fire_user[0] != '\0' && login.fire_password[0] != '\0';
}

// Judges the reply to the user's own USER.
Err iLogin_JudgeUser(const ServerReply *reply) {
  switch (reply->reply_code) {
    case 504: {
      char lower[SERVER_REPLY_TEXT_SIZE];
      String_ToLower(reply->text, lower);
      return std::strstr(lower, "ssl") != nullptr ? Err_Unimplemented : Err_NoAccess;
    }
    case 538:
      return Err_AccountExpired;
    case 537:
      return Err_AccountLocked;
    case 530:
      return Err_Unsupported;
    default:
      return Err_NoAccess;
  }
}

// Sends PASS and judges its reply; type 6 answers a 3xx with ACCT.
Err iLogin_Password(Login &login, const std::string &password) {
  Err result = fwsdk::ftp_command(login.session, "PASS", password.c_str(), login.reply);
  if (result != Err_None) return result;
  const ServerReply *reply = login.reply;
  if (reply->reply_code == 538) return Err_AccountExpired;
  if (reply->reply_code == 537) return Err_AccountLocked;
  if (login.type == ProxyFirewall_UserAtHostAccount && fwsdk::ftp_is_class(reply, '3') &&
      login.fire_password[0] != '\0') {
    result = fwsdk::ftp_command(login.session, "ACCT", login.fire_password, login.reply);
    if (result != Err_None) return result;
  }
  return fwsdk::ftp_is_class(login.reply, '2') ? Err_None : Err_NoAccess;
}

// USER with the given argument and, when the server asks, PASS.
Err iLogin_UserThenPassword(Login &login, const std::string &user, const std::string &password) {
  Err result = fwsdk::ftp_command(login.session, "USER", user.c_str(), login.reply);
  if (result != Err_None) return result;
  if (fwsdk::ftp_is_class(login.reply, '2')) return Err_None;
  if (!fwsdk::ftp_is_class(login.reply, '3')) return iLogin_JudgeUser(login.reply);
  return iLogin_Password(login, password);
}

// The firewall's own login before the user's: its replies are not judged.
Err iLogin_Firewall(Login &login, const std::string &user) {
  Err result = fwsdk::ftp_command(login.session, "USER", user.c_str(), login.reply);
  if (result != Err_None || fwsdk::ftp_is_class(login.reply, '2')) return result;
  return fwsdk::ftp_command(login.session, "PASS", login.fire_password, login.reply);
}

Err iLogin_Run(Login &login) {
  const std::string user = iLogin_Text(login.user);
  const std::string password = iLogin_Text(login.password);
  if (login.user == nullptr) return iLogin_Password(login, password);
  const std::string at_host = iLogin_Join({user, "@", login.hostspec});
  const std::string host = login.session->host;
  Err result = Err_None;
  switch (login.type) {
    case kNoFirewall:
      return iLogin_UserThenPassword(login, user, password);
    case ProxyFirewall_LoginThenUserAtHost:
      if (!iLogin_HasFirewallAccount(login)) return FTPC_ERR_FIREWALL_LOGIN;
      result = iLogin_Firewall(login, login.fire_user);
      return result != Err_None ? result : iLogin_UserThenPassword(login, at_host, password);
    case ProxyFirewall_Site:
    case ProxyFirewall_Open:
      result = fwsdk::ftp_command(login.session, login.type == ProxyFirewall_Site ? "SITE" : "OPEN",
                                  host.c_str(), login.reply);
      return result != Err_None ? result : iLogin_UserThenPassword(login, user, password);
    case ProxyFirewall_UserAtFireAtHost: {
      if (!iLogin_HasFirewallAccount(login)) return FTPC_ERR_FIREWALL_LOGIN;
      // The USER reply is not judged: the password pair decides.
      const std::string combined = iLogin_Join({user, "@", login.fire_user, "@", login.hostspec});
      result = fwsdk::ftp_command(login.session, "USER", combined.c_str(), login.reply);
      if (result != Err_None) return result;
      return iLogin_Password(login, iLogin_Join({password, "@", login.fire_password}));
    }
    case ProxyFirewall_FireAtHostThenLogin:
      if (!iLogin_HasFirewallAccount(login)) return FTPC_ERR_FIREWALL_LOGIN;
      result = iLogin_Firewall(login, iLogin_Join({login.fire_user, "@", login.hostspec}));
      return result != Err_None ? result : iLogin_UserThenPassword(login, user, password);
    case ProxyFirewall_UserAtHostAccount:
      if (!iLogin_HasFirewallAccount(login)) return FTPC_ERR_FIREWALL_LOGIN;
      return iLogin_UserThenPassword(login, iLogin_Join({at_host, " ", login.fire_user}), password);
    default:  // type 0 and any type beyond 6
      return iLogin_UserThenPassword(login, at_host, password);
  }
}

}  // namespace

extern "C" {

FWSDK_API Err FTPc_Login(FTPc *session, const char *user, const char *password,
                         ServerReply *reply) {
  if (session == nullptr) return Err_Parameter;
  fwsdk::FtpReplyOut out(reply);
  fwsdk::FtpSessionLock lock(session);
  if (session->logged_in) {
    fwsdk::ftp_share_get_login_reply(session, out);
    return Err_None;
  }
  Err result = fwsdk::ftp_share_set_login(session, user, password);
  if (result != Err_None) return result;
  Login login{};
  login.session = session;
  login.type = kNoFirewall;
  login.user = user;
  login.password = password;
  login.reply = out;
  if ((session->flags & FTPc_FlagFirewall) != 0) {
    login.type = Proxy_GetFlags(session->proxy, Proxy_SlotFTP);
    if (login.type < kNoFirewall) login.type = ProxyFirewall_UserAtHost;
    Proxy_GetUser(session->proxy, Proxy_SlotFTP, login.fire_user, login.fire_password);
  }
  login.hostspec = session->host;
  if (session->port != 21)
    login.hostspec = iLogin_Join({login.hostspec, ":", std::to_string(session->port)});
  if ((session->flags & FTPc_FlagCapture) != 0) session->flags |= FTPc_FlagCapturing;
  result = iLogin_Run(login);
  session->flags &= ~static_cast<uint32_t>(FTPc_FlagCapture | FTPc_FlagCapturing);
  Memory_Set(0, sizeof login.fire_password, login.fire_password);
  if (result == Err_None) fwsdk::ftp_share_set_login_reply(session, out);
  return result;
}

}  // extern "C"
