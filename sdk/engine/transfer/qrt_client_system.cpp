// The process-wide part of the transfer engine: start and end of what all
// clients share, the list of live clients, the one FTP connection kept for
// the next transfer to the same server, and the hand-over of URLs that
// arrive from outside.
//
// The list lock guards the client list, the preserved connection record and
// the mirror lists. It is held only for the list or record operation: a
// connection is closed (which talks to the server) only after it was taken
// out of the record and the lock was let go.
#include <fwsdk/Agent.h>
#include <fwsdk/FTPc.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/Proxy.h>
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/Sock.h>
#include <fwsdk/String.h>
#include <fwsdk/Thread.h>
#include <fwsdk/URL.h>

#include <atomic>
#include <cstring>

#include "engine/agents/agent_internal.h"
#include "engine/prefs/prefs_internal.h"
#include "engine/transfer/qrt_client_internal.h"

namespace {

// Used as the anonymous FTP password when the preferences hold no e-mail
// address.
constexpr const char *kAnonymousPlaceholder = "transfer@ferrowyn.example";

// The connection kept for reuse and what it was made for.
struct PreservedConnection {
  FTPc *ftp;  // a counted reference, NULL when none
  int32_t protocol;
  char address[fwsdk::kPreservedAddressSize];
  int32_t port;
  char user[fwsdk::kPreservedLoginSize];
  char password[fwsdk::kPreservedLoginSize];
  int32_t anonymous;  // logged in with a name of the anonymous list
  int32_t major, minor, patch;
  fwsdk::SiteAnswers site_answers;
};

Mutex *g_list_lock = nullptr;
std::atomic<bool> g_started{false};
QRTClient *g_clients = nullptr;
PreservedConnection g_preserved;
QRTClientSystemParams g_params;
Proxy *g_proxy = nullptr;

void clear_preserved() { Memory_Set(0, sizeof g_preserved, &g_preserved); }

// Takes the preserved connection out of the record; the caller holds the
// lock and closes what it got after letting the lock go.
FTPc *take_preserved_locked() {
  FTPc *ftp = g_preserved.ftp;
  clear_preserved();
  return ftp;
}

void close_session(FTPc *ftp) {
  if (ftp == nullptr) return;
  ServerReply reply{};
  FTPc_Close(ftp, &reply);
}

bool fits(const char *text, size_t size) { return std::strlen(text) < size; }

void dial_up_from_prefs() {
  QRTPrefs *prefs = QRTPrefs_BeginAccess();
  if (prefs == nullptr) return;
  char entry[QRTPREFS_PATH_SIZE];
  int dial_up = prefs->dial_up;
  String_CopyMax(prefs->dial_up_entry, sizeof entry, entry);
  QRTPrefs_EndAccess();
  Sock_SetRemoteAccess(dial_up ? entry : nullptr, 0);
}

}  // namespace

// ---- Internal ----

void iQRTClientSystem_Lock() {
  if (g_list_lock != nullptr) Mutex_Enter(g_list_lock);
}

void iQRTClientSystem_Unlock() {
  if (g_list_lock != nullptr) Mutex_Exit(g_list_lock);
}

int iQRTClientSystem_Started() { return g_started.load(); }

Proxy *iQRTClientSystem_Proxy() { return g_proxy; }

QRTClient *iQRTClientSystem_FirstClient() { return g_clients; }

void iQRTClientSystem_Link(QRTClient *c) {
  iQRTClientSystem_Lock();
  c->next = g_clients;
  g_clients = c;
  c->in_list = 1;
  iQRTClientSystem_Unlock();
}

void iQRTClientSystem_Unlink(QRTClient *c) {
  if (!c->in_list) return;
  iQRTClientSystem_Lock();
  for (QRTClient **link = &g_clients; *link != nullptr; link = &(*link)->next) {
    if (*link == c) {
      *link = c->next;
      break;
    }
  }
  c->next = nullptr;
  c->in_list = 0;
  iQRTClientSystem_Unlock();
}

void iQRTClient_AnonymousPassword(char *out) {
  out[0] = '\0';
  QRTPrefs *prefs = QRTPrefs_BeginAccess();
  if (prefs != nullptr) {
    String_CopyMax(prefs->email, fwsdk::kQRTLoginSize, out);
    QRTPrefs_EndAccess();
  }
  if (out[0] == '\0') String_CopyMax(kAnonymousPlaceholder, fwsdk::kQRTLoginSize, out);
}

int iQRTClient_FTPLoginIsAnonymous(QRTClient *c) {
  const URLData *url = c->url_in_use;
  return !iQRTClient_StoredCredentialsFor(c, url) &&
         (url == nullptr || url->user == nullptr || url->user[0] == '\0');
}

void iQRTClient_FTPLoginCredentials(QRTClient *c, char *user, char *password) {
  user[0] = password[0] = '\0';
  const URLData *url = c->url_in_use;
  if (iQRTClient_StoredCredentialsFor(c, url)) {
    String_CopyMax(c->record.user, fwsdk::kQRTLoginSize, user);
    String_CopyMax(c->record.password, fwsdk::kQRTLoginSize, password);
  } else if (!iQRTClient_FTPLoginIsAnonymous(c)) {
    String_CopyMax(url->user, fwsdk::kQRTLoginSize, user);
    String_CopyMax(url->password != nullptr ? url->password : "", fwsdk::kQRTLoginSize, password);
  } else {
    String_CopyMax("ftp", fwsdk::kQRTLoginSize, user);
    iQRTClient_AnonymousPassword(password);
  }
}

int iQRTClientSystem_TakePreserved(QRTClient *c) {
  const URLData *url = c->url_in_use;
  if (url == nullptr || url->host == nullptr || c->ftp != nullptr) return 0;
  const int type = URL_GetProtocolType(url->scheme);
  if (type != ProtocolType_FTP && type != ProtocolType_FTPUpload) return 0;
  // Matched on what this client would log in as: its own user and
  // password, or for an anonymous URL any login of the anonymous list (a
  // server that refuses "ftp" took "anonymous"; this client would end up
  // there too).
  const bool anonymous = iQRTClient_FTPLoginIsAnonymous(c) != 0;
  char user[fwsdk::kQRTLoginSize];
  char password[fwsdk::kQRTLoginSize];
  iQRTClient_FTPLoginCredentials(c, user, password);

  iQRTClientSystem_Lock();
  const PreservedConnection &p = g_preserved;
  bool login_matches = anonymous ? p.anonymous != 0
                                 : p.anonymous == 0 && std::strcmp(p.user, user) == 0 &&
                                       std::strcmp(p.password, password) == 0;
  bool match = p.ftp != nullptr && p.protocol == type &&
               String_CompareInsensitive(p.address, url->host) == 0 && p.port == url->port &&
               login_matches;
  PreservedConnection taken{};
  // The connection moves to the client: while the client uses it nobody
  // else can take it; it comes back only when that use ends cleanly.
  if (match) {
    taken = g_preserved;
    clear_preserved();
  }
  iQRTClientSystem_Unlock();
  Memory_Set(0, sizeof password, password);
  if (!match) return 0;

  c->ftp = taken.ftp;
  c->protocol = taken.protocol;
  c->server_major = taken.major;
  c->server_minor = taken.minor;
  c->server_patch = taken.patch;
  String_CopyMax(taken.user, sizeof c->login_user, c->login_user);
  String_CopyMax(taken.password, sizeof c->login_password, c->login_password);
  c->login_valid = 1;
  c->login_anonymous = taken.anonymous;
  c->site_answers = taken.site_answers;
  Memory_Set(0, sizeof taken, &taken);
  return 1;
}

int iQRTClientSystem_PreserveOnClose(QRTClient *c) {
  // Only the finish of a transfer (state 13) leaves the session idle in a
  // known state: a disconnect after any error or stop closes it instead.
  if (c->ftp == nullptr || !c->login_valid || c->reason != QRTClientReason_None ||
      c->data_stream != nullptr || c->record.state != QRTClientState_Finish ||
      !iQRTClientSystem_Started())
    return 0;
  if (c->protocol != ProtocolType_FTP && c->protocol != ProtocolType_FTPUpload) return 0;
  PreservedConnection next{};
  char address[URL_TEXT_SIZE];
  if (FTPc_GetAddress(c->ftp, address) == nullptr || !fits(address, sizeof next.address) ||
      !fits(c->login_user, sizeof next.user) || !fits(c->login_password, sizeof next.password))
    return 0;  // a key that does not fit its field is not kept
  next.ftp = c->ftp;
  next.protocol = c->protocol;
  String_CopyMax(address, sizeof next.address, next.address);
  next.port = FTPc_GetPort(c->ftp);
  String_CopyMax(c->login_user, sizeof next.user, next.user);
  String_CopyMax(c->login_password, sizeof next.password, next.password);
  next.anonymous = c->login_anonymous;
  next.site_answers = c->site_answers;
  next.major = c->server_major;
  next.minor = c->server_minor;
  next.patch = c->server_patch;

  iQRTClientSystem_Lock();
  FTPc *old = take_preserved_locked();
  g_preserved = next;
  iQRTClientSystem_Unlock();
  Memory_Set(0, sizeof next, &next);
  c->ftp = nullptr;
  c->login_valid = 0;
  Memory_Set(0, sizeof c->login_password, c->login_password);
  close_session(old);  // also when it is the same session: one reference each
  return 1;
}

void iQRTClient_DialUpHangUpCheck() {
  QRTPrefs *prefs = QRTPrefs_BeginAccess();
  if (prefs == nullptr) return;
  bool hang_up = prefs->dial_up && prefs->hang_up_after;
  char entry[QRTPREFS_PATH_SIZE];
  String_CopyMax(prefs->dial_up_entry, sizeof entry, entry);
  QRTPrefs_EndAccess();
  if (!hang_up) return;
  Sock_SetRemoteAccess(entry, 1);
  bool active = false;
  iQRTClientSystem_Lock();
  for (QRTClient *c = g_clients; c != nullptr && !active; c = c->next)
    active = c->record.state != QRTClientState_Done && c->reason == QRTClientReason_None;
  iQRTClientSystem_Unlock();
  if (!active) Sock_CloseRemoteAccess();
}

// ---- Exported ----

extern "C" {

FWSDK_API Err QRTClientSystem_Init(unsigned size, const QRTClientSystemParams *params) {
  if (g_started.load()) return Err_Inited;
  clear_preserved();
  Memory_Set(0, sizeof g_params, &g_params);
  // The record holds one slot, a function pointer: it is taken only when
  // the caller's record is large enough to hold it whole (part of a pointer
  // would be called as a random address).
  if (params != nullptr && size >= sizeof g_params.add_transfer)
    g_params.add_transfer = params->add_transfer;
  g_clients = nullptr;
  g_list_lock = Mutex_New();
  if (g_list_lock == nullptr) return Err_Memory;
  g_proxy = Proxy_New();
  Err result = g_proxy != nullptr ? Err_None : Err_Memory;
  char program[OS_TEXT_BUFFER_SIZE];
  if (result == Err_None) result = Directory_GetSystem(SystemDirectory_Program, program);
  bool stats = false, prefs = false, upgrade = false;
  if (result == Err_None) {
    result = iServerStats_Init();
    stats = result == Err_None;
  }
  if (result == Err_None) {
    result = fwsdk::prefs_load(g_proxy);
    prefs = result == Err_None;
  }
  if (result == Err_None) {
    iQRTUpgrade_Start();
    upgrade = true;
    result = fwsdk::agent_engine_start();
  }
  if (result != Err_None) {
    if (upgrade) iQRTUpgrade_Stop();
    if (prefs) fwsdk::prefs_exit();
    if (stats) iServerStats_Exit();
    Proxy_Delete(g_proxy);
    g_proxy = nullptr;
    Mutex_Delete(g_list_lock);
    g_list_lock = nullptr;
    return result;
  }
  dial_up_from_prefs();
  // Every socket made from now on goes through the shared settings, so the
  // SOCKS5 preference applies to every connection.
  Sock_SetGlobalProxyData(g_proxy);
  g_started.store(true);
  return Err_None;
}

FWSDK_API void QRTClientSystem_Exit(void) {
  if (!g_started.exchange(false)) return;
  QRTClient_CloseAllPreservedConnections();
  fwsdk::agent_engine_stop();
  iQRTUpgrade_Stop();
  fwsdk::prefs_exit();
  iServerStats_Exit();
  Sock_SetGlobalProxyData(nullptr);
  Proxy_Delete(g_proxy);
  g_proxy = nullptr;
  Memory_Set(0, sizeof g_params, &g_params);
  g_clients = nullptr;
  Mutex_Delete(g_list_lock);
  g_list_lock = nullptr;
}

FWSDK_API Err QRTClientSystem_AddTransfer(const char *source, const char *destination, int flags,
                                          void **out) {
  if (out != nullptr) *out = nullptr;
  if (g_params.add_transfer == nullptr) return Err_Unsupported;
  return g_params.add_transfer(source, destination, flags, out);
}

FWSDK_API Err QRTClientSystem_HandleURL(const char *url) {
  if (url == nullptr) return Err_Invalid;
  void *client = nullptr;
  int taken = AgentClass_Method("QRTx", "handleURL", "url", AGENT_VALUE(url), "qrtc",
                                AGENT_VALUE(&client), AGENT_ARGS_END);
  if (taken == Err_None && client != nullptr) return Err_None;
  void *made = nullptr;
  switch (URL_GetProtocolType(url)) {
    case ProtocolType_HTTPUpload:
    case ProtocolType_HTTPSUpload:
    case ProtocolType_FTPUpload:
      return QRTClientSystem_AddTransfer(nullptr, url, 0, &made);
    default:
      return QRTClientSystem_AddTransfer(url, nullptr, 0, &made);
  }
}

FWSDK_API Proxy *QRTClientSystem_GetProxyData(void) {
  return g_proxy != nullptr ? Proxy_Reference(g_proxy) : nullptr;
}

FWSDK_API void QRTClient_CloseAllPreservedConnections(void) {
  iQRTClientSystem_Lock();
  FTPc *ftp = take_preserved_locked();
  iQRTClientSystem_Unlock();
  close_session(ftp);
}

}  // extern "C"
