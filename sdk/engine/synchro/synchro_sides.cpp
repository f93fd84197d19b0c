// The two sides of the directory synchronizer: sessions opened per URL
// kind (local files, FTP, HTTP), folder listings, copies by the kinds of
// both sides and deletes.
//
// Every copy is written under a temporary name in the target's folder and
// renamed into place once it is whole, so an interrupted copy never leaves
// a partial file under the real name for a later run to take as the newer
// version.
#include <fwsdk/Error.h>
#include <fwsdk/File.h>
#include <fwsdk/FileCopy.h>
#include <fwsdk/OS.h>
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/String.h>

#include <cstring>
#include <functional>

#include "engine/synchro/synchro_internal.h"
#include "foundation/file_internal.h"

namespace fwsdk::synchro {

namespace {

// The anonymous password when the transfer preferences are not loaded;
// their e-mail setting serves otherwise.
constexpr const char *kDefaultAnonymousPassword = "anonymous@example.com";
constexpr uint64_t kToTheEnd = UINT64_MAX;

std::string iSynchro_Join(const std::string &first, const std::string &second) {
  if (second.empty() || second == ".") return first;
  if (first.empty()) return second;
  std::string joined = first;
  if (joined.back() != '/') joined += '/';
  joined.append(second, second[0] == '/' ? 1 : 0, std::string::npos);
  return joined;
}

std::string iSynchro_Parent(const std::string &path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string iSynchro_AnonymousPassword() {
  std::string password = kDefaultAnonymousPassword;
  if (QRTPrefs *prefs = QRTPrefs_BeginAccess()) {
    if (prefs->email[0] != '\0') password = prefs->email;
    QRTPrefs_EndAccess();
  }
  return password;
}

// The state of a name unknown to a server: size and time all ones.
FileState iSynchro_UnknownState() {
  FileState state{};
  state.exists = 1;
  state.size = UINT32_MAX;
  state.modified = {UINT32_MAX, 999};
  return state;
}

// ---- Local targets ----

Err iSynchro_LocalTemporary(const std::string &target, char (&out)[OS_TEXT_BUFFER_SIZE]) {
  char folder[OS_TEXT_BUFFER_SIZE];
  if (File_SplitDir(target.c_str(), folder, nullptr) < 0) return Err_Invalid;
  return File_UniquifyName(folder, ".xfer", ".part", out);
}

// Puts a whole temporary file in place of target: the old target is moved
// aside first and comes back when the rename fails.
Err iSynchro_CommitLocal(const char *temporary, const std::string &target) {
  char backup[OS_TEXT_BUFFER_SIZE] = "";
  if (File_Exists(target.c_str(), nullptr)) {
    Err error = iSynchro_LocalTemporary(target, backup);
    if (error == Err_None) error = File_Move(target.c_str(), backup);
    if (error != Err_None) {
      File_Unlink(temporary);
      return error;
    }
  }
  Err error = File_Move(temporary, target.c_str());
  if (error != Err_None) {
    if (backup[0] != '\0') File_Move(backup, target.c_str());
    File_Unlink(temporary);
    return error;
  }
  if (backup[0] != '\0') File_Unlink(backup);
  return Err_None;
}

// A local file's state as its listing gives it: to the second.
Err iSynchro_LocalState(const std::string &path, FileState *state) {
  Err error = File_GetState(path.c_str(), state);
  state->modified.milliseconds = 0;
  return error;
}

// Writes what fill delivers into a temporary file beside target and puts it
// in place; 9 when a known size (expected >= 0) was not met.
Err iSynchro_ReceiveLocal(const std::function<Err(Stream *, uint64_t *)> &fill, int64_t expected,
                          const std::string &target, FileState *state) {
  char temporary[OS_TEXT_BUFFER_SIZE];
  Err error = iSynchro_LocalTemporary(target, temporary);
  File *file = nullptr;
  if (error == Err_None) error = File_Open(temporary, FileOpenMode_Write, &file);
  if (error != Err_None) return error;
  uint64_t count = 0;
  error = fill(File_GetStream(file), &count);
  if (error == Err_None && expected >= 0 && count != static_cast<uint64_t>(expected))
    error = Err_Ended;
  if (error == Err_None) error = File_Flush(file);
  File_Close(file);
  if (error != Err_None) {
    File_Unlink(temporary);
    return error;
  }
  error = iSynchro_CommitLocal(temporary, target);
  return error == Err_None ? iSynchro_LocalState(target, state) : error;
}

// ---- FTP targets ----

std::string iSynchro_RemoteTemporary(const std::string &target) {
  char name[64];
  std::snprintf(name, sizeof name, ".xfer%d.part", OS_Random());
  return iSynchro_Join(iSynchro_Parent(target), name);
}

Err iSynchro_CommitRemote(FTPc *ftp, const std::string &temporary, const std::string &target) {
  Err error = FTPc_MoveFile(ftp, temporary.c_str(), target.c_str(), nullptr);
  if (error != Err_None && FTPc_DeleteFile(ftp, target.c_str(), nullptr) == Err_None) {
    // A server that renames over nothing: the old file is gone, so the
    // whole new one stays under its temporary name when this fails too.
    return FTPc_MoveFile(ftp, temporary.c_str(), target.c_str(), nullptr);
  }
  if (error != Err_None) FTPc_DeleteFile(ftp, temporary.c_str(), nullptr);
  return error;
}

// A server file's state as the folder's listing gives it, so that the next
// run compares like with like; SIZE and MDTM when that listing fails.
void iSynchro_RemoteState(FTPc *ftp, const std::string &path, FileState *state) {
  Stream *memory = MemoryStream_New(0, nullptr);
  std::vector<Listed> listed;
  if (memory != nullptr &&
      FTPc_GetDirectoryListStream(ftp, path.c_str(), 2, memory, 0, nullptr) == Err_None)
    read_listing(nullptr, memory, &listed);
  Stream_Delete(memory);
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (listed.size() == 1 && listed[0].name == name) {
    *state = listed[0].state;
    return;
  }
  *state = iSynchro_UnknownState();
  uint32_t size = 0;
  if (FTPc_FileSize(ftp, path.c_str(), &size, nullptr) == Err_None) state->size = size;
  Time time{};
  if (FTPc_ModTime(ftp, path.c_str(), &time, nullptr) == Err_None) state->modified = time;
}

// Stores count bytes of source (kToTheEnd: all) under a temporary name and
// puts it in place; 9 when a known count was not met.
Err iSynchro_SendRemote(FTPc *ftp, Stream *source, uint64_t count, const std::string &target,
                        FileState *state) {
  std::string temporary = iSynchro_RemoteTemporary(target);
  uint64_t done = 0;
  Err error = FTPc_Store64(ftp, temporary.c_str(), source, count, &done, nullptr);
  if (error == Err_None && count != kToTheEnd && done != count) error = Err_Ended;
  if (error != Err_None) {
    FTPc_DeleteFile(ftp, temporary.c_str(), nullptr);
    return error;
  }
  error = iSynchro_CommitRemote(ftp, temporary, target);
  if (error == Err_None) iSynchro_RemoteState(ftp, target, state);
  return error;
}

// ---- Copies by kind ----

Err iSynchro_FileToFile(Synchro *s, const std::string &from, const std::string &to,
                        FileState *state) {
  char temporary[OS_TEXT_BUFFER_SIZE];
  Err error = iSynchro_LocalTemporary(to, temporary);
  FileCopyIterator *copy = nullptr;
  if (error == Err_None) error = File_CopyStart(from.c_str(), temporary, 0, &copy);
  while (error == Err_None && copy != nullptr) {
    if (stop_requested(s)) error = Err_Cancel;
    if (error == Err_None) error = File_CopyEnd(&copy);
  }
  if (error != Err_None) {
    File_CopyAbort(copy);
    return error;
  }
  error = iSynchro_CommitLocal(temporary, to);
  return error == Err_None ? iSynchro_LocalState(to, state) : error;
}

Err iSynchro_FileToFTP(FTPc *ftp, const std::string &from, const std::string &to,
                       FileState *state) {
  FileState local{};
  Err error = File_GetState(from.c_str(), &local);
  if (error == Err_None && (!local.exists || local.is_directory)) error = Err_NotFound;
  File *file = nullptr;
  if (error == Err_None) error = File_Open(from.c_str(), FileOpenMode_Read, &file);
  if (error != Err_None) return error;
  error = iSynchro_SendRemote(ftp, File_GetStream(file), local.size, to, state);
  File_Close(file);
  return error;
}

Err iSynchro_FTPToFile(FTPc *ftp, const std::string &from, const std::string &to,
                       FileState *state) {
  uint64_t size = 0;
  int64_t expected = FTPc_FileSize64(ftp, from.c_str(), &size, nullptr) == Err_None
                         ? static_cast<int64_t>(size)
                         : -1;
  return iSynchro_ReceiveLocal(
      [&](Stream *into, uint64_t *count) {
        return FTPc_Retrieve64(ftp, from.c_str(), into, count, nullptr);
      },
      expected, to, state);
}

Err iSynchro_FTPToFTP(Synchro *s, FTPc *source, FTPc *target, const std::string &from,
                      const std::string &to, FileState *state) {
  std::string temporary = iSynchro_RemoteTemporary(to);
  Err error = FTPc_StartMoveServerFile(source, target, from.c_str(), temporary.c_str(), nullptr);
  while (error == Err_None || error == Err_Block) {
    error = FTPc_EndMoveServerFile(source, target, nullptr);
    if (error != Err_Block) break;
    if (stop_requested(s)) {
      FTPc_CancelMoveServerFile(source, target, nullptr);
      error = Err_Cancel;
      break;
    }
    OS_Delay(0.02f);
  }
  if (error != Err_None) {
    FTPc_DeleteFile(target, temporary.c_str(), nullptr);
    return error;
  }
  error = iSynchro_CommitRemote(target, temporary, to);
  if (error == Err_None) iSynchro_RemoteState(target, to, state);
  return error;
}

Err iSynchro_FromHTTP(HTTPc *http, const Side &target, const std::string &from,
                      const std::string &to, FileState *state) {
  ServerReply reply{};
  Stream *body = nullptr;
  Err error = HTTPc_Get(http, from.c_str(), &reply, &body);
  if (error != Err_None) return error;
  if (reply.reply_class != '2') return Err_NotFound;
  int64_t length = HTTPc_GetContentLength(http);
  if (target.kind == ProtocolType_File)
    return iSynchro_ReceiveLocal(
        [body](Stream *into, uint64_t *count) {
          Pipe pipe = {body, into};
          return Pipe_Pump64(&pipe, kToTheEnd, count);
        },
        length, to, state);
  return iSynchro_SendRemote(target.ftp, body,
                             length >= 0 ? static_cast<uint64_t>(length) : kToTheEnd, to, state);
}

Err iSynchro_ListInto(const Side &side, const std::string &path, Stream *stream) {
  if (side.kind == ProtocolType_File)
    return Directory_GetListStream(path.c_str(), DirectoryListMode_Long, stream);
  return FTPc_GetDirectoryListStream(side.ftp, nullptr, 2, stream, 0, nullptr);
}

}  // namespace

std::string side_path(const Side &side, const std::string &folder, const std::string &name) {
  std::string base = side.url->path != nullptr ? side.url->path : "/";
  return iSynchro_Join(iSynchro_Join(base, folder), name);
}

std::string shown_url(const Side &side, const std::string &folder) {
  URLData shown = *side.url;
  shown.password = nullptr;
  std::string path = side_path(side, folder, "");
  shown.path = const_cast<char *>(path.c_str());
  char text[URL_TEXT_SIZE];
  if (URL_FromData(&shown, text) != Err_None) return path;
  return text;
}

Err open_side(Synchro *s, int index) {
  Side &side = s->side[index];
  if (side.open) return Err_None;
  const URLData *url = side.url;
  switch (side.kind) {
    case ProtocolType_File:
      break;
    case ProtocolType_HTTP: {
      HTTPc *http = nullptr;
      Err error =
          HTTPc_Open(nullptr, url->host, url->port, url->user, url->password, url->path, &http);
      if (error != Err_None) return error;
      std::lock_guard<std::mutex> hold(s->side_lock);
      side.http = http;
      break;
    }
    case ProtocolType_FTP: {
      FTPc *ftp = nullptr;
      ServerReply reply{};
      Err error = FTPc_Open(nullptr, url->host, url->port, FTPc_FlagPassive, &ftp, &reply);
      if (error != Err_None) return error;
      std::string password =
          url->password != nullptr ? url->password : iSynchro_AnonymousPassword();
      error = FTPc_Login(ftp, url->user != nullptr ? url->user : "ftp", password.c_str(), &reply);
      if (error == Err_None) error = FTPc_FileType(ftp, 'I', 'N', nullptr);
      if (error != Err_None) {
        FTPc_Close(ftp, nullptr);
        return error;
      }
      std::lock_guard<std::mutex> hold(s->side_lock);
      side.ftp = ftp;
      break;
    }
    default:
      return Err_Invalid;
  }
  side.open = true;
  return Err_None;
}

void close_side(Synchro *s, int index) {
  Side &side = s->side[index];
  FTPc *ftp = nullptr;
  HTTPc *http = nullptr;
  {
    std::lock_guard<std::mutex> hold(s->side_lock);
    ftp = side.ftp;
    http = side.http;
    side.ftp = nullptr;
    side.http = nullptr;
    side.open = false;
  }
  if (ftp != nullptr) FTPc_Close(ftp, nullptr);
  if (http != nullptr) HTTPc_Close(http);
}

void interrupt_sides(Synchro *s) {
  std::lock_guard<std::mutex> hold(s->side_lock);
  for (Side &side : s->side) {
    if (side.ftp != nullptr) FTPc_CloseSocket(side.ftp);
    if (side.http != nullptr) HTTPc_StoppingConnection(side.http);
  }
}

Err list_side(Synchro *s, int index, const Folder &folder, bool create, std::vector<Listed> *out,
              bool *missing) {
  Side &side = s->side[index];
  *missing = false;
  std::string path = side_path(side, folder.path, "");
  // A folder the table knows names of must be there and be listed: were
  // it read as empty, the other side's copies would be deleted.
  bool known = records_names_on(folder, index);
  create = create && !known;
  if (side.kind == ProtocolType_HTTP) return Err_NotInited;  // an http side cannot be listed
  if (side.kind == ProtocolType_FTP) {
    Err error = FTPc_ChangeDirectory(side.ftp, path.c_str(), nullptr);
    if (error == Err_NoAccess && create) {
      error = FTPc_MakeDirectory(side.ftp, path.c_str(), nullptr);
      if (error == Err_None) error = FTPc_ChangeDirectory(side.ftp, path.c_str(), nullptr);
    } else if (error == Err_NoAccess) {
      *missing = true;
      return known ? Err_NotFound : Err_None;
    }
    if (error != Err_None) return error;
  } else if (side.kind == ProtocolType_File) {
    int is_file = 0;
    char found[OS_TEXT_BUFFER_SIZE];
    Err error = Directory_Find(path.c_str(), create, &is_file, found);
    if (error == Err_NotFound) {
      *missing = true;
      return known ? Err_NotFound : Err_None;
    }
    if (error != Err_None) return error;
  } else {
    return Err_Invalid;
  }
  File *list = nullptr;
  Err error = fwsdk::create_unique_file(SystemDirectory_Cache, "synclist", nullptr, &list);
  if (error != Err_None) return error;
  error = iSynchro_ListInto(side, path, File_GetStream(list));
  // A server that refuses to list an empty folder: nothing to read, which
  // is only believed where the table knows no names.
  bool refused = side.kind == ProtocolType_FTP && error == Err_NoAccess && !known;
  if (refused) error = Err_None;
  if (error == Err_None && !refused) error = File_Seek(list, SeekMode_Begin, 0);
  if (error == Err_None && !refused) error = read_listing(s, File_GetStream(list), out);
  File_Close(list);
  // A local folder that cannot be read lists empty; names the table knows
  // that are still there tell such a listing from an emptied folder.
  if (error == Err_None && out->empty() && known && side.kind == ProtocolType_File) {
    for (const auto &[name, entry] : folder.entries)
      if (entry.recorded[index] && File_Exists(side_path(side, folder.path, name).c_str(), nullptr))
        return Err_NoAccess;
  }
  return error;
}

Err copy_file(Synchro *s, int from, const std::string &folder, const std::string &name,
              FileState *state) {
  const Side &source = s->side[from];
  const Side &target = s->side[1 - from];
  std::string from_path = side_path(source, folder, name);
  std::string to_path = side_path(target, folder, name);
  if (target.kind == ProtocolType_HTTP) return Err_Fail;
  if (source.kind == ProtocolType_HTTP)
    return iSynchro_FromHTTP(source.http, target, from_path, to_path, state);
  if (source.kind == ProtocolType_File && target.kind == ProtocolType_File)
    return iSynchro_FileToFile(s, from_path, to_path, state);
  if (source.kind == ProtocolType_File)
    return iSynchro_FileToFTP(target.ftp, from_path, to_path, state);
  if (target.kind == ProtocolType_File)
    return iSynchro_FTPToFile(source.ftp, from_path, to_path, state);
  return iSynchro_FTPToFTP(s, source.ftp, target.ftp, from_path, to_path, state);
}

Err delete_file(Synchro *s, int index, const std::string &folder, const std::string &name) {
  const Side &side = s->side[index];
  std::string path = side_path(side, folder, name);
  if (side.kind == ProtocolType_FTP) return FTPc_DeleteFile(side.ftp, path.c_str(), nullptr);
  if (side.kind == ProtocolType_File) return File_Unlink(path.c_str());
  return Err_Fail;
}

}  // namespace fwsdk::synchro
