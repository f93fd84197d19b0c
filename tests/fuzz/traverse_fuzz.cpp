// Fuzz target: random bytes read as a few representative records (tags,
// versions, fixed and allocated strings, arrays, nested size frames) from a
// memory stream, in both byte orders. A read either succeeds, and the record
// is written back and freed, or fails, and the Delete traversal that
// follows must be harmless. Run under AddressSanitizer: no crash, no leak.
//
// Built with -DFUZZ_WRITE_SEEDS this file is instead a small program that
// writes valid records into a folder, the seed corpus.
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>
#include <fwsdk/Traverse.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/fuzz_target.h"

namespace {

struct Inner {
  uint32_t id;
  char *name;
  uint32_t count;
  int32_t *values;
};

struct Outer {
  uint32_t tag;
  uint32_t version;
  char title[12];
  char *note;
  uint32_t list_count;
  char **list;
  Inner inner[2];
  uint32_t fixed_count;
  char *fixed[3];
  uint32_t small_count;
  uint16_t small[4];
  void *block;
  Time time;
  int flag;
  uint64_t range[2];
};

constexpr uint32_t kVersion = 3;

int traverse_inner(Traverse *t, void *data) {
  auto *in = static_cast<Inner *>(data);
  uint32_t size = 0;
  do {
    Traverse_BeginSize(t, &size);
    Traverse_Uns32(t, &in->id);
    Traverse_BString(t, &in->name);
    Traverse_BInt32(t, &in->count, &in->values);
  } while (Traverse_EndSize(t));
  return 0;
}

int traverse_outer(Traverse *t, void *data) {
  auto *r = static_cast<Outer *>(data);
  Traverse_Tag(t, FWSDK_TAG('f', 'u', 'z', 'z'), &r->tag);
  if (Traverse_Version(t, kVersion, &r->version) > 1) return 0;
  Traverse_String(t, sizeof r->title, r->title);
  Traverse_BString(t, &r->note);
  Traverse_BBString(t, &r->list_count, &r->list);
  uint32_t size = 0;
  do {
    Traverse_BeginSize(t, &size);
    Traverse_Data(t, traverse_inner, &r->inner[0]);
  } while (Traverse_EndSize(t));
  if (r->version >= 2) Traverse_Data(t, traverse_inner, &r->inner[1]);
  Traverse_FBString(t, 3, &r->fixed_count, r->fixed);
  Traverse_FUns16(t, 4, &r->small_count, r->small);
  Traverse_MemoryStart(t, 16, &r->block);
  Traverse_MemoryEnd(t, &r->block);
  Traverse_Time(t, &r->time);
  Traverse_Bool(t, &r->flag);
  if (r->version >= 3) Traverse_Range(t, r->range);
  return Traverse_Validate(t, r->small_count <= 4 || r->version < 3);
}

// Every text of a record that was read must end inside its block.
size_t touch_texts(const Outer &r) {
  size_t total = std::strlen(r.title);
  if (r.note != nullptr) total += std::strlen(r.note);
  for (uint32_t i = 0; r.list != nullptr && i < r.list_count; ++i)
    if (r.list[i] != nullptr) total += std::strlen(r.list[i]);
  for (const Inner &in : r.inner) {
    if (in.name != nullptr) total += std::strlen(in.name);
    for (uint32_t i = 0; in.values != nullptr && i < in.count; ++i) total += in.values[i] & 1;
  }
  for (uint32_t i = 0; i < 3 && i < r.fixed_count; ++i)
    if (r.fixed[i] != nullptr) total += std::strlen(r.fixed[i]);
  return total;
}

}  // namespace

#ifndef FUZZ_WRITE_SEEDS

FUZZ_TARGET(traverse) {
  if (size < 1) return 0;
  const int order = data[0] & 1 ? TraverseOrder_Network : TraverseOrder_Native;
  Stream *memory = MemoryStream_New(static_cast<uint32_t>(size - 1), size > 1 ? data + 1 : nullptr);
  if (memory == nullptr) return 0;
  Traverse *t = Traverse_New(order, memory);
  if (t == nullptr) {
    Stream_Delete(memory);
    return 0;
  }
  // Two records in a row: the second starts where the first left the stream.
  for (int round = 0; round < 2; ++round) {
    Outer r;
    std::memset(&r, 0, sizeof r);
    Traverse_DataInit(t, traverse_outer, &r);
    Err result = Traverse_DataRead(t, traverse_outer, &r);
    if (result == Err_None || result == Err_Exceed) {
      volatile size_t sink = touch_texts(r);
      (void)sink;
      Stream *out = MemoryStream_New(0, nullptr);
      Traverse *w = Traverse_New(order, out);
      if (w != nullptr) {
        Traverse_DataWrite(w, traverse_outer, &r);
        Traverse_Delete(w);
      } else {
        Stream_Delete(out);
      }
    }
    Traverse_DataDelete(t, traverse_outer, &r);
    if (result != Err_None && result != Err_Exceed) break;
  }
  Traverse_Delete(t);
  return 0;
}

#else

char *text(const char *s) {
  size_t n = std::strlen(s) + 1;
  auto *copy = static_cast<char *>(Memory_New(n));
  std::memcpy(copy, s, n);
  return copy;
}

// Writes seed files into the folder given: valid records of each version in
// both orders.
int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  int written = 0;
  for (uint32_t version = 1; version <= kVersion; ++version) {
    for (int order : {TraverseOrder_Native, TraverseOrder_Network}) {
      Outer r;
      std::memset(&r, 0, sizeof r);
      Traverse_DataInit(nullptr, traverse_outer, &r);
      r.version = version;
      std::strcpy(r.title, "seed");
      r.note = text("a note");
      r.list_count = 2;
      r.inner[0].count = 3;
      r.inner[1].count = 1;
      Traverse_DataNew(nullptr, traverse_outer, &r);
      r.list[0] = text("first");
      r.inner[0].id = 7;
      r.inner[0].name = text("inner");
      r.inner[0].values[2] = -1;
      if (version >= 2) r.inner[1].name = text("second");
      r.fixed_count = 2;
      r.fixed[1] = text("fixed");
      r.small_count = 3;
      r.time = {1700000000, 5};
      r.flag = 1;
      r.range[1] = 99;
      Stream *out = MemoryStream_New(0, nullptr);
      Traverse *w = Traverse_New(order, Stream_Reference(out));
      Traverse_DataWrite(w, traverse_outer, &r);
      Traverse_DataWrite(w, traverse_outer, &r);
      Traverse_Delete(w);
      uint32_t n = 0;
      void *bytes = nullptr;
      MemoryStream_Get(out, &n, &bytes);
      std::string path = std::string(argv[1]) + "/seed-v" + std::to_string(version) +
                         (order ? "-network" : "-native");
      if (FILE *f = std::fopen(path.c_str(), "wb")) {
        const unsigned char first = order ? 1 : 0;
        std::fwrite(&first, 1, 1, f);
        std::fwrite(bytes, 1, n, f);
        std::fclose(f);
        ++written;
      }
      Memory_Delete(bytes);
      Stream_Delete(out);
      Traverse_DataDelete(nullptr, traverse_outer, &r);
    }
  }
  std::printf("%d seeds written\n", written);
  return written > 0 ? 0 : 1;
}

#endif
