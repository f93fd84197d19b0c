// FTP sessions: opening the control connection (directly or through the
// FTP proxy or firewall), the greeting, the process-wide ring of shareable
// sessions, the welcome file the greeting and login replies are captured
// in, the session's fields, the transcript switches and closing.
#include <fwsdk/Error.h>
#include <fwsdk/FTPc.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "foundation/file_internal.h"
#include "net/ftp_internal.h"
#include "net/ftp_note.h"
#include "net/ftp_open_watch.h"
#include "net/ftp_session_state.h"
#include "net/proxy_internal.h"
#include "net/telnet_internal.h"

// What FTPc_OpenSingle matches a session by and hands to a second owner.
struct FTPcShare {
  FTPc *session;
  ServerReply greeting;
  ServerReply login;
  char user[FTPC_LOGIN_FIELD_SIZE];
  char password[FTPC_LOGIN_FIELD_SIZE];
  bool has_user;  // a login stored user and password (NULL never matches)
  bool has_password;
  FTPcShare *next;  // the ring
};

namespace {

// The ring of share records and every session's owner count: searched,
// extended and shortened by threads that open and close sessions at once.
std::mutex share_ring_lock;
FTPcShare *share_ring = nullptr;  // any record of the ring, or NULL

// The watch of the calling thread's FtpOpenWatchScope, or NULL.
thread_local fwsdk::FtpOpenWatch *open_watch = nullptr;

std::atomic<int> log_enabled{0};
std::atomic<int> log_thread_id{0};

// The data-port range; kept for callers, the data socket binds to any port.
std::atomic<int> port_range_first{0};
std::atomic<int> port_range_last{0};

constexpr size_t kHostLimit = OS_TEXT_BUFFER_SIZE;

void iShare_Insert(FTPcShare *share) {
  std::lock_guard<std::mutex> lock(share_ring_lock);
  if (share_ring == nullptr) {
    share->next = share;
  } else {
    share->next = share_ring->next;
    share_ring->next = share;
  }
  share_ring = share;
}

// Takes the record out of the ring; the lock is held.
void iShare_RemoveLocked(FTPcShare *share) {
  if (share_ring == nullptr) return;
  FTPcShare *before = share_ring;
  while (before->next != share) {
    before = before->next;
    if (before == share_ring) return;  // not in the ring
  }
  if (before == share) {
    share_ring = nullptr;  // the only one
  } else {
    before->next = share->next;
    if (share_ring == share) share_ring = before;
  }
  share->next = nullptr;
}

// A ready session to the same server with the same login, one more owner
// taken on it; NULL when none. host, user and password are not NULL.
FTPc *iShare_Find(const char *host, int port, const char *user, const char *password) {
  std::lock_guard<std::mutex> lock(share_ring_lock);
  if (share_ring == nullptr) return nullptr;
  FTPcShare *share = share_ring;
  do {
    FTPc *session = share->session;
    if (session != nullptr && session->ready && session->port == port && share->has_user &&
        share->has_password && String_CompareInsensitive(session->host, host) == 0 &&
        std::strcmp(share->user, user) == 0 && std::strcmp(share->password, password) == 0) {
      ++session->owners;
      return session;
    }
    share = share->next;
  } while (share != share_ring);
  return nullptr;
}

// The welcome file, made on first use in the cache folder.
void iCapture_Line(void *context, const char *line) {
  auto *session = static_cast<FTPc *>(context);
  if (session->capture == nullptr &&
      fwsdk::create_unique_file(SystemDirectory_Cache, "welcome", ".txt", &session->capture) !=
          Err_None) {
    session->capture = nullptr;
    return;
  }
  std::string text = line;
  if (text.size() >= 3 && Char_IsDigit(text[0]) && Char_IsDigit(text[1]) && Char_IsDigit(text[2])) {
    text = text.size() > 4 ? text.substr(4) : std::string();
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t\r\n");
    text = begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
  }
  Stream_WriteF(File_GetStream(session->capture), "%s\n", text.c_str());
}

void iSession_CloseCapture(FTPc *session) {
  if (session->capture != nullptr) File_Close(session->capture);
  session->capture = nullptr;
}

// Frees everything of a session that is out of the ring.
void iSession_Free(FTPc *session) {
  iSession_CloseCapture(session);
  if (session->data_listener != nullptr) Sock_Delete(session->data_listener);
  if (session->passive_data != nullptr) Sock_Delete(session->passive_data);
  if (session->telnet != nullptr)
    Telnet_Close(session->telnet);
  else if (session->control != nullptr)
    Stream_Delete(session->control);
  Memory_Delete(session->message);
  Memory_Delete(session->folder);
  // A transfer closed before its end still holds the mutex.
  if (session->transfer_hold) Mutex_Exit(session->mutex);
  if (session->mutex != nullptr) Mutex_Delete(session->mutex);
  Proxy_Delete(session->proxy);
  Memory_Delete(session->share);
  Memory_Delete(session);
}

// A fresh session for host with its share record in the ring.
Err iSession_New(const char *host, int port, uint32_t flags, FTPc **out) {
  size_t host_length = std::strlen(host);
  auto *session = static_cast<FTPc *>(Memory_NewZero(sizeof(FTPc) + host_length + 1));
  auto *share = static_cast<FTPcShare *>(Memory_NewZero(sizeof(FTPcShare)));
  Mutex *mutex = Mutex_New();
  if (session == nullptr || share == nullptr || mutex == nullptr) {
    Memory_Delete(session);
    Memory_Delete(share);
    Mutex_Delete(mutex);
    return Err_Memory;
  }
  session->host = reinterpret_cast<char *>(session + 1);
  std::memcpy(session->host, host, host_length + 1);
  session->flags =
      flags & ~static_cast<uint32_t>(FTPc_FlagCapturing | FTPc_FlagTransfer | FTPc_FlagFirewall);
  session->owners = 1;
  session->data_port = -1;
  session->list_arguments = 1;
  session->port = port;
  // The mutex exists from the start, so a second owner can never slip in
  // between a transfer's start and its end reply.
  session->mutex = mutex;
  session->share = share;
  share->session = session;
  iShare_Insert(share);
  *out = session;
  return Err_None;
}

void iSession_Discard(FTPc *session) {
  {
    std::lock_guard<std::mutex> lock(share_ring_lock);
    iShare_RemoveLocked(session->share);
  }
  iSession_Free(session);
}

// Connects the control connection, through slot 1 of the Proxy when it
// routes there.
Err iSession_Connect(FTPc *session, Proxy *proxy) {
  char connect_host[PROXY_SERVER_SIZE];
  int connect_port = session->port;
  int via_proxy = 0;
  session->proxy = Proxy_Reference(proxy);
  Err result = fwsdk::proxy_route(proxy, Proxy_SlotFTP, session->host, session->port,
                                  sizeof connect_host, connect_host, &connect_port, &via_proxy);
  if (result != Err_None) return result;
  if (via_proxy != 0 && Proxy_IsEnabled(proxy)) session->flags |= FTPc_FlagFirewall;
  Sock *sock = nullptr;
  result = Sock_OpenConnectBuffer(1, connect_host, connect_port, &sock);
  if (result != Err_None) return result;
  session->telnet = Telnet_Open(Sock_GetStream(sock), 0);
  if (session->telnet == nullptr) {
    Sock_Delete(sock);
    return Err_Memory;
  }
  session->control = Sock_GetStream(sock);
  session->control_sock = sock;
  if (log_enabled.load() != 0)
    fwsdk::telnet_open_session_transcript(session->telnet, session->host, session->port,
                                          log_thread_id.load() != 0);
  return Sock_GetSockName(sock, &session->local_address, nullptr);
}

Err iSession_Greeting(FTPc *session, ServerReply *greeting) {
  if ((session->flags & FTPc_FlagCapture) != 0) session->flags |= FTPc_FlagCapturing;
  Err result = fwsdk::ftp_reply(session, greeting);
  session->flags &= ~static_cast<uint32_t>(FTPc_FlagCapturing);
  if (result == Err_Invalid) {
    // A greeting line too short to hold a code still counts as ready.
    session->ready = 1;
    return Err_None;
  }
  if (result != Err_None) return result;
  if (!fwsdk::ftp_is_class(greeting, '2')) return Err_NoAccess;
  {
    std::lock_guard<std::mutex> lock(share_ring_lock);
    session->share->greeting = *greeting;
    session->ready = 1;
  }
  return Err_None;
}

Err iSession_Open(Proxy *proxy, const char *host, int port, uint32_t flags, FTPc **out,
                  ServerReply *greeting) {
  FTPc *session = nullptr;
  Err result = iSession_New(host, port, flags, &session);
  if (result != Err_None) return result;
  result = iSession_Connect(session, proxy);
  // A server may accept and never greet: from here a stop can end the wait.
  fwsdk::FtpOpenWatch *watch = open_watch;
  if (result == Err_None && watch != nullptr) watch->set(session);
  if (result == Err_None) result = iSession_Greeting(session, greeting);
  if (result != Err_None) {
    if (watch != nullptr) watch->set(nullptr);
    iSession_Discard(session);
    return result;
  }
  *out = session;
  return Err_None;
}

bool iSession_HostFits(const char *host) { return strnlen(host, kHostLimit) < kHostLimit; }

void iSession_ForgetFolder(FTPc *session) {
  Memory_Delete(session->folder);
  session->folder = nullptr;
}

bool iSession_IsVerb(const char *verb, const char *name) {
  return String_CompareInsensitive(verb, name) == 0;
}

// Keeps what the server was told and accepted: the folder of a CWD to an
// absolute path and the argument of a TYPE. A refused CWD (5xx) leaves the
// server where it was; any other answer, a relative path, and every command
// that may move the session elsewhere (CDUP, a new login, REIN, SMNT)
// leave the folder unknown, as does a transfer type not accepted.
void iSession_Track(FTPc *session, const char *verb, const char *argument, Err result,
                    const ServerReply *reply) {
  const bool accepted = result == Err_None && fwsdk::ftp_is_class(reply, '2');
  if (iSession_IsVerb(verb, "CWD") || iSession_IsVerb(verb, "XCWD")) {
    if (result == Err_None && fwsdk::ftp_is_class(reply, '5')) return;
    iSession_ForgetFolder(session);
    if (accepted && argument != nullptr && argument[0] == '/')
      session->folder = String_Duplicate(argument);
  } else if (iSession_IsVerb(verb, "TYPE")) {
    session->type[0] = '\0';
    if (accepted && argument != nullptr && std::strlen(argument) < sizeof session->type)
      std::strcpy(session->type, argument);
  } else if (iSession_IsVerb(verb, "CDUP") || iSession_IsVerb(verb, "XCUP") ||
             iSession_IsVerb(verb, "SMNT")) {
    iSession_ForgetFolder(session);
  } else if (iSession_IsVerb(verb, "USER") || iSession_IsVerb(verb, "PASS") ||
             iSession_IsVerb(verb, "ACCT") || iSession_IsVerb(verb, "REIN")) {
    iSession_ForgetFolder(session);
    session->type[0] = '\0';
  }
}

}  // namespace

namespace fwsdk {

Err ftp_send(FTPc *session, const char *verb, const char *argument) {
  if (argument == nullptr || argument[0] == '\0') return Telnet_SendLine(session->telnet, verb);
  return Telnet_PrintLine(session->telnet, "%s %s", verb, argument);
}

Err ftp_reply(FTPc *session, ServerReply *reply) {
  ReplyCapture capture{iCapture_Line, session};
  bool capturing = (session->flags & FTPc_FlagCapturing) != 0;
  return ftp_read_reply(session->telnet, capturing ? &capture : nullptr, &session->message, reply);
}

Err ftp_command(FTPc *session, const char *verb, const char *argument, ServerReply *reply) {
  Err result = ftp_send(session, verb, argument);
  if (result == Err_None) result = ftp_reply(session, reply);
  iSession_Track(session, verb, argument, result, reply);
  return result;
}

bool ftp_in_folder(FTPc *session, const char *path) {
  if (session == nullptr || path == nullptr) return false;
  FtpSessionLock lock(session);
  return session->folder != nullptr && std::strcmp(session->folder, path) == 0;
}

bool ftp_has_type(FTPc *session, int type, int form_or_size) {
  if (session == nullptr) return false;
  char argument[sizeof session->type];
  ftp_type_argument(type, form_or_size, argument, sizeof argument);
  FtpSessionLock lock(session);
  return session->type[0] != '\0' && std::strcmp(session->type, argument) == 0;
}

Err ftp_wait_reply(FTPc *session, std::chrono::steady_clock::time_point sent, ServerReply *reply) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = sent + std::chrono::seconds(kFtpReplyWaitSeconds);
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return Err_Timeout;
    // Wait for the first byte in slices no longer than a read time-out, so
    // no line is cut by a time-out while the server is still busy.
    uint64_t slice =
        std::min<uint64_t>(static_cast<uint64_t>(left.count()), SOCK_DEFAULT_TIMEOUT_MS);
    Err result = Sock_SelectRead(session->control_sock, Time{static_cast<uint32_t>(slice / 1000),
                                                             static_cast<uint32_t>(slice % 1000)});
    if (result == Err_Timeout) continue;
    if (result != Err_None) return result;
    result = ftp_reply(session, reply);
    if (result != Err_Timeout) return result;
  }
}

Err ftp_command_wait(FTPc *session, const char *verb, const char *argument, ServerReply *reply) {
  auto sent = std::chrono::steady_clock::now();
  Err result = ftp_send(session, verb, argument);
  return result != Err_None ? result : ftp_wait_reply(session, sent, reply);
}

void ftp_transfer_ended(FTPc *session) {
  session->flags &= ~static_cast<uint32_t>(FTPc_FlagTransfer);
  if (session->transfer_hold) {
    session->transfer_hold = false;
    Mutex_Exit(session->mutex);
  }
}

// Stores the login a share is matched by; 10 when a value does not fit its
// field (it is never compared cut short).
Err ftp_share_set_login(FTPc *session, const char *user, const char *password) {
  if ((user != nullptr && strnlen(user, FTPC_LOGIN_FIELD_SIZE) >= FTPC_LOGIN_FIELD_SIZE) ||
      (password != nullptr && strnlen(password, FTPC_LOGIN_FIELD_SIZE) >= FTPC_LOGIN_FIELD_SIZE))
    return Err_Exceed;
  std::lock_guard<std::mutex> lock(share_ring_lock);
  FTPcShare *share = session->share;
  share->has_user = user != nullptr;
  share->has_password = password != nullptr;
  String_CopyMax(user != nullptr ? user : "", FTPC_LOGIN_FIELD_SIZE, share->user);
  String_CopyMax(password != nullptr ? password : "", FTPC_LOGIN_FIELD_SIZE, share->password);
  return Err_None;
}

void ftp_share_set_login_reply(FTPc *session, const ServerReply *reply) {
  std::lock_guard<std::mutex> lock(share_ring_lock);
  session->share->login = *reply;
  session->logged_in = 1;
}

void ftp_share_get_login_reply(FTPc *session, ServerReply *reply) {
  std::lock_guard<std::mutex> lock(share_ring_lock);
  *reply = session->share->login;
}

void FtpOpenWatch::set(FTPc *session) {
  std::lock_guard<std::mutex> hold(lock_);
  session_ = session;
}

void FtpOpenWatch::interrupt() {
  // Held while the socket closes, so the session is not freed under it.
  std::lock_guard<std::mutex> hold(lock_);
  if (session_ != nullptr) FTPc_CloseSocket(session_);
}

FtpOpenWatchScope::FtpOpenWatchScope(FtpOpenWatch *watch) : outer_(open_watch) {
  open_watch = watch;
}

FtpOpenWatchScope::~FtpOpenWatchScope() { open_watch = outer_; }

void ftp_transcript_note(FTPc *session, const char *text) {
  if (session == nullptr || session->telnet == nullptr) return;
  Telnet_Log(session->telnet, "# ", "%s", text);
}

}  // namespace fwsdk

extern "C" {

FWSDK_API Err FTPc_Open(Proxy *proxy, const char *host, int port, uint32_t flags, FTPc **session,
                        ServerReply *greeting) {
  if (session == nullptr) return Err_Parameter;
  *session = nullptr;
  if (host == nullptr) return Err_Parameter;
  if (!iSession_HostFits(host)) return Err_Exceed;
  fwsdk::FtpReplyOut out(greeting);
  return iSession_Open(proxy, host, port, flags, session, out);
}

FWSDK_API Err FTPc_OpenSingle(Proxy *proxy, const char *host, int port, const char *user,
                              const char *password, uint32_t flags, FTPc **session,
                              ServerReply *greeting) {
  if (session == nullptr) return Err_Parameter;
  *session = nullptr;
  if (host == nullptr) return Err_Parameter;
  if (!iSession_HostFits(host)) return Err_Exceed;
  if ((user != nullptr && strnlen(user, FTPC_LOGIN_FIELD_SIZE) >= FTPC_LOGIN_FIELD_SIZE) ||
      (password != nullptr && strnlen(password, FTPC_LOGIN_FIELD_SIZE) >= FTPC_LOGIN_FIELD_SIZE))
    return Err_Exceed;
  fwsdk::FtpReplyOut out(greeting);
  FTPc *shared =
      user != nullptr && password != nullptr ? iShare_Find(host, port, user, password) : nullptr;
  if (shared == nullptr) return iSession_Open(proxy, host, port, flags, session, out);
  // A call of another owner in progress (a transfer included) ends first.
  Mutex_Enter(shared->mutex);
  Mutex_Exit(shared->mutex);
  {
    std::lock_guard<std::mutex> lock(share_ring_lock);
    *out.get() = shared->share->greeting;
  }
  *session = shared;
  return Err_None;
}

FWSDK_API FTPc *FTPc_Reference(FTPc *session) {
  if (session == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(share_ring_lock);
  ++session->owners;
  return session;
}

FWSDK_API Err FTPc_Close(FTPc *session, ServerReply *reply) {
  if (session == nullptr) return Err_Parameter;
  {
    std::lock_guard<std::mutex> lock(share_ring_lock);
    if (--session->owners > 0) return Err_None;
    iShare_RemoveLocked(session->share);
  }
  fwsdk::FtpReplyOut out(reply);
  Err result;
  {
    fwsdk::FtpSessionLock lock(session);
    result = fwsdk::ftp_command(session, "QUIT", nullptr, out);
    if (session->control_sock != nullptr) Sock_Shutdown(session->control_sock, Sock_ShutdownBoth);
  }
  iSession_Free(session);
  return result;
}

FWSDK_API uint32_t FTPc_GetFlags(FTPc *session) {
  if (session == nullptr) return 0;
  return session->flags & ~static_cast<uint32_t>(FTPc_FlagCapture | 4);
}

FWSDK_API Err FTPc_SetFlags(FTPc *session, uint32_t flags) {
  if (session == nullptr) return Err_Parameter;
  if ((flags & FTPc_FlagCapture) == 0) iSession_CloseCapture(session);
  const uint32_t kept = FTPc_FlagCapture | 4;
  session->flags = (flags & ~kept) | (session->flags & kept);
  return Err_None;
}

FWSDK_API Err FTPc_InfoFile(FTPc *session, char *path_out) {
  if (session == nullptr) return Err_Parameter;
  if (session->capture == nullptr || (session->flags & FTPc_FlagCapture) != 0) return Err_NotFound;
  if (path_out == nullptr) return Err_None;
  File_SetTemporary(session->capture, 0);
  String_CopyMax(File_GetName(session->capture), OS_TEXT_BUFFER_SIZE, path_out);
  iSession_CloseCapture(session);
  return Err_None;
}

FWSDK_API Err FTPc_GetPeerName(FTPc *session, uint32_t *address, uint16_t *port) {
  if (session == nullptr) return Err_Parameter;
  return Sock_GetPeerName(session->control_sock, address, port);
}

FWSDK_API char *FTPc_GetAddress(FTPc *session, char *out) {
  if (session == nullptr || out == nullptr) return nullptr;
  String_CopyMax(session->host, OS_TEXT_BUFFER_SIZE, out);
  return out;
}

FWSDK_API int FTPc_GetPort(FTPc *session) { return session != nullptr ? session->port : 0; }

FWSDK_API Stream *FTPc_GetControlStream(FTPc *session) {
  return session != nullptr ? session->control : nullptr;
}

FWSDK_API const char *FTPc_GetMessageText(FTPc *session) {
  return session != nullptr ? session->message : nullptr;
}

FWSDK_API Err FTPc_ResetMessageText(FTPc *session) {
  if (session == nullptr) return Err_Parameter;
  Memory_Delete(session->message);
  session->message = nullptr;
  return Err_None;
}

FWSDK_API Err FTPc_SetUseByExplore(FTPc *session, int flag) {
  if (session == nullptr) return Err_Parameter;
  session->explore_use = flag;
  return Err_None;
}

FWSDK_API int FTPc_IsBeingUsedByExplore(FTPc *session) {
  return session != nullptr ? session->explore_use : 0;
}

FWSDK_API int FTPc_IsBeingUsedByTransfer(FTPc *session) {
  if (session == nullptr) return 0;
  std::lock_guard<std::mutex> lock(share_ring_lock);
  return !(session->explore_use && session->owners < 2);
}

FWSDK_API int FTPc_EnableLog(int on) {
  log_enabled.store(on);
  return on;
}

FWSDK_API int FTPc_UseThreadIDInLogName(int on) {
  log_thread_id.store(on);
  return on;
}

FWSDK_API int FTPc_IsLogEnabled(void) { return log_enabled.load(); }

FWSDK_API int FTPc_IsThreadIDInLogNameEnabled(void) { return log_thread_id.load(); }

FWSDK_API Err FTPc_SetPortRange(int first, int count) {
  int64_t last = static_cast<int64_t>(first) + count - 1;
  port_range_first.store(first);
  port_range_last.store(static_cast<int>(std::clamp<int64_t>(last, INT32_MIN, INT32_MAX)));
  return Err_None;
}

FWSDK_API int FTPc_MustBeSingleSession(const char *, int, const char *, const char *) { return 0; }

FWSDK_API Err FTPc_StoppingConnection(FTPc *) { return Err_None; }

}  // extern "C"
