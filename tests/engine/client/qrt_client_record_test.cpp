// The saved record of a transfer client: golden bytes of the current
// version read and written back unchanged, records of older versions read
// and rewritten in the current form, damaged and newer records refused, and
// what a read does with the working file it finds (or does not find).
#include <fwsdk/Agent.h>
#include <fwsdk/Crypt.h>
#include <fwsdk/File.h>
#include <fwsdk/QRTClient.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "engine/client/client_fixture.h"

namespace {

using fwclienttest::ClientTest;
using fwtest::Bytes;

// A record built byte by byte in the file's (little-endian) order.
struct R : fwtest::Record {
  R &u64(uint64_t v) {
    u32(static_cast<uint32_t>(v));
    u32(static_cast<uint32_t>(v >> 32));
    return *this;
  }
  R &time(uint32_t seconds, uint32_t ms) {
    u32(seconds);
    u32(ms);
    return *this;
  }
  R &u32(uint32_t v) {
    fwtest::Record::u32(v);
    return *this;
  }
  R &u8(uint8_t v) {
    fwtest::Record::u8(v);
    return *this;
  }
  R &text(const std::string &s) {
    fwtest::Record::text(s);
    return *this;
  }
  R &digest(uint8_t first) {
    for (int i = 0; i < 16; ++i) bytes.push_back(static_cast<uint8_t>(first + i));
    return *this;
  }
  R &head(uint32_t version) { return u32(FWSDK_TAG('q', 'r', 't', 'c')).u32(version); }
  // The mirror list record: version 2 keeps each URL behind its tried mark,
  // scrambled; version 1 stored them plain.
  R &mirrors(const std::string &url, bool tried, uint32_t version = 2) {
    u32(FWSDK_TAG('q', 'r', 't', 's')).u32(version).u32(1);
    std::string plain = std::string(tried ? "!" : " ") + url;
    if (version == 1) return text(plain);
    char scrambled[FWSDK_STANDARD_KEY_BUFFER];
    EXPECT_GT(StandardKey_Crypt(plain.c_str(), scrambled), 0);
    return text(scrambled);
  }
};

// Every field of a current record.
struct Fields {
  uint32_t created = 1700000000, created_ms = 250;
  uint64_t remote_size = 5000000000ull;  // beyond 32 bits
  uint64_t caller_size = 4321;
  std::string server_name;
  uint8_t upload = 0;
  uint32_t state = QRTClientState_Agents;  // kept by a read
  uint32_t edit_flags = 0x3A;
  std::string url = "ftp://files.example/pub/data.bin";
  bool tried = false;
  uint32_t local_time = 0, local_time_ms = 0;
  uint64_t local_size = 0;
  std::string user = "ann", password = "secret";
  std::string working, info, transfer_name = "Data", local_path = "/C|/tmp/data.bin";
  uint32_t seconds = 42;
  uint8_t partial_valid = 1;
  uint64_t partial_length = 4294967296ull + 7;
  uint8_t partial_first = 0x10;
  uint8_t move = 1, remove_parent = 1, own_server = 1;
  std::string attached_path, attached_text = "note";
  uint32_t features = QRTServerFeature_RTCK | QRTServerFeature_STCK;
  uint32_t digest_time = 1690000000, digest_length = 16;
  uint8_t digest_first = 0xA0;
};

// The current form, field by field.
Bytes v17(const Fields &f) {
  R r;
  r.head(17).time(f.created, f.created_ms).u64(f.remote_size).u64(f.caller_size);
  r.text(f.server_name).u8(0).u8(f.upload).u32(f.state).u32(f.edit_flags);
  r.u32(0).u32(0);  // no agents, notify position 0
  r.mirrors(f.url, f.tried);
  r.time(f.local_time, f.local_time_ms).u64(f.local_size);
  r.text(f.user).text(f.password).text(f.working).text(f.info).text(f.transfer_name);
  r.text(f.local_path).u32(f.seconds).u8(f.partial_valid).u64(f.partial_length);
  if (f.partial_valid)
    r.digest(f.partial_first);
  else
    for (int i = 0; i < 16; ++i) r.u8(0);
  r.u8(f.move).u8(f.remove_parent).u8(0).u8(f.own_server);
  r.text(f.attached_path).text(f.attached_text).u32(f.features);
  r.time(f.digest_time, 0).u32(f.digest_length);
  if (f.digest_length)
    r.digest(f.digest_first);
  else
    for (int i = 0; i < 16; ++i) r.u8(0);
  return r.bytes;
}

class RecordTest : public ClientTest {};

TEST_F(RecordTest, CurrentVersionReadsEveryFieldAndWritesTheSameBytes) {
  Fields f;
  Bytes golden = v17(f);
  QRTClient *c = nullptr;
  ASSERT_EQ(Err_None, Read(golden, &c));
  EXPECT_EQ(golden, Written(c));

  EXPECT_EQ(5000000000ull, QRTClient_GetSize64(c));
  EXPECT_EQ(0, QRTClient_IsUpload(c));
  EXPECT_EQ(0x3Au, QRTClient_GetEditFlags(c));
  EXPECT_EQ(1, QRTClient_IsMove(c));
  EXPECT_EQ(1, QRTClient_RemoveParentFolderAfterMove(c));
  EXPECT_EQ(1, QRTClient_IsQRTServer(c));
  EXPECT_EQ(0, QRTClient_IsCompleted(c));
  EXPECT_EQ("Data", Text(QRTClient_GetTransferName, c));
  EXPECT_EQ("/C|/tmp/data.bin", Text(QRTClient_GetLocalFilePath, c));
  EXPECT_EQ("/pub/data.bin", Text(QRTClient_GetRemoteFilePath, c));
  EXPECT_EQ("data.bin", Text(QRTClient_GetFileName, c));
  EXPECT_EQ("ftp://ann:secret@files.example/pub/data.bin", Text(QRTClient_GetSourceURL, c));
  // Reading reports the size to the caller.
  ASSERT_FALSE(calls_.sizes.empty());
  EXPECT_EQ(5000000000ull, calls_.sizes.back());
}

// Older records: hand-built bytes of that version, and the current record
// they must become.
struct OlderCase {
  const char *name;
  std::function<Bytes()> bytes;
  std::function<void(Fields &)> expect;  // applied to the defaults below
};

// Defaults of what older records lack.
Fields older_defaults() {
  Fields f;
  f.caller_size = 0;
  f.server_name = "";
  f.state = 0;
  f.user = "";
  f.password = "";
  f.transfer_name = "";
  f.seconds = 0;
  f.partial_valid = 0;
  f.partial_length = 0;
  f.move = f.remove_parent = f.own_server = 0;
  f.attached_text = "";
  f.features = 0;
  f.digest_time = 0;
  f.digest_length = 0;
  f.remote_size = 1234;
  return f;
}

class OlderRecordTest : public ClientTest, public ::testing::WithParamInterface<OlderCase> {};

TEST_P(OlderRecordTest, IsReadAndWrittenInTheCurrentForm) {
  const OlderCase &test = GetParam();
  Fields expected = older_defaults();
  test.expect(expected);
  if (expected.local_path.empty()) expected.local_path = Sdk(downloads_) + "/data.bin";
  QRTClient *c = nullptr;
  ASSERT_EQ(Err_None, Read(test.bytes(), &c)) << test.name;
  EXPECT_EQ(v17(expected), Written(c)) << test.name;
}

// Version 1: no state, edit flags, agents, local path or names; the URL as
// one string; sizes in 32 bits.
Bytes version1(uint8_t upload) {
  R r;
  r.head(1).time(1700000000, 250).u32(1234).u8(0).u8(upload);
  r.text("ftp://files.example/pub/data.bin");
  r.text("").text("").text("").text("");  // user, password, working, info
  return r.bytes;
}

const OlderCase kOlderCases[] = {
    {"v1 download", [] { return version1(0); },
     [](Fields &f) {
       f.local_path = "";  // the download folder joined with the URL's name
       f.caller_size = 1234;
       f.edit_flags = 0x3A;
       f.attached_text = "";
     }},
    {"v2 download keeps names; edit flags 0x3A, no agents",
     [] {
       R r;
       r.head(2).time(1700000000, 250).u32(1234).u8(0).u8(0);
       r.text("ftp://files.example/pub/data.bin").text("ann").text("pw").text("").text("");
       r.text("Shown").text("/C|/tmp/d.bin");
       return r.bytes;
     },
     [](Fields &f) {
       f.caller_size = 1234;
       f.edit_flags = 0x3A;
       f.user = "ann";
       f.password = "pw";
       f.transfer_name = "Shown";
       f.local_path = "/C|/tmp/d.bin";
     }},
    {"v2 upload gets edit flags 0x38",
     [] {
       R r;
       r.head(2).time(1700000000, 250).u32(1234).u8(0).u8(1);
       r.text("ftpu://files.example/pub/data.bin").text("").text("").text("").text("");
       r.text("").text("/C|/tmp/up.bin");
       return r.bytes;
     },
     [](Fields &f) {
       f.caller_size = 1234;
       f.upload = 1;
       f.edit_flags = 0x38;
       f.url = "ftpu://files.example/pub/data.bin";
       f.local_path = "/C|/tmp/up.bin";
     }},
    {"v4 mirror list record; the caller's size is the remote size",
     [] {
       R r;
       r.head(4).time(1700000000, 250).u32(1234).u8(0).u8(0).u32(2).u32(0x3A).u32(0);
       r.mirrors("ftp://files.example/pub/data.bin", false);
       r.text("ann").text("pw").text("").text("").text("Four").text("/C|/tmp/d.bin");
       return r.bytes;
     },
     [](Fields &f) {
       f.caller_size = 1234;
       f.user = "ann";
       f.password = "pw";
       f.transfer_name = "Four";
       f.local_path = "/C|/tmp/d.bin";
     }},
    {"v7 notify position, local time and transfer seconds; done (14) becomes 15",
     [] {
       R r;
       r.head(7).time(1700000000, 250).u32(1234).u32(88).u8(0).u8(0).u32(14).u32(0x3A);
       r.u32(0).u32(0);
       r.mirrors("ftp://files.example/pub/data.bin", false);
       r.time(1600000000, 9).text("").text("").text("").text("").text("");
       r.text("/C|/tmp/d.bin").u32(600);
       return r.bytes;
     },
     [](Fields &f) {
       f.caller_size = 88;
       f.state = 15;
       f.local_time = 1600000000;
       f.local_time_ms = 9;
       f.local_path = "/C|/tmp/d.bin";
       f.seconds = 600;
     }},
    {"v5 keeps the caller's size and a version 1 mirror list",
     [] {
       R r;
       r.head(5).time(1700000000, 250).u32(1234).u32(999).u8(0).u8(0).u32(12).u32(0x12);
       r.u32(0);  // agents: count only before version 7
       r.mirrors("ftp://files.example/pub/data.bin", true, 1);
       r.text("").text("").text("").text("").text("").text("/C|/tmp/d.bin");
       return r.bytes;
     },
     [](Fields &f) {
       f.caller_size = 999;
       f.state = 13;  // 12 before the digest check was added
       f.edit_flags = 0x12;
       f.tried = true;
       f.local_path = "/C|/tmp/d.bin";
     }},
    {"v9 state 12 to 14 moves up one (state 13 becomes the agents step)",
     [] {
       R r;
       r.head(9).time(1700000000, 250).u32(1234).u32(0).text("srv.txt").u8(0).u8(0);
       r.u32(13).u32(0x3A).u32(0).u32(0);
       r.mirrors("ftp://files.example/pub/data.bin", false);
       r.time(1600000000, 0).text("").text("").text("").text("").text("");
       r.text("/C|/tmp/d.bin").u32(77);
       return r.bytes;
     },
     [](Fields &f) {
       f.server_name = "srv.txt";
       f.state = 14;
       f.local_time = 1600000000;
       f.local_path = "/C|/tmp/d.bin";
       f.seconds = 77;
     }},
    {"v12 partial digest and move flags in 32 bits",
     [] {
       R r;
       r.head(12).time(1700000000, 250).u32(0xFFFFFFFFu).u32(0).text("").u8(0).u8(0);
       r.u32(15).u32(0x3A).u32(0).u32(0);
       r.mirrors("ftp://files.example/pub/data.bin", false);
       r.time(0, 0).text("").text("").text("").text("").text("").text("/C|/tmp/d.bin");
       r.u32(5).u8(1).u32(4096).digest(0x10).u8(1).u8(0).u8(1);
       return r.bytes;
     },
     [](Fields &f) {
       f.remote_size = ~0ull;  // unknown stays unknown
       f.state = 15;
       f.local_path = "/C|/tmp/d.bin";
       f.seconds = 5;
       f.partial_valid = 1;
       f.partial_length = 4096;
       f.move = 1;
     }},
    {"v10 partial digest without the move flags; state 13 is not moved",
     [] {
       R r;
       r.head(10).time(1700000000, 250).u32(1234).u32(0).text("").u8(0).u8(0);
       r.u32(13).u32(0x3A).u32(0).u32(0);
       r.mirrors("ftp://files.example/pub/data.bin", false);
       r.time(0, 0).text("").text("").text("").text("").text("").text("/C|/tmp/d.bin");
       r.u32(3).u8(1).u32(2048).digest(0x10);
       return r.bytes;
     },
     [](Fields &f) {
       f.state = 13;
       f.local_path = "/C|/tmp/d.bin";
       f.seconds = 3;
       f.partial_valid = 1;
       f.partial_length = 2048;
     }},
    {"v15 own server, attached file and a 32-bit local size, no digest fields",
     [] {
       R r;
       r.head(15).time(1700000000, 250).u32(1234).u32(0).text("").u8(0).u8(1);
       r.u32(14).u32(0x38).u32(0).u32(0);
       r.mirrors("ftpu://files.example/pub/data.bin", false);
       r.time(1650000000, 0).u32(777);
       r.text("").text("").text("").text("").text("").text("/C|/tmp/up.bin");
       r.u32(0).u8(0).u32(0);
       for (int i = 0; i < 16; ++i) r.u8(0);
       r.u8(1).u8(1).u8(0).u8(1).text("/C|/tmp/att.txt").text("note");
       return r.bytes;
     },
     [](Fields &f) {
       f.upload = 1;
       f.state = 14;
       f.edit_flags = 0x38;
       f.url = "ftpu://files.example/pub/data.bin";
       f.local_time = 1650000000;
       f.local_size = 777;
       f.local_path = "/C|/tmp/up.bin";
       f.move = f.remove_parent = f.own_server = 1;
       f.attached_path = "/C|/tmp/att.txt";
       f.attached_text = "note";
     }},
    {"v16 upload sizes in 32 bits, digest fields present",
     [] {
       R r;
       r.head(16).time(1700000000, 250).u32(1234).u32(55).text("s.bin").u8(0).u8(1);
       r.u32(14).u32(0x38).u32(0).u32(0);
       r.mirrors("ftpu://files.example/pub/data.bin", false);
       r.time(1650000000, 5).u32(3000000000u);
       r.text("bob").text("pw").text("").text("").text("T").text("/C|/tmp/up.bin");
       r.u32(9).u8(0).u32(0);
       for (int i = 0; i < 16; ++i) r.u8(0);
       r.u8(0).u8(0).u8(0).u8(1).text("").text("att");
       r.u32(QRTServerFeature_STCK).time(1650000000, 0).u32(16).digest(0xA0);
       return r.bytes;
     },
     [](Fields &f) {
       f.caller_size = 55;
       f.server_name = "s.bin";
       f.upload = 1;
       f.state = 14;
       f.edit_flags = 0x38;
       f.url = "ftpu://files.example/pub/data.bin";
       f.local_time = 1650000000;
       f.local_time_ms = 5;
       f.local_size = 3000000000u;
       f.user = "bob";
       f.password = "pw";
       f.transfer_name = "T";
       f.local_path = "/C|/tmp/up.bin";
       f.seconds = 9;
       f.own_server = 1;
       f.attached_text = "att";
       f.features = QRTServerFeature_STCK;
       f.digest_time = 1650000000;
       f.digest_length = 16;
     }},
};

INSTANTIATE_TEST_SUITE_P(Versions, OlderRecordTest, ::testing::ValuesIn(kOlderCases),
                         [](const ::testing::TestParamInfo<OlderCase> &info) {
                           return "Case" + std::to_string(info.index);
                         });

TEST_F(RecordTest, DamagedOrNewerRecordsCreateNoClient) {
  Bytes good = v17(Fields{});
  Bytes newer = good;
  newer[4] = 18;  // the version word
  Bytes wrong_tag = good;
  wrong_tag[0] ^= 0xFF;
  Bytes cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  Bytes bad_state = v17([] {
    Fields f;
    f.state = 16;
    return f;
  }());
  for (const Bytes *bytes : {&newer, &wrong_tag, &cut, &bad_state}) {
    QRTClient *c = reinterpret_cast<QRTClient *>(1);
    EXPECT_NE(Err_None, Read(*bytes, &c));
    EXPECT_EQ(nullptr, c);
  }
}

TEST_F(RecordTest, UnfinishedStatesRestartAndAVanishedWorkingFileResetsTheTransfer) {
  // A download in state 13 whose working file is gone: position 0, state 0.
  Fields gone;
  gone.state = QRTClientState_Finish;
  gone.working = "/C|" + fwtest::sandbox() + "/missing.qrtData";
  QRTClient *c = nullptr;
  ASSERT_EQ(Err_None, Read(v17(gone), &c));
  Fields expected = gone;
  expected.state = 0;
  expected.working = "";
  EXPECT_EQ(v17(expected), Written(c));
  ASSERT_FALSE(calls_.progress.empty());
  EXPECT_EQ(0u, calls_.progress.back().first);

  // One that is there gives the position (reported as progress); an
  // unfinished state restarts at 0.
  std::string working = fwtest::write_sandbox_file("part.qrtData", std::string(1000, 'x'));
  Fields present;
  present.state = QRTClientState_MoveData;
  present.working = "/C|" + working;
  ASSERT_EQ(Err_None, Read(v17(present), &c));
  expected = present;
  expected.state = 0;
  expected.local_size = 1000;
  EXPECT_EQ(v17(expected), Written(c));
  EXPECT_EQ(1000u, calls_.progress.back().first);
}

TEST_F(RecordTest, OldRecordsKeepOnlyTheNameOfAWorkingFileInTheCacheFolder) {
  char cache[OS_TEXT_BUFFER_SIZE];
  ASSERT_EQ(Err_None, Directory_GetSystem(SystemDirectory_Cache, cache));
  std::string path = std::string(cache) + "/w1.qrtData";
  File *file = nullptr;
  ASSERT_EQ(Err_None, File_Open(path.c_str(), FileOpenMode_Write, &file));
  File_Close(file);
  R r;
  r.head(8).time(1700000000, 250).u32(1234).u32(0).text("").u8(0).u8(0);
  r.u32(3).u32(0x3A).u32(0).u32(0);
  r.mirrors("ftp://files.example/pub/data.bin", false);
  r.time(0, 0).text("").text("").text(path).text("").text("").text("/C|/tmp/d.bin").u32(0);
  QRTClient *c = nullptr;
  ASSERT_EQ(Err_None, Read(r.bytes, &c));
  Fields expected = older_defaults();
  expected.working = "w1.qrtData";
  expected.local_path = "/C|/tmp/d.bin";
  EXPECT_EQ(v17(expected), Written(c));
}

TEST_F(RecordTest, ARecordWrittenToAFileMakesItPrivate) {
  QRTClient *c = Download("ftp://files.example/pub/data.bin");
  ASSERT_NE(nullptr, c);
  std::string path = Sdk(fwtest::sandbox() + "/entry.rec");
  File *file = nullptr;
  Traverse *t = nullptr;
  ASSERT_EQ(Err_None, File_OpenTraverse(path.c_str(), FileOpenMode_Write, &file, &t));
  EXPECT_EQ(Err_None, QRTClient_Write(t, c));
  Traverse_Delete(t);
  struct stat st {};
  ASSERT_EQ(0, ::stat((fwtest::sandbox() + "/entry.rec").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
}

}  // namespace

namespace {

TEST_F(RecordTest, AgentsTravelWithTheRecordAndACutRecordLeavesNothingBehind) {
  ASSERT_EQ(Err_None, AgentClass_Register("QRTx", "TravelAgent", "", nullptr, 0, 0));
  QRTClient *c = Download("ftp://files.example/pub/data.bin");
  ASSERT_NE(nullptr, c);
  for (int i = 0; i < 2; ++i) {
    Agent *agent = nullptr;
    ASSERT_EQ(Err_None, Agent_New(&agent, "TravelAgent", AGENT_ARGS_END));
    ASSERT_EQ(Err_None, QRTClient_AddAgent(c, agent));
  }
  Bytes bytes = Written(c);
  QRTClient *back = nullptr;
  ASSERT_EQ(Err_None, Read(bytes, &back));
  ASSERT_NE(nullptr, QRTClient_GetAgent(back, "TravelAgent"));
  EXPECT_EQ(Err_None, QRTClient_RemoveAgent(back, "TravelAgent"));
  EXPECT_EQ(Err_None, QRTClient_RemoveAgent(back, "TravelAgent"));
  EXPECT_EQ(Err_NotFound, QRTClient_RemoveAgent(back, "TravelAgent"));
  EXPECT_EQ(bytes.size() > 0, true);

  // Cut anywhere after the agents: no client, nothing leaked or written
  // through a stale pointer (the sanitizers watch this).
  for (size_t keep = 60; keep < bytes.size(); keep += 97) {
    QRTClient *none = nullptr;
    Bytes cut(bytes.begin(), bytes.begin() + static_cast<long>(keep));
    EXPECT_NE(Err_None, Read(cut, &none)) << keep;
    EXPECT_EQ(nullptr, none);
  }
}

}  // namespace
