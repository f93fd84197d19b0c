/*
 * Translates between the SDK's path form and native paths, cuts programs and roots out of path
 * texts, and handles a few small files. DosPathToFileName and NativeOfSdkPath are the two
 * directions the other helpers build on; both return their input when it cannot be converted, so a
 * caller cannot tell a failure from a result. The conversions work in fixed buffers of
 * OS_TEXT_BUFFER_SIZE, which is why lengths are checked before the SDK is called.
 */
#include "core/client_paths.h"

#include <fcntl.h>
#include <fwsdk/Error.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace fwc {

std::string GetSystemDirPath(int directory) {
  char path[OS_TEXT_BUFFER_SIZE];
  Err result = Directory_GetSystem(directory, path);
  // Slots 5 and 7 hold native paths; the others are converted.
  if (result == 0 && directory != SystemDirectory_Startup && directory != SystemDirectory_Programs)
    result = WinOSFile_FileNameToDOSName(path, path);
  // result holds the error of the folder lookup or, when that succeeded, of the conversion.
  if (result != 0) {
    Error("SystemDir failed.  Requested Dir: %d  Error code: %d", directory, result);
    return "--error--";
  }
  return path;
}

std::string DosPathToFileName(const std::string &path) {
  char out[OS_TEXT_BUFFER_SIZE];
  // The >= keeps one byte of the buffer for the terminating zero.
  if (path.size() >= sizeof out || WinOSFile_DOSNameToFileName(path.c_str(), out) != 0) return path;
  return out;
}

std::string NativeOfSdkPath(const std::string &sdk_path) {
  char out[OS_TEXT_BUFFER_SIZE];
  if (sdk_path.size() >= sizeof out || WinOSFile_FileNameToDOSName(sdk_path.c_str(), out) != 0)
    return sdk_path;
  return out;
}

std::string NativeOfLocalPath(const std::string &path) {
  if (path.size() >= 3 && path[0] == '/' && path[2] == '|') return NativeOfSdkPath(path);
  return path;
}

std::string NativePathsInText(const std::string &text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    // A path counts only at the start of the text, after white space or after an opening quote or
    // bracket, so the middle of "x/C|/y" is left alone.
    const bool word_start = at == 0 || std::isspace(static_cast<unsigned char>(text[at - 1])) ||
                            std::strchr("\"'(<[", text[at - 1]) != nullptr;
    // The bar must end the text or be followed by a slash: "/C|/a" and "/C|" match, "/C|a" does
    // not.
    if (word_start && text[at] == '/' && at + 2 < text.size() &&
        std::isalpha(static_cast<unsigned char>(text[at + 1])) && text[at + 2] == '|' &&
        (at + 3 == text.size() || text[at + 3] == '/')) {
      // Only the drive root is converted; the rest of the path is copied by the loop. If "/D|/"
      // converts to "/mnt/d/", "/D|/a" becomes "/mnt/d" plus "/a".
      const std::string root = text.substr(at, 3) + "/";
      char native[OS_TEXT_BUFFER_SIZE];
      if (WinOSFile_FileNameToDOSName(root.c_str(), native) == 0 && native[0] == '/') {
        std::string folder = native;
        if (folder.back() == '/') folder.pop_back();
        out += folder;
        at += 3;
        // No slash of the text follows here, so one is added; otherwise a drive whose folder is
        // "/" would vanish from the text.
        if (at == text.size()) out += '/';
        continue;
      }
    }
    out += text[at++];
  }
  return out;
}

std::string JoinDosPaths(const std::string &a, const std::string &b) {
  char out[OS_TEXT_BUFFER_SIZE];
  if (File_CatDir(DosPathToFileName(a).c_str(), DosPathToFileName(b).c_str(), out) != 0) return "";
  return out;
}

std::string GetCommandProgram(const std::string &command_line) {
  if (!command_line.empty() && command_line[0] == '"') {
    size_t close = command_line.find('"', 1);
    // The text starts at index 1, so its length is close - 1. Without a closing quote everything
    // after the first one is taken.
    return command_line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  return command_line.substr(0, command_line.find(' '));
}

std::string GetDriveOrShareRoot(const std::string &path) {
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
    return path.substr(0, 2);
  if (path.rfind("\\\\", 0) == 0) {
    size_t server_end = path.find('\\', 2);
    if (server_end == std::string::npos || server_end == 2) return "";
    size_t share_end = path.find('\\', server_end + 1);
    // Only a path that holds a folder below the share has a share root.
    if (share_end == std::string::npos || share_end == server_end + 1 ||
        share_end + 1 >= path.size())
      return "";
    // For "\\srv\share\dir" server_end is 5 and share_end is 11, so the first 11 characters,
    // "\\srv\share", are returned. "\\srv\share\" gives an empty text.
    return path.substr(0, share_end);
  }
  return "";
}

int DeleteDosFile(const std::string &path) {
  if (path.empty()) return Err_Invalid;
  // The result of the deletion is not passed on: callers get 0 even if there was no such file.
  File_Unlink(DosPathToFileName(path).c_str());
  return 0;
}

bool WriteAllBytes(int fd, const char *data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take fewer bytes than asked, so the loop goes on with the rest.
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

int WriteTextFile(const std::string &path, const char *text, long length) {
  size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  // With O_NOFOLLOW the open fails when the last part of the path is a symbolic link. Mode 0600
  // applies only to a newly created file.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  int error = fd < 0 ? errno : 0;
  while (error == 0 && n > 0) {
    ssize_t written = ::write(fd, text, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    text += written;
    n -= static_cast<size_t>(written);
  }
  // close can report a write error that came late, so it counts as a failure too, but it does not
  // replace an earlier error.
  if (fd >= 0 && ::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    Error("Could not write temp file, error code: %d", Error_FromErrno(error));
    return 1;
  }
  return 0;
}

bool IsEntrustAvailable() {
  constexpr size_t kSearchListLimit = 8192;
  const char *variable = std::getenv("PATH");
  std::string list = variable ? variable : "";
  // An unset or empty PATH gets no separator, and one that already ends in a colon gets no second.
  if (!list.empty() && list.back() != ':') list += ':';
  list +=
      GetSystemDirPath(SystemDirectory_Program) + ":" + GetSystemDirPath(SystemDirectory_Windows);
  if (list.size() > kSearchListLimit) list.resize(kSearchListLimit);
  size_t start = 0;
  // The last folder has no colon after it: end becomes list.size(), start then moves one past it,
  // and the loop stops.
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string folder = list.substr(start, end - start);
    if (!folder.empty()) {
      if (folder.back() != '/') folder += '/';
      struct stat st;
      if (::stat((folder + "entapi32.dll").c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace fwc
