// Inside the FTP client: the session record, its share record, the session
// lock and the command and reply helpers every FTP module uses.
#pragma once

#include <fwsdk/FTPc.h>
#include <fwsdk/File.h>
#include <fwsdk/Proxy.h>
#include <fwsdk/ServerReply.h>
#include <fwsdk/Sock.h>
#include <fwsdk/Stream.h>
#include <fwsdk/Telnet.h>
#include <fwsdk/Thread.h>

#include <chrono>

struct FTPcShare;

// One FTP session. The host text lives in the same allocation, after the
// record.
struct FTPc {
  uint32_t flags;       // FTPc_Flag*
  Stream *control;      // the control connection's stream (owned by telnet)
  Sock *control_sock;   // the 'sock' layer under it
  Sock *data_listener;  // active mode between PORT and accept, or NULL
  Sock *passive_data;   // passive mode between PASV and the transfer command, or NULL
  char *message;        // continuation lines of the last multi-line reply
  int list_arguments;   // LIST and NLST carry "-la" until a 550
  int ascii;            // the last TYPE accepted was A
  int restart_probed;
  int restart_supported;
  Mutex *mutex;  // serialises the owners of a shared session
  int explore_use;
  int ready;  // the greeting was accepted
  int logged_in;
  Telnet *telnet;
  Proxy *proxy;              // counted reference or NULL
  uint32_t local_address;    // of the control connection, network order
  uint32_t passive_address;  // of the last PASV reply, network order
  int data_port;             // of the last PASV reply or the active listener; -1 none
  File *capture;             // the welcome file, or NULL
  int port;                  // given at open
  Pipe pump;                 // the running whole transfer
  Sock *pumped_data;         // its data connection while it pumps, for FTPc_CloseSocket
  int owners;                // guarded by the share ring's lock
  bool transfer_hold;        // the running transfer holds the mutex
  FTPcShare *share;
  // What the server was last told and accepted on this session: the
  // argument of the last TYPE ("" unknown) and the folder of the last CWD
  // to an absolute path (NULL unknown). Kept by ftp_command from every
  // command that sets or may change them.
  char type[16];
  char *folder;
  char *host;  // given at open
};

namespace fwsdk {

// Replies to the commands that may take long (sizes, digests, transfers)
// are waited for this long from the moment the command went out.
constexpr int kFtpReplyWaitSeconds = 7200;

// Holds a session's mutex for a scope.
class FtpSessionLock {
 public:
  explicit FtpSessionLock(FTPc *session) : mutex_(session != nullptr ? session->mutex : nullptr) {
    if (mutex_ != nullptr) Mutex_Enter(mutex_);
  }
  ~FtpSessionLock() {
    if (mutex_ != nullptr) Mutex_Exit(mutex_);
  }
  FtpSessionLock(const FtpSessionLock &) = delete;
  FtpSessionLock &operator=(const FtpSessionLock &) = delete;

 private:
  Mutex *mutex_;
};

// A caller's reply record, or scratch when the caller passed NULL.
class FtpReplyOut {
 public:
  explicit FtpReplyOut(ServerReply *reply) : reply_(reply != nullptr ? reply : &scratch_) {}
  ServerReply *get() { return reply_; }
  operator ServerReply *() { return reply_; }

 private:
  ServerReply scratch_{};
  ServerReply *reply_;
};

inline bool ftp_is_class(const ServerReply *reply, char digit) {
  return reply->reply_class == digit;
}

// Sends "verb" or "verb argument" (argument NULL or empty: the verb alone).
Err ftp_send(FTPc *session, const char *verb, const char *argument);
// Reads one reply (captured to the welcome file while capturing).
Err ftp_reply(FTPc *session, ServerReply *reply);
// ftp_send then ftp_reply.
Err ftp_command(FTPc *session, const char *verb, const char *argument, ServerReply *reply);
// Reads a reply, waiting through read time-outs up to kFtpReplyWaitSeconds
// from sent; 15 after that.
Err ftp_wait_reply(FTPc *session, std::chrono::steady_clock::time_point sent, ServerReply *reply);
// ftp_send then ftp_wait_reply.
Err ftp_command_wait(FTPc *session, const char *verb, const char *argument, ServerReply *reply);

// PASV: keeps the address and port of the reply (the control peer's address
// when the reply names another one). 17 unless 2xx, 19 when unreadable, 4
// for a number above 255 or port 0.
Err ftp_passive_setup(FTPc *session, ServerReply *reply);

// Starts a transfer: prepares the data connection (passive or active, with
// the fallback), sends verb and argument and opens the data connection. The
// started transfer holds the session until its end reply is read.
Err ftp_start_transfer(FTPc *session, const char *verb, const char *argument, Stream **data,
                       ServerReply *reply);
// Pumps count bytes (UINT64_MAX: to the end) from source to destination
// (one of them the data stream), closes the data connection and waits for
// the end reply: the end reply's error first, then the pump's.
Err ftp_finish_transfer(FTPc *session, Stream *data, Stream *source, Stream *destination,
                        uint64_t count, uint64_t *moved, ServerReply *reply);

// Marks the running transfer ended: clears FTPc_FlagTransfer and lets the
// session go when the transfer held it.
void ftp_transfer_ended(FTPc *session);

// The argument FTPc_FileType sends for type and form (or byte size).
void ftp_type_argument(int type, int form_or_size, char *out, size_t size);

// Reply texts: the PWD path between the first and the last double quote
// (19 without two, 10 when it does not fit 1,024 bytes); a SIZE number
// (17 when the text is not one); an MDTM time in UTC (19 when unreadable).
Err ftp_parse_directory(const char *text, char *out);
Err ftp_parse_size(const char *text, uint64_t *size);
Err ftp_parse_mod_time(const char *text, Time *time);

// The login the share record is matched by: 10 when the user or the
// password does not fit its field.
Err ftp_share_set_login(FTPc *session, const char *user, const char *password);
// Marks the session logged in and keeps the reply for later logins.
void ftp_share_set_login_reply(FTPc *session, const ServerReply *reply);
void ftp_share_get_login_reply(FTPc *session, ServerReply *reply);

}  // namespace fwsdk
