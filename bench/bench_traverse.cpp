// Serializer throughput: 100,000 small records (a string, a few integers, a
// time, a nested record in a size frame) written to and read back from a
// memory stream, each record one Traverse_DataWrite / Traverse_DataRead,
// beside the same data copied as a packed struct array with memcpy, the
// physical limit. Best of several rounds; the sides alternate.
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>
#include <fwsdk/Traverse.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// More than 65,536 records, so the 16-bit flags value wraps within one run.
constexpr int kRecords = 100000;
constexpr int kRounds = 7;

struct Inner {
  uint32_t size;
  uint64_t offset;
};

// Naturally aligned form that the program works with. It can hold padding between fields, so two
// of these are compared field by field in same() and not with memcmp.
struct Item {
  char name[32];
  uint32_t id;
  int32_t delta;
  uint16_t flags;
  uint32_t version;
  Time modified;
  Inner inner;
};

#pragma pack(push, 1)
// Same fields as Item in the same order, with Inner flattened and no padding: flags takes bytes 40
// and 41, and version starts at 42. Fields may therefore be misaligned, which is why main fills
// them with memcpy. Having no padding also lets whole records be compared bytewise.
struct PackedItem {
  char name[32];
  uint32_t id;
  int32_t delta;
  uint16_t flags;
  uint32_t version;
  Time modified;
  uint32_t size;
  uint64_t offset;
};
#pragma pack(pop)

int traverse_inner(Traverse *t, void *data) {
  auto *in = static_cast<Inner *>(data);
  Traverse_Uns32(t, &in->size);
  return Traverse_Uns64(t, &in->offset);
}

// One function describes the record for both directions: main passes it to Traverse_DataWrite and
// Traverse_DataRead, and the traverse decides whether the fields are sources or targets. The order
// of the calls is thus the stream layout, and changing it changes both sides together. A version
// above 1 ends the record before the name is touched.
int traverse_item(Traverse *t, void *data) {
  auto *item = static_cast<Item *>(data);
  if (Traverse_Version(t, 1, &item->version) > 1) return 0;
  Traverse_String(t, sizeof item->name, item->name);
  Traverse_Uns32(t, &item->id);
  Traverse_Int32(t, &item->delta);
  Traverse_Uns16(t, &item->flags);
  Traverse_Time(t, &item->modified);
  uint32_t size = 0;
  // The frame's body repeats for as long as Traverse_EndSize returns nonzero, so what stands
  // inside must give the same result when run again. The size starts at 0 for each record and is
  // shared by the passes of its loop.
  do {
    Traverse_BeginSize(t, &size);
    Traverse_Data(t, traverse_inner, &item->inner);
  } while (Traverse_EndSize(t));
  return 0;
}

// Every field read back equals the one written.
bool same(const Item &a, const Item &b) {
  return std::strcmp(a.name, b.name) == 0 && a.id == b.id && a.delta == b.delta &&
         a.flags == b.flags && a.version == b.version && a.modified.seconds == b.modified.seconds &&
         a.modified.milliseconds == b.modified.milliseconds && a.inner.size == b.inner.size &&
         a.inner.offset == b.inner.offset;
}

double seconds(const std::function<void()> &run) {
  auto start = std::chrono::steady_clock::now();
  run();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

}  // namespace

int main() {
  std::vector<Item> items(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    Item &item = items[i];
    // The longest index, 99999, still gives 15 characters, so the name and its terminator fit the
    // 32 bytes.
    std::snprintf(item.name, sizeof item.name, "file-%06d.dat", i);
    item.id = static_cast<uint32_t>(i);
    item.delta = -i;
    // Wraps at 65,536: record 70,000 gets 4,464.
    item.flags = static_cast<uint16_t>(i & 0xFFFF);
    item.version = 1;
    item.modified = {1700000000u + static_cast<uint32_t>(i), static_cast<uint32_t>(i % 1000)};
    // The cast comes before the shift because offsets pass 32 bits from record 4,096 on (4,096 <<
    // 20 is 2^32). The 64-bit path is thereby exercised with large values.
    item.inner = {static_cast<uint32_t>(i * 3), static_cast<uint64_t>(i) << 20};
  }

  std::vector<Item> back(kRecords);
  std::vector<PackedItem> packed(kRecords), packed_back(kRecords);
  uint64_t stream_bytes = 0;
  // Far longer than a round can take, so the first round replaces each of these.
  double best_write = 1e9, best_read = 1e9, best_copy_in = 1e9, best_copy_out = 1e9;
  bool ok = true;

  for (int round = 0; round < kRounds; ++round) {
    // A new stream each round, so that a write never appends to the previous round's records. The
    // traverse gets a reference of its own; memory is still needed here for MemoryStream_Get and
    // is deleted separately below.
    Stream *memory = MemoryStream_New(0, nullptr);
    Traverse *t = Traverse_New(TraverseOrder_Native, Stream_Reference(memory));
    best_write = std::min(best_write, seconds([&] {
                            for (Item &item : items) Traverse_DataWrite(t, traverse_item, &item);
                          }));
    // Taken between writing and reading, when the stream holds exactly this round's records.
    uint32_t held = 0;
    MemoryStream_Get(memory, &held, nullptr);
    stream_bytes = held;
    // Every round reads into cleared records, so each one is checked anew.
    for (Item &item : back) item = Item{};
    best_read = std::min(best_read, seconds([&] {
                           for (Item &item : back)
                             if (Traverse_DataRead(t, traverse_item, &item) != Err_None) ok = false;
                         }));
    // Compared outside the clock. Testing ok in the condition keeps a failure from being
    // overwritten by a later match, and a failed read skips the comparison altogether.
    for (int i = 0; i < kRecords && ok; ++i) ok = same(back[i], items[i]);
    Traverse_Delete(t);
    Stream_Delete(memory);

    // Copied field by field, since the padded and packed layouts differ and one block copy would
    // not line up. This is the counterpart of the serializer's write.
    best_copy_in = std::min(best_copy_in, seconds([&] {
                              for (int i = 0; i < kRecords; ++i) {
                                const Item &item = items[i];
                                PackedItem &p = packed[i];
                                std::memcpy(p.name, item.name, sizeof p.name);
                                std::memcpy(&p.id, &item.id, sizeof p.id);
                                std::memcpy(&p.delta, &item.delta, sizeof p.delta);
                                std::memcpy(&p.flags, &item.flags, sizeof p.flags);
                                std::memcpy(&p.version, &item.version, sizeof p.version);
                                std::memcpy(&p.modified, &item.modified, sizeof p.modified);
                                std::memcpy(&p.size, &item.inner.size, sizeof p.size);
                                std::memcpy(&p.offset, &item.inner.offset, sizeof p.offset);
                              }
                            }));
    // One block copy between two packed arrays, with no unpacking into Item, so the read side is
    // measured against a stricter limit than the write side.
    best_copy_out =
        std::min(best_copy_out, seconds([&] {
                   std::memcpy(packed_back.data(), packed.data(), sizeof(PackedItem) * kRecords);
                 }));
  }
  // Checks the arrays left by the last round: the block copy bytewise, then the first and last
  // field of each packed record against its source.
  for (int i = 0; i < kRecords && ok; ++i)
    ok = std::memcmp(&packed_back[i], &packed[i], sizeof(PackedItem)) == 0 &&
         std::strcmp(packed[i].name, items[i].name) == 0 &&
         packed[i].offset == items[i].inner.offset;

  // Best times become records per second: 0.01 s for the 100,000 records is 10,000,000 per second.
  // A ratio of 0.25 means a quarter of memcpy's speed.
  const double write_rate = kRecords / best_write, read_rate = kRecords / best_read;
  const double copy_in_rate = kRecords / best_copy_in, copy_out_rate = kRecords / best_copy_out;
  std::printf("%d records, %.1f bytes each in the stream, %zu bytes packed\n", kRecords,
              static_cast<double>(stream_bytes) / kRecords, sizeof(PackedItem));
  std::printf("%-34s %14s %14s %8s\n", "", "Traverse rec/s", "memcpy rec/s", "ratio");
  std::printf("%-34s %14.0f %14.0f %8.3f\n", "write (record -> bytes)", write_rate, copy_in_rate,
              write_rate / copy_in_rate);
  std::printf("%-34s %14.0f %14.0f %8.3f\n", "read (bytes -> record)", read_rate, copy_out_rate,
              read_rate / copy_out_rate);
  std::printf("round trip %s\n", ok ? "ok" : "FAILED");
  // Only the round trip decides the exit status; a slow result still returns 0.
  return ok ? 0 : 1;
}
