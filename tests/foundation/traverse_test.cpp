// The serializer: byte layouts of every primitive family in both orders,
// overflow and skipping rules, sticky errors, frames, and what a failed
// read leaves behind (nothing, and no pointer to it).
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>
#include <fwsdk/Traverse.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/fw_test.h"
#include "foundation/test_streams.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes two digits at a time and skips blanks between pairs, so a golden string can be spaced to
// show its fields. A digit without its partner would make the step of two run past the end of the
// text.
Bytes hex(const char *text) {
  Bytes out;
  for (const char *p = text; *p != '\0';) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    p += 2;
  }
  return out;
}

// MemoryStream_Get hands out a copy that the caller has to free, so the bytes are moved into a
// vector before the copy goes back through Memory_Delete.
Bytes held_bytes(Stream *stream) {
  uint32_t size = 0;
  void *copy = nullptr;
  EXPECT_EQ(MemoryStream_Get(stream, &size, &copy), Err_None);
  Bytes out(static_cast<uint8_t *>(copy), static_cast<uint8_t *>(copy) + size);
  Memory_Delete(copy);
  return out;
}

// A Traverse over a memory stream: written bytes come back from bytes(),
// reads come from the bytes given.
struct MemoryTraverse {
  // The two raw pointers are released in the destructor, so an object of this type must not be
  // copied: both copies would delete them.
  Traverse *t;
  Stream *memory;
  // The Traverse is given a reference of its own, and this struct keeps another. That lets a test
  // look at the stream through memory while the Traverse is in use, and it is why the destructor
  // has two deletes.
  explicit MemoryTraverse(int order, const Bytes &data = {}) {
    memory =
        MemoryStream_New(static_cast<uint32_t>(data.size()), data.empty() ? nullptr : data.data());
    t = Traverse_New(order, Stream_Reference(memory));
  }
  ~MemoryTraverse() {
    Traverse_Delete(t);
    Stream_Delete(memory);
  }
  Bytes bytes() { return held_bytes(memory); }
  // Tells how many bytes are still unread, which lets a test show that a read stopped where it
  // should and not just that its values were right.
  uint32_t left() { return static_cast<uint32_t>(Stream_ReadAvail(memory)); }
};

// Every field kind a golden case may use.
struct Values {
  // All members start as zero or null. A fresh object can therefore be the target of a read or go
  // straight to the Delete traversal without holding a stray pointer.
  int8_t i8 = 0;
  int16_t i16 = 0;
  int32_t i32 = 0;
  int64_t i64 = 0;
  uint8_t u8 = 0;
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  uint64_t u64 = 0;
  float f32 = 0;
  double f64 = 0;
  uint16_t narray[2] = {};
  // Shared by the counted families: the fixed-room arrays, the allocated arrays and both string
  // lists. A case may use just one of them at a time.
  uint32_t count = 0;
  uint32_t farray[4] = {};
  int16_t *barray = nullptr;
  double *bfloat = nullptr;
  char text[8] = {};
  char *bstring = nullptr;
  char *fbstrings[2] = {};
  char **bbstrings = nullptr;
  uint8_t raw[3] = {};
  uint32_t tag = 0;
  uint32_t version = 0;
  Time time = {};
  TimeData data = {};
  uint64_t range[2] = {};
  int flag = 0;
  Err error = 0;
  FileState state = {};
};

// The copy comes from Memory_New because the Delete traversal will free it; a string from new or
// malloc would not match that. The length includes the terminator.
char *dup_text(const char *text) {
  size_t n = std::strlen(text) + 1;
  char *copy = static_cast<char *>(Memory_New(n));
  std::memcpy(copy, text, n);
  return copy;
}

struct GoldenCase {
  const char *name;
  std::function<void(Values &)> fill;  // the values to write (heap parts freed by the test)
  // One function serves writing, reading and deleting; the mode of the Traverse decides what
  // happens to the fields.
  std::function<void(Traverse *, Values &)> traverse;
  const char *native;
  const char *swapped;
};

// The native column is spelled for a little-endian machine. Some cases write something other than
// the stored field: the tag comes from the call's argument, a flag of 42 becomes the byte 01, and
// a version of 3 is written as 3 although 5 is the current one.
const std::vector<GoldenCase> &golden_cases() {
  static const std::vector<GoldenCase> cases = {
      {"Int8", [](Values &v) { v.i8 = -5; },
       [](Traverse *t, Values &v) { Traverse_Int8(t, &v.i8); }, "fb", "fb"},
      {"Int16", [](Values &v) { v.i16 = 0x1234; },
       [](Traverse *t, Values &v) { Traverse_Int16(t, &v.i16); }, "34 12", "12 34"},
      {"Int32", [](Values &v) { v.i32 = -2; },
       [](Traverse *t, Values &v) { Traverse_Int32(t, &v.i32); }, "fe ff ff ff", "ff ff ff fe"},
      {"Int64", [](Values &v) { v.i64 = 0x0102030405060708; },
       [](Traverse *t, Values &v) { Traverse_Int64(t, &v.i64); }, "08 07 06 05 04 03 02 01",
       "01 02 03 04 05 06 07 08"},
      {"Uns8", [](Values &v) { v.u8 = 0xA5; },
       [](Traverse *t, Values &v) { Traverse_Uns8(t, &v.u8); }, "a5", "a5"},
      {"Uns16", [](Values &v) { v.u16 = 0xBEEF; },
       [](Traverse *t, Values &v) { Traverse_Uns16(t, &v.u16); }, "ef be", "be ef"},
      {"Uns32", [](Values &v) { v.u32 = 0xDEADBEEF; },
       [](Traverse *t, Values &v) { Traverse_Uns32(t, &v.u32); }, "ef be ad de", "de ad be ef"},
      {"Uns64", [](Values &v) { v.u64 = 0xFFEEDDCCBBAA9988u; },
       [](Traverse *t, Values &v) { Traverse_Uns64(t, &v.u64); }, "88 99 aa bb cc dd ee ff",
       "ff ee dd cc bb aa 99 88"},
      {"Float32", [](Values &v) { v.f32 = 1.0f; },
       [](Traverse *t, Values &v) { Traverse_Float32(t, &v.f32); }, "00 00 80 3f", "3f 80 00 00"},
      {"Float64", [](Values &v) { v.f64 = -2.0; },
       [](Traverse *t, Values &v) { Traverse_Float64(t, &v.f64); }, "00 00 00 00 00 00 00 c0",
       "c0 00 00 00 00 00 00 00"},
      {"NUns16", [](Values &v) { v.narray[0] = 1, v.narray[1] = 0x0203; },
       [](Traverse *t, Values &v) { Traverse_NUns16(t, 2, v.narray); }, "01 00 03 02",
       "00 01 02 03"},
      {"FUns32",
       [](Values &v) {
         // The count goes out first and then just that many elements. The room for four does not
         // show in the bytes: two values give 4 + 2 * 4 = 12 bytes.
         v.count = 2;
         v.farray[0] = 7;
         v.farray[1] = 0x0100;
       },
       [](Traverse *t, Values &v) { Traverse_FUns32(t, 4, &v.count, v.farray); },
       "02 00 00 00 07 00 00 00 00 01 00 00", "00 00 00 02 00 00 00 07 00 00 01 00"},
      {"BInt16",
       [](Values &v) {
         // The array must come from Memory_New, since the Delete traversal at the end of the test
         // frees it along with the strings.
         v.count = 2;
         v.barray = static_cast<int16_t *>(Memory_New(4));
         v.barray[0] = -2;
         v.barray[1] = 0x0102;
       },
       [](Traverse *t, Values &v) { Traverse_BInt16(t, &v.count, &v.barray); },
       "02 00 00 00 fe ff 02 01", "00 00 00 02 ff fe 01 02"},
      {"BFloat64",
       [](Values &v) {
         v.count = 1;
         v.bfloat = static_cast<double *>(Memory_New(8));
         v.bfloat[0] = 1.0;
       },
       [](Traverse *t, Values &v) { Traverse_BFloat64(t, &v.count, &v.bfloat); },
       "01 00 00 00 00 00 00 00 00 00 f0 3f", "00 00 00 01 3f f0 00 00 00 00 00 00"},
      {"BUns8 empty", [](Values &) {},
       [](Traverse *t, Values &v) {
         Traverse_BUns8(t, &v.count, reinterpret_cast<uint8_t **>(&v.bstring));
       },
       "00 00 00 00", "00 00 00 00"},
      {"String", [](Values &v) { std::strcpy(v.text, "ab"); },
       [](Traverse *t, Values &v) { Traverse_String(t, sizeof v.text, v.text); },
       "03 00 00 00 61 62 00", "00 00 00 03 61 62 00"},
      {"BString NULL", [](Values &) {},
       [](Traverse *t, Values &v) { Traverse_BString(t, &v.bstring); }, "00 00 00 00",
       "00 00 00 00"},
      {"BString", [](Values &v) { v.bstring = dup_text("xyz"); },
       [](Traverse *t, Values &v) { Traverse_BString(t, &v.bstring); }, "04 00 00 00 78 79 7a 00",
       "00 00 00 04 78 79 7a 00"},
      {"FBString",
       [](Values &v) {
         // The second slot stays null and is stored as length 0 with no text. A real string counts
         // its terminator, so "a" has length 2, and an empty string would remain distinct from
         // null.
         v.count = 2;
         v.fbstrings[0] = dup_text("a");
       },
       [](Traverse *t, Values &v) { Traverse_FBString(t, 2, &v.count, v.fbstrings); },
       "02 00 00 00 02 00 00 00 61 00 00 00 00 00", "00 00 00 02 00 00 00 02 61 00 00 00 00 00"},
      {"BBString",
       [](Values &v) {
         v.count = 2;
         // The table is zeroed so that slot 0 is a proper null string; with plain memory the
         // writer would follow a random pointer.
         v.bbstrings = static_cast<char **>(Memory_NewZero(2 * sizeof(char *)));
         v.bbstrings[1] = dup_text("hi");
       },
       [](Traverse *t, Values &v) { Traverse_BBString(t, &v.count, &v.bbstrings); },
       "02 00 00 00 00 00 00 00 03 00 00 00 68 69 00",
       "00 00 00 02 00 00 00 00 00 00 00 03 68 69 00"},
      {"Raw", [](Values &v) { v.raw[0] = 1, v.raw[1] = 2, v.raw[2] = 3; },
       [](Traverse *t, Values &v) { Traverse_Raw(t, 3, v.raw); }, "01 02 03", "01 02 03"},
      {"Tag", [](Values &) {},
       [](Traverse *t, Values &v) { Traverse_Tag(t, FWSDK_TAG('q', 'r', 't', 'c'), &v.tag); },
       "63 74 72 71", "71 72 74 63"},
      {"Version", [](Values &v) { v.version = 3; },
       [](Traverse *t, Values &v) { Traverse_Version(t, 5, &v.version); }, "03 00 00 00",
       "00 00 00 03"},
      {"Time",
       [](Values &v) {
         v.time = {0x01020304, 999};
       },
       [](Traverse *t, Values &v) { Traverse_Time(t, &v.time); }, "04 03 02 01 e7 03 00 00",
       "01 02 03 04 00 00 03 e7"},
      {"TimeData", [](Values &v) { v.data = {2024, 2, 3, 4, 5, 6, 7, 8}; },
       [](Traverse *t, Values &v) { Traverse_TimeData(t, &v.data); },
       "e8 07 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00 06 00 00 00 07 00 00 00 08 00 "
       "00 00",
       "00 00 07 e8 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00 06 00 00 00 07 00 00 "
       "00 08"},
      {"Range", [](Values &v) { v.range[0] = 1, v.range[1] = 0x100; },
       [](Traverse *t, Values &v) { Traverse_Range(t, v.range); },
       "01 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00",
       "00 00 00 00 00 00 00 01 00 00 00 00 00 00 01 00"},
      {"Bool", [](Values &v) { v.flag = 42; },
       [](Traverse *t, Values &v) { Traverse_Bool(t, &v.flag); }, "01", "01"},
      {"Err", [](Values &v) { v.error = Err_Exceed; },
       [](Traverse *t, Values &v) { Traverse_Err(t, &v.error); }, "0a 00 00 00", "00 00 00 0a"},
      {"FileState",
       [](Values &v) {
         // The first two fields take one byte each and the other three take four, with no padding
         // between them: 14 bytes in all. The struct's layout in memory thus has no influence on
         // the stored form.
         v.state = {1, 0, 0x1000, {5, 6}};
       },
       [](Traverse *t, Values &v) { Traverse_FileState(t, &v.state); },
       "01 00 00 10 00 00 05 00 00 00 06 00 00 00", "01 00 00 00 10 00 00 00 00 05 00 00 00 06"},
      {"Size frame",
       [](Values &v) {
         // The size in front counts the body alone, 2 + 1 = 3 bytes, and not its own four.
         v.u16 = 0x0102;
         v.u8 = 9;
       },
       [](Traverse *t, Values &v) {
         uint32_t size = 0;
         // Traverse_EndSize decides whether the body has to run again, so a frame is written as a
         // loop. The body must produce the same bytes on each pass and must not have side effects
         // that add up.
         do {
           Traverse_BeginSize(t, &size);
           Traverse_Uns16(t, &v.u16);
           Traverse_Uns8(t, &v.u8);
         } while (Traverse_EndSize(t));
       },
       "03 00 00 00 02 01 09", "00 00 00 03 01 02 09"},
  };
  return cases;
}

// Adapts a case to the plain callback type: the case and its values travel together through the
// one data pointer.
int run_case(Traverse *t, void *data) {
  auto *pair = static_cast<std::pair<const GoldenCase *, Values *> *>(data);
  pair->first->traverse(t, *pair->second);
  return 0;
}

// The run function is a parameter so that write, read and delete share the same path. The pair
// lives on this stack frame, which is enough because the traversal is finished when the call
// returns.
Err traverse_case(Err (*run)(Traverse *, TraverseProc, void *), Traverse *t, const GoldenCase &c,
                  Values &v) {
  std::pair<const GoldenCase *, Values *> pair{&c, &v};
  return run(t, run_case, &pair);
}

// Writes the case's values, compares with the golden bytes, reads the golden
// bytes into fresh values and writes those again: the same bytes come out.
TEST(TraverseGolden, EveryFamilyInBothOrders) {
  for (const GoldenCase &c : golden_cases()) {
    // The order is also used as a truth value to choose the golden column, which relies on
    // TraverseOrder_Native being zero.
    for (int order : {TraverseOrder_Native, TraverseOrder_Network}) {
      SCOPED_TRACE(std::string(c.name) + (order ? " swapped" : " native"));
      const Bytes expected = hex(order ? c.swapped : c.native);
      Values written;
      c.fill(written);
      {
        MemoryTraverse out(order);
        EXPECT_EQ(traverse_case(Traverse_DataWrite, out.t, c, written), Err_None);
        EXPECT_EQ(out.bytes(), expected);
      }
      Values read;
      {
        MemoryTraverse in(order, expected);
        EXPECT_EQ(traverse_case(Traverse_DataRead, in.t, c, read), Err_None);
        // Reading must use up the golden bytes exactly. A reader that took too few would otherwise
        // pass here and upset the next field in a real file.
        EXPECT_EQ(in.left(), 0u);
        MemoryTraverse again(order);
        EXPECT_EQ(traverse_case(Traverse_DataWrite, again.t, c, read), Err_None);
        EXPECT_EQ(again.bytes(), expected);
      }
      // Deleting needs no stream, so the Traverse may be null. Both value sets own heap parts: one
      // from fill, one built by the read. The pointers must be null afterwards, so that a second
      // delete finds nothing to free.
      EXPECT_EQ(traverse_case(Traverse_DataDelete, nullptr, c, read), Err_None);
      EXPECT_EQ(traverse_case(Traverse_DataDelete, nullptr, c, written), Err_None);
      EXPECT_EQ(read.bstring, nullptr);
      EXPECT_EQ(read.bbstrings, nullptr);
    }
  }
}

// Traverse_Bool returns the flag and not an error code, so a record can branch on it directly. The
// byte 07 becomes 1 in both the result and the variable.
TEST(TraverseGolden, BoolReadsAnyNonZeroByteAsOne) {
  MemoryTraverse in(TraverseOrder_Native, hex("07 00"));
  Traverse_SetMode(in.t, TraverseMode_Read);
  int flag = 0;
  EXPECT_EQ(Traverse_Bool(in.t, &flag), 1);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(Traverse_Bool(in.t, &flag), 0);
  EXPECT_EQ(flag, 0);
}

TEST(TraverseGolden, LargeSwappedArraysCrossTheLocalBlockAndTheWriteBuffer) {
  std::vector<uint32_t> values(3000);
  // The multiplication wraps for large i, which is fine for unsigned numbers. The four bytes of a
  // value differ once i passes 255, so a wrong byte order would show.
  for (uint32_t i = 0; i < values.size(); ++i) values[i] = i * 0x01010101u;
  MemoryTraverse out(TraverseOrder_Network);
  Traverse_SetMode(out.t, TraverseMode_Write);
  Traverse_Start(out.t);
  EXPECT_EQ(Traverse_NUns32(out.t, 3000, values.data()), Err_None);
  Traverse_End(out.t);
  Bytes bytes = out.bytes();
  ASSERT_EQ(bytes.size(), 12000u);
  // Looks at the very last byte of the output. In network order it is the low byte of the last
  // value: 2999 is 0xBB7, so the byte is 0xB7.
  EXPECT_EQ(bytes[4 * 2999 + 3], static_cast<uint8_t>(2999 * 0x01010101u));
  EXPECT_EQ(values[2999], 2999 * 0x01010101u);  // the caller's data is not swapped
  MemoryTraverse in(TraverseOrder_Network, bytes);
  std::vector<uint32_t> back(3000);
  EXPECT_EQ(
      Traverse_DataRead(
          in.t,
          [](Traverse *t, void *d) { return Traverse_NUns32(t, 3000, static_cast<uint32_t *>(d)); },
          back.data()),
      Err_None);
  EXPECT_EQ(back, values);
}

// ---- Overflow: cut, skip, 10, and the next field still right ----

struct OverflowCase {
  // Such a row holds a field that is too big for its target. The test appends a known number
  // behind it, and reading that number correctly proves that the excess was skipped to the byte.
  const char *name;
  const char *bytes;  // the overflowing field, then Uns32 0x11223344
  std::function<Err(Traverse *)> read;
};

TEST(TraverseOverflow, CutSkipAndTheNextFieldReadsRight) {
  // These targets outlive a single read, so the lambdas can use them without captures and the loop
  // can free what a case left in strings.
  static char text4[4];
  static uint32_t count;
  static uint32_t pair[2];
  static char *strings[1];
  const std::vector<OverflowCase> cases = {
      {"String longer than the buffer", "0a 00 00 00 61 62 63 64 65 66 67 68 69 00",
       [](Traverse *t) {
         // The stored length is 10 and the room is 4: three characters and a terminator are kept,
         // and the other bytes are passed over.
         Err e = Traverse_String(t, 4, text4);
         EXPECT_STREQ(text4, "abc");
         return e;
       }},
      {"String without room at all", "03 00 00 00 61 62 00",
       [](Traverse *t) { return Traverse_String(t, 0, text4); }},
      {"F array of 3 into 2", "03 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00",
       [](Traverse *t) {
         // The count reports what was stored, 3, and not what was delivered, 2. A caller that
         // loops over the array has to limit the count to its own room first.
         Err e = Traverse_FUns32(t, 2, &count, pair);
         EXPECT_EQ(count, 3u);
         EXPECT_EQ(pair[0], 1u);
         EXPECT_EQ(pair[1], 2u);
         return e;
       }},
      {"FBString of 3 into 1", "03 00 00 00 02 00 00 00 61 00 00 00 00 00 03 00 00 00 62 63 00",
       [](Traverse *t) {
         // The first string is allocated and kept although the call reports an error, so the
         // caller still owns it and must free it. The null and "bc" behind it are skipped.
         Err e = Traverse_FBString(t, 1, &count, strings);
         EXPECT_STREQ(strings[0], "a");
         EXPECT_EQ(count, 3u);
         return e;
       }},
  };
  for (const OverflowCase &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = hex(c.bytes);
    Bytes tail = hex("44 33 22 11");
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    MemoryTraverse in(TraverseOrder_Native, bytes);
    Traverse_SetMode(in.t, TraverseMode_Read);
    Traverse_Start(in.t);
    EXPECT_EQ(c.read(in.t), Err_Exceed);
    EXPECT_EQ(Traverse_GetError(in.t), Err_Exceed);
    uint32_t next = 0;
    EXPECT_EQ(Traverse_Uns32(in.t, &next), Err_None);  // 10 is soft: the traversal goes on
    EXPECT_EQ(next, 0x11223344u);
    // A field that succeeds replaces the soft error, so a caller who wants to know about a cut
    // must look at the result before going on.
    EXPECT_EQ(Traverse_GetError(in.t), Err_None);
    Traverse_End(in.t);
    // Frees the string that the last case allocates and clears the slot, so that it holds no dead
    // pointer.
    Memory_Delete(strings[0]);
    strings[0] = nullptr;
  }
}

// The first text with its terminator fills the three bytes exactly and is no overflow. The second
// claims 2 bytes, "zz", and has no terminator; its last byte is overwritten with one, leaving "z",
// and the call still succeeds.
TEST(TraverseOverflow, StringOfExactlyTheBufferSizeFitsAndForgedTextEndsInNul) {
  char buffer[3] = {'x', 'x', 'x'};
  MemoryTraverse in(TraverseOrder_Native, hex("03 00 00 00 61 62 00 02 00 00 00 7a 7a"));
  Traverse_SetMode(in.t, TraverseMode_Read);
  EXPECT_EQ(Traverse_String(in.t, 3, buffer), Err_None);
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(Traverse_String(in.t, 3, buffer), Err_None);  // stored without its NUL
  EXPECT_STREQ(buffer, "z");
}

// The writer trusts neither the count nor the text to end in time. The 9 is cut to the room of 2,
// both in the stored count and in the elements. The text is taken as two characters, and a
// terminator is added on output, giving length 3.
TEST(TraverseOverflow, WritesNoMoreThanTheBufferHolds) {
  uint32_t values[2] = {5, 6};
  uint32_t count = 9;         // as left by an overflowing read
  char text[2] = {'a', 'b'};  // full buffer without a NUL
  MemoryTraverse out(TraverseOrder_Native);
  Traverse_SetMode(out.t, TraverseMode_Write);
  EXPECT_EQ(Traverse_FUns32(out.t, 2, &count, values), Err_None);
  EXPECT_EQ(Traverse_String(out.t, 2, text), Err_None);
  EXPECT_EQ(out.bytes(), hex("02 00 00 00 05 00 00 00 06 00 00 00 03 00 00 00 61 62 00"));
}

// ---- Records: tag, version, frames, failure clean-up ----

struct Nested {
  uint32_t id;
  char *name;
};

// A record with a field from most families, so that one traversal meets heap blocks, nested data
// and fixed slots together. It has no constructor: clear it with memset before its first use, as
// the read and delete runs look at its pointers.
struct Record {
  uint32_t tag;
  uint32_t version;
  char title[16];
  char *note;
  uint32_t count;
  uint16_t *values;
  uint32_t list_count;
  char **list;
  Nested nested;
  uint32_t fixed_count;
  char *fixed[2];
  void *block;
  uint32_t trailer;  // since version 2
};

// Has to rise when a field is added, together with a check like the one for trailer, so that older
// bytes can still be read.
constexpr uint32_t kRecordVersion = 2;

// The first result is not looked at, because a hard error stays in the Traverse and makes the
// later calls do nothing.
int traverse_nested(Traverse *t, void *data) {
  auto *n = static_cast<Nested *>(data);
  Traverse_Uns32(t, &n->id);
  return Traverse_BString(t, &n->name);
}

// This one function defines the byte format as well as how a record is set up, allocated and
// freed. The order of the calls is the order in the file, so moving a line changes the format.
int traverse_record(Traverse *t, void *data) {
  auto *r = static_cast<Record *>(data);
  Traverse_Tag(t, FWSDK_TAG('t', 'e', 's', 't'), &r->tag);
  // A result of 0 or 1 lets the traversal go on, since 1 is also what a mode gives that has
  // nothing to do here. Anything above 1, as for a version newer than kRecordVersion, ends it
  // before fields of unknown layout are touched.
  if (Traverse_Version(t, kRecordVersion, &r->version) > 1) return 0;
  Traverse_String(t, sizeof r->title, r->title);
  Traverse_BString(t, &r->note);
  Traverse_BUns16(t, &r->count, &r->values);
  Traverse_BBString(t, &r->list_count, &r->list);
  uint32_t size = 0;
  // The nested part sits in a frame, so its stored size lets a reader pass over bytes it does not
  // know.
  do {
    Traverse_BeginSize(t, &size);
    Traverse_Data(t, traverse_nested, &r->nested);
  } while (Traverse_EndSize(t));
  Traverse_FBString(t, 2, &r->fixed_count, r->fixed);
  // Gives the record a block of 8 bytes when it is allocated or read, and releases it on delete.
  Traverse_MemoryStart(t, 8, &r->block);
  Traverse_MemoryEnd(t, &r->block);
  // Uses the version found in the record and not the current one, so version 1 bytes are read, and
  // written again, without this field.
  if (r->version >= 2) Traverse_Uns32(t, &r->trailer);
  return 0;
}

// Works on a reference and returns nothing because the ASSERT macros leave the function with a
// plain return. A caller gets a partly filled record if one of them fails.
void fill_record(Record &r) {
  std::memset(&r, 0, sizeof r);
  // Init sets the tag and the current version and clears the rest, so the order matters: filling
  // in the title or note before this call would lose them.
  ASSERT_EQ(Traverse_DataInit(nullptr, traverse_record, &r), Err_None);
  EXPECT_EQ(r.tag, FWSDK_TAG('t', 'e', 's', 't'));
  EXPECT_EQ(r.version, kRecordVersion);
  std::strcpy(r.title, "title");
  r.note = dup_text("a note");
  // The count must be set before the New traversal, which sizes values from it. The list and the
  // fixed slots still have a count of 0 at that point and are built by hand below. The note is
  // already set and survives the call.
  r.count = 3;
  ASSERT_EQ(Traverse_DataNew(nullptr, traverse_record, &r), Err_None);  // allocates values, block
  for (uint16_t i = 0; i < 3; ++i) r.values[i] = static_cast<uint16_t>(100 + i);
  r.list_count = 2;
  r.list = static_cast<char **>(Memory_NewZero(2 * sizeof(char *)));
  r.list[0] = dup_text("one");
  r.list[1] = dup_text("two");
  r.nested.id = 77;
  r.nested.name = dup_text("inner");
  r.fixed_count = 1;
  r.fixed[0] = dup_text("f");
  r.trailer = 0xCAFE;
}

// A failed write is reported with EXPECT, since ASSERT cannot be used in a function that returns a
// value.
Bytes write_record(Record &r, int order = TraverseOrder_Native) {
  MemoryTraverse out(order);
  EXPECT_EQ(Traverse_DataWrite(out.t, traverse_record, &r), Err_None);
  return out.bytes();
}

TEST(TraverseRecord, RoundTripInBothOrders) {
  for (int order : {TraverseOrder_Native, TraverseOrder_Network}) {
    Record r;
    fill_record(r);
    Bytes bytes = write_record(r, order);
    Record back;
    // The target has to be cleared first: after a failure the clean-up works through its pointers,
    // and random ones would be taken for allocated memory.
    std::memset(&back, 0, sizeof back);
    MemoryTraverse in(order, bytes);
    EXPECT_EQ(Traverse_DataRead(in.t, traverse_record, &back), Err_None);
    EXPECT_STREQ(back.title, "title");
    EXPECT_STREQ(back.note, "a note");
    ASSERT_EQ(back.count, 3u);
    EXPECT_EQ(back.values[2], 102);
    ASSERT_EQ(back.list_count, 2u);
    EXPECT_STREQ(back.list[1], "two");
    EXPECT_EQ(back.nested.id, 77u);
    EXPECT_STREQ(back.nested.name, "inner");
    EXPECT_EQ(back.fixed_count, 1u);
    EXPECT_STREQ(back.fixed[0], "f");
    EXPECT_NE(back.block, nullptr);
    EXPECT_EQ(back.trailer, 0xCAFEu);
    // Writing the copy again and comparing the bytes also covers the fields that have no check of
    // their own above.
    EXPECT_EQ(write_record(back, order), bytes);
    EXPECT_EQ(Traverse_DataDelete(nullptr, traverse_record, &back), Err_None);
    EXPECT_EQ(Traverse_DataDelete(nullptr, traverse_record, &r), Err_None);
    EXPECT_EQ(r.note, nullptr);
    EXPECT_EQ(r.values, nullptr);
    EXPECT_EQ(r.list, nullptr);
  }
}

// Cut at every offset: the read fails, frees everything it built and leaves
// no pointer to it, so the Delete traversal that follows is harmless.
TEST(TraverseRecord, TruncatedAtEveryOffsetFailsCleanly) {
  Record r;
  fill_record(r);
  const Bytes bytes = write_record(r);
  Traverse_DataDelete(nullptr, traverse_record, &r);
  // The loop stops one short of the full length, as the complete bytes would succeed. Offset 0
  // covers an empty stream.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    MemoryTraverse in(TraverseOrder_Native, Bytes(bytes.begin(), bytes.begin() + cut));
    Record back;
    std::memset(&back, 0, sizeof back);
    Err result = Traverse_DataRead(in.t, traverse_record, &back);
    // The result is the same wherever the cut falls, even inside the nested frame: the stream ran
    // out before the frame did, so the error is not Err_Exceed.
    EXPECT_EQ(result, Err_Ended);
    EXPECT_EQ(back.note, nullptr);
    EXPECT_EQ(back.values, nullptr);
    // The count has to go back to 0 together with its array, or a later loop over values would use
    // a null pointer.
    EXPECT_EQ(back.count, 0u);
    EXPECT_EQ(back.list, nullptr);
    EXPECT_EQ(back.nested.name, nullptr);
    EXPECT_EQ(back.fixed[0], nullptr);
    EXPECT_EQ(back.block, nullptr);
    EXPECT_EQ(Traverse_DataDelete(nullptr, traverse_record, &back), Err_None);
    // The Traverse is whole again: its stream is the memory stream, no frame open.
    EXPECT_EQ(Traverse_GetStream(in.t), in.memory);
  }
}

// The bytes of a filled record written under the given version.
Bytes record_of_version(uint32_t version) {
  Record r;
  fill_record(r);
  // The version is changed after filling, because Init sets it to the current one. Writing then
  // follows this number: version 1 leaves out the trailer and version 3 includes it.
  r.version = version;
  Bytes bytes = write_record(r);
  Traverse_DataDelete(nullptr, traverse_record, &r);
  return bytes;
}

TEST(TraverseRecord, NewerVersionGivesNotFoundAndStops) {
  Bytes bytes = record_of_version(kRecordVersion + 1);
  MemoryTraverse in(TraverseOrder_Native, bytes);
  Record back;
  std::memset(&back, 0, sizeof back);
  EXPECT_EQ(Traverse_DataRead(in.t, traverse_record, &back), Err_NotFound);
  EXPECT_EQ(back.version, kRecordVersion + 1);
  // The tag and the version take four bytes each, which gives the 8. The version that was found is
  // handed back, so a caller can tell a newer file from one with a wrong tag, which gives the same
  // error.
  EXPECT_EQ(in.left(), bytes.size() - 8);  // nothing after the version was read
  EXPECT_EQ(back.note, nullptr);
}

TEST(TraverseRecord, OlderVersionSkipsTheNewerField) {
  Bytes bytes = record_of_version(1);
  MemoryTraverse in(TraverseOrder_Native, bytes);
  Record back;
  std::memset(&back, 0, sizeof back);
  EXPECT_EQ(Traverse_DataRead(in.t, traverse_record, &back), Err_None);
  // The field is absent from version 1 bytes, so the value stays as the memset left it. A default
  // other than zero would have to be set by the caller before or after the read.
  EXPECT_EQ(back.trailer, 0u);
  EXPECT_EQ(in.left(), 0u);
  Traverse_DataDelete(nullptr, traverse_record, &back);
}

// The version behind the tag is a valid 1, so the tag alone causes the refusal.
TEST(TraverseRecord, WrongTagGivesNotFound) {
  MemoryTraverse in(TraverseOrder_Native, hex("71 72 74 63 01 00 00 00"));
  Record back;
  std::memset(&back, 0, sizeof back);
  EXPECT_EQ(Traverse_DataRead(in.t, traverse_record, &back), Err_NotFound);
}

// ---- Frames ----

TEST(TraverseFrames, PartlyReadFrameIsSkippedToItsEnd) {
  // The frame claims 10 bytes, of which the first field takes 4. Closing it passes over the other
  // 6, and the number behind it is read from the right place. On reading, Traverse_EndSize returns
  // 0, so the body runs once.
  MemoryTraverse in(TraverseOrder_Native,
                    hex("0a 00 00 00 01 00 00 00 02 02 03 03 03 03 44 33 22 11"));
  Traverse_SetMode(in.t, TraverseMode_Read);
  Traverse_Start(in.t);
  uint32_t size = 0, first = 0, next = 0;
  EXPECT_EQ(Traverse_BeginSize(in.t, &size), Err_None);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(Traverse_Uns32(in.t, &first), Err_None);
  EXPECT_EQ(Traverse_EndSize(in.t), 0);
  EXPECT_EQ(Traverse_Uns32(in.t, &next), Err_None);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(next, 0x11223344u);
  Traverse_End(in.t);
}

TEST(TraverseFrames, ReadingPastTheEndGivesExceedAndNestedFramesUnwind) {
  // outer frame of 9: inner frame of 1 (one byte), then 4 bytes; then a field
  MemoryTraverse in(TraverseOrder_Native,
                    hex("09 00 00 00 01 00 00 00 aa 05 00 00 00 44 33 22 11"));
  Traverse_SetMode(in.t, TraverseMode_Read);
  Traverse_Start(in.t);
  uint32_t outer = 0, inner = 0, value = 0, next = 0;
  Traverse_BeginSize(in.t, &outer);
  Traverse_BeginSize(in.t, &inner);
  // The frame is the limit here, not the stream, which still has bytes. The error is therefore the
  // soft one, and closing the inner frame moves to its end, where the 5 begins.
  EXPECT_EQ(Traverse_Uns32(in.t, &value), Err_Exceed);  // only one byte in the frame
  Traverse_EndSize(in.t);
  EXPECT_EQ(Traverse_Uns32(in.t, &value), Err_None);
  EXPECT_EQ(value, 5u);
  Traverse_EndSize(in.t);
  EXPECT_EQ(Traverse_Uns32(in.t, &next), Err_None);
  EXPECT_EQ(next, 0x11223344u);
  // With both frames closed, the Traverse is back on the stream it started with. A missing
  // Traverse_EndSize would leave it on a frame.
  EXPECT_EQ(Traverse_GetStream(in.t), in.memory);
  Traverse_End(in.t);
}

// Mixes a serializer field with bytes sent directly to the stream. The stream is asked for inside
// the frame because an open frame can put another one in its place; a pointer fetched earlier
// could bypass the count.
int write_frame_with_direct_bytes(Traverse *t, void *) {
  uint32_t size = 0;
  uint16_t value = 0x0A0B;
  do {
    Traverse_BeginSize(t, &size);
    Traverse_Uns16(t, &value);
    uint32_t moved = 0;
    Stream_WriteSync(Traverse_GetStream(t), 2, "zz", &moved);  // counted as body too
  } while (Traverse_EndSize(t));
  return 0;
}

TEST(TraverseFrames, WriteFrameCountsBytesWrittenStraightToTheStream) {
  MemoryTraverse out(TraverseOrder_Native);
  EXPECT_EQ(Traverse_DataWrite(out.t, write_frame_with_direct_bytes, nullptr), Err_None);
  // The size is 4: two bytes from the number and two from the direct write. The order must hold
  // too, so the number has to reach the stream before the direct bytes do.
  EXPECT_EQ(out.bytes(), hex("04 00 00 00 0b 0a 7a 7a"));
}

// Opens a second frame while the first is being written. There is a single Traverse_EndSize, and
// it returns 0 once the error is set, so the loop ends although the frames are not balanced.
int write_nested_frames(Traverse *t, void *) {
  uint32_t outer = 0, inner = 0;
  do {
    Traverse_BeginSize(t, &outer);
    Traverse_BeginSize(t, &inner);
  } while (Traverse_EndSize(t));
  return 0;
}

TEST(TraverseFrames, NestedWriteFrameIsRefusedAndTheStreamRestored) {
  MemoryTraverse out(TraverseOrder_Native);
  // Frames may be nested on reading but not on writing. The error is a hard one, the original
  // stream is put back, and nothing of the unfinished frame reaches it.
  EXPECT_EQ(Traverse_DataWrite(out.t, write_nested_frames, nullptr), Err_Invalid);
  EXPECT_EQ(Traverse_GetStream(out.t), out.memory);
  EXPECT_TRUE(out.bytes().empty());
}

// ---- Forged counts: bounded allocation, clean failure ----

TEST(TraverseUntrusted, ForgedCountsAllocateNothingHuge) {
  // Each row announces 0xFFFFFFFF elements and supplies a few bytes. For the array of 32-bit
  // values that would be about 16 GiB, so the reader must not allocate by the count alone.
  struct Case {
    const char *name;
    const char *bytes;
    std::function<Err(Traverse *)> read;
  };
  const std::vector<Case> cases = {
      {"B array", "ff ff ff ff 01 02 03 04",
       [](Traverse *t) {
         uint32_t count = 0;
         uint32_t *array = nullptr;
         Err e = Traverse_BUns32(t, &count, &array);
         // Neither the array nor a nonzero count may remain after the failure, since the caller
         // would otherwise loop over or free something that does not exist.
         EXPECT_EQ(array, nullptr);
         EXPECT_EQ(count, 0u);
         return e;
       }},
      {"BString", "ff ff ff ff 61 62",
       [](Traverse *t) {
         char *s = nullptr;
         Err e = Traverse_BString(t, &s);
         EXPECT_EQ(s, nullptr);
         return e;
       }},
      {"BBString", "ff ff ff ff 02 00 00 00 61 00",
       [](Traverse *t) {
         uint32_t count = 0;
         char **list = nullptr;
         Err e = Traverse_BBString(t, &count, &list);
         EXPECT_EQ(list, nullptr);
         return e;
       }},
      {"F array", "ff ff ff ff 01 00 00 00",
       [](Traverse *t) {
         // There is room for one element and the data has one. The rest of the count would have to
         // be skipped, and that runs into the end of the stream, so the hard error wins over the
         // soft one.
         uint32_t count = 0, one = 0;
         return Traverse_FUns32(t, 1, &count, &one);
       }},
      {"FBString", "ff ff ff ff 01 00 00 00 00",
       [](Traverse *t) {
         uint32_t count = 0;
         char *one[1] = {};
         return Traverse_FBString(t, 1, &count, one);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MemoryTraverse in(TraverseOrder_Native, hex(c.bytes));
    Traverse_SetMode(in.t, TraverseMode_Read);
    Traverse_Start(in.t);
    EXPECT_EQ(c.read(in.t), Err_Ended);
    Traverse_End(in.t);
    // The same inside a frame, over a stream whose size is not known.
    Bytes framed = hex("08 00 00 00");
    Bytes body = hex(c.bytes);
    framed.insert(framed.end(), body.begin(), body.end());
    // Brings the body to the 8 bytes that the frame announces: shorter ones are padded with zeros,
    // longer ones are cut.
    framed.resize(12);
    auto *script =
        fwtest::ScriptStream::create({{Err_None, std::string(framed.begin(), framed.end())}});
    Traverse *t = Traverse_New(TraverseOrder_Native, script->stream());
    Traverse_SetMode(t, TraverseMode_Read);
    Traverse_Start(t);
    uint32_t size = 0;
    EXPECT_EQ(Traverse_BeginSize(t, &size), Err_None);
    // The same counts now hit the end of the frame first. The result is Err_Exceed and not
    // Err_Ended, and the bound has to come from the frame, as the stream cannot give one.
    EXPECT_EQ(c.read(t), Err_Exceed);
    Traverse_EndSize(t);
    Traverse_End(t);
    Traverse_Delete(t);
  }
}

// ---- Sticky errors, modes, data runs ----

TEST(TraverseErrors, HardErrorStopsEverythingSoftErrorDoesNot) {
  MemoryTraverse in(TraverseOrder_Native, hex("01 00 00 00"));
  // A hard error set from outside blocks the whole run: the result is that error, the value keeps
  // its 9 and no byte is taken from the stream.
  Traverse_SetError(in.t, Err_Ended);
  uint32_t value = 9;
  EXPECT_EQ(
      Traverse_DataRead(
          in.t, [](Traverse *t, void *d) { return Traverse_Uns32(t, static_cast<uint32_t *>(d)); },
          &value),
      Err_Ended);
  EXPECT_EQ(value, 9u);
  EXPECT_EQ(in.left(), 4u);
  Traverse_SetMode(in.t, TraverseMode_Read);
  EXPECT_EQ(Traverse_Uns32(in.t, &value), Err_Ended);
  // After a hard error the calls refuse in their own terms: the tag gives 1, raw data reports 0
  // bytes moved, and Traverse_EndSize gives 0. That last value is what ends a frame loop which
  // would otherwise repeat for ever.
  EXPECT_EQ(Traverse_Tag(in.t, 1, &value), 1);
  EXPECT_EQ(Traverse_Raw(in.t, 4, &value), 0u);
  EXPECT_EQ(Traverse_EndSize(in.t), 0);
  EXPECT_EQ(Traverse_Field(in.t, nullptr), Err_Ended);

  // Err_Exceed is soft, so the same read now goes through. The run reports its own result, and
  // afterwards the error from before it is in place again.
  Traverse_SetError(in.t, Err_Exceed);
  EXPECT_EQ(
      Traverse_DataRead(
          in.t, [](Traverse *t, void *d) { return Traverse_Uns32(t, static_cast<uint32_t *>(d)); },
          &value),
      Err_None);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(Traverse_GetError(in.t), Err_Exceed);  // the run's own error is not kept
}

TEST(TraverseErrors, StreamWriteFailureIsSticky) {
  auto *script = fwtest::ScriptStream::create();
  // Makes the first write fail. The record's procedure returns 0 at its end regardless, so the
  // Err_Fail below must come from the error kept in the Traverse.
  script->write_fail_after = 0;
  Traverse *t = Traverse_New(TraverseOrder_Native, script->stream());
  Record r;
  fill_record(r);
  EXPECT_EQ(Traverse_DataWrite(t, traverse_record, &r), Err_Fail);
  Traverse_DataDelete(nullptr, traverse_record, &r);
  Traverse_Delete(t);
}

TEST(TraverseErrors, ValidateAndCheckResultsByMode) {
  MemoryTraverse out(TraverseOrder_Native);
  uint32_t v = 0;
  // In New mode there is no data to compare, so both calls return 1 and the false condition passes
  // unnoticed. In Init mode the tag is stored in the variable. While writing, a false condition
  // becomes the hard error Err_Invalid.
  Traverse_SetMode(out.t, TraverseMode_New);
  EXPECT_EQ(Traverse_Tag(out.t, 5, &v), 1);
  EXPECT_EQ(Traverse_Validate(out.t, 0), 1);
  Traverse_SetMode(out.t, TraverseMode_Init);
  EXPECT_EQ(Traverse_Tag(out.t, 5, &v), Err_None);
  EXPECT_EQ(v, 5u);
  Traverse_SetMode(out.t, TraverseMode_Write);
  EXPECT_EQ(Traverse_Validate(out.t, 1), Err_None);
  EXPECT_EQ(Traverse_Validate(out.t, 0), Err_Invalid);
  EXPECT_EQ(Traverse_GetError(out.t), Err_Invalid);
}

TEST(TraverseModes, MappingSwapAndMethodTable) {
  MemoryTraverse swapped(TraverseOrder_Network);
  Traverse *t = swapped.t;
  EXPECT_EQ(Traverse_GetMode(t), TraverseMode_Init);
  // Allocating pairs with freeing and reading with writing, while Init maps to itself. Swapping
  // twice therefore leads back to the mode a caller started from.
  const std::pair<TraverseMode, TraverseMode> swaps[] = {{TraverseMode_Init, TraverseMode_Init},
                                                         {TraverseMode_New, TraverseMode_Delete},
                                                         {TraverseMode_Delete, TraverseMode_New},
                                                         {TraverseMode_Read, TraverseMode_Write},
                                                         {TraverseMode_Write, TraverseMode_Read}};
  for (auto [from, to] : swaps) {
    Traverse_SetMode(t, from);
    EXPECT_EQ(Traverse_GetMode(t), from);
    Traverse_SwapMode(t);
    EXPECT_EQ(Traverse_GetMode(t), to);
  }
  // Static, because the table holds plain function pointers and a lambda with captures cannot be
  // turned into one.
  static int called;
  called = -1;
  // The mode picks the slot, and the fifth belongs to writing. An empty slot is skipped without a
  // call, so called keeps its -1 in Read mode.
  TraverseModeMethodTable table = {{nullptr, nullptr, nullptr, nullptr, [](Traverse *tr, void *) {
                                      called = Traverse_GetMode(tr);
                                      return 0;
                                    }}};
  Traverse_SetMode(t, TraverseMode_Read);
  Traverse_ModeMethodTable(t, &table, nullptr);
  EXPECT_EQ(called, -1);
  Traverse_SetMode(t, TraverseMode_Write);
  Traverse_ModeMethodTable(t, &table, nullptr);
  EXPECT_EQ(called, TraverseMode_Write);
  Traverse_SetStream(t, Traverse_GetStream(t));
  EXPECT_EQ(Traverse_GetMode(t), TraverseMode_Write);
}

TEST(TraverseModes, InitAndNewAndDeleteOfVariableParts) {
  // The members start with values that must not be used: pointers of 1 and counts of 7. Init has
  // to overwrite them without looking at them, and an attempt to free the old pointers would
  // crash.
  struct Parts {
    uint32_t count = 7;
    double *array = reinterpret_cast<double *>(1);
    uint32_t list_count = 7;
    char **list = reinterpret_cast<char **>(1);
    char text[4] = {'x', 'x', 'x', 0};
    uint32_t n[2] = {1, 2};
  } p;
  TraverseProc proc = [](Traverse *t, void *d) {
    auto *q = static_cast<Parts *>(d);
    Traverse_BFloat64(t, &q->count, &q->array);
    Traverse_BBString(t, &q->list_count, &q->list);
    Traverse_String(t, sizeof q->text, q->text);
    return Traverse_NUns32(t, 2, q->n);
  };
  EXPECT_EQ(Traverse_DataInit(nullptr, proc, &p), Err_None);
  EXPECT_EQ(p.count, 0u);
  EXPECT_EQ(p.array, nullptr);
  EXPECT_EQ(p.list, nullptr);
  EXPECT_EQ(p.text[0], '\0');
  EXPECT_EQ(p.n[1], 0u);
  // The caller sets the counts between Init and New, and New allocates to match. The memory comes
  // zeroed, so the doubles read 0.0 and the list slots are null strings that can be deleted as
  // they are.
  p.count = 4;
  p.list_count = 2;
  EXPECT_EQ(Traverse_DataNew(nullptr, proc, &p), Err_None);
  ASSERT_NE(p.array, nullptr);
  EXPECT_EQ(p.array[3], 0.0);
  ASSERT_NE(p.list, nullptr);
  EXPECT_EQ(p.list[1], nullptr);
  // One slot gets a string of its own, so the Delete traversal has to free the strings in the list
  // before it frees the table that points to them.
  p.list[0] = dup_text("kept");
  EXPECT_EQ(Traverse_DataDelete(nullptr, proc, &p), Err_None);
  EXPECT_EQ(p.array, nullptr);
  EXPECT_EQ(p.list, nullptr);
  EXPECT_EQ(p.count, 0u);
}

TEST(TraverseFile, OpenTraverseWritesAndReadsAFile) {
  const std::string path = fwtest::sandbox() + "/record.bin";
  Record r;
  fill_record(r);
  File *file = nullptr;
  Traverse *t = nullptr;
  ASSERT_EQ(File_OpenTraverse(path.c_str(), FileOpenMode_Write, &file, &t), Err_None);
  EXPECT_NE(file, nullptr);
  EXPECT_EQ(Traverse_DataWrite(t, traverse_record, &r), Err_None);
  // Deleting the Traverse is all that is done to finish the file; the File pointer is not closed
  // on its own. The bytes must be complete by then, as the same path is opened for reading next.
  Traverse_Delete(t);
  Traverse_DataDelete(nullptr, traverse_record, &r);

  // The File argument may be null when a caller needs nothing but the Traverse.
  ASSERT_EQ(File_OpenTraverse(path.c_str(), FileOpenMode_Read, nullptr, &t), Err_None);
  Record back;
  std::memset(&back, 0, sizeof back);
  const fwtest::IoCalls before = fwtest::io_calls();
  EXPECT_EQ(Traverse_DataRead(t, traverse_record, &back), Err_None);
  const fwtest::IoCalls after = fwtest::io_calls();
  EXPECT_STREQ(back.nested.name, "inner");
  // A file only the serializer reads is read a block at a time, not a
  // system call for each field.
  if (before.known()) {
    EXPECT_LE(after.reads - before.reads, 4);
  }
  EXPECT_EQ(Traverse_DataRead(t, traverse_record, &back), Err_Ended);  // nothing more
  Traverse_Delete(t);
  Traverse_DataDelete(nullptr, traverse_record, &back);

  // Opening a missing file must also clear t. It still holds the address of the deleted Traverse
  // here, and a caller that tested the pointer alone would go on to use it.
  EXPECT_NE(File_OpenTraverse((path + ".missing").c_str(), FileOpenMode_Read, nullptr, &t),
            Err_None);
  EXPECT_EQ(t, nullptr);
}

}  // namespace
