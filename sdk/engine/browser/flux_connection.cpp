// The abstract connection class: the texts every connection keeps, its
// progress messages, the slots with a common answer, the factory by
// ProtocolType and the wrappers the session thread calls.
#include "engine/browser/flux_connection.h"

#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>

#include <cstdarg>
#include <cstdio>

namespace fwsdk {

// Takes a counted reference to the proxy, which the destructor gives back. The options and the URL
// are kept as bare pointers, so the session must keep both alive for as long as the object. A null
// URL gives ProtocolType_Unknown.
FluxConnection::FluxConnection(Proxy *proxy, FluxOptions *options, const URLData *url)
    : proxy_(Proxy_Reference(proxy)),
      options_(options),
      protocol_(url != nullptr ? URL_GetProtocolType(url->scheme) : ProtocolType_Unknown),
      url_(url) {}

// Close is not called here: the derived part is already gone by now, so a virtual call could no
// longer reach it.
FluxConnection::~FluxConnection() {
  Memory_Delete(greeting_);
  Memory_Delete(folder_message_);
  Proxy_Delete(proxy_);
}

// Defaults for classes without the operation. A class whose Move can report a pending copy must
// override EndMove and CancelMove, or its caller could neither finish nor stop that copy.
Err FluxConnection::EndMove(FluxConnection *, int *) { return Err_Unsupported; }
Err FluxConnection::CancelMove(FluxConnection *) { return Err_Unsupported; }
Err FluxConnection::SendCommand(const char *, const char *) { return Err_Unsupported; }
// Every command counts as supported by default, so a class that lacks one must override this to
// say so.
bool FluxConnection::IsCommandSupported(int) { return true; }

void FluxConnection::message(const char *format, ...) {
  if (message_stream_ == nullptr) return;
  va_list args;
  va_start(args, format);
  Stream_VWriteFLine(message_stream_, format, args);
  va_end(args);
}

// Null empties the cookie; a text longer than the array is cut to its size.
void FluxConnection::set_cookie(const char *text) {
  String_CopyMax(text != nullptr ? text : "", sizeof cookie_, cookie_);
}

// Null or an empty text clears the error, after which error_text() returns null rather than "".
void FluxConnection::set_error_text(const char *text) {
  String_CopyMax(text != nullptr ? text : "", sizeof error_text_, error_text_);
}

void FluxConnection::set_feature_text(const char *text) {
  String_CopyMax(text != nullptr ? text : "", sizeof feature_text_, feature_text_);
}

// The first greeting wins: after "A", a later "B" is ignored here, while replace_greeting would
// take it. A null text keeps nothing, so the next real text can still be stored.
void FluxConnection::keep_greeting(const char *text) {
  if (greeting_ == nullptr) replace_greeting(text);
}

// Null leaves the present greeting alone, unlike keep_folder_message, where null drops the
// message.
void FluxConnection::replace_greeting(const char *text) {
  if (text != nullptr) String_Set(text, &greeting_);
}

// The old message is freed before the new one is copied, so text must not point into it, and
// pointers got earlier from folder_message() end here.
void FluxConnection::keep_folder_message(const char *text) {
  Memory_Delete(folder_message_);
  folder_message_ = text != nullptr ? String_Duplicate(text) : nullptr;
}

bool flux_features_offer_chpwd(const char *features) {
  // The search gives a position, so a match at the very start yields 0 and still counts.
  return features != nullptr &&
         String_FindString(-1, features, -1, "CHPWD", String_IgnoreCase) >= 0;
}

}  // namespace fwsdk

FluxConnection *iFluxConnection_New(Proxy *proxy, FluxOptions *options, const URLData *url) {
  if (url == nullptr || url->scheme == nullptr) return nullptr;
  // The upload and the secured variants share the class of their base protocol. The scheme is
  // looked up again by the base constructor, which stores it as protocol_.
  switch (URL_GetProtocolType(url->scheme)) {
    case ProtocolType_File:
      return fwsdk::flux_new_file_connection(proxy, options, url);
    case ProtocolType_HTTP:
    case ProtocolType_HTTPUpload:
    case ProtocolType_HTTPS:
    case ProtocolType_HTTPSUpload:
      return fwsdk::flux_new_http_connection(proxy, options, url);
    case ProtocolType_FTP:
    case ProtocolType_FTPUpload:
      return fwsdk::flux_new_ftp_connection(proxy, options, url);
    default:
      // Null stands for a missing scheme, a protocol without a class or a failed allocation alike;
      // iFluxConnection_Connect answers Err_Memory for each.
      return nullptr;
  }
}

Err iFluxConnection_Connect(Proxy *proxy, FluxOptions *options, const URLData *url,
                            FluxConnection **object, char *error_text) {
  // Emptied first, so that the caller finds no stale text on success or when no object is made.
  if (error_text != nullptr) error_text[0] = '\0';
  *object = iFluxConnection_New(proxy, options, url);
  if (*object == nullptr) return Err_Memory;
  Err result = (*object)->Open();
  if (result != Err_None) {
    // The text lives inside the object, so it must be copied out before the delete below.
    if (error_text != nullptr && (*object)->error_text() != nullptr)
      String_CopyMax((*object)->error_text(), fwsdk::kFluxTextSize, error_text);
    // Close is not called after a failed Open, so each class's destructor must release whatever a
    // partly done Open left behind.
    delete *object;
    *object = nullptr;
  }
  return result;
}

Err iFluxConnection_Prepare(FluxConnection *c) { return c ? c->Prepare() : Err_Parameter; }
int iFluxConnection_IsSecured(FluxConnection *c) { return c ? c->IsSecured() : 0; }
// Stop itself gives no result; Err_None only says that there was an object to call it on.
Err iFluxConnection_Stop(FluxConnection *c) {
  if (c == nullptr) return Err_Parameter;
  c->Stop();
  return Err_None;
}
const char *iFluxConnection_GetMessageText(FluxConnection *c) {
  return c ? c->GetMessageText() : nullptr;
}
Err iFluxConnection_Login(FluxConnection *c, const char *user, const char *password) {
  return c ? c->Login(user, password) : Err_Parameter;
}
Err iFluxConnection_ChangePassword(FluxConnection *c, const char *user, const char *old_password,
                                   const char *new_password) {
  return c ? c->ChangePassword(user, old_password, new_password) : Err_Parameter;
}
int iFluxConnection_IsUsedByTransfer(FluxConnection *c) { return c ? c->IsUsedByTransfer() : 0; }
Err iFluxConnection_SendCommand(FluxConnection *c, const char *folder, const char *line) {
  return c ? c->SendCommand(folder, line) : Err_Parameter;
}
Err iFluxConnection_MakeFolder(FluxConnection *c, const char *path) {
  return c ? c->MakeFolder(path) : Err_Parameter;
}
Err iFluxConnection_ChangeFolder(FluxConnection *c, const char *path) {
  return c ? c->ChangeFolder(path) : Err_Parameter;
}
Err iFluxConnection_RemoveFolder(FluxConnection *c, const char *path) {
  return c ? c->RemoveFolder(path) : Err_Parameter;
}
Err iFluxConnection_GetCurrentFolder(FluxConnection *c, char *out) {
  return c ? c->GetCurrentFolder(out) : Err_Parameter;
}
Err iFluxConnection_Rename(FluxConnection *c, const char *old_path, const char *new_path) {
  return c ? c->Rename(old_path, new_path) : Err_Parameter;
}
// Opens the file before listing, so a file that cannot be written costs no listing. The work goes
// through the virtual ListToStream, so a concrete class need only supply that one.
Err fwsdk::FluxConnection::ListToFile(const char *path, int create, const char *file_path) {
  File *file = nullptr;
  Err result = File_Open(file_path, FileOpenMode_Write | FileOpenMode_Text, &file);
  if (result != Err_None) return result;
  result = ListToStream(path, create, File_GetStream(file));
  // The mark has to be set while the file is still open, before File_Close ends the object.
  if (result != Err_None) File_SetTemporary(file, 1);  // no listing left behind
  File_Close(file);
  return result;
}

Err iFluxConnection_ListToFile(FluxConnection *c, const char *path, int create,
                               const char *file_path) {
  return c ? c->ListToFile(path, create, file_path) : Err_Parameter;
}
Err iFluxConnection_ListToStream(FluxConnection *c, const char *path, int create, Stream *stream) {
  return c ? c->ListToStream(path, create, stream) : Err_Parameter;
}
Err iFluxConnection_EndList(FluxConnection *c) { return c ? c->EndList() : Err_Parameter; }
Err iFluxConnection_DeleteFile(FluxConnection *c, const char *path) {
  return c ? c->DeleteFile(path) : Err_Parameter;
}
int iFluxConnection_IsCommandSupported(FluxConnection *c, int command) {
  return c ? c->IsCommandSupported(command) : 0;
}
void iFluxConnection_Delete(FluxConnection *c) {
  if (c == nullptr) return;
  // Close must run first, while the derived object is whole and the virtual call still reaches its
  // own version.
  c->Close();
  delete c;
}
// The pointer leads into the object's own array. To carry the cookie over a reconnect, pass it to
// iFluxConnection_SetCookie of the new object before deleting this one.
const char *iFluxConnection_GetCookie(FluxConnection *c) { return c ? c->cookie() : nullptr; }
void iFluxConnection_SetCookie(FluxConnection *c, const char *text) {
  if (c != nullptr) c->set_cookie(text);
}
const char *iFluxConnection_GetErrorText(FluxConnection *c) {
  return c ? c->error_text() : nullptr;
}
const char *iFluxConnection_GetGreeting(FluxConnection *c) { return c ? c->greeting() : nullptr; }
const char *iFluxConnection_GetFolderMessage(FluxConnection *c) {
  return c ? c->folder_message() : nullptr;
}
