// The first states of an attempt: choosing the server (state 0), opening the
// connection or taking over the preserved FTP connection (state 2) and
// telling the maker's servers from others (state 3).
#include <fwsdk/Error.h>
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/Sock.h>
#include <fwsdk/String.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/transfer/qrt_step.h"

namespace fwsdk {

namespace {

// The server version from a greeting that names the product: the token
// between the last blank before the first ')' and that ')', read as three
// numbers "major.minor.patch"; all three -1 unless all are read.
void iparse_greeting_version(QRTClient *c, const char *greeting) {
  c->server_major = c->server_minor = c->server_patch = -1;
  if (greeting == nullptr) return;
  int word = String_FindString(-1, greeting, -1, "Zelvane", String_IgnoreCase);
  if (word < 0) word = String_FindString(-1, greeting, -1, "Ferrowyn", String_IgnoreCase);
  if (word < 0) return;
  const char *close = std::strchr(greeting + 1, ')');
  if (close == nullptr) return;
  const char *token = close;
  while (token > greeting && token[-1] != ' ') --token;
  if (!std::isdigit(static_cast<unsigned char>(*token))) return;
  int major = -1, minor = -1, patch = -1, used = 0;
  if (std::sscanf(token, "%d.%d.%d%n", &major, &minor, &patch, &used) == 3 &&
      token + used == close) {
    c->server_major = major;
    c->server_minor = minor;
    c->server_patch = patch;
  }
}

void iapply_dial_up() {
  QRTPrefs *prefs = QRTPrefs_BeginAccess();
  char entry[QRTPREFS_PATH_SIZE];
  bool dial_up = prefs->dial_up != 0;
  String_CopyMax(prefs->dial_up_entry, sizeof entry, entry);
  QRTPrefs_EndAccess();
  Sock_SetRemoteAccess(dial_up ? entry : nullptr, 0);
}

struct ConnectionPrefs {
  bool passive;
  bool single;
};

ConnectionPrefs iconnection_prefs() {
  QRTPrefs *prefs = QRTPrefs_BeginAccess();
  ConnectionPrefs out{prefs->passive_mode != 0, prefs->single_connection != 0};
  QRTPrefs_EndAccess();
  return out;
}

// The failure of an open: the mirror is marked tried so the next attempt
// goes to the next one, then the error's message and result.
int iopen_failed(QRTClient *c, Err e) {
  QRT_MESSAGE(c, ConnectionFailed);
  qrt_fail(c, QRTClientReason_NoServer);
  int32_t reason = c->reason;
  c->reason = QRTClientReason_None;
  int result = qrt_handle_error(c, e);
  if (c->reason == QRTClientReason_None) c->reason = reason;
  return result;
}

int iopen_ftp(QRTClient *c, const URLData *url, ConnectionPrefs prefs) {
  uint32_t flags = (prefs.passive ? FTPc_FlagPassive : 0) | FTPc_FlagCapture;
  char user[kQRTLoginSize];
  char password[kQRTLoginSize];
  iQRTClient_FTPLoginCredentials(c, user, password);
  ServerReply greeting{};
  FTPc *ftp = nullptr;
  Err e;
  if (FTPc_MustBeSingleSession(url->host, url->port, user, password) || prefs.single)
    e = FTPc_OpenSingle(iQRTClientSystem_Proxy(), url->host, url->port, user, password, flags, &ftp,
                        &greeting);
  else
    e = FTPc_Open(iQRTClientSystem_Proxy(), url->host, url->port, flags, &ftp, &greeting);
  // The greeting is the server's last text, also when it turns the client
  // away. A connection that never opened (nothing listens on the port) read
  // none: its cause is the system's words for the socket's error, kept when
  // the attempt ends, which an empty text kept here would shadow.
  if (e == Err_None || greeting.reply_class != 0) iQRTClient_KeepMessageText(c, greeting.text);
  if (e != Err_None) {
    if (ftp != nullptr) FTPc_Close(ftp, nullptr);
    return iopen_failed(c, e);
  }
  iparse_greeting_version(c, greeting.text);
  qrt_connection_lock();
  c->ftp = ftp;
  qrt_connection_unlock();
  return QRTClientIdleResult_Nothing;
}

int iopen_http(QRTClient *c, const URLData *url, ConnectionPrefs prefs) {
  const char *user = url->user;
  const char *password = url->password;
  if (iQRTClient_StoredCredentialsFor(c, url)) {
    user = c->record.user;
    password = c->record.password;
  }
  HTTPc *http = nullptr;
  const char *path = url->path != nullptr ? url->path : "/";
  Err e = prefs.single ? HTTPc_OpenSingle(iQRTClientSystem_Proxy(), url->host, url->port, user,
                                          password, path, &http)
                       : HTTPc_Open(iQRTClientSystem_Proxy(), url->host, url->port, user, password,
                                    path, &http);
  if (e != Err_None) return iopen_failed(c, e);
  qrt_connection_lock();
  c->http = http;
  qrt_connection_unlock();
  return QRTClientIdleResult_Nothing;
}

void irecord_peer(QRTClient *c) {
  uint32_t address = 0;
  uint16_t port = 0;
  Err e = c->ftp != nullptr ? FTPc_GetPeerName(c->ftp, &address, &port)
                            : HTTPc_GetPeerName(c->http, &address, &port);
  if (e == Err_None) iServerStats_RecordAddress(c->url_in_use, address);
}

}  // namespace

int qrt_open_connection(QRTClient *c) {
  const URLData *url = c->url_in_use;
  if (url == nullptr) return QRTClientIdleResult_Nothing;
  QRT_MESSAGE(c, Trying, url->scheme, url->host != nullptr ? url->host : "",
              static_cast<int>(url->port));
  ProtocolType type = URL_GetProtocolType(url->scheme);
  if (type <= ProtocolType_File || type > ProtocolType_FTPUpload || url->host == nullptr ||
      type == ProtocolType_HTTPS || type == ProtocolType_HTTPSUpload) {
    // There is no security layer: an https URL is refused here rather than
    // sent in plain text.
    QRT_MESSAGE(c, UnsupportedProtocol, url->scheme);
    qrt_fail(c, QRTClientReason_BadAddress);
    return QRTClientIdleResult_Nothing;
  }
  ConnectionPrefs prefs = iconnection_prefs();
  int result;
  if (qrt_is_ftp(type) && Proxy_UsesHTTP(iQRTClientSystem_Proxy(), 1, url->host)) {
    if (type == ProtocolType_FTPUpload) {
      iQRTClient_Report(c, "Can't upload FTP through a HTTP Proxy!");
      qrt_fail(c, QRTClientReason_FTPUploadViaHTTP);
      return QRTClientIdleResult_Nothing;
    }
    type = ProtocolType_HTTP;
    result = iopen_http(c, url, prefs);
  } else if (qrt_is_ftp(type)) {
    result = iopen_ftp(c, url, prefs);
  } else {
    result = iopen_http(c, url, prefs);
  }
  if (c->ftp == nullptr && c->http == nullptr) return result;
  c->protocol = type;
  irecord_peer(c);
  iQRTUpgrade_ConnectionOpened();
  QRT_MESSAGE(c, Connected);
  return QRTClientIdleResult_Nothing;
}

int qrt_state_choose_server(QRTClient *c, const QRTStep &step) {
  c->stopping = 0;
  if (c->url_in_use == nullptr) {
    c->located = 0;
    c->resume_supported = 0;
    c->text_mode = 0;
    URLData *url = nullptr;
    Err e = Err_NotFound;
    iQRTClientSystem_Lock();
    if (step.polling) {
      QRT_MESSAGE(c, PollingServer);
      if (c->record.mirrors != nullptr) {
        url = URL_DuplicateData(&c->record.mirrors->url);
        e = url != nullptr ? Err_None : Err_Memory;
      }
    } else {
      QRT_MESSAGE(c, SelectingServer);
      if (c->record.mirrors != nullptr) e = iMirrorList_NextUntried(c->record.mirrors, &url);
    }
    if (e == Err_NotFound) iMirrorList_ClearTried(c->record.mirrors);
    iQRTClientSystem_Unlock();
    if (e == Err_None) e = iQRTClient_UseURL(c, url);
    if (e == Err_Memory) {
      QRT_MESSAGE(c, MemoryLow);
      c->reason = QRTClientReason_Memory;
      return QRTClientIdleResult_Failed;
    }
    if (e == Err_NotFound) {
      QRT_MESSAGE(c, NoServer);
      c->reason = QRTClientReason_NoServer;
      c->run_state = QRTClientRunState_ReviveServers;
      return QRTClientIdleResult_Ended;
    }
    if (e != Err_None) {
      iQRTClient_Report(c, "An error occurred looking up a URL: %s", Error_ToString(e));
      qrt_fail(c, QRTClientReason_BadAddress);
      return QRTClientIdleResult_Ended;
    }
  }
  qrt_attach_agents(c);
  iQRTClient_SetState(c, QRTClientState_PrepareLocal);
  return c->reason != QRTClientReason_None ? QRTClientIdleResult_Ended
                                           : QRTClientIdleResult_Nothing;
}

int qrt_state_connect(QRTClient *c, const QRTStep &) {
  if (c->ftp != nullptr || c->http != nullptr) {
    iQRTClient_SetState(c, QRTClientState_Identify);
    return QRTClientIdleResult_Nothing;
  }
  if (c->url_in_use == nullptr) {
    iQRTClient_ResetAttemptState(c);
    return QRTClientIdleResult_Nothing;
  }
  if (iQRTClientSystem_TakePreserved(c)) {
    // The client's own user, else the URL's; an anonymous URL names none,
    // and the log says which name of the anonymous list the connection
    // logged in with.
    const char *user = c->record.user[0] != '\0' ? c->record.user
                       : c->url_in_use->user != nullptr && c->url_in_use->user[0]
                           ? c->url_in_use->user
                           : c->login_user;
    QRT_MESSAGE(c, LoggedIn, user);
    iQRTUpgrade_ConnectionOpened();
    iQRTClient_SetState(c, QRTClientState_Mirrors);
    return QRTClientIdleResult_Nothing;
  }
  iapply_dial_up();
  int result = qrt_open_connection(c);
  if (result != QRTClientIdleResult_Nothing && result != QRTClientIdleResult_Changed) return result;
  if (c->ftp == nullptr && c->http == nullptr) {
    iQRTClient_ResetAttemptState(c);
    return result;
  }
  iQRTClient_SetState(c, QRTClientState_Identify);
  return QRTClientIdleResult_Nothing;
}

int qrt_state_identify(QRTClient *c, const QRTStep &) {
  if (c->http != nullptr) {
    int own = HTTPc_IsZelvaneServer(c->http) ? 1 : 0;
    if (c->record.own_server != own) {
      c->record.own_server = own;
      iQRTClient_Changed(c);
    }
    iQRTClient_SetState(c, own ? QRTClientState_Login : QRTClientState_RestartCheck);
    return QRTClientIdleResult_Nothing;
  }
  if (c->ftp == nullptr) {
    iQRTClient_ResetAttemptState(c);
    return QRTClientIdleResult_Nothing;
  }
  iQRTClient_SetState(c, QRTClientState_Login);
  return QRTClientIdleResult_Nothing;
}

}  // namespace fwsdk
