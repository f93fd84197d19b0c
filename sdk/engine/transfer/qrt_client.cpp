// Transfer clients: construction for downloads and uploads, the URL and
// local-path rules they share, the check of a URL before it becomes a
// transfer, and closing, deleting and resetting a client.
#include <fwsdk/Agent.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/String.h>
#include <fwsdk/Time.h>
#include <fwsdk/URL.h>
#include <fwsdk/ZVXURL.h>

#include <unistd.h>

#include <cstring>
#include <new>
#include <string>

#include "engine/agents/agent_internal.h"
#include "engine/transfer/qrt_client_internal.h"
#include "foundation/file_internal.h"
#include "platform/exclusive_file.h"

namespace {

constexpr uint32_t kEditFlagsUpload = 0x38;
constexpr uint32_t kEditFlagsDownload = 0x3A;
constexpr const char *kDummyURL = "ftp://localhost/dummypath";
constexpr const char *kWorkingMark = "qrtData";

bool is_http_type(int type) {
  return type == ProtocolType_HTTP || type == ProtocolType_HTTPUpload ||
         type == ProtocolType_HTTPS || type == ProtocolType_HTTPSUpload;
}

// A client with every field at its starting value, outside the list.
Err new_client(void *context, const QRTClientMethods *methods, QRTClient **out) {
  *out = nullptr;
  auto *c = static_cast<QRTClient *>(Memory_NewZero(sizeof(QRTClient)));
  if (c == nullptr) return Err_Memory;
  new (&c->run_state) std::atomic<int32_t>(QRTClientRunState_Idle);
  new (&c->stopping) std::atomic<int32_t>(0);
  Traverse_DataInit(nullptr, iQRTClient_Traverse, c);
  c->record.version = QRTCLIENT_RECORD_VERSION;
  c->context = context;
  if (methods != nullptr) c->methods = *methods;
  c->protocol = ProtocolType_Unknown;
  c->server_major = c->server_minor = c->server_patch = -1;
  c->text_resume_allowed = 1;
  c->remaining = fwsdk::kQRTUnknownSize;
  c->record.remote_size = fwsdk::kQRTUnknownSize;
  c->credentials_port = -1;
  *out = c;
  return Err_None;
}

// Frees everything the client holds; the client must be out of the list
// and disconnected.
void free_client(QRTClient *c) {
  iQRTClient_CloseInfoFile(c);
  QRTClient_FreeInfoMem(c);
  iQRTClient_DropURL(c);
  if (c->password_change != nullptr) {
    Memory_Set(0, std::strlen(c->password_change), c->password_change);
    Memory_Delete(c->password_change);
  }
  Memory_Delete(c->message_text);
  Memory_Delete(c->post_data);
  for (int32_t i = 0; i < c->form_count && c->form_fields != nullptr; ++i)
    HTTPFormData_Empty(&c->form_fields[i]);
  Memory_Delete(c->form_fields);
  Memory_Delete(c->buffer);
  Traverse_DataDelete(nullptr, iQRTClient_Traverse, c);
  Memory_Set(0, sizeof c->record.password, c->record.password);
  Memory_Set(0, sizeof c->login_password, c->login_password);
  c->run_state.~atomic();
  c->stopping.~atomic();
  Memory_Delete(c);
}

// The file name of a URL path (after its last '/'), cut at the first '?'
// for the http schemes.
}  // namespace

void iQRTClient_URLFileName(const URLData *url, char *out) {
  out[0] = '\0';
  if (url == nullptr || url->path == nullptr) return;
  const char *slash = std::strrchr(url->path, '/');
  const char *name = slash != nullptr ? slash + 1 : url->path;
  String_CopyMax(name, QRTCLIENT_TEXT_SIZE, out);
  if (is_http_type(URL_GetProtocolType(url->scheme))) {
    char *query = std::strchr(out, '?');
    if (query != nullptr) *query = '\0';
  }
}

namespace {

// The file name after the last '/' of a path.
const char *path_file_name(const char *path) {
  const char *slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// The URL text as the client stores it: a scrambled URL loses one trailing
// '/' and is unscrambled. out: URL_TEXT_SIZE bytes.
Err plain_url_text(const char *text, char *out) {
  if (String_CopyMax(text, URL_TEXT_SIZE, out) >= URL_TEXT_SIZE) return Err_Exceed;
  if (!URL_IsCrypt(out)) return Err_None;
  size_t length = std::strlen(out);
  if (length > 0 && out[length - 1] == '/') out[length - 1] = '\0';
  int result = URL_Crypt(out, out);
  return result < 0 ? -result : Err_None;
}

// Sets the client's URL: checked, upload flag, creation time, edit flags,
// a fresh mirror list of this one URL (under the list lock, since the
// duplicate test reads other clients' lists).
Err set_url(QRTClient *c, const char *text, int upload) {
  char plain[URL_TEXT_SIZE];
  Err result = plain_url_text(text, plain);
  int check_upload = 0;
  if (result == Err_None) result = QRTClient_CheckURL(plain, &check_upload);
  MirrorList *list = nullptr;
  if (result == Err_None) result = iMirrorList_New(plain, &list);
  if (result != Err_None) return result;
  c->record.upload = upload ? 1 : 0;
  Time_Get(&c->record.created);
  c->record.edit_flags = upload ? kEditFlagsUpload : kEditFlagsDownload;
  if (c->record.state < QRTClientState_Finish) c->record.state = QRTClientState_ChooseServer;
  iQRTClientSystem_Lock();
  MirrorList *old = c->record.mirrors;
  c->record.mirrors = list;
  iQRTClientSystem_Unlock();
  iMirrorList_Release(old);
  iQRTClient_Changed(c);
  return Err_None;
}

// URL in use = a copy of the first mirror (zvx resolved).
Err use_first_mirror(QRTClient *c) {
  if (c->record.mirrors == nullptr) return Err_NotInited;
  iQRTClientSystem_Lock();
  URLData *copy = URL_DuplicateData(&c->record.mirrors->url);
  iQRTClientSystem_Unlock();
  if (copy == nullptr) return Err_Memory;
  return iQRTClient_UseURL(c, copy);
}

// The preferences' download folder.
void download_folder(char *out) {
  out[0] = '\0';
  QRTPrefs *prefs = QRTPrefs_BeginAccess();
  if (prefs == nullptr) return;
  String_CopyMax(prefs->download_folder, QRTCLIENT_TEXT_SIZE, out);
  QRTPrefs_EndAccess();
}

// The name of the folder an FTP URL ending with '/' names (its last path
// part; empty for the root and for any other URL).
void ftp_folder_name(const URLData *url, char *out) {
  out[0] = '\0';
  if (url == nullptr || url->path == nullptr ||
      URL_GetProtocolType(url->scheme) != ProtocolType_FTP)
    return;
  std::string path = url->path;
  if (path.empty() || path.back() != '/') return;
  while (!path.empty() && path.back() == '/') path.pop_back();
  String_CopyMax(path.c_str() + path.rfind('/') + 1, QRTCLIENT_TEXT_SIZE, out);
}

// Appends the destination's file name to a folder path (kPathSize bytes):
// the file name of the previous local path, else the URL's. An FTP folder
// named with its '/' takes the folder's name, as it does without the '/'.
Err ijoin_file_name(QRTClient *c, char *folder) {
  char name[QRTCLIENT_TEXT_SIZE];
  const URLData *url = c->url_in_use != nullptr       ? c->url_in_use
                       : c->record.mirrors != nullptr ? &c->record.mirrors->url
                                                      : nullptr;
  if (c->record.local_path[0] != '\0')
    String_CopyMax(path_file_name(c->record.local_path), sizeof name, name);
  else
    iQRTClient_URLFileName(url, name);
  if (name[0] == '\0' && !c->record.upload) ftp_folder_name(url, name);
  // A URL that ends in a dot segment names no file or folder of its own:
  // taken as a name, ".." would put the download beside the folder chosen.
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) name[0] = '\0';
  if (name[0] == '\0') return Err_NotFound;
  return File_CatDir(folder, name, folder);
}

// A download into a folder (the preferences' download folder, the kept
// folder of a repeating entry). A folder that exists takes the local-path
// rules; a missing one still names a folder, never the file: the path
// becomes the folder joined with the file name, and the attempt then ends
// with reason 22 until the folder exists again.
Err iapply_local_folder(QRTClient *c, const char *folder) {
  if (folder == nullptr || folder[0] == '\0') return iQRTClient_ApplyLocalPath(c, folder);
  int is_directory = 0;
  if (File_Exists(folder, &is_directory) && is_directory)
    return iQRTClient_ApplyLocalPath(c, folder);
  char path[fwsdk::kPathSize];
  if (String_CopyMax(folder, sizeof path, path) >= static_cast<int>(sizeof path)) return Err_Exceed;
  Err result = ijoin_file_name(c, path);
  if (result == Err_None) result = iQRTClient_CopyText(path, c->record.local_path);
  if (result == Err_None) iQRTClient_Changed(c);
  return result;
}

}  // namespace

Err iQRTClient_ApplyLocalPath(QRTClient *c, const char *path) {
  if (path == nullptr || path[0] == '\0') return Err_NotFound;
  char candidate[fwsdk::kPathSize];
  if (String_CopyMax(path, sizeof candidate, candidate) >= static_cast<int>(sizeof candidate))
    return Err_Exceed;
  size_t length = std::strlen(candidate);
  bool slash_end = candidate[length - 1] == '/';
  int is_directory = 0;
  if (File_Exists(candidate, &is_directory)) {
    if (is_directory) {
      Err joined = ijoin_file_name(c, candidate);
      if (joined != Err_None) return joined;
    } else if (slash_end) {
      iQRTClient_Changed(c);
      return Err_NotFound;
    }
  } else {
    if (slash_end) return Err_NotFound;
    char folder[fwsdk::kPathSize];
    char name[fwsdk::kPathSize];
    File_SplitDir(candidate, folder, name);
    if (folder[0] == '\0') return Err_NotFound;
    int parent_is_directory = 0;
    if (!File_Exists(folder, &parent_is_directory)) return Err_NotFound;
    if (!parent_is_directory) return Err_Invalid;
  }
  Err copied = iQRTClient_CopyText(candidate, c->record.local_path);
  if (copied != Err_None) return copied;
  iQRTClient_Changed(c);
  return Err_None;
}

namespace {

// The duplicate test: an unfinished client of the list that holds this URL
// among its mirrors.
bool is_duplicate(const char *text) {
  char plain[URL_TEXT_SIZE];
  URLData *url = nullptr;
  if (plain_url_text(text, plain) != Err_None || URL_NewData(plain, &url) != Err_None) return false;
  bool found = false;
  iQRTClientSystem_Lock();
  for (QRTClient *other = iQRTClientSystem_FirstClient(); other != nullptr && !found;
       other = other->next)
    found = other->record.state != QRTClientState_Done &&
            iMirrorList_Find(other->record.mirrors, url) != nullptr;
  iQRTClientSystem_Unlock();
  Memory_Delete(url);
  return found;
}

// The end of every constructor: the client joins the list, or is freed.
Err finish(QRTClient *c, Err result, QRTClient **out) {
  if (result != Err_None) {
    free_client(c);
    return result;
  }
  iQRTClientSystem_Link(c);
  *out = c;
  return Err_None;
}

Err new_download(const char *url, const char *local, void *context, const QRTClientMethods *methods,
                 QRTClient **out) {
  QRTClient *c = nullptr;
  Err result = new_client(context, methods, &c);
  if (result != Err_None) return result;
  result = set_url(c, url, 0);
  if (result == Err_None) result = use_first_mirror(c);
  if (result == Err_None) {
    if (local == nullptr) {
      char folder[QRTCLIENT_TEXT_SIZE];
      download_folder(folder);
      result = iapply_local_folder(c, folder);
    } else {
      result = iQRTClient_ApplyLocalPath(c, local);
    }
  }
  return finish(c, result, out);
}

Err new_upload(const char *local, const char *url, void *context, const QRTClientMethods *methods,
               QRTClient **out) {
  if (local == nullptr || local[0] == '\0') return Err_Invalid;
  QRTClient *c = nullptr;
  Err result = new_client(context, methods, &c);
  if (result != Err_None) return result;
  result = set_url(c, url, 1);
  if (result == Err_None) result = use_first_mirror(c);
  if (result == Err_None) result = iQRTClient_CopyText(local, c->record.local_path);
  return finish(c, result, out);
}

// The path of a file: URL (one Memory_Delete block), or NULL.
char *file_url_path(const char *text) {
  URLData *url = nullptr;
  if (URL_NewData(text, &url) != Err_None) return nullptr;
  char *path = url->path != nullptr ? String_Duplicate(url->path) : nullptr;
  Memory_Delete(url);
  return path;
}

bool contains(const char *text, const char *part) { return std::strstr(text, part) != nullptr; }

// Deletes the working file when its name marks it as the engine's own.
void delete_working_file(QRTClient *c) {
  if (!contains(c->record.working_name, kWorkingMark)) return;
  char path[fwsdk::kPathSize];
  if (iQRTClient_WorkingPath(c, path) == Err_None) File_Unlink(path);
}

}  // namespace

// ---- Shared with the other modules ----

Err iQRTClient_ReadRecord(Traverse *t, void *context, const QRTClientMethods *methods,
                          QRTClient **out) {
  QRTClient *c = nullptr;
  Err result = new_client(context, methods, &c);
  if (result != Err_None) return result;
  Traverse_SetMode(t, TraverseMode_Read);
  Traverse_Data(t, iQRTClient_Traverse, c);
  result = Traverse_GetError(t);
  if (result == Err_None) result = iQRTClient_FinishRead(c);
  if (result == Err_None && !c->record.upload && c->record.local_path[0] == '\0') {
    char folder[QRTCLIENT_TEXT_SIZE];
    download_folder(folder);
    iapply_local_folder(c, folder);  // without a usable folder the path stays empty
  }
  return finish(c, result, out);
}

void iQRTClient_SetState(QRTClient *c, uint32_t state) {
  if (c->record.state == state) return;
  c->record.state = state;
  iQRTClient_Changed(c);
}

void iQRTClient_ResetAttemptState(QRTClient *c) {
  if (c->record.state < QRTClientState_Finish) iQRTClient_SetState(c, QRTClientState_ChooseServer);
}

Err iQRTClient_UseURL(QRTClient *c, URLData *url) {
  iQRTClient_DropURL(c);
  if (url == nullptr) return Err_Parameter;
  if (!ZVXURL_IsZVX(url)) {
    c->url_in_use = url;
    return Err_None;
  }
  int upload = 0;
  URLData *resolved = nullptr;
  char *post_data = nullptr;
  Err result = ZVXURL_Parse(url, &upload, &resolved, &post_data);
  if (result != Err_None) {
    Memory_Delete(url);
    return result;
  }
  c->url_given = url;
  c->url_in_use = resolved;
  c->record.upload = upload ? 1 : 0;
  Memory_Delete(c->post_data);
  c->post_data = post_data;
  return Err_None;
}

void iQRTClient_DropURL(QRTClient *c) {
  Memory_Delete(c->url_in_use);
  Memory_Delete(c->url_given);
  c->url_in_use = nullptr;
  c->url_given = nullptr;
  c->located = 0;
}

Err iQRTClient_WorkingPath(QRTClient *c, char *out) {
  out[0] = '\0';
  const char *name = c->record.working_name;
  if (name[0] == '\0') return iQRTClient_CopyText(c->record.local_path, out);
  if (name[0] == '/') return iQRTClient_CopyText(name, out);
  char folder[fwsdk::kPathSize];
  Err result = Directory_GetSystem(SystemDirectory_Cache, folder);
  if (result == Err_None) result = File_CatDir(folder, name, out);
  return result;
}

Err iQRTClient_CreatePrivateFile(const char *path) {
  char native[fwsdk::kPathSize];
  Err result = fwsdk::native_path(path, native);
  if (result != Err_None) return result;
  int fd = -1;
  int created = fwplat::create_exclusive(native, 0600, &fd);
  if (created == Err_Exists) return Err_None;
  if (created != Err_None) return created;
  ::close(fd);
  return Err_None;
}

int iQRTClient_StoredCredentialsFor(QRTClient *c, const URLData *url) {
  if (c->record.user[0] == '\0' || url == nullptr || url->host == nullptr) return 0;
  const char *host = c->credentials_host;
  int32_t port = c->credentials_port;
  if (host[0] == '\0') {
    if (c->record.mirrors == nullptr || c->record.mirrors->url.host == nullptr) return 0;
    host = c->record.mirrors->url.host;
    port = c->record.mirrors->url.port;
  }
  return String_CompareInsensitive(host, url->host) == 0 && port == url->port;
}

// ---- Exported ----

extern "C" {

FWSDK_API Err QRTClient_CheckURL(const char *url, int *upload) {
  if (upload != nullptr) *upload = 0;
  if (url == nullptr) return Err_Invalid;
  char plain[URL_TEXT_SIZE];
  if (String_CopyMax(url, sizeof plain, plain) >= static_cast<int>(sizeof plain)) return Err_Exceed;
  if (URL_IsCrypt(plain)) {
    int unscrambled = URL_Crypt(plain, plain);
    if (unscrambled < 0) return -unscrambled;
  }
  URLData *data = nullptr;
  Err result = URL_NewData(plain, &data);
  if (result != Err_None) return result;
  switch (URL_GetProtocolType(data->scheme)) {
    case ProtocolType_File:
      result = AgentClass_Method("QRTx", "checkURL", "url", AGENT_VALUE(plain), AGENT_ARGS_END);
      break;
    case ProtocolType_HTTPUpload:
    case ProtocolType_HTTPSUpload:
    case ProtocolType_FTPUpload:
      if (upload != nullptr) *upload = 1;
      result = Err_None;
      break;
    case ProtocolType_HTTP:
    case ProtocolType_HTTPS:
      result = Err_None;
      break;
    case ProtocolType_FTP:
      result = data->path != nullptr && data->path[0] != '\0' ? Err_None : Err_Invalid;
      break;
    case ProtocolType_ZVX: {
      int zvx_upload = 0;
      result = ZVXURL_Parse(data, &zvx_upload, nullptr, nullptr);
      if (result == Err_None && upload != nullptr) *upload = zvx_upload;
      break;
    }
    default:
      result = Err_Invalid;
      break;
  }
  Memory_Delete(data);
  return result;
}

FWSDK_API Err QRTClient_NewDownload(const char *url, const char *local, void *context,
                                    const QRTClientMethods *methods, int refuse_duplicate,
                                    QRTClient **out) {
  if (out == nullptr) return Err_Parameter;
  *out = nullptr;
  if (url == nullptr) return Err_Invalid;
  if (!iQRTClientSystem_Started()) return Err_NotInited;
  if (refuse_duplicate && is_duplicate(url)) return Err_Exists;
  return new_download(url, local, context, methods, out);
}

FWSDK_API Err QRTClient_NewUpload(const char *local, const char *url, void *context,
                                  const QRTClientMethods *methods, QRTClient **out) {
  if (out == nullptr) return Err_Parameter;
  *out = nullptr;
  if (url == nullptr) return Err_Invalid;
  if (!iQRTClientSystem_Started()) return Err_NotInited;
  return new_upload(local, url, context, methods, out);
}

FWSDK_API Err QRTClient_New(const char *first, const char *second, QRTClient **out) {
  if (out == nullptr) return Err_Parameter;
  *out = nullptr;
  if (first == nullptr || second == nullptr) return Err_Invalid;
  if (!iQRTClientSystem_Started()) return Err_NotInited;
  bool upload = URL_GetProtocolType(first) == ProtocolType_File;
  bool download = !upload && URL_GetProtocolType(second) == ProtocolType_File;
  if (!upload && !download) return Err_Invalid;
  char *path = file_url_path(upload ? first : second);
  if (path == nullptr) return Err_Invalid;
  Err result = upload ? new_upload(path, second, nullptr, nullptr, out)
                      : new_download(first, path, nullptr, nullptr, out);
  Memory_Delete(path);
  return result;
}

FWSDK_API Err QRTClient_NewDummy(QRTClient **out) {
  if (out == nullptr) return Err_Parameter;
  *out = nullptr;
  QRTClient *c = nullptr;
  Err result = new_client(nullptr, nullptr, &c);
  if (result != Err_None) return result;
  result = iMirrorList_New(kDummyURL, &c->record.mirrors);
  if (result != Err_None) {
    free_client(c);
    return result;
  }
  c->record.edit_flags = kEditFlagsDownload;
  *out = c;
  return Err_None;
}

FWSDK_API Err QRTClient_Close(QRTClient *c) {
  if (c == nullptr) return Err_None;
  iQRTClient_Disconnect(c, 1);
  iQRTClient_CloseStreams(c);
  iQRTClientSystem_Unlink(c);
  free_client(c);
  iQRTClient_DialUpHangUpCheck();
  return Err_None;
}

FWSDK_API Err QRTClient_Delete(QRTClient *c) {
  if (c == nullptr) return Err_None;
  iQRTClient_Disconnect(c, 1);
  iQRTClient_CloseStreams(c);
  iQRTClient_CloseInfoFile(c);
  delete_working_file(c);
  if (c->record.info_path[0] != '\0') File_Unlink(c->record.info_path);
  if (c->record.attached_path[0] != '\0') File_Unlink(c->record.attached_path);
  // The list is emptied under the semaphore; the agents' own "delete"
  // runs after it is let go, since an agent may call back into the client.
  Agent **agents = nullptr;
  uint32_t count = 0;
  if (fwsdk::agent_lists_wait() == Err_None) {
    agents = c->record.agents;
    count = c->record.agent_count;
    c->record.agents = nullptr;
    c->record.agent_count = 0;
    c->record.agent_notify = 0;
    fwsdk::agent_lists_signal();
  }
  for (uint32_t i = 0; i < count; ++i)
    Agent_Delete(agents[i], "forever", AGENT_VALUE(1), AGENT_ARGS_END);
  Memory_Delete(agents);
  return QRTClient_Close(c);
}

FWSDK_API Err QRTClient_ResetForNextTransfer(QRTClient *c, const char *text) {
  if (c == nullptr) return Err_Fail;
  const bool upload = c->record.upload != 0;
  std::string url_text;
  if (!upload) {
    if (text != nullptr) {
      url_text = text;
    } else {
      iQRTClientSystem_Lock();
      const MirrorList *chosen = nullptr;
      for (const MirrorList *node = c->record.mirrors; node != nullptr; node = node->next)
        if (!node->tried) {
          chosen = node;
          break;
        }
      if (chosen == nullptr) chosen = c->record.mirrors;
      char formatted[URL_TEXT_SIZE] = "";
      if (chosen != nullptr) URL_FromData(&chosen->url, formatted);
      iQRTClientSystem_Unlock();
      url_text = formatted;
    }
  }

  iQRTClient_CloseStreams(c);
  Memory_Delete(c->post_data);
  c->post_data = nullptr;
  for (int32_t i = 0; i < c->form_count && c->form_fields != nullptr; ++i)
    HTTPFormData_Empty(&c->form_fields[i]);
  Memory_Delete(c->form_fields);
  c->form_fields = nullptr;
  c->form_count = 0;
  if (!upload) iQRTClient_DropURL(c);
  if (c->run_state.load() == QRTClientRunState_ReviveServers) {
    iQRTClientSystem_Lock();
    iMirrorList_ClearTried(c->record.mirrors);
    iQRTClientSystem_Unlock();
  }

  c->position = 0;
  c->placement_deferred = 0;
  c->remaining = fwsdk::kQRTUnknownSize;
  c->record.partial_valid = 0;
  c->record.partial_length = 0;
  std::memset(c->record.partial_digest, 0, sizeof c->record.partial_digest);
  c->run_state.store(QRTClientRunState_Idle);
  c->reason = QRTClientReason_None;
  c->text_mode = 0;
  c->buffer_pending = 0;
  // Another attempt at the same file (a retry after a drop, a redirect) is
  // still this client's transfer: the data it already received is its own,
  // so the restart check keeps it, also from a server that gives no digest.
  if (upload || text != nullptr) c->transfer_started = 0;
  c->stopping.store(0);
  c->record.transfer_seconds = 0;
  c->start_time = Time{0, 0};
  c->record.state = QRTClientState_ChooseServer;
  iQRTClient_Changed(c);

  if (upload) {
    if (text != nullptr) return iQRTClient_CopyText(text, c->record.local_path);
    return Err_None;
  }
  Err result = set_url(c, url_text.c_str(), 0);
  if (result == Err_None) result = use_first_mirror(c);
  if (result != Err_None) return result;
  // Another attempt at the same file (a retry, a redirect): the destination
  // and the working file stay, and the restart check decides how much of
  // the data already received is kept, as after a restart of the program.
  if (text == nullptr && c->record.local_path[0] != '\0') return Err_None;
  char folder[fwsdk::kPathSize] = "";
  char name[fwsdk::kPathSize];
  if (c->record.local_path[0] != '\0') File_SplitDir(c->record.local_path, folder, name);
  delete_working_file(c);
  c->record.working_name[0] = '\0';
  c->record.local_size = 0;
  // The new URL's file name goes into the kept folder.
  c->record.local_path[0] = '\0';
  return iapply_local_folder(c, folder);
}

FWSDK_API Err QRTClient_WorkingFileFor(QRTClient *c, const char *url_text, char *working,
                                       char *destination, uint32_t size) {
  if (c == nullptr || url_text == nullptr || working == nullptr || destination == nullptr ||
      size == 0)
    return Err_Parameter;
  working[0] = destination[0] = '\0';
  if (c->record.upload || c->record.local_path[0] == '\0') return Err_NotFound;
  // As a reset to the URL names it: the URL's file name in the folder of
  // the client's destination, the working name beside it.
  char folder[fwsdk::kPathSize] = "";
  char ignored[fwsdk::kPathSize];
  File_SplitDir(c->record.local_path, folder, ignored);
  URLData *url = nullptr;
  Err result = URL_NewData(url_text, &url);
  if (result != Err_None) return result;
  char name[QRTCLIENT_TEXT_SIZE];
  iQRTClient_URLFileName(url, name);
  Memory_Delete(url);
  if (name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
    return Err_NotFound;
  char path[fwsdk::kPathSize];
  result = File_CatDir(folder, name, path);
  if (result != Err_None) return result;
  const std::string working_path = std::string(path) + "." + kWorkingMark;
  if (working_path.size() >= size) return Err_Exceed;
  std::strcpy(destination, path);
  std::strcpy(working, working_path.c_str());
  return Err_None;
}

FWSDK_API Err QRTClient_MarkTransferAsDone(QRTClient *c) {
  if (c == nullptr) return Err_Parameter;
  c->placement_deferred = 0;
  iQRTClient_SetState(c, QRTClientState_Done);
  return Err_None;
}

FWSDK_API int QRTClient_IsCompleted(QRTClient *c) {
  return c != nullptr && c->record.state == QRTClientState_Done;
}

}  // extern "C"
