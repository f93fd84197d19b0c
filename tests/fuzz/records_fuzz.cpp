// Fuzz target: the engine's files, as another program or a damaged disk may
// leave them. A preferences file is read over the defaults and written
// again; a saved mirror list is read, written and read back to the same
// URLs and marks; a server statistics table (names or throughputs) is
// loaded, asked and flushed; a ';'-separated mirror text is split.
//
// Built with -DFUZZ_WRITE_SEEDS this file is instead a small program that
// writes a preferences file and a mirror list record into a folder.
#include <fwsdk/OS.h>
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/Stream.h>
#include <fwsdk/Traverse.h>
#include <fwsdk/URL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/prefs/prefs_internal.h"
#include "engine/stats/server_stats.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/fuzz_traverse.h"

namespace {

// A file of the bytes in /tmp, as its native and its SDK path.
struct TempFile {
  // mkstemp replaces the X's in place, so this has to be a writable array and not a pointer to a
  // literal.
  char native[32] = "/tmp/fwsdk-record-XXXXXX";
  bool made = false;
  TempFile(const void *data, size_t size) {
    const int fd = ::mkstemp(native);
    if (fd < 0) return;
    // An empty input counts as made without a write, as data may then be null; a short write
    // leaves made false, so callers skip the file.
    made = size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size);
    ::close(fd);
  }
  // Removing the file here covers every early return of the functions that hold one.
  ~TempFile() { ::unlink(native); }
  std::string sdk_path() const { return std::string("/C|") + native; }
};

// The first read's result is ignored on purpose: a damaged file may be refused, and whatever it
// left over the defaults is still written out. Only the second read is checked, since a file the
// writer reported as good must be readable.
void read_prefs(const fwfuzz::Input &input) {
  TempFile file(input.rest(), input.rest_size());
  if (!file.made) return;
  auto prefs = std::make_unique<QRTPrefs>();
  fwsdk::prefs_set_defaults(prefs.get());
  fwsdk::prefs_read_file(file.sdk_path().c_str(), prefs.get());
  fwsdk::prefs_terminate_texts(prefs.get());
  // Made empty, only to get a unique path for the writer.
  TempFile copy(nullptr, 0);
  if (copy.made && fwsdk::prefs_write_file(prefs.get(), copy.sdk_path().c_str()) == Err_None) {
    auto again = std::make_unique<QRTPrefs>();
    fwsdk::prefs_set_defaults(again.get());
    FUZZ_CHECK(fwsdk::prefs_read_file(copy.sdk_path().c_str(), again.get()) == Err_None);
  }
}

// Fits the list's traverse function to TraverseProc. The data is the address of the head pointer,
// not the head itself, so that reading can set the caller's list.
int traverse_list(Traverse *t, void *data) {
  return iMirrorList_Traverse(t, static_cast<MirrorList **>(data));
}

// The URL texts of a list with their tried marks.
std::vector<std::string> list_rows(const MirrorList *list) {
  std::vector<std::string> rows;
  for (const MirrorList *node = list; node != nullptr; node = node->next) {
    char text[URL_TEXT_SIZE];
    // A URL that gives no text still adds a row, so the two lists are compared on length as well.
    if (URL_FromData(&node->url, text) != Err_None) text[0] = '\0';
    rows.push_back(std::string(node->tried ? "tried " : "") + text);
  }
  return rows;
}

// Takes the head by value, so the address passed on is that of a local copy. The byte order must
// stay the same as in read_list.
std::vector<uint8_t> write_list(MirrorList *list) {
  return fwfuzz::written_record(TraverseOrder_Native, traverse_list, &list);
}

MirrorList *read_list(const void *bytes, size_t size) {
  MirrorList *list = nullptr;
  if (fwfuzz::read_record(TraverseOrder_Native, bytes, size, traverse_list, &list) != Err_None) {
    // A read that fails midway may have built some nodes already; they are released here and the
    // caller sees null.
    iMirrorList_Release(list);
    list = nullptr;
  }
  return list;
}

void read_mirror_record(const fwfuzz::Input &input) {
  MirrorList *list = read_list(input.rest(), input.rest_size());
  if (list == nullptr) return;
  const std::vector<uint8_t> bytes = write_list(list);
  // written_record returns no bytes when writing fails, and the list is not null here, so empty
  // means a failed write.
  FUZZ_CHECK(!bytes.empty());
  MirrorList *again = read_list(bytes.data(), bytes.size());
  FUZZ_CHECK(again != nullptr);
  FUZZ_CHECK(list_rows(list) == list_rows(again));
  iMirrorList_Release(again);
  iMirrorList_Release(list);
}

void split_mirror_text(const std::string &text) {
  // For "a;b;c" cut is 1: "a" starts the list and "b;c" is added. Without a ';' substr takes the
  // whole text and nothing is added.
  const size_t cut = text.find(';');
  MirrorList *list = nullptr;
  if (iMirrorList_New(text.substr(0, cut).c_str(), &list) != Err_None) return;
  if (cut != std::string::npos) iMirrorList_Add(list, text.c_str() + cut + 1, nullptr);
  URLData *next = nullptr;
  while (iMirrorList_NextUntried(list, &next) == Err_None) {
    // Marking moves the loop on to the next URL, and has to come before the delete because it
    // reads next.
    iMirrorList_MarkFailed(list, next);
    Memory_Delete(next);
  }
  FUZZ_CHECK(iMirrorList_CountUntried(list) == 0);
  iMirrorList_Release(list);
}

void load_statistics(const fwfuzz::Input &input, const char *name) {
  char folder[OS_TEXT_BUFFER_SIZE];
  char path[OS_TEXT_BUFFER_SIZE];
  if (Directory_GetSystem(SystemDirectory_Cache, folder) != Err_None ||
      File_CatDir(folder, name, path) != Err_None)
    return;
  File *file = nullptr;
  if (File_Open(path, FileOpenMode_Write, &file) != Err_None) return;
  uint32_t written = 0;
  Stream_Write(File_GetStream(file), static_cast<uint32_t>(input.rest_size()), input.rest(),
               &written);
  File_Close(file);
  iServerStats_EnableSave(1);
  if (iServerStats_Init() == Err_None) {
    URLData *url = nullptr;
    if (URL_NewData("ftp://files.example:2121/pub", &url) == Err_None) {
      iServerStats_GetThroughput(url);
      iServerStats_RecordThroughput(url, 1000.0f);
      iServerStats_RecordAddress(url, 0x0100007Fu);
      Memory_Delete(url);
    }
    iServerStats_Exit();
  }
  // Runs after the statistics have shut down, and also when they did not start, so the next input
  // does not find this file.
  File_Unlink(path);
}

}  // namespace

#ifndef FUZZ_WRITE_SEEDS

// The first byte modulo 5 picks the reader, so 7 loads "names.ovc"; an empty input goes to the
// preferences. Cases 0 and 1 must match the choice bytes main writes into the seeds.
FUZZ_TARGET(records) {
  const fwfuzz::Input input{data, size};
  switch (input.choice(5)) {
    case 0:
      read_prefs(input);
      break;
    case 1:
      read_mirror_record(input);
      break;
    case 2:
      load_statistics(input, "names.ovc");
      break;
    case 3:
      load_statistics(input, "through.ovc");
      break;
    default: {
      std::string text = input.text();
      if (text.find('\0') != std::string::npos) text.resize(text.find('\0'));
      split_mirror_text(text);
      break;
    }
  }
  return 0;
}

#else

// Puts the choice byte ahead of the record, the layout fwfuzz::Input takes apart.
void write_seed(const std::string &path, unsigned char choice, const std::vector<uint8_t> &bytes) {
  if (FILE *f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(&choice, 1, 1, f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  const std::string folder = argv[1];
  auto prefs = std::make_unique<QRTPrefs>();
  fwsdk::prefs_set_defaults(prefs.get());
  std::strcpy(prefs->socks_password, "secret");
  TempFile file(nullptr, 0);
  if (fwsdk::prefs_write_file(prefs.get(), file.sdk_path().c_str()) == Err_None) {
    std::vector<uint8_t> bytes;
    // fopen needs the native path, while prefs_write_file was given the SDK form of the same file.
    if (FILE *f = std::fopen(file.native, "rb")) {
      // An int, so that a 0xFF byte is not taken for EOF.
      int c = 0;
      while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
      std::fclose(f);
    }
    write_seed(folder + "/prefs", 0, bytes);
  }
  MirrorList *list = nullptr;
  if (iMirrorList_New("ftp://a.example/pub/file.zip", &list) == Err_None) {
    // Gives the seed three URLs in two schemes, one with a login and a port.
    iMirrorList_Add(list, "http://user:pw@b.example:8080/file.zip;ftp://c.example/f", nullptr);
    write_seed(folder + "/mirrors", 1, write_list(list));
    iMirrorList_Release(list);
  }
  return 0;
}

#endif
