// States 5, 6, 8 and 9 of the connection phase: entering the remote folder,
// gathering the maker's mirror sites and version, setting the transfer mode
// and learning the remote size.
#include <fwsdk/Error.h>
#include <fwsdk/FileCopy.h>
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/String.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/transfer/qrt_step.h"
#include "net/ftp_session_state.h"

namespace fwsdk {

namespace {

constexpr int kLineCount = 16;
// The locate's answer for a URL that names a folder (outside the Err
// values, so no error of the server is taken for it).
constexpr Err kFolderURL = -12;

const char *iurl_path(const QRTClient *c) {
  const char *path = c->url_in_use != nullptr ? c->url_in_use->path : nullptr;
  return path != nullptr && path[0] != '\0' ? path : "/";
}

// The URL in use names a folder: it gets a trailing '/' and the attempt
// ends with reason 12 (kFolderURL).
Err ifolder_url(QRTClient *c) {
  QRT_MESSAGE(c, IsADirectory);
  c->reason = QRTClientReason_IsFolder;
  char text[URL_TEXT_SIZE];
  if (URL_FromData(c->url_in_use, text) == Err_None && String_FindEnd(text, "/") < 0 &&
      std::strlen(text) + 1 < sizeof text) {
    std::strcat(text, "/");
    URLData *folder = nullptr;
    if (URL_NewData(text, &folder) == Err_None) {
      Memory_Delete(c->url_in_use);
      c->url_in_use = folder;
    }
  }
  return kFolderURL;
}

Err ilocate_http(QRTClient *c, const char *path) {
  ServerReply reply{};
  int folder = 0;
  if (!c->record.upload) {
    Err e = HTTPc_IsDirectory(c->http, path, &folder, &reply);
    if (e != Err_None) return e;
    return folder ? ifolder_url(c) : Err_None;
  }
  std::string target = path;
  if (target.empty() || target.back() != '/') target += '/';
  char name[kQRTPathSize];
  qrt_server_file_name(c, name);
  target += name;
  int64_t size = -1;
  if (HTTPc_FileSize(c->http, target.c_str(), &size, &reply) == Err_None) return Err_None;
  if (HTTPc_IsDirectory(c->http, path, &folder, &reply) == Err_None && folder) return Err_None;
  QRT_MESSAGE(c, DirectoryMissing, path);
  return Err_NoAccess;
}

// The folder a file path lies in ("/" for a file at the root).
std::string ifolder_of(const char *path) {
  std::string folder(path);
  folder.erase(folder.rfind('/') + 1);
  if (folder.size() > 1) folder.pop_back();
  return folder;
}

Err ilocate_ftp(QRTClient *c, const char *path, const QRTStep &step) {
  ServerReply reply{};
  size_t length = std::strlen(path);
  // A kept session that stands in the folder of a file it fetched before
  // does not ask whether the next name of that folder is a folder: the
  // SIZE that follows answers for a file, and only a refused SIZE asks
  // (see iconfirm_file). The log says what it says when the test is made.
  if (!c->record.upload && step.full && length > 0 && path[length - 1] != '/' &&
      std::strchr(path, '/') != nullptr && ftp_in_folder(c->ftp, ifolder_of(path).c_str())) {
    QRT_MESSAGE(c, ChangingDirectory, ifolder_of(path).c_str());
    c->folder_test_pending = 1;
    c->located = 1;
    return Err_None;
  }
  Err e = FTPc_ChangeDirectory(c->ftp, path, &reply);
  if (e == Err_None) {
    QRT_MESSAGE(c, ChangingDirectory, path);
    if (!c->record.upload) return ifolder_url(c);
    c->located = 1;
    return Err_None;
  }
  if (length > 0 && path[length - 1] != '/' && e == Err_NoAccess) {
    std::string folder = ifolder_of(path);
    std::string name(std::strrchr(path, '/') != nullptr ? std::strrchr(path, '/') + 1 : path);
    // A kept connection that is there already needs no second CWD.
    e = ftp_in_folder(c->ftp, folder.c_str())
            ? Err_None
            : FTPc_ChangeDirectory(c->ftp, folder.c_str(), &reply);
    if (e == Err_None) {
      QRT_MESSAGE(c, ChangingDirectory, folder.c_str());
      if (c->record.upload && c->record.server_file_name[0] == '\0') {
        String_CopyMax(name.c_str(), sizeof c->record.server_file_name, c->record.server_file_name);
        iQRTClient_Changed(c);
      }
      if (c->record.upload) QRT_MESSAGE(c, SaveAs, c->record.server_file_name);
      c->located = 1;
      return Err_None;
    }
  }
  QRT_MESSAGE(c, ChangeDirectoryError, Error_ToString(e), reply.text);
  return e;
}

// The transfer mode of the preferences for this direction, and the text
// extensions of mode 2.
void imode_prefs(QRTClient *c, int *mode, std::string *extensions) {
  QRTPrefs *prefs = QRTPrefs_BeginAccess();
  *mode = c->record.upload ? prefs->upload_mode : prefs->download_mode;
  *extensions = std::string(prefs->text_extensions,
                            strnlen(prefs->text_extensions, sizeof prefs->text_extensions));
  QRTPrefs_EndAccess();
}

// The extension of the list that the name ends with (any case), else "".
std::string imatched_extension(const char *name, const std::string &list) {
  const char *delimiters = ", \n\t\r";
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find_first_of(delimiters, start);
    if (end == std::string::npos) end = list.size();
    std::string token = list.substr(start, end - start);
    if (!token.empty() && String_FindEndInsensitive(name, token.c_str()) >= 0) return token;
    start = end + 1;
  }
  return "";
}

}  // namespace

void qrt_server_file_name(QRTClient *c, char *out) {
  out[0] = '\0';
  if (c->record.upload) {
    if (c->record.server_file_name[0] != '\0') {
      String_CopyMax(c->record.server_file_name, kQRTPathSize, out);
      return;
    }
    File_SplitDir(c->record.local_path, nullptr, out);
    return;
  }
  const char *path = c->url_in_use != nullptr ? c->url_in_use->path : nullptr;
  if (path == nullptr) return;
  const char *slash = std::strrchr(path, '/');
  String_CopyMax(slash != nullptr ? slash + 1 : path, kQRTPathSize, out);
}

void qrt_remote_path(QRTClient *c, char *out) {
  if (!c->record.upload) {
    String_CopyMax(iurl_path(c), kQRTPathSize, out);
    return;
  }
  std::string folder = iurl_path(c);
  // An upload URL that ends in a file name names that file; the server file
  // name then is that name.
  if (c->record.server_file_name[0] != '\0' &&
      String_FindEnd(folder.c_str(), c->record.server_file_name) >= 0 &&
      folder.size() > std::strlen(c->record.server_file_name) &&
      folder[folder.size() - std::strlen(c->record.server_file_name) - 1] == '/')
    folder.erase(folder.size() - std::strlen(c->record.server_file_name));
  if (folder.empty() || folder.back() != '/') folder += '/';
  char name[kQRTPathSize];
  qrt_server_file_name(c, name);
  folder += name;
  String_CopyMax(folder.c_str(), kQRTPathSize, out);
}

int qrt_state_locate(QRTClient *c, const QRTStep &step) {
  if (c->url_in_use == nullptr) {
    iQRTClient_ResetAttemptState(c);
    return QRTClientIdleResult_Nothing;
  }
  const char *path = iurl_path(c);
  c->folder_test_pending = 0;
  QRTClient_AddInfo(c, "\r\n");
  QRT_MESSAGE(c, PrepareTransfer,
              c->record.upload ? qrt_shown_path(c->record.local_path).c_str() : path);
  Err e = c->http != nullptr  ? ilocate_http(c, path)
          : c->ftp != nullptr ? ilocate_ftp(c, path, step)
                              : Err_Invalid;
  if (e == Err_NoAccess) {
    qrt_fail(c, QRTClientReason_NoRemoteFolder);
    iQRTClient_SetState(c, QRTClientState_ChooseServer);
    return QRTClientIdleResult_Nothing;
  }
  if (e == kFolderURL) {
    iQRTClient_Disconnect(c, 0);
    return QRTClientIdleResult_Ended;
  }
  if (e != Err_None) return qrt_error_exit(c, e);
  iQRTClient_SetState(c, QRTClientState_TransferMode);
  return QRTClientIdleResult_Nothing;
}

int qrt_state_gather_mirrors(QRTClient *c, const QRTStep &step) {
  if (!step.full || c->ftp == nullptr) {
    iQRTClient_SetState(c, QRTClientState_Locate);
    return QRTClientIdleResult_Nothing;
  }
  QRT_MESSAGE(c, GatheringMirrors);
  ServerReply reply{};
  SiteAnswers &answers = c->site_answers;
  if (!answers.known) {
    answers = SiteAnswers{};
    if (FTPc_Vers(c->ftp, &reply) == Err_None) {
      answers.version = 1;
      int major = -1, minor = -1;
      int read = std::sscanf(reply.text, "%d.%d", &major, &minor);
      answers.text_resume = !(reply.text[0] == '\0' || read < 1 || major < 2 ||
                              (major == 2 && (read < 2 || minor <= 0)));
    }
  }
  int own = answers.version;
  if (own && !answers.text_resume) c->text_resume_allowed = 0;
  bool old_server = c->server_major == 1 &&
                    (c->server_minor < 7 || (c->server_minor == 7 && c->server_patch == 0));
  // The mirrors are the file's own, so the maker's servers are asked for
  // every file; any other server refused the command once and for all.
  Err e = answers.known && answers.no_mirrors
              ? Err_Unsupported
              : FTPc_Mirrors(c->ftp, old_server ? nullptr : iurl_path(c), &reply);
  if (e == Err_None || e == Err_Unsupported) {
    answers.known = 1;
    answers.no_mirrors = e == Err_Unsupported && !own ? 1 : 0;
  }
  if (e == Err_Unsupported) {
    if (!own) QRT_MESSAGE(c, NotOwnServer);
  } else if (e != Err_None) {
    if (c->record.own_server != own) {
      c->record.own_server = own;
      iQRTClient_Changed(c);
    }
    return qrt_error_exit(c, e);
  } else {
    own = 1;
    QRT_MESSAGE(c, RetrievedMirrors);
    int added = 0;
    iQRTClientSystem_Lock();
    iMirrorList_Add(c->record.mirrors, reply.text, &added);
    iQRTClientSystem_Unlock();
    if (added) iQRTClient_Changed(c);
  }
  if (c->record.own_server != own) {
    c->record.own_server = own;
    iQRTClient_Changed(c);
  }
  iQRTClient_SetState(c, QRTClientState_Locate);
  return QRTClientIdleResult_Nothing;
}

int qrt_state_transfer_mode(QRTClient *c, const QRTStep &) {
  int mode = 0;
  std::string extensions;
  imode_prefs(c, &mode, &extensions);
  char name[kQRTPathSize];
  qrt_server_file_name(c, name);
  std::string matched;
  bool text = mode == 1;
  if (mode == 2) {
    matched = imatched_extension(name, extensions);
    text = !matched.empty();
  }
  ServerReply reply{};
  Err e = Err_None;
  int type = text ? 'A' : 'I';
  if (c->http != nullptr) {
    e = HTTPc_FileType(c->http, text ? 1 : 0, &reply);
    if (e == Err_Unsupported) e = Err_None;
  } else if (c->ftp != nullptr) {
    // A kept connection keeps the type it was given last.
    if (!ftp_has_type(c->ftp, type, 'N')) e = FTPc_FileType(c->ftp, type, 'N', &reply);
    if (e == Err_Invalid) {
      e = FTPc_FileType(c->ftp, 'L', 8, &reply);
      type = 'L';
    }
  } else {
    e = Err_Invalid;
  }
  if (e != Err_None) {
    iQRTClient_Report(c, "An error (%s) occurred while setting the transfer mode: %s",
                      Error_ToString(e), reply.text);
    return qrt_error_exit(c, e);
  }
  if (type == 'A') {
    if (mode == 2)
      QRT_MESSAGE(c, MatchedTextExtension, matched.c_str());
    else
      QRT_MESSAGE(c, TextMode);
    c->text_mode = 1;
    if (c->record.upload) {
      int crlf = 0;
      c->local_has_crlf =
          File_IsDOSTextFile(c->record.local_path, kLineCount, &crlf) == Err_None && crlf ? 1 : 0;
    }
  } else {
    c->text_mode = 0;
    QRT_MESSAGE(c, BinaryMode);
  }
  iQRTClient_SetState(c, QRTClientState_Size);
  return QRTClientIdleResult_Nothing;
}

namespace {

// An FTP download's remote file is compared with the one the working data
// came from: another size, or another modification time where the server
// tells it (MDTM), means the file was replaced, and the data received so
// far is dropped so that the restart begins at 0.
void ikeep_only_data_of_the_same_file(QRTClient *c, const char *name, uint64_t size) {
  bool changed = size != kQRTUnknownSize && c->record.remote_size != kQRTUnknownSize &&
                 size != c->record.remote_size;
  ServerReply reply{};
  Time modified{};
  if (FTPc_ModTime(c->ftp, name, &modified, &reply) == Err_None) {
    bool known = c->remote_time.seconds != 0 || c->remote_time.milliseconds != 0;
    if (known && (modified.seconds != c->remote_time.seconds ||
                  modified.milliseconds != c->remote_time.milliseconds))
      changed = true;
    c->remote_time = modified;
  }
  if (changed) qrt_discard_received_data(c);
}

// The folder test the locate left to a refused SIZE: the URL names a
// folder (kFolderURL) when the server enters it, as the locate's own test
// finds; else the session is (again) in the file's folder.
Err iconfirm_file(QRTClient *c) {
  c->folder_test_pending = 0;
  const char *path = iurl_path(c);
  ServerReply reply{};
  Err e = FTPc_ChangeDirectory(c->ftp, path, &reply);
  if (e == Err_None) {
    QRT_MESSAGE(c, ChangingDirectory, path);
    return ifolder_url(c);
  }
  const std::string folder = ifolder_of(path);
  if (ftp_in_folder(c->ftp, folder.c_str())) return Err_None;
  e = FTPc_ChangeDirectory(c->ftp, folder.c_str(), &reply);
  if (e != Err_None) QRT_MESSAGE(c, ChangeDirectoryError, Error_ToString(e), reply.text);
  return e;
}

}  // namespace

int qrt_state_query_size(QRTClient *c, const QRTStep &step) {
  if (step.full) {
    ServerReply reply{};
    uint64_t size = kQRTUnknownSize;
    Err e = Err_Invalid;
    if (c->http != nullptr) {
      char path[kQRTPathSize];
      qrt_remote_path(c, path);
      int64_t length = -1;
      e = HTTPc_FileSize(c->http, path, &length, &reply);
      if (e == Err_None) size = static_cast<uint64_t>(length);
    } else if (c->ftp != nullptr) {
      char name[kQRTPathSize];
      qrt_server_file_name(c, name);
      e = FTPc_FileSize64(c->ftp, name, &size, &reply);
      if (e != Err_None && c->folder_test_pending) {
        Err test = iconfirm_file(c);
        if (test == kFolderURL) {
          iQRTClient_Disconnect(c, 0);
          return QRTClientIdleResult_Ended;
        }
        if (test != Err_None) return qrt_error_exit(c, test);
      }
      if (!c->record.upload)
        ikeep_only_data_of_the_same_file(c, name, e == Err_None ? size : kQRTUnknownSize);
    }
    if (e != Err_None) {
      c->record.remote_size = kQRTUnknownSize;
      QRT_MESSAGE(c, SizeUnknown);
    } else {
      c->record.remote_size = size;
      QRT_MESSAGE(c, FileSize, size);
      iQRTClient_Changed(c);
    }
    iQRTClient_ReportSize(c);
    iQRTClient_ReportSecondsRemaining(c);
  }
  iQRTClient_SetState(c, QRTClientState_RestartCheck);
  if (step.polling) {
    c->poll_done = 1;
    return QRTClientIdleResult_Complete;
  }
  return QRTClientIdleResult_Nothing;
}

}  // namespace fwsdk
