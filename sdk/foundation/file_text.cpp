// Text-mode file operations: the size and positions of a file as the
// line-end filter sends it (every lone LF as CR LF), the test for files
// already in that form, and the two converting copies.
#include <fwsdk/FileCopy.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>

#include <cstring>

#include "foundation/file_internal.h"
#include "foundation/stream_internal.h"

namespace {

constexpr uint32_t kScanBlock = 65536;
constexpr uint32_t kConvertRead = 4096;
constexpr uint32_t kConvertOutput = 8192;

// Counts the bytes the line-end filter delivers for a file read from its
// start, and the CR LF line ends seen before the first lone LF.
struct TextCount {
  uint8_t previous = fwsdk::kCrlfNoPrevious;
  bool lone_lf = false;
  uint64_t crlf_lines = 0;
  uint64_t count = 0;

  // Counts one byte; returns the bytes the filter delivers for it.
  unsigned add(uint8_t byte) {
    unsigned size = fwsdk::crlf_inserts_cr(previous, byte) ? 2 : 1;
    if (byte == '\n') {
      if (size == 2)
        lone_lf = true;
      else if (!lone_lf)
        ++crlf_lines;
    }
    previous = byte;
    count += size;
    return size;
  }

  // The file's first line_count line ends were CR LF: it is in text form.
  bool already_converted(uint32_t line_count) const {
    return line_count > 0 && !lone_lf && crlf_lines >= line_count;
  }
};

struct ScanMethods {
  FileScanProgressMethod progress;
  FileScanCancelMethod cancel;
  void *user_data;
};

// Reads file from its position to the end in 64 KB blocks and offers every
// byte, with its offset from where the scan began, to visit until it returns
// true. After each block: the cancel method (14), then the progress method.
template <typename Visit>
Err iscan(File *file, uint64_t size, const ScanMethods &methods, Visit visit) {
  auto *block = static_cast<uint8_t *>(Memory_New(kScanBlock));
  if (block == nullptr) return Err_Memory;
  uint64_t done = 0;
  Err result = Err_None;
  for (;;) {
    uint32_t got = 0;
    result = File_Read(file, kScanBlock, block, &got);
    if (result == Err_Ended) {
      result = Err_None;
      break;
    }
    if (result != Err_None) break;
    bool stop = false;
    for (uint32_t i = 0; i < got && !stop; ++i) stop = visit(done + i, block[i]);
    if (stop) break;
    done += got;
    if (methods.cancel != nullptr && methods.cancel(methods.user_data) != 0) {
      result = Err_Cancel;
      break;
    }
    if (methods.progress != nullptr) methods.progress(methods.user_data, done, size);
  }
  Memory_Delete(block);
  return result;
}

// Opens a plain file for a scan; NULL when it cannot be opened (or is a
// folder), which the scans take as nothing to count.
File *iopen_for_scan(const char *path, const FileState64 &state) {
  if (!state.exists || state.is_directory) return nullptr;
  File *file = nullptr;
  return File_Open(path, FileOpenMode_Read, &file) == Err_None ? file : nullptr;
}

// Collects converted bytes and writes them to the target a buffer at a time.
struct Output {
  Stream *target;
  uint8_t *buffer;
  uint32_t used = 0;
  Err error = Err_None;

  void flush() {
    if (used > 0 && error == Err_None) error = Stream_WriteSync(target, used, buffer, nullptr);
    used = 0;
  }
  void put(const uint8_t *bytes, size_t n) {
    while (n > 0 && error == Err_None) {
      if (used == kConvertOutput) flush();
      size_t part = n < kConvertOutput - used ? n : kConvertOutput - used;
      std::memcpy(buffer + used, bytes, part);
      used += static_cast<uint32_t>(part);
      bytes += part;
      n -= part;
    }
  }
  void put(uint8_t byte) { put(&byte, 1); }
};

// Replaces every occurrence of a find text while bytes stream through. The
// partial match is kept across reads; on a mismatch the match falls back to
// the longest part of it that can still begin the find text (Knuth-Morris-
// Pratt), so the byte that broke a match is compared again.
struct Replacer {
  const uint8_t *find;
  size_t length;
  const uint8_t *replace;
  size_t replace_length;
  bool ignore_case;
  uint32_t *fallback;  // length entries
  uint8_t *carry;      // the bytes of the partial match, as read
  size_t matched = 0;

  uint8_t fold(uint8_t byte) const {
    return ignore_case ? static_cast<uint8_t>(Char_ToLower(byte)) : byte;
  }

  void prepare() {
    fallback[0] = 0;
    size_t k = 0;
    for (size_t i = 1; i < length; ++i) {
      while (k > 0 && fold(find[i]) != fold(find[k])) k = fallback[k - 1];
      if (fold(find[i]) == fold(find[k])) ++k;
      fallback[i] = static_cast<uint32_t>(k);
    }
  }

  void add(uint8_t byte, Output &out) {
    while (matched > 0 && fold(byte) != fold(find[matched])) {
      size_t keep = fallback[matched - 1];
      out.put(carry, matched - keep);
      std::memmove(carry, carry + (matched - keep), keep);
      matched = keep;
    }
    if (fold(byte) != fold(find[matched])) {
      out.put(byte);
      return;
    }
    carry[matched++] = byte;
    if (matched == length) {
      out.put(replace, replace_length);
      matched = 0;
    }
  }

  void finish(Output &out) {
    out.put(carry, matched);
    matched = 0;
  }
};

enum class Conversion { Unix2DOS, Replace };

Err iconvert(const char *from, const char *to, Conversion kind, const char *find,
             const char *replace, int ignore_case) {
  if (from == nullptr || to == nullptr) return Err_Parameter;
  if (find == nullptr || replace == nullptr || find[0] == '\0') find = replace = nullptr;
  size_t find_length = find != nullptr ? std::strlen(find) : 0;
  if (find_length > FILE_REPLACE_MAX_FIND) return Err_Exceed;

  // One allocation: the read block, the output buffer, and the matcher's
  // fallback table and partial match.
  size_t size = kConvertRead + kConvertOutput + find_length * (sizeof(uint32_t) + 1);
  auto *work = static_cast<uint8_t *>(Memory_New(size));
  if (work == nullptr) return Err_Memory;
  uint8_t *input = work;
  Output out{nullptr, work + kConvertRead};
  Replacer replacer{reinterpret_cast<const uint8_t *>(find),
                    find_length,
                    reinterpret_cast<const uint8_t *>(replace),
                    replace != nullptr ? std::strlen(replace) : 0,
                    ignore_case != 0,
                    reinterpret_cast<uint32_t *>(work + kConvertRead + kConvertOutput),
                    work + kConvertRead + kConvertOutput + find_length * sizeof(uint32_t)};
  if (find_length > 0) replacer.prepare();

  FileState64 state;
  Err result = File_GetState64(from, &state);
  if (result == Err_None && !state.exists) result = Err_NotFound;
  if (result == Err_None && state.is_directory) result = Err_Invalid;
  if (result == Err_None && state.size == 0) result = Err_Fail;  // nothing to convert
  File *source = nullptr;
  File *target = nullptr;
  if (result == Err_None) result = File_Open(from, FileOpenMode_Read, &source);
  if (result == Err_None) result = File_Open(to, FileOpenMode_Write, &target);
  if (result == Err_None) {
    File_SetTemporary(target, 1);  // until the whole text is written
    out.target = File_GetStream(target);
    for (;;) {
      uint32_t got = 0;
      result = File_Read(source, kConvertRead, input, &got);
      if (result != Err_None) break;
      for (uint32_t i = 0; i < got && out.error == Err_None; ++i) {
        uint8_t byte = input[i];
        if (kind == Conversion::Unix2DOS) {
          if (byte == '\r') continue;
          if (byte == '\n') out.put('\r');
          out.put(byte);
        } else if (find_length > 0) {
          replacer.add(byte, out);
        } else {
          out.put(byte);
        }
      }
      if (out.error != Err_None) break;
    }
    if (result == Err_Ended) result = Err_None;
    if (result == Err_None) {
      replacer.finish(out);
      out.flush();
      result = out.error;
    }
    if (result == Err_None) result = File_Flush(target);
    if (result == Err_None) File_SetTemporary(target, 0);
  }
  File_Close(source);
  File_Close(target);
  Memory_Delete(work);
  return result;
}

}  // namespace

extern "C" {

FWSDK_API Err File_CRLFGetState(const char *path, uint32_t line_count,
                                FileScanProgressMethod progress, FileScanCancelMethod cancel,
                                void *user_data, FileState64 *state, uint64_t *text_size) {
  if (path == nullptr || state == nullptr) return Err_Parameter;
  Err result = File_GetState64(path, state);
  if (result != Err_None || text_size == nullptr) return result;
  *text_size = state->size;
  File *file = iopen_for_scan(path, *state);
  if (file == nullptr) return Err_None;
  TextCount count;
  bool converted = false;
  result = iscan(file, state->size, {progress, cancel, user_data}, [&](uint64_t, uint8_t byte) {
    count.add(byte);
    converted = count.already_converted(line_count);
    return converted;
  });
  File_Close(file);
  if (result == Err_None && !converted) *text_size = count.count;
  return result;
}

FWSDK_API Err File_CRLFSeek(File *file, uint32_t line_count, FileScanProgressMethod progress,
                            FileScanCancelMethod cancel, void *user_data, SeekMode mode,
                            uint64_t offset) {
  if (file == nullptr) return Err_Parameter;
  if (mode == SeekMode_Current) return Err_Unsupported;
  Err result = File_Seek64(file, SeekMode_End, 0);
  if (result != Err_None || mode == SeekMode_End) return result;
  int64_t end = File_Tell64(file);
  if (end < 0) return Err_Fail;
  const uint64_t size = static_cast<uint64_t>(end);
  result = File_Seek64(file, SeekMode_Begin, 0);
  if (result != Err_None || offset == 0) return result;

  TextCount count;
  bool found = false;
  uint64_t position = size;
  result = iscan(file, size, {progress, cancel, user_data}, [&](uint64_t at, uint8_t byte) {
    uint64_t before = count.count;
    unsigned delivered = count.add(byte);
    if (count.count >= offset) {
      // An offset between an inserted CR and its LF keeps the pair whole:
      // the file is positioned at the LF.
      position = delivered == 2 && before + 1 == offset ? at : at + 1;
      found = true;
    } else if (count.already_converted(line_count)) {
      position = offset < size ? offset : size;
      found = true;
    }
    return found;
  });
  if (result != Err_None) return result;
  return File_Seek64(file, SeekMode_Begin, static_cast<int64_t>(found ? position : size));
}

FWSDK_API Err File_IsDOSTextFile(const char *path, uint32_t line_count, int *flag) {
  if (path == nullptr || flag == nullptr) return Err_Parameter;
  *flag = 1;
  FileState64 state;
  Err result = File_GetState64(path, &state);
  if (result != Err_None) return result;
  File *file = iopen_for_scan(path, state);
  if (file == nullptr) return Err_None;
  TextCount count;
  result = iscan(file, state.size, {nullptr, nullptr, nullptr}, [&](uint64_t, uint8_t byte) {
    count.add(byte);
    if (count.lone_lf) *flag = 0;
    return count.lone_lf || count.already_converted(line_count);
  });
  File_Close(file);
  return result;
}

FWSDK_API Err File_Unix2DOS(const char *from, const char *to) {
  return iconvert(from, to, Conversion::Unix2DOS, nullptr, nullptr, 0);
}

FWSDK_API Err File_ReplaceString(const char *from, const char *to, const char *find,
                                 const char *replace, int ignore_case) {
  return iconvert(from, to, Conversion::Replace, find, replace, ignore_case);
}

}  // extern "C"
