// The folder browser's connection classes: one abstract class with 34
// operations in a fixed slot order and three concrete classes (local files,
// FTP, HTTP) made by a factory from the URL's ProtocolType.
//
// An object belongs to one browser session and is driven by that session's
// thread only; another thread may call Stop (under the session's mutex) to
// interrupt a blocked call.
#pragma once

#include <fwsdk/FTPc.h>
#include <fwsdk/File.h>
#include <fwsdk/FluxOptions.h>
#include <fwsdk/Proxy.h>
#include <fwsdk/Stream.h>
#include <fwsdk/URL.h>

namespace fwsdk {

// Size of the connection's fixed texts (error, feature, cookie).
inline constexpr int kFluxTextSize = 256;

// Command numbers asked of IsCommandSupported.
inline constexpr int kFluxCommandChangePassword = 5;

// Result of a login on an HTTP server that is not the maker's: a plain web
// server, which the browser lists no further.
inline constexpr Err kFluxErrPlainWebServer = 1010;

class FluxConnection {
 public:
  FluxConnection(Proxy *proxy, FluxOptions *options, const URLData *url);
  FluxConnection(const FluxConnection &) = delete;
  FluxConnection &operator=(const FluxConnection &) = delete;

  // Slots 0 to 33, in order.
  virtual ~FluxConnection();
  virtual Err Open() = 0;
  virtual Err Prepare() = 0;
  virtual bool IsSecured() = 0;
  virtual void Stop() = 0;
  // The FTP session under the connection, for notes in its transcript;
  // NULL for the other kinds.
  virtual FTPc *ftp_session() { return nullptr; }
  virtual const char *GetMessageText() = 0;
  virtual void ResetMessageText() = 0;
  // reply_text: URL_TEXT_SIZE bytes.
  virtual Err Mirrors(char *reply_text) = 0;
  virtual Err Login(const char *user, const char *password) = 0;
  virtual Err ChangePassword(const char *user, const char *old_password,
                             const char *new_password) = 0;
  virtual Err PreLoginCheck() = 0;
  virtual Err Stat(const char *path, FileState64 *state) = 0;
  virtual Err RetrieveDigest(const char *path, const char *algorithm, uint64_t offset,
                             uint64_t length, uint32_t *digest_length, void *digest) = 0;
  virtual Err StartRetrieve(const char *path, uint64_t *offset, FileState64 *state,
                            Stream **stream) = 0;
  virtual Err StartStore(const char *path, uint64_t *offset, Stream **stream) = 0;
  virtual Err EndTransfer(Stream *stream) = 0;
  virtual Err AbortTransfer(Stream *stream) = 0;
  virtual Err Move(FluxConnection *target, const char *source_path, const char *target_path,
                   int move, int *pending) = 0;
  virtual Err EndMove(FluxConnection *target, int *pending);
  virtual Err CancelMove(FluxConnection *target);
  virtual bool IsUsedByTransfer() = 0;
  virtual bool IsUsedByBrowser() = 0;
  virtual Err SendCommand(const char *folder, const char *line);
  virtual Err MakeFolder(const char *path) = 0;
  virtual Err ChangeFolder(const char *path) = 0;
  virtual Err RemoveFolder(const char *path) = 0;
  // out: OS_TEXT_BUFFER_SIZE bytes.
  virtual Err GetCurrentFolder(char *out) = 0;
  virtual Err Rename(const char *old_path, const char *new_path) = 0;
  // The listing written to a file; by default ListToStream into it, and a
  // failed listing leaves no file behind.
  virtual Err ListToFile(const char *path, int create, const char *file_path);
  virtual Err ListToStream(const char *path, int create, Stream *stream) = 0;
  virtual Err EndList() = 0;
  virtual Err DeleteFile(const char *path) = 0;
  virtual bool IsCommandSupported(int command);
  virtual void Close() = 0;

  // The kept texts; the cookie is carried from one object to the next
  // across reconnects.
  const char *cookie() const { return cookie_; }
  void set_cookie(const char *text);
  // NULL when empty.
  const char *error_text() const { return error_text_[0] != '\0' ? error_text_ : nullptr; }
  const char *greeting() const { return greeting_; }
  const char *folder_message() const { return folder_message_; }
  const char *feature_text() const { return feature_text_; }
  const URLData *url() const { return url_; }
  int text_mode() const { return text_mode_; }
  void set_text_mode(int flag) { text_mode_ = flag; }
  int restart_supported() const { return restart_supported_; }
  // Progress messages go to this stream (none: dropped).
  void set_message_stream(Stream *stream) { message_stream_ = stream; }

 protected:
  void message(const char *format, ...) FWSDK_PRINTF(2, 3);
  void set_error_text(const char *text);
  void set_feature_text(const char *text);
  void keep_greeting(const char *text);  // only when none is kept yet
  void replace_greeting(const char *text);
  void keep_folder_message(const char *text);

  Proxy *proxy_;       // counted reference
  int text_mode_ = 0;  // 1: transfers in text form
  int restart_supported_ = 0;
  FluxOptions *options_;  // the session's; not owned
  Stream *message_stream_ = nullptr;
  ProtocolType protocol_;
  const URLData *url_;  // the session's; not owned
  char *greeting_ = nullptr;
  char *folder_message_ = nullptr;
  char error_text_[kFluxTextSize] = {};
  char feature_text_[kFluxTextSize] = {};
  char cookie_[kFluxTextSize] = {};
};

// The concrete classes' factories (one per source file).
FluxConnection *flux_new_file_connection(Proxy *proxy, FluxOptions *options, const URLData *url);
FluxConnection *flux_new_ftp_connection(Proxy *proxy, FluxOptions *options, const URLData *url);
FluxConnection *flux_new_http_connection(Proxy *proxy, FluxOptions *options, const URLData *url);

// True when the text holds "CHPWD" in any case.
bool flux_features_offer_chpwd(const char *features);

}  // namespace fwsdk

using fwsdk::FluxConnection;

// Factory and wrappers used by the session thread; each wrapper returns 20
// for a NULL object unless said otherwise.
FluxConnection *iFluxConnection_New(Proxy *proxy, FluxOptions *options, const URLData *url);
// Factory, then Open; 3 when no object could be made; an Open failure
// destroys the object and is returned, its error text copied into
// error_text (kFluxTextSize bytes; may be NULL) first.
Err iFluxConnection_Connect(Proxy *proxy, FluxOptions *options, const URLData *url,
                            FluxConnection **object, char *error_text = nullptr);
Err iFluxConnection_Prepare(FluxConnection *c);
int iFluxConnection_IsSecured(FluxConnection *c);  // 0 for NULL
Err iFluxConnection_Stop(FluxConnection *c);
const char *iFluxConnection_GetMessageText(FluxConnection *c);  // NULL for NULL
Err iFluxConnection_Login(FluxConnection *c, const char *user, const char *password);
Err iFluxConnection_ChangePassword(FluxConnection *c, const char *user, const char *old_password,
                                   const char *new_password);
int iFluxConnection_IsUsedByTransfer(FluxConnection *c);  // 0 for NULL
Err iFluxConnection_SendCommand(FluxConnection *c, const char *folder, const char *line);
Err iFluxConnection_MakeFolder(FluxConnection *c, const char *path);
Err iFluxConnection_ChangeFolder(FluxConnection *c, const char *path);
Err iFluxConnection_RemoveFolder(FluxConnection *c, const char *path);
Err iFluxConnection_GetCurrentFolder(FluxConnection *c, char *out);
Err iFluxConnection_Rename(FluxConnection *c, const char *old_path, const char *new_path);
Err iFluxConnection_ListToFile(FluxConnection *c, const char *path, int create,
                               const char *file_path);
Err iFluxConnection_ListToStream(FluxConnection *c, const char *path, int create, Stream *stream);
Err iFluxConnection_EndList(FluxConnection *c);
Err iFluxConnection_DeleteFile(FluxConnection *c, const char *path);
int iFluxConnection_IsCommandSupported(FluxConnection *c, int command);  // 0 for NULL
// Close, then destroy; NULL is ignored.
void iFluxConnection_Delete(FluxConnection *c);
const char *iFluxConnection_GetCookie(FluxConnection *c);
void iFluxConnection_SetCookie(FluxConnection *c, const char *text);
// NULL when empty or for NULL.
const char *iFluxConnection_GetErrorText(FluxConnection *c);
const char *iFluxConnection_GetGreeting(FluxConnection *c);
const char *iFluxConnection_GetFolderMessage(FluxConnection *c);
