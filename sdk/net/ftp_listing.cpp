// FTP listings: NLST and LIST over a data connection into a stream, a file
// or a directory iteration, with "-la" dropped for the rest of the session
// once a server refuses it.
#include <fwsdk/FTPc.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>

#include "foundation/file_internal.h"
#include "net/ftp_internal.h"

namespace {

constexpr int kListLong = 2;
constexpr int kListUnsupported = 3;

// One listing over a fresh data connection, everything it sends into
// stream.
Err iListing_Once(FTPc *session, const char *verb, Stream *stream, ServerReply *reply) {
  Stream *data = nullptr;
  const char *argument = session->list_arguments ? "-la" : nullptr;
  Err result = fwsdk::ftp_start_transfer(session, verb, argument, &data, reply);
  if (result != Err_None) return result;
  uint64_t moved = 0;
  return fwsdk::ftp_finish_transfer(session, data, data, stream, UINT64_MAX, &moved, reply);
}

}  // namespace

extern "C" {

FWSDK_API Err FTPc_GetDirectoryListStream(FTPc *session, const char *path, int kind, Stream *stream,
                                          int change_folder, ServerReply *reply) {
  if (session == nullptr) return Err_Parameter;
  if (kind == kListUnsupported) return Err_Fail;
  if (kind < 0 || kind > kListUnsupported || stream == nullptr) return Err_Parameter;
  const char *verb = kind == kListLong ? "LIST" : "NLST";
  fwsdk::FtpReplyOut out(reply);
  fwsdk::FtpSessionLock lock(session);
  if (change_folder && path != nullptr) {
    Err result = FTPc_ChangeDirectory(session, path, out);
    if (result != Err_None) return result;
  }
  const bool had_arguments = session->list_arguments != 0;
  Err result = iListing_Once(session, verb, stream, out);
  if (result != Err_None && had_arguments && out.get()->reply_code == 550) {
    // The server does not take "-la": never again on this session.
    session->list_arguments = 0;
    result = iListing_Once(session, verb, stream, out);
  }
  return result;
}

FWSDK_API Err FTPc_GetDirectoryList(FTPc *session, const char *path, int kind,
                                    const char *file_path, int change_folder, ServerReply *reply) {
  if (session == nullptr || file_path == nullptr) return Err_Parameter;
  File *file = nullptr;
  Err result = File_Open(file_path, FileOpenMode_Write | FileOpenMode_Text, &file);
  if (result != Err_None) return result;
  result =
      FTPc_GetDirectoryListStream(session, path, kind, File_GetStream(file), change_folder, reply);
  if (result != Err_None) File_SetTemporary(file, 1);  // no file left behind
  File_Close(file);
  return result;
}

FWSDK_API Err FTPc_StartDirectoryList(FTPc *session, const char *path, int kind,
                                      DirectoryList **list, ServerReply *reply) {
  if (session == nullptr || list == nullptr) return Err_Parameter;
  *list = nullptr;
  // A file of our own, claimed exclusively in the private temporary folder,
  // deleted when closed unless the iteration takes it over.
  File *file = nullptr;
  Err result = fwsdk::create_list_file("ftpcList", &file);
  if (result != Err_None) return result;
  result = FTPc_GetDirectoryListStream(session, path, kind, File_GetStream(file), 1, reply);
  if (result != Err_None) {
    File_Close(file);
    return result;
  }
  char list_path[OS_TEXT_BUFFER_SIZE];
  String_CopyMax(File_GetName(file), sizeof list_path, list_path);
  File_SetTemporary(file, 0);
  File_Close(file);
  result = Directory_StartFileList(path, list_path, 1, kind, list);
  if (result != Err_None) File_Unlink(list_path);
  return result;
}

}  // extern "C"
