// The connection class over the FTP client: the anonymous-login fallbacks,
// the transfer type kept in step with the text-mode flag, the reversal of
// the data-connection mode when a server refuses it, and copies from one
// server to another.
#include <fwsdk/FTPc.h>
#include <fwsdk/OS.h>
#include <fwsdk/Sock.h>
#include <fwsdk/String.h>

#include <cstring>
#include <iterator>
#include <new>

#include "engine/browser/flux_connection.h"
#include "engine/browser/flux_internal.h"
#include "net/ftp_session_state.h"

namespace {

using fwsdk::FluxConnection;

// Replies that say the data connection could not be made in this mode.
bool data_connection_refused(const ServerReply &reply) {
  // In the FTP standard 425 and 426 are data-connection failures, while 502 means the command is
  // not implemented, as a server without PASV may answer.
  return reply.reply_code == 425 || reply.reply_code == 426 || reply.reply_code == 502;
}

bool same_text(const char *a, const char *b, bool ignore_case) {
  // Two null texts are equal, but null and "" differ, so a URL without a user does not match one
  // with an empty user.
  if (a == nullptr || b == nullptr) return a == b;
  return (ignore_case ? String_CompareInsensitive(a, b) : String_Compare(a, b)) == 0;
}

// Open has to succeed before Login, Stat or a transfer, which hand session_ to the client without
// testing it. A started transfer is finished with EndTransfer or AbortTransfer, and a
// server-to-server copy with EndMove or CancelMove.
class FluxFTPConnection final : public FluxConnection {
 public:
  FluxFTPConnection(Proxy *proxy, FluxOptions *options, const URLData *url)
      : FluxConnection(proxy, options, url) {}
  ~FluxFTPConnection() override { Close(); }

  Err Open() override {
    ServerReply greeting{};
    Proxy *proxy = FluxOptions_GetProxyData(options_);
    // Proxy_Delete below releases whichever proxy was used, so the fallback takes a reference of
    // its own; without it, each Open would give up one that proxy_ still stands for.
    if (proxy == nullptr) proxy = Proxy_Reference(proxy_);
    const uint32_t flags = FluxOptions_IsPASVMode(options_) ? FTPc_FlagPassive : 0;
    Err result;
    // The single-session open is given the user and password at once, while the ordinary one gets
    // only host and port and leaves the names to Login.
    if (FTPc_MustBeSingleSession(url_->host, url_->port, url_->user, url_->password) ||
        FluxOptions_IsSingleConnection(options_))
      result = FTPc_OpenSingle(proxy, url_->host, url_->port, url_->user, url_->password, flags,
                               &session_, &greeting);
    else
      result = FTPc_Open(proxy, url_->host, url_->port, flags, &session_, &greeting);
    Proxy_Delete(proxy);
    if (result != Err_None) {
      set_error_text(greeting.text);
      // A null session_ marks the connection as closed, so Stop and Close do nothing after a
      // failed open.
      session_ = nullptr;
      return result;
    }
    keep_greeting(FTPc_GetMessageText(session_));
    FTPc_SetUseByExplore(session_, 1);
    return Err_None;
  }

  Err Prepare() override { return Err_None; }
  bool IsSecured() override { return false; }

  // Ends a call blocked on the control connection or on a listing's data
  // connection at once, through the socket layer's wake: the session thread
  // then fails its request instead of waiting out the time-out.
  void Stop() override {
    if (session_ != nullptr) FTPc_CloseSocket(session_);
  }

  FTPc *ftp_session() override { return session_; }

  const char *GetMessageText() override { return FTPc_GetMessageText(session_); }
  void ResetMessageText() override { FTPc_ResetMessageText(session_); }

  Err Mirrors(char *reply_text) override {
    ServerReply reply{};
    Err result = FTPc_Mirrors(session_, url_->path, &reply);
    // The text is copied whether or not the request succeeded, so the caller also gets the
    // server's words for a refusal. The buffer must have room for URL_TEXT_SIZE.
    if (reply_text != nullptr) String_CopyMax(reply.text, URL_TEXT_SIZE, reply_text);
    return result;
  }

  // The user comes from the argument, then from the URL, and only when both are empty is the login
  // anonymous. Named logins get one try; anonymous ones walk through the known names until one is
  // accepted.
  Err Login(const char *user, const char *password) override {
    Err result = PreLoginCheck();
    if (result != Err_None) return result;
    char anonymous_password[FLUX_OPTIONS_TEXT_SIZE] = {};
    FluxOptions_GetAnonymousPassword(options_, anonymous_password);
    if (anonymous_password[0] == '\0')
      String_Copy(fwsdk::kFluxAnonymousPassword, anonymous_password);
    bool anonymous = false;
    // An empty user argument discards the password argument too, so a name from the URL is never
    // paired with a password given for another.
    if (user == nullptr || user[0] == '\0') {
      user = url_->user;
      password = url_->password != nullptr ? url_->password : "";
      if (user == nullptr || user[0] == '\0') {
        anonymous = true;
        user = fwsdk::kFtpAnonymousUsers[0];
        password = anonymous_password;
      }
    }
    if (password == nullptr) password = "";
    ServerReply reply{};
    // The reply is kept for IsCommandSupported, which looks in it for the password-change feature.
    // A failure here does not stop the login.
    if (FTPc_SendCommand(session_, "SITE FEAT", &reply) == Err_None) set_feature_text(reply.text);

    // An anonymous login starts with the name this server accepted last.
    size_t order[fwsdk::kFtpAnonymousUserCount];
    fwsdk::ftp_anonymous_order(url_->host, url_->port, order);
    const size_t tries = anonymous ? fwsdk::kFtpAnonymousUserCount : 1;
    for (size_t i = 0; i < tries; ++i) {
      // This replaces the name chosen above, so even the first anonymous try follows the
      // remembered order.
      if (anonymous) user = fwsdk::kFtpAnonymousUsers[order[i]];
      message("Logging in as \"%s\"...", user);
      reply = ServerReply{};
      result = FTPc_Login(session_, user, password, &reply);
      if (result == Err_None) {
        if (anonymous) fwsdk::ftp_anonymous_accepted(url_->host, url_->port, order[i]);
        break;
      }
      // Every name was refused: the count, one past the last valid index, is recorded in place of
      // an accepted name.
      if (anonymous && result == Err_NoAccess && i + 1 == tries)
        fwsdk::ftp_anonymous_accepted(url_->host, url_->port, fwsdk::kFtpAnonymousUserCount);
      set_error_text(reply.text);
      if (result == 18)
        message("Server has secure-only connection.");
      else
        message("Can't log in as \"%s\"", user);
      // Only a refused anonymous name moves on to the next one. A named login, or any other error
      // such as a lost connection, ends here at once.
      if (!anonymous || result != Err_NoAccess) return result;
    }
    if (result != Err_None) return result;
    int supported = 0;
    // When the query fails, restart_supported_ keeps its earlier value and the login still counts
    // as successful.
    if (FTPc_RestartSupported(session_, &supported) == Err_None) restart_supported_ = supported;
    return Err_None;
  }

  Err ChangePassword(const char *user, const char *old_password,
                     const char *new_password) override {
    ServerReply reply{};
    Err result = FTPc_ChangePassword(session_, user, old_password, new_password, &reply);
    if (result != Err_None) set_error_text(reply.text);
    return result;
  }

  Err PreLoginCheck() override { return Err_None; }

  // Built from two separate queries, size and modification time, either of which a server may
  // refuse. A path that answers neither returns Err_None with exists at 0, so callers must check
  // exists as well as the result, as StartRetrieve does.
  Err Stat(const char *path, FileState64 *state) override {
    File_InitState64(state);
    state->exists = 0;
    // Servers refuse SIZE in ASCII mode, the FTP default.
    set_transfer_type();
    ServerReply reply{};
    uint64_t size = 0;
    Err sized = FTPc_FileSize64(session_, path, &size, &reply);
    // Err_Invalid and Err_Unsupported only mean that there is no size to be had, so the time is
    // still asked for; other errors end the stat.
    if (sized != Err_None && sized != Err_Invalid && sized != Err_Unsupported) return sized;
    stat_size_ = sized == Err_None ? static_cast<int64_t>(size) : -1;
    Time modified{0, 0};
    Err timed = FTPc_ModTime(session_, path, &modified, &reply);
    if (timed != Err_None && timed != Err_Invalid && timed != Err_Unsupported) return timed;
    state->modified = timed == Err_None ? modified : Time{0, 0};
    state->size = sized == Err_None ? size : 0;
    // One answer is enough. A size of 1200 with the time refused gives an existing file of 1200
    // bytes with a zero time; a time with the size refused gives a folder of size 0.
    state->exists = sized == Err_None || timed == Err_None;
    // A name with a time but no size is a folder on servers that refuse
    // SIZE for folders.
    state->is_directory = sized != Err_None && timed == Err_None;
    return Err_None;
  }

  Err RetrieveDigest(const char *path, const char *algorithm, uint64_t offset, uint64_t length,
                     uint32_t *digest_length, void *digest) override {
    return FTPc_RetrieveDigest64(session_, algorithm, offset, length, path, digest_length, digest,
                                 nullptr);
  }

  Err StartRetrieve(const char *path, uint64_t *offset, FileState64 *state,
                    Stream **stream) override {
    *stream = nullptr;
    // Asking for the state costs a Stat first, and a missing file then ends the call before a data
    // connection is tried. Without state, a missing file shows up only through the 550 reply
    // below.
    if (state != nullptr) {
      Err result = Stat(path, state);
      if (result != Err_None) return result;
      if (!state->exists) return Err_NotFound;
    }
    set_transfer_type();
    ServerReply reply{};
    // The lambda can run twice, so it looks at *offset anew on each run and fills the same reply
    // that start_with_reversal examines.
    Err result = start_with_reversal(&reply, [&] {
      int64_t size = 0;
      // A null or zero offset takes the plain start, so a transfer from the beginning does not
      // depend on the server supporting restarts.
      if (offset != nullptr && *offset != 0)
        return FTPc_StartRetrieveRestart64(session_, path, offset, &size, stream, &reply);
      return FTPc_StartRetrieve64(session_, path, &size, stream, &reply);
    });
    if (result != Err_None) {
      message("Failed to open source connection: %s", reply.text);
      if (reply.reply_code == 550) return Err_NotFound;
    }
    return result;
  }

  Err StartStore(const char *path, uint64_t *offset, Stream **stream) override {
    *stream = nullptr;
    set_transfer_type();
    ServerReply reply{};
    // As in StartRetrieve, this may run a second time in the other connection mode, and only a
    // nonzero offset asks for a restart.
    Err result = start_with_reversal(&reply, [&] {
      if (offset != nullptr && *offset != 0)
        return FTPc_StartStoreRestart64(session_, path, offset, stream, &reply);
      return FTPc_StartStore(session_, path, stream, &reply);
    });
    if (result != Err_None) {
      message("Failed to open destination connection: %s", reply.text);
      return result;
    }
    Sock_SetAsync(Sock_FromStream(*stream), 0);
    return Err_None;
  }

  Err EndTransfer(Stream *stream) override {
    // The data connection is shut down before the final reply is awaited: in FTP's stream mode its
    // closing is what marks the end of a stored file, so waiting first would leave both sides
    // waiting.
    Sock_Shutdown(Sock_FromStream(stream), Sock_ShutdownBoth);
    Stream_Delete(stream);
    return FTPc_EndTransferSync(session_, 5000, nullptr);
  }

  Err AbortTransfer(Stream *stream) override {
    // The abort goes out while the stream still exists. The stream is deleted whatever the result,
    // so the caller must not use it afterwards, even on an error.
    Err result = FTPc_AbortTransfer(session_, nullptr);
    Stream_Delete(stream);
    return result;
  }

  // Renames in place when both ends are the same account on one server and move is 1; otherwise it
  // starts a copy between the two servers, which EndMove has to complete.
  Err Move(FluxConnection *target, const char *source_path, const char *target_path, int move,
           int *pending) override {
    auto *other = dynamic_cast<FluxFTPConnection *>(target);
    if (other == nullptr || other->session_ == nullptr) return Err_Unsupported;
    ServerReply reply{};
    Err result;
    const URLData *there = other->url();
    // Host names compare without case and user names with it: FTP.Test and ftp.test on port 21
    // match, but ports 21 and 2121 do not. Even on one server, a move value other than 1 goes to
    // the copy branch.
    if (move == 1 && same_text(url_->host, there->host, true) && url_->port == there->port &&
        same_text(url_->user, there->user, false)) {
      result = FTPc_MoveFile(session_, source_path, target_path, &reply);
    } else {
      // The data passes directly between the servers, so both sessions need the same transfer
      // type, each following its own text-mode flag.
      set_transfer_type();
      other->set_transfer_type();
      result =
          FTPc_StartMoveServerFile(session_, other->session_, source_path, target_path, &reply);
      // Set to -1 while the copy runs. The rename branch leaves *pending untouched, so the caller
      // must set it beforehand to tell the two apart.
      if (result == Err_None && pending != nullptr) *pending = -1;
    }
    if (result != Err_None) message("Can't move file: %s", reply.text);
    return result;
  }

  Err EndMove(FluxConnection *target, int *pending) override {
    auto *other = dynamic_cast<FluxFTPConnection *>(target);
    if (other == nullptr) return Err_Unsupported;
    Err result = FTPc_EndMoveServerFile(session_, other->session_, nullptr);
    // A copy still running is reported as Err_None with *pending unchanged; only a finished one
    // sets it to 0. The caller therefore repeats the call until *pending is 0, and cannot tell the
    // cases apart with a null pending.
    if (result == Err_Block) return Err_None;
    if (result == Err_None && pending != nullptr) *pending = 0;
    return result;
  }

  Err CancelMove(FluxConnection *target) override {
    auto *other = dynamic_cast<FluxFTPConnection *>(target);
    if (other == nullptr) return Err_Unsupported;
    return FTPc_CancelMoveServerFile(session_, other->session_, nullptr);
  }

  bool IsUsedByTransfer() override { return FTPc_IsBeingUsedByTransfer(session_) != 0; }
  bool IsUsedByBrowser() override { return FTPc_IsBeingUsedByExplore(session_) != 0; }

  Err SendCommand(const char *folder, const char *line) override {
    ServerReply reply{};
    if (folder != nullptr && folder[0] != '\0') {
      // The session stays in this folder after the command, which matters to later calls with
      // relative paths.
      Err result = FTPc_ChangeDirectory(session_, folder, &reply);
      if (result != Err_None) return result;
    }
    Err result = FTPc_SendCommand(session_, line, &reply);
    // A command can be delivered and still be refused: a 5xx reply such as 500 becomes Err_Invalid
    // here, while a 4xx reply keeps the client's own result.
    if (result == Err_None && reply.reply_class == '5') return Err_Invalid;
    return result;
  }

  Err MakeFolder(const char *path) override { return FTPc_MakeDirectory(session_, path, nullptr); }
  Err ChangeFolder(const char *path) override {
    return FTPc_ChangeDirectory(session_, path, nullptr);
  }
  Err RemoveFolder(const char *path) override {
    return FTPc_RemoveDirectory(session_, path, nullptr);
  }
  Err GetCurrentFolder(char *out) override { return FTPc_CurrentDirectory(session_, out, nullptr); }
  Err Rename(const char *old_path, const char *new_path) override {
    return FTPc_MoveFile(session_, old_path, new_path, nullptr);
  }

  // Lists by entering the folder and asking for the listing without a path, so the session is left
  // in that folder. An empty or null path means the root.
  Err ListToStream(const char *path, int create, Stream *stream) override {
    if (session_ == nullptr) return Err_NotInited;
    const char *folder = path != nullptr && path[0] != '\0' ? path : "/";
    Err result = FTPc_ChangeDirectory(session_, folder, nullptr);
    // Only Err_NoAccess is read as a missing folder. With create set, the folder is made and then
    // entered by a second change, since making it does not enter it.
    if (result == Err_NoAccess) {
      if (!create) return Err_NotFound;
      result = FTPc_MakeDirectory(session_, folder, nullptr);
      if (result == Err_None) result = FTPc_ChangeDirectory(session_, folder, nullptr);
    }
    if (result != Err_None) return result;
    // A refused LIST (550, 13 in active mode and 8 in passive mode) after
    // the CWD into the folder succeeded is the server's refusal to list it,
    // an error whatever the mode: taken for an empty listing it would show
    // a folder the server would not list as holding nothing.
    result = FTPc_GetDirectoryListStream(session_, nullptr, 2, stream, 0, nullptr);
    if (result != Err_None) return result;
    keep_folder_message(FTPc_GetMessageText(session_));
    return Err_None;
  }

  Err EndList() override { return Err_None; }

  Err DeleteFile(const char *path) override { return FTPc_DeleteFile(session_, path, nullptr); }

  bool IsCommandSupported(int command) override {
    // The answer rests on the text Login stored, so it is meaningful only after a login. Other
    // commands are reported as supported.
    if (command == fwsdk::kFluxCommandChangePassword)
      return fwsdk::flux_features_offer_chpwd(feature_text());
    return true;
  }

  void Close() override {
    // The destructor calls Close too, so after an explicit Close this test keeps the session from
    // being closed twice.
    if (session_ == nullptr) return;
    FTPc_SetUseByExplore(session_, 0);
    FTPc_Close(session_, nullptr);
    session_ = nullptr;
  }

 private:
  // TYPE A or I when the text-mode flag differs from what the server has.
  void set_transfer_type() {
    const int wanted = text_mode_ ? 1 : 0;
    if (wanted == type_ || session_ == nullptr) return;
    // type_ changes only once the server has accepted the command, so a refused one is sent again
    // before the next transfer. The failure is not reported, and the transfer goes ahead in the
    // old type.
    if (FTPc_FileType(session_, wanted ? 'A' : 'I', 'N', nullptr) == Err_None) type_ = wanted;
  }

  // Starts a transfer; when the server cannot make the data connection in
  // this mode, reverses the mode once and starts again.
  template <typename Start> Err start_with_reversal(ServerReply *reply, Start start) {
    // The decision reads *reply, so start must fill that same object. Errors with other reply
    // codes, such as 550, are returned without a second try.
    Err result = start();
    if (result == Err_None || !data_connection_refused(*reply)) return result;
    message("Reversing connection mode.");
    // Flips the mode for the whole session and does not flip it back: after a 425 in passive mode,
    // the retry and later transfers use active mode. A second refusal is returned to the caller.
    FTPc_SetFlags(session_, FTPc_GetFlags(session_) ^ FTPc_FlagPassive);
    *reply = ServerReply{};
    return start();
  }

  FTPc *session_ = nullptr;
  int64_t stat_size_ = -1;  // the size the last stat found
  int type_ = 1;            // the type last set on the server: ASCII, the FTP default
};

}  // namespace

namespace fwsdk {

FluxConnection *flux_new_ftp_connection(Proxy *proxy, FluxOptions *options, const URLData *url) {
  // Returns null when memory runs out instead of throwing. The new connection is not yet open; the
  // caller has to call Open.
  return new (std::nothrow) FluxFTPConnection(proxy, options, url);
}

}  // namespace fwsdk
