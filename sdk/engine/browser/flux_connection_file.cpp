// The connection class of the local file system.
//
// It keeps its current folder itself and never changes the process's: the
// browser's session threads and the rest of the program share that one.
// Its listings are written in the long form the listing parser reads, with
// the entry's real name, its 64-bit size and its date and time of day.
#include <dirent.h>
#include <fcntl.h>
#include <fwsdk/FileCopy.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>
#include <fwsdk/Time.h>
#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/browser/flux_connection.h"
#include "engine/browser/flux_listing.h"

namespace {

using fwsdk::FluxConnection;

// Writes the listing of a folder (or, for "/", of the drives present) in
// the long form, one line per entry.
class LocalLister {
 public:
  // The stream is borrowed: the lister writes to it and leaves closing it to the caller.
  explicit LocalLister(Stream *stream) : stream_(stream) {}

  // Probes all 26 letters and lists those that exist as folders. The time is taken once, so all
  // drives of one listing carry the same date.
  Err list_drives() {
    Time now;
    Time_Get(&now);
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      // For 'C' the path probed is "/C|", while the name written is "C|", without the slash.
      char drive[] = {'/', letter, '|', '\0'};
      int is_directory = 0;
      if (!File_Exists(drive, &is_directory) || !is_directory) continue;
      char name[] = {letter, '|', '\0'};
      Err result = write(true, 0, now, name);
      if (result != Err_None) return result;
    }
    return Err_None;
  }

  // Takes a path in the library's form and turns it into the native one that opendir needs. Any
  // failure to open the folder is reported as Err_NotFound.
  Err list_folder(const char *folder) {
    char native[OS_TEXT_BUFFER_SIZE];
    Err result = WinOSFile_FileNameToDOSName(folder, native);
    if (result != Err_None) return result;
    DIR *listing = ::opendir(native);
    if (listing == nullptr) return Err_NotFound;
    result = Err_None;
    while (const struct dirent *entry = ::readdir(listing)) {
      const char *name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      // A line end inside a name would split its line in two.
      if (std::strpbrk(name, "\r\n") != nullptr) continue;
      struct stat st;
      // The first call follows links, so a link to a folder is listed as a folder. It fails for a
      // link whose target is missing; the second call then describes the link itself, which keeps
      // it in the listing.
      if (::fstatat(::dirfd(listing), name, &st, 0) != 0 &&
          ::fstatat(::dirfd(listing), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        continue;  // gone since it was read
      const bool is_folder = S_ISDIR(st.st_mode);
      // Nanoseconds are cut, not rounded, to milliseconds: 123999999 becomes 123.
      Time modified = {static_cast<uint32_t>(st.st_mtim.tv_sec),
                       static_cast<uint32_t>(st.st_mtim.tv_nsec / 1000000)};
      result = write(is_folder, is_folder ? 0 : static_cast<uint64_t>(st.st_size), modified, name);
      // Leaves the loop instead of returning, so that the folder handle is still closed.
      if (result != Err_None) break;
    }
    ::closedir(listing);
    return result;
  }

 private:
  // Formats one entry and sends it in a single write. A name that does not fit is skipped with
  // Err_None, so the listing goes on; any stream error becomes Err_Ended, which stops both
  // callers.
  Err write(bool folder, uint64_t size, const Time &modified, const char *name) {
    char line[2 * OS_TEXT_BUFFER_SIZE];
    if (!fwsdk::flux_format_long_line(folder, size, modified, name, line, sizeof line))
      return Err_None;  // a name too long for a line is left out
    return Stream_WriteSync(stream_, static_cast<uint32_t>(std::strlen(line)), line, nullptr) ==
                   Err_None
               ? Err_None
               : Err_Ended;
  }

  Stream *stream_;
};

// Serves the browser's operations straight from the file system. Paths pass through resolve, which
// applies the folder kept in current_; transfers hand out the stream of an opened file; and Move
// leaves a running copy in copy_ for EndMove or CancelMove.
class FluxFileConnection final : public FluxConnection {
 public:
  FluxFileConnection(Proxy *proxy, FluxOptions *options, const URLData *url)
      : FluxConnection(proxy, options, url) {
    // Both StartRetrieve and StartStore accept an offset, so interrupted transfers can resume.
    restart_supported_ = 1;
    // The process's folder is read only here, as the starting point; later changes to it have no
    // effect on this object.
    if (Directory_GetCurrent(current_) != Err_None) String_Copy("/", current_);
  }
  // Aborts a copy still running, since its iterator is held nowhere else.
  ~FluxFileConnection() override { File_CopyAbort(copy_); }

  // There is no server to reach or to log in to, so the session steps succeed at once, whatever
  // the user and password.
  Err Open() override { return Err_None; }
  Err Prepare() override { return Err_None; }
  bool IsSecured() override { return false; }
  void Stop() override {}
  const char *GetMessageText() override { return nullptr; }
  void ResetMessageText() override {}
  Err Mirrors(char *) override { return Err_None; }
  Err Login(const char *, const char *) override { return Err_None; }
  Err ChangePassword(const char *, const char *, const char *) override { return Err_None; }
  Err PreLoginCheck() override { return Err_None; }

  // Success alone does not prove that the file is there: state->exists must be checked as well, as
  // StartRetrieve does.
  Err Stat(const char *path, FileState64 *state) override {
    Path full;
    Err result = resolve(path, &full);
    return result != Err_None ? result : File_GetState64(full.text, state);
  }

  // Opens the file at the offset through StartRetrieve, lays a digest stream over it and pumps the
  // bytes through. The variable stream then holds the digest stream, so the one Stream_Delete at
  // the end serves success and failure alike.
  Err RetrieveDigest(const char *path, const char *algorithm, uint64_t offset, uint64_t length,
                     uint32_t *digest_length, void *digest) override {
    Stream *stream = nullptr;
    uint64_t at = offset;
    FileState64 state;
    Err result = StartRetrieve(path, &at, &state, &stream);
    if (result == Err_None) result = DigestStream_New(algorithm, &stream);
    if (result == Err_None) {
      // The pipe has no target: the bytes are read only so that the digest stream sees them.
      Pipe pipe{stream, nullptr};
      uint64_t pumped = 0;
      result = Pipe_Pump64(&pipe, length, &pumped);
      // Asked for 1000 bytes of a 300-byte file from offset 0, the pump ends early and the digest
      // covers the 300.
      if (result == Err_Ended) result = Err_None;  // a shorter file digests what it holds
    }
    if (result == Err_None) result = DigestStream_Get(stream, digest_length, digest);
    if (stream != nullptr) Stream_Delete(stream);
    // A missing file is reported as Err_Unsupported, the same answer as for a digest that cannot
    // be had.
    return result == Err_NotFound ? Err_Unsupported : result;
  }

  // On success the caller owns the stream and must hand it to EndTransfer or AbortTransfer; on
  // failure *stream stays null.
  Err StartRetrieve(const char *path, uint64_t *offset, FileState64 *state,
                    Stream **stream) override {
    *stream = nullptr;
    Path full;
    Err result = resolve(path, &full);
    if (result != Err_None) return result;
    // Without a state the existence test is skipped, and a missing file shows up as the error of
    // File_Open.
    if (state != nullptr) {
      result = File_GetState64(full.text, state);
      if (result != Err_None) return result;
      if (!state->exists) return Err_NotFound;
    }
    File *file = nullptr;
    result = File_Open(full.text, FileOpenMode_Read | mode_bits(), &file);
    if (result != Err_None) return result;
    if (offset != nullptr && *offset != 0) {
      result = File_Seek64(file, SeekMode_Begin, static_cast<int64_t>(*offset));
      if (result != Err_None) {
        // No stream has been handed out yet, so the file must be closed here.
        File_Close(file);
        return result;
      }
    }
    *stream = File_GetStream(file);
    return Err_None;
  }

  Err StartStore(const char *path, uint64_t *offset, Stream **stream) override {
    *stream = nullptr;
    Path full;
    Err result = resolve(path, &full);
    if (result != Err_None) return result;
    File *file = nullptr;
    uint64_t at = offset != nullptr ? *offset : 0;
    // Update mode comes first because it keeps the present content, which a resume needs. If that
    // fails, the file is opened for writing instead, and the offset falls back to 0.
    if (File_Open(full.text, FileOpenMode_Update | mode_bits(), &file) != Err_None) {
      result = File_Open(full.text, FileOpenMode_Write | mode_bits(), &file);
      if (result != Err_None) return result;
      at = 0;
    }
    if (at != 0) {
      // A resume goes on from the offset while the file reaches it, else
      // from its end: a seek past the end would succeed and leave a hole of
      // zero bytes in the file. From the start when even the end is unknown.
      int64_t end = -1;
      if (File_Seek64(file, SeekMode_End, 0) == Err_None) end = File_Tell64(file);
      if (end < 0) {
        File_Seek64(file, SeekMode_Begin, 0);
        at = 0;
      } else if (at > static_cast<uint64_t>(end) ||
                 File_Seek64(file, SeekMode_Begin, static_cast<int64_t>(at)) != Err_None) {
        File_Seek64(file, SeekMode_End, 0);
        at = static_cast<uint64_t>(end);
      }
    }
    // The caller must send from the offset returned here, not from the one it passed. For a
    // 500-byte file, 300 stays 300, but 800 comes back as 500.
    if (offset != nullptr) *offset = at;
    *stream = File_GetStream(file);
    return Err_None;
  }

  Err EndTransfer(Stream *stream) override {
    Stream_Delete(stream);
    return Err_None;
  }
  // Nothing marks the file for removal, so the part already stored remains for a later StartStore
  // to resume.
  Err AbortTransfer(Stream *stream) override { return EndTransfer(stream); }

  // The target connection is not used: both paths are resolved against this object's current
  // folder.
  Err Move(FluxConnection *, const char *source_path, const char *target_path, int move,
           int *pending) override {
    Path from, to;
    Err result = resolve(source_path, &from);
    if (result == Err_None) result = resolve(target_path, &to);
    if (result != Err_None) return result;
    // Only one copy can run per object. The earlier one is aborted before its iterator is
    // overwritten, but only once both new paths have resolved.
    File_CopyAbort(copy_);
    copy_ = nullptr;
    result = File_CopyStart(from.text, to.text, move, &copy_);
    // -1 tells the caller that a copy is still under way and EndMove is due; 0 that nothing is
    // left to do.
    if (pending != nullptr) *pending = copy_ != nullptr ? -1 : 0;
    return result;
  }
  Err EndMove(FluxConnection *, int *pending) override {
    // File_CopyEnd gets the address of copy_ and can clear it. While it stays set, pending remains
    // -1 and the caller has to call again.
    Err result = copy_ != nullptr ? File_CopyEnd(&copy_) : Err_None;
    if (pending != nullptr) *pending = copy_ != nullptr ? -1 : 0;
    return result;
  }
  Err CancelMove(FluxConnection *) override {
    File_CopyAbort(copy_);
    // Cleared so that neither the destructor nor the next Move aborts the same iterator twice.
    copy_ = nullptr;
    return Err_None;
  }

  bool IsUsedByTransfer() override { return false; }
  bool IsUsedByBrowser() override { return true; }

  Err MakeFolder(const char *path) override {
    Path full;
    Err result = resolve(path, &full);
    return result != Err_None ? result : Directory_New(full.text);
  }

  Err ChangeFolder(const char *path) override {
    Path full;
    Err result = resolve(path, &full);
    if (result != Err_None) return result;
    int is_directory = 0;
    // "/" stands for the list of drives, so it is accepted without a look at the file system.
    // Other paths must name an existing folder; on failure current_ keeps its old value.
    if (std::strcmp(full.text, "/") != 0 &&
        (!File_Exists(full.text, &is_directory) || !is_directory))
      return Err_NotFound;
    String_Copy(full.text, current_);
    return Err_None;
  }

  Err RemoveFolder(const char *path) override {
    Path full;
    Err result = resolve(path, &full);
    return result != Err_None ? result : Directory_Delete(full.text);
  }

  Err GetCurrentFolder(char *out) override {
    String_Copy(current_, out);
    return Err_None;
  }

  Err Rename(const char *old_path, const char *new_path) override {
    Path from, to;
    Err result = resolve(old_path, &from);
    if (result == Err_None) result = resolve(new_path, &to);
    return result != Err_None ? result : File_Move(from.text, to.text);
  }

  // Null and "/" both list the drives; null does not mean the current folder. A missing folder is
  // made first if create is set, and a path that names a file gives Err_Invalid.
  Err ListToStream(const char *path, int create, Stream *stream) override {
    LocalLister lister(stream);
    if (path == nullptr || std::strcmp(path, "/") == 0) return lister.list_drives();
    Path full;
    Err result = resolve(path, &full);
    if (result != Err_None) return result;
    int is_directory = 0;
    if (File_Exists(full.text, &is_directory)) {
      if (!is_directory) return Err_Invalid;
    } else {
      if (!create) return Err_NotFound;
      result = Directory_New(full.text);
      if (result != Err_None) return result;
    }
    return lister.list_folder(full.text);
  }

  Err EndList() override { return Err_None; }

  Err DeleteFile(const char *path) override {
    Path full;
    Err result = resolve(path, &full);
    return result != Err_None ? result : File_Unlink(full.text);
  }

  // Nothing to close: an open file goes with its transfer's stream, and a running copy is aborted
  // by the destructor.
  void Close() override {}

 private:
  struct Path {
    // The same size as current_, so a resolved path can be copied there without a length check.
    char text[OS_TEXT_BUFFER_SIZE];
  };

  // An absolute path as it is; a relative one below the current folder.
  Err resolve(const char *path, Path *out) const {
    if (path == nullptr) return Err_Parameter;
    // A result equal to the buffer size already means too long, because the end mark needs a byte
    // too. Such a path is refused with Err_Exceed rather than used cut short, which could name
    // another file.
    if (path[0] == '/')
      return String_CopyMax(path, sizeof out->text, out->text) < static_cast<int>(sizeof out->text)
                 ? Err_None
                 : Err_Exceed;
    return File_CatDir(current_, path, out->text);
  }

  // Read at each open, so a change of text mode affects later transfers, not those already
  // running.
  uint32_t mode_bits() const { return text_mode_ ? FileOpenMode_Text : 0; }

  // Set only by the constructor and ChangeFolder.
  char current_[OS_TEXT_BUFFER_SIZE];
  FileCopyIterator *copy_ = nullptr;  // the running copy of Move
};

}  // namespace

namespace fwsdk {

// Returns null instead of throwing when memory runs out; the caller owns the object.
FluxConnection *flux_new_file_connection(Proxy *proxy, FluxOptions *options, const URLData *url) {
  return new (std::nothrow) FluxFileConnection(proxy, options, url);
}

}  // namespace fwsdk
