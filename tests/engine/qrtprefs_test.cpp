// The transfer preferences: reading files of every record version, writing
// the current one, the proxy push, the move out of the SDK cache folder,
// damaged files and the calls made without loaded preferences.
#include <fwsdk/Crypt.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/Proxy.h>
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/String.h>
#include <fwsdk/Traverse.h>
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "common/fw_test.h"
#include "common/sync_count.h"
#include "engine/prefs/prefs_internal.h"

namespace {

// ---- Fixture files, encoded here field by field as each version stored them ----

struct FixtureRecord {
  // The record to encode; write_fixture_fields only reads it.
  const QRTPrefs *values;
  // Layout to write, 1 up to QRTPREFS_VERSION. It decides which fields are stored, whatever
  // values->version says.
  uint32_t version;
};

// Traverse takes the address of a value, so the put_ helpers pass a local copy and the const
// record stays untouched.
void put_bool(Traverse *t, int32_t value) {
  int flag = value;
  Traverse_Bool(t, &flag);
}
void put_uns8(Traverse *t, uint8_t value) { Traverse_Uns8(t, &value); }
void put_uns16(Traverse *t, uint16_t value) { Traverse_Uns16(t, &value); }
void put_uns32(Traverse *t, uint32_t value) { Traverse_Uns32(t, &value); }
void put_string(Traverse *t, uint32_t bound, const char *text) {
  std::string copy(text);
  // The buffer is made at least as large as the bound told to Traverse_String, padded with NULs:
  // "corp" with bound 1024 lies in 1024 bytes. A longer text keeps its own length plus the NUL.
  copy.resize(std::max<size_t>(copy.size() + 1, bound));
  Traverse_String(t, bound, copy.data());
}
void put_password(Traverse *t, const char *plain) {
  char scrambled[FWSDK_STANDARD_KEY_BUFFER];
  // Zero is accepted here because a password may be empty. A failed assertion leaves only this
  // helper, so the field would then be absent from the stream.
  ASSERT_GE(StandardKey_Crypt(plain, scrambled), 0);
  put_string(t, QRTPREFS_TEXT_SIZE, scrambled);
}

// Callback for Traverse_DataWrite. The order of the calls is the file layout: later versions put
// their fields between older ones, not at the end, so moving a line changes the bytes of every
// version that stores it. It is kept apart from the code under test, so that an error there cannot
// hide in both.
int write_fixture_fields(Traverse *t, void *data) {
  const FixtureRecord *fixture = static_cast<const FixtureRecord *>(data);
  const QRTPrefs &p = *fixture->values;
  const uint32_t v = fixture->version;
  // The version word comes first, at byte 0, where the test of a newer version overwrites it.
  put_uns32(t, v);
  put_bool(t, p.reserved_flag_1);
  put_bool(t, p.expand_compressed);
  put_bool(t, p.reserved_flag_2);
  if (v >= 2) put_bool(t, p.launch_installers);
  put_uns8(t, p.upload_mode);
  put_bool(t, p.ask_download_location);
  put_string(t, 1024, p.download_folder);
  put_bool(t, p.use_upload_agent);
  put_string(t, 1024, p.upload_agent_class);
  put_uns8(t, p.download_mode);
  put_bool(t, p.ask_schedule);
  put_uns8(t, p.retry_count);
  put_uns8(t, p.retry_delay);
  put_bool(t, p.dial_up);
  put_string(t, 1024, p.dial_up_entry);
  put_bool(t, p.hang_up_after);
  put_bool(t, p.upgrade_check);
  put_uns32(t, p.upgrade_interval);
  // Only the seconds are stored. The milliseconds have no place in the file, so a reader cannot
  // get them back.
  put_uns32(t, p.last_upgrade_check.seconds);
  put_string(t, 256, p.email);
  put_bool(t, p.security);
  put_bool(t, p.secure_only);
  // Stored in files of every version, yet readers are expected to ignore it below version 4; see
  // expected_after_reading.
  put_bool(t, p.tunnel);
  if (v >= 8) {
    put_bool(t, p.prompt_unknown_ca);
    put_bool(t, p.reject_unknown_ca);
  }
  put_string(t, 1024, p.certificate_file);
  put_string(t, 1024, p.key_file);
  if (v >= 3) {
    put_bool(t, p.use_proxy);
    put_string(t, 256, p.ftp_proxy_host);
    put_uns16(t, p.ftp_proxy_port);
    put_string(t, 256, p.http_proxy_host);
    put_uns16(t, p.http_proxy_port);
    // The SOCKS fields sit inside the version 3 proxy block, before the exceptions. A version 4
    // file goes straight from the HTTP port to proxy_exceptions.
    if (v >= 5) {
      put_string(t, 256, p.socks_host);
      put_uns16(t, p.socks_port);
      put_string(t, 256, p.socks_user);
      put_password(t, p.socks_password);
    }
    put_string(t, 1024, p.proxy_exceptions);
  }
  if (v >= 6) put_string(t, 1024, p.text_extensions);
  if (v >= 7) {
    put_bool(t, p.use_entrust);
    put_string(t, 1024, p.entrust_ini);
  }
  if (v >= 9) {
    put_string(t, 256, p.ftp_proxy_user);
    put_password(t, p.ftp_proxy_password);
    put_bool(t, p.passive_mode);
    // The firewall type takes a single byte in the file, hence the narrowing.
    put_uns8(t, static_cast<uint8_t>(p.ftp_firewall_type));
  }
  if (v >= 10) put_bool(t, p.single_connection);
  if (v >= 11) put_bool(t, p.overwrite);
  if (v >= 12) {
    put_string(t, 256, p.http_proxy_user);
    put_password(t, p.http_proxy_password);
  }
  return Traverse_GetError(t);
}

// The bytes of a fixture file of the given version holding the values.
std::string fixture_bytes(const QRTPrefs &values, uint32_t version) {
  Stream *memory = MemoryStream_New(0, nullptr);
  // Native byte order, which the tests that patch the version word or a length prefix by hand
  // depend on.
  Traverse *t = Traverse_New(TraverseOrder_Native, memory);
  FixtureRecord fixture{&values, version};
  EXPECT_EQ(Err_None, Traverse_DataWrite(t, write_fixture_fields, &fixture));
  uint32_t size = 0;
  void *bytes = nullptr;
  EXPECT_EQ(Err_None, MemoryStream_Get(memory, &size, &bytes));
  // Built from pointer and size, because the record contains NUL bytes. The copy must be made
  // before the buffer is released.
  std::string out(static_cast<const char *>(bytes), size);
  Memory_Delete(bytes);
  Traverse_Delete(t);
  return out;
}

// ---- Records and their fields ----

// Every field as a line "name=value", so that a mismatch names the field.
std::string describe(const QRTPrefs &p) {
  std::ostringstream out;
// The unary plus promotes small integers to int, so that a uint8_t of 33 prints as 33 and not as
// the character '!'.
#define FIELD(name) out << #name "=" << +p.name << "\n"
// strnlen keeps the read inside the array even when a text fills its field without a NUL.
#define TEXT(name) \
  out << #name "=\"" << std::string(p.name, strnlen(p.name, sizeof p.name)) << "\"\n"
  FIELD(version);
  FIELD(reserved_flag_1);
  FIELD(passive_mode);
  FIELD(single_connection);
  FIELD(expand_compressed);
  FIELD(reserved_flag_2);
  FIELD(launch_installers);
  FIELD(upload_mode);
  FIELD(ask_download_location);
  TEXT(download_folder);
  FIELD(overwrite);
  FIELD(use_upload_agent);
  TEXT(upload_agent_class);
  FIELD(download_mode);
  FIELD(ask_schedule);
  FIELD(retry_count);
  FIELD(retry_delay);
  FIELD(dial_up);
  TEXT(dial_up_entry);
  FIELD(hang_up_after);
  FIELD(upgrade_check);
  FIELD(upgrade_interval);
  FIELD(last_upgrade_check.seconds);
  // Part of the comparison although the file does not hold it, so expected records must say what
  // it is after a load.
  FIELD(last_upgrade_check.milliseconds);
  TEXT(email);
  FIELD(security);
  FIELD(secure_only);
  FIELD(tunnel);
  FIELD(prompt_unknown_ca);
  FIELD(reject_unknown_ca);
  TEXT(certificate_file);
  TEXT(key_file);
  FIELD(use_entrust);
  TEXT(entrust_ini);
  FIELD(use_proxy);
  FIELD(ftp_firewall_type);
  TEXT(ftp_proxy_host);
  FIELD(ftp_proxy_port);
  TEXT(ftp_proxy_user);
  TEXT(ftp_proxy_password);
  TEXT(http_proxy_user);
  TEXT(http_proxy_password);
  TEXT(http_proxy_host);
  FIELD(http_proxy_port);
  TEXT(socks_host);
  FIELD(socks_port);
  TEXT(socks_user);
  TEXT(socks_password);
  TEXT(proxy_exceptions);
  TEXT(text_extensions);
#undef FIELD
#undef TEXT
  return out.str();
}

// Line i of two described records names the same field, provided no text contains a line break.
// The truncation test compares records this way.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The size is deduced from the array, so the bound cannot disagree with the field, and passing a
// plain pointer does not compile.
template <size_t kSize> void set_text(char (&field)[kSize], const std::string &text) {
  String_CopyMax(text.c_str(), kSize, field);
}

// A record in which every field differs from its default, so that a field
// read from the wrong place or not read at all shows.
QRTPrefs distinct_values() {
  QRTPrefs p;
  // Clears every byte first, so that fields not set below, such as the milliseconds, have a known
  // value.
  std::memset(&p, 0, sizeof p);
  p.version = QRTPREFS_VERSION;
  p.reserved_flag_1 = 1;
  p.passive_mode = 0;
  p.single_connection = 1;
  p.expand_compressed = 1;
  p.reserved_flag_2 = 1;
  p.launch_installers = 1;
  p.upload_mode = 1;
  p.ask_download_location = 1;
  set_text(p.download_folder, "/C|/srv/downloads");
  p.overwrite = 0;
  p.use_upload_agent = 1;
  set_text(p.upload_agent_class, "QRTxUpload");
  p.download_mode = 0;
  p.ask_schedule = 1;
  // Two neighbouring bytes with different values: a reader that is one byte off or swaps them is
  // noticed.
  p.retry_count = 33;
  p.retry_delay = 44;
  p.dial_up = 1;
  set_text(p.dial_up_entry, "Office line");
  p.hang_up_after = 1;
  p.upgrade_check = 0;
  p.upgrade_interval = 30;
  p.last_upgrade_check.seconds = 1700000000u;
  set_text(p.email, "someone@example.org");
  p.security = 0;
  p.secure_only = 1;
  p.tunnel = 1;
  p.prompt_unknown_ca = 1;
  p.reject_unknown_ca = 1;
  set_text(p.certificate_file, "/C|/keys/client.crt");
  set_text(p.key_file, "/C|/keys/client.key");
  p.use_entrust = 0;
  set_text(p.entrust_ini, "/C|/opt/entrust/e.ini");
  p.use_proxy = 1;
  p.ftp_firewall_type = 4;
  set_text(p.ftp_proxy_host, "ftpgate.example.net");
  p.ftp_proxy_port = 2121;
  set_text(p.ftp_proxy_user, "fireuser");
  set_text(p.ftp_proxy_password, "fire-secret");
  set_text(p.http_proxy_user, "webuser");
  set_text(p.http_proxy_password, "web-secret");
  set_text(p.http_proxy_host, "webgate.example.net");
  p.http_proxy_port = 3128;
  set_text(p.socks_host, "socks.example.net");
  // Differs both from the default port 0 and from the 1080 that files older than version 5 stand
  // for, so each of the three sources can be told apart.
  p.socks_port = 1085;
  set_text(p.socks_user, "sockuser");
  set_text(p.socks_password, "sock-secret");
  set_text(p.proxy_exceptions, "corp;intranet");
  set_text(p.text_extensions, ".txt,.csv");
  return p;
}

// A file that cannot be opened reads as an empty string, so comparing with a full record also
// proves that the file exists.
std::string read_file(const std::string &native) {
  std::ifstream in(native, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held. The stream is flushed and closed on return, before the caller
// loads the preferences.
void write_file(const std::string &native, const std::string &bytes) {
  std::ofstream out(native, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Turns an SDK path such as "/C|/..." into the form the standard file functions take. It uses
// EXPECT because ASSERT cannot leave a function that returns a value.
std::string native_path(const std::string &sdk_path) {
  char native[OS_TEXT_BUFFER_SIZE];
  EXPECT_EQ(Err_None, WinOSFile_FileNameToDOSName(sdk_path.c_str(), native));
  return native;
}

// ---- The fixture: a started file layer, a shared proxy, no preferences yet ----

class PrefsTest : public ::testing::Test {
 protected:
  // The file layer starts first, since finding the system folders depends on it. Nothing is loaded
  // here, so each test can first place files, choose a name or disable saving.
  void SetUp() override {
    std::string cache = fwtest::sandbox() + "/cache";
    ASSERT_EQ(Err_None, File_InitSystem(1, nullptr, ("/C|" + cache).c_str()));
    proxy_ = Proxy_New();
    ASSERT_NE(nullptr, proxy_);
  }
  void TearDown() override {
    // The preferences hold a reference to the proxy, so they end first. Calling this is also fine
    // when a test never loaded them or has already ended them.
    fwsdk::prefs_exit();
    Proxy_Delete(proxy_);
    // The file name and the save switch outlive prefs_exit, so both are put back for the next test
    // in the same process.
    fwsdk::prefs_set_file_name(nullptr);
    QRTPrefs_EnableSavePrefFile(1);
    File_ExitSystem();
  }

  static std::string file_in(SystemDirectory folder, const std::string &name = "QRTPrefs") {
    char path[OS_TEXT_BUFFER_SIZE];
    EXPECT_EQ(Err_None, Directory_GetSystem(folder, path));
    return native_path(std::string(path) + "/" + name);
  }
  // Where the preferences are read and written by default: "QRTPrefs" in the per-user cache
  // folder.
  static std::string home_file() { return file_in(SystemDirectory_UserCache); }

  // The record as loaded now.
  static QRTPrefs current() {
    // The record is copied while access is held and the access closed at once, so comparisons work
    // on a snapshot and block no other thread.
    QRTPrefs *p = QRTPrefs_BeginAccess();
    EXPECT_NE(nullptr, p);
    QRTPrefs copy = *p;
    EXPECT_EQ(Err_None, QRTPrefs_EndAccess());
    return copy;
  }
  // The record after an exit and a fresh load of the same file.
  QRTPrefs reloaded() {
    // The exit is needed because loading twice gives Err_Inited. The values compared afterwards
    // thus come from the file, not from the record in memory.
    fwsdk::prefs_exit();
    EXPECT_EQ(Err_None, fwsdk::prefs_load(proxy_));
    return current();
  }
  // Needs the started file layer: the defaults include paths in the desktop and Windows folders.
  static QRTPrefs defaults() {
    QRTPrefs p;
    fwsdk::prefs_set_defaults(&p);
    return p;
  }
  // Replaces the whole record in memory. Neither the file nor the proxy changes until
  // QRTPrefs_Changed is called.
  static void edit(const QRTPrefs &values) {
    QRTPrefs *p = QRTPrefs_BeginAccess();
    ASSERT_NE(nullptr, p);
    *p = values;
    ASSERT_EQ(Err_None, QRTPrefs_EndAccess());
  }

  // Handed to prefs_load and inspected by the tests to see which settings were pushed.
  Proxy *proxy_ = nullptr;
};

// ---- Defaults ----

TEST_F(PrefsTest, NewRecordHoldsTheDefaultsAndIsWrittenAtOnce) {
  ASSERT_EQ(Err_None, fwsdk::prefs_load(proxy_));
  QRTPrefs p = current();
  // The folders are asked for here rather than written out, because they depend on the machine and
  // the sandbox.
  char desktop[OS_TEXT_BUFFER_SIZE];
  ASSERT_EQ(Err_None, Directory_GetSystem(SystemDirectory_Desktop, desktop));
  char windows[OS_TEXT_BUFFER_SIZE];
  ASSERT_EQ(Err_None, Directory_GetSystem(SystemDirectory_Windows, windows));

  EXPECT_EQ(12u, p.version);
  EXPECT_EQ(1, p.passive_mode);
  EXPECT_EQ(0, p.single_connection);
  EXPECT_EQ(2, p.upload_mode);
  EXPECT_EQ(2, p.download_mode);
  EXPECT_STREQ(desktop, p.download_folder);
  EXPECT_EQ(1, p.overwrite);
  EXPECT_EQ(10, p.retry_count);
  EXPECT_EQ(2, p.retry_delay);
  EXPECT_EQ(1, p.upgrade_check);
  EXPECT_EQ(7u, p.upgrade_interval);
  EXPECT_EQ(0u, p.last_upgrade_check.seconds);
  EXPECT_STREQ("anonymous@example.com", p.email);
  EXPECT_EQ(1, p.security);
  EXPECT_EQ(0, p.tunnel);
  EXPECT_EQ(1, p.use_entrust);
  EXPECT_EQ(std::string(windows) + "/entrust.ini", p.entrust_ini);
  EXPECT_EQ(0, p.use_proxy);
  EXPECT_EQ(21, p.ftp_proxy_port);
  EXPECT_EQ(80, p.http_proxy_port);
  // A new record has port 0, while a file too old to store the SOCKS fields reads as 1080. The two
  // cases are meant to differ.
  EXPECT_EQ(0, p.socks_port);
  EXPECT_STREQ("", p.socks_password);
  EXPECT_STREQ(".txt,.htm,.html,.log", p.text_extensions);

  // The missing file was made at once, as a current record of the defaults,
  // readable by its owner only (it holds the scrambled passwords).
  EXPECT_EQ(fixture_bytes(p, QRTPREFS_VERSION), read_file(home_file()));
  struct stat st;
  ASSERT_EQ(0, ::stat(home_file().c_str(), &st));
  // The mask keeps the set-id and sticky bits along with the permissions, so the mode must be
  // exactly 0600.
  EXPECT_EQ(0600u, st.st_mode & 07777);
  EXPECT_EQ(describe(p), describe(reloaded()));
}

// ---- Files of every version ----

// What a reader makes of a file of the given version holding the values:
// the fields that version stored, and for the others the values records of
// that version stand for.
QRTPrefs expected_after_reading(const QRTPrefs &written, const QRTPrefs &defaults,
                                uint32_t version) {
  // Starts from the values as written, then takes back, version by version, what an older file
  // cannot supply. For version 9 just the steps below 10, 11 and 12 apply: single_connection 0,
  // overwrite 1 and no HTTP proxy user or password.
  QRTPrefs e = written;
  e.version = QRTPREFS_VERSION;
  e.last_upgrade_check.milliseconds = defaults.last_upgrade_check.milliseconds;
  if (version < 2) e.launch_installers = 0;
  // The tunnel flag is in the file even for versions 1 to 3, but has to read as 0 there whatever
  // was stored.
  if (version < 4) e.tunnel = 0;
  if (version < 8) {
    e.prompt_unknown_ca = defaults.prompt_unknown_ca;
    e.reject_unknown_ca = defaults.reject_unknown_ca;
  }
  if (version < 3) {
    e.use_proxy = defaults.use_proxy;
    std::memcpy(e.ftp_proxy_host, defaults.ftp_proxy_host, sizeof e.ftp_proxy_host);
    e.ftp_proxy_port = defaults.ftp_proxy_port;
    std::memcpy(e.http_proxy_host, defaults.http_proxy_host, sizeof e.http_proxy_host);
    e.http_proxy_port = defaults.http_proxy_port;
    std::memcpy(e.proxy_exceptions, defaults.proxy_exceptions, sizeof e.proxy_exceptions);
  }
  if (version < 5) {
    // Clearing the first character is enough, since describe and put_string stop at the first NUL.
    e.socks_host[0] = e.socks_user[0] = e.socks_password[0] = '\0';
    // A fixed value, not the default: a new record has port 0 here.
    e.socks_port = 1080;
  }
  if (version < 6)
    std::memcpy(e.text_extensions, defaults.text_extensions, sizeof e.text_extensions);
  if (version < 7) {
    e.use_entrust = defaults.use_entrust;
    std::memcpy(e.entrust_ini, defaults.entrust_ini, sizeof e.entrust_ini);
  }
  if (version < 9) {
    e.ftp_proxy_user[0] = e.ftp_proxy_password[0] = '\0';
    // From here on the values for older files are written out as constants instead of being taken
    // from the defaults record. A change of a default must not alter what an old file means.
    e.passive_mode = 1;
    e.ftp_firewall_type = 0;
  }
  if (version < 10) e.single_connection = 0;
  if (version < 11) e.overwrite = 1;
  if (version < 12) e.http_proxy_user[0] = e.http_proxy_password[0] = '\0';
  return e;
}

TEST_F(PrefsTest, FilesOfEveryVersionReadIntoTheRightFields) {
  const QRTPrefs written = distinct_values();
  const QRTPrefs fresh = defaults();
  // Spot checks of the rules the whole-record comparison relies on.
  struct Spot {
    uint32_t version;
    int tunnel, passive, overwrite;
    uint16_t socks_port;
    const char *text_extensions;
  };
  // The versions stand at the turning points: tunnel counts from 4, the SOCKS port from 5, passive
  // mode from 9 and overwrite from 11. Passive goes from 1 to 0 at version 9 because only then is
  // the written 0 stored.
  const Spot spots[] = {
      {1, 0, 1, 1, 1080, ".txt,.htm,.html,.log"},
      {3, 0, 1, 1, 1080, ".txt,.htm,.html,.log"},
      {4, 1, 1, 1, 1080, ".txt,.htm,.html,.log"},
      {5, 1, 1, 1, 1085, ".txt,.htm,.html,.log"},
      {9, 1, 0, 1, 1085, ".txt,.csv"},
      {11, 1, 0, 0, 1085, ".txt,.csv"},
  };
  for (uint32_t version = 1; version <= QRTPREFS_VERSION; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    // Ends the previous round, since a second load without an exit is refused. In the first round
    // there is nothing to end.
    fwsdk::prefs_exit();
    write_file(home_file(), fixture_bytes(written, version));
    ASSERT_EQ(Err_None, fwsdk::prefs_load(proxy_));
    QRTPrefs read = current();
    EXPECT_EQ(describe(expected_after_reading(written, fresh, version)), describe(read));
    for (const Spot &spot : spots) {
      if (spot.version != version) continue;
      EXPECT_EQ(spot.tunnel, read.tunnel);
      EXPECT_EQ(spot.passive, read.passive_mode);
      EXPECT_EQ(spot.overwrite, read.overwrite);
      EXPECT_EQ(spot.socks_port, read.socks_port);
      EXPECT_STREQ(spot.text_extensions, read.text_extensions);
    }
  }
}

TEST_F(PrefsTest, NewerVersionIsLeftUnreadAndTheRecordStaysCurrent) {
  std::string bytes = fixture_bytes(distinct_values(), QRTPREFS_VERSION);
  // On a little-endian machine byte 0 is the low byte, so this turns version 12 into 13 and leaves
  // the rest a valid version 12 record. The load must reject it for its version alone.
  bytes[0] = 13;  // the version word, in native order
  write_file(home_file(), bytes);
  // An unreadable version is no error to the caller: the load succeeds and the record holds the
  // defaults.
  ASSERT_EQ(Err_None, fwsdk::prefs_load(proxy_));
  EXPECT_EQ(describe(defaults()), describe(current()));
  // The next save writes a record this code can read again.
  ASSERT_EQ(Err_None, QRTPrefs_Changed());
  EXPECT_EQ(describe(defaults()), describe(reloaded()));
}

// ---- Writing the current version ----

TEST_F(PrefsTest, ChangedWritesEveryFieldAndTheFileHoldsNoPlainPassword) {
  ASSERT_EQ(Err_None, fwsdk::prefs_load(proxy_));
  const QRTPrefs values = distinct_values();
  edit(values);
  ASSERT_EQ(Err_None, QRTPrefs_Changed());

  const std::string bytes = read_file(home_file());
  // A match of the whole file checks order, widths and lengths at once. It relies on the same
  // password being scrambled to the same text each time.
  EXPECT_EQ(fixture_bytes(values, QRTPREFS_VERSION), bytes);
  for (const char *password :
       {values.ftp_proxy_password, values.http_proxy_password, values.socks_password}) {
    SCOPED_TRACE(password);
    EXPECT_EQ(std::string::npos, bytes.find(password));
    char scrambled[FWSDK_STANDARD_KEY_BUFFER];
    // Must be greater than 0: an empty scrambled text would be found in any file and prove
    // nothing.
    ASSERT_GT(StandardKey_Crypt(password, scrambled), 0);
    EXPECT_NE(std::string::npos, bytes.find(scrambled));
  }
  EXPECT_EQ(describe(values), describe(reloaded()));
  // Nothing about the passwords reached the debug output.
  std::string debug = fwtest::take_debug_output();
  // All three passwords in distinct_values end in "secret", so one search covers them.
  EXPECT_EQ(std::string::npos, debug.find("secret")) << debug;
}

// A home file of defaults is written at once but not synced (missing or
// empty after a power loss, it reads as the same defaults); a record moved
// from the old folder and every change are synced (the file and its folder).
TEST_F(PrefsTest, OnlyAFileOfDefaultsIsWrittenWithoutSyncs) {
  char scrambled[FWSDK_STANDARD_KEY_BUFFER];
  // Done before any counting, so that making the key does not add its own sync to the first case.
  ASSERT_GT(StandardKey_Crypt("made before", scrambled), 0);  // the per-user key, synced once
  struct Case {
    const char *what;
    bool old_file;
    int syncs;
  } cases[] = {{"defaults", false, 0}, {"moved from the old folder", true, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fwsdk::prefs_exit();
    // Both places are emptied, so the second case cannot pick up the home file written by the
    // first.
    std::filesystem::remove(home_file());
    std::filesystem::remove(file_in(SystemDirectory_Cache));
    if (c.old_file)
      write_file(file_in(SystemDirectory_Cache), fixture_bytes(distinct_values(), 12));
    // Counting starts after the fixture has been written and ends with this round, so it covers
    // the load and what the load writes.
    fwtest::SyncCounter syncs;
    ASSERT_EQ(Err_None, fwsdk::prefs_load(proxy_));
    EXPECT_EQ(c.syncs, syncs.count());
    const QRTPrefs loaded = c.old_file ? distinct_values() : defaults();
    EXPECT_EQ(fixture_bytes(loaded, QRTPREFS_VERSION), read_file(home_file()));
    EXPECT_EQ(describe(loaded), describe(reloaded()));
  }
  fwtest::SyncCounter syncs;
  edit(defaults());  // back from the moved values
  ASSERT_EQ(Err_None, QRTPrefs_Changed());
  // Two syncs, although the record equals the defaults: skipping them is allowed for the file made
  // at load, not for a change the user saved.
  EXPECT_EQ(2, syncs.count());
}

TEST_F(PrefsTest, ChangedReplacesALongerFileWhole) {
  // A long record first, then a short one: the file holds the short record
  // alone, not followed by the tail of the long one.
  ASSERT_EQ(Err_None, fwsdk::prefs_load(proxy_));
  QRTPrefs values = distinct_values();
  // 1000 characters fit the 1024-byte field, and make the first file 996 characters longer than
  // the one with "corp".
  std::string long_text(1000, 'x');
  set_text(values.proxy_exceptions, long_text);
  edit(values);
  ASSERT_EQ(Err_None, QRTPrefs_Changed());
  set_text(values.proxy_exceptions, "corp");
  edit(values);
  ASSERT_EQ(Err_None, QRTPrefs_Changed());
  EXPECT_EQ(fixture_bytes(values, QRTPREFS_VERSION), read_file(home_file()));
  // No temporary file is left beside it.
  size_t entries = 0;
  for (const auto &entry :
       std::filesystem::directory_iterator(std::filesystem::path(home_file()).parent_path())) {
    (void)entry;
    ++entries;
  }
  // The file itself is the one entry expected in its folder.
  EXPECT_EQ(1u, entries);
}

TEST_F(PrefsTest, PasswordsAreStoredUpToTheLengthTheirFieldHolds) {
  ASSERT_EQ(Err_None, fwsdk::prefs_load(proxy_));
  QRTPrefs values = distinct_values();
  // The limit counts the plain password. The scrambled text is what has to fit the stored field.
  const std::string longest(fwsdk::kPrefsPasswordMax, 'p');
  set_text(values.socks_password, longest);
  edit(values);
  ASSERT_EQ(Err_None, QRTPrefs_Changed());
  EXPECT_EQ(longest, reloaded().socks_password);

  // One character more would not fit the stored field: refused, and neither
  // the file nor the proxy changes.
  const std::string before = read_file(home_file());
  using PasswordField = char(QRTPrefs::*)[QRTPREFS_TEXT_SIZE];
  // Tries the three password fields one at a time, each in a fresh record, so that every one of
  // them must be checked on its own.
  for (PasswordField field :
       {&QRTPrefs::ftp_proxy_password, &QRTPrefs::http_proxy_password, &QRTPrefs::socks_password}) {
    QRTPrefs longer = distinct_values();
    // With the proxy off in the record and switched on by hand below, a push would show as 0. The
    // 1 expected afterwards proves that the refused save pushed nothing.
    longer.use_proxy = 0;
    set_text(longer.*field, std::string(fwsdk::kPrefsPasswordMax + 1, 'q'));
    edit(longer);
    Proxy_SetEnabled(proxy_, 1);
    EXPECT_EQ(Err_Exceed, QRTPrefs_Changed());
    EXPECT_EQ(before, read_file(home_file()));
    EXPECT_EQ(1, Proxy_IsEnabled(proxy_));
  }
}

TEST_F(PrefsTest, TextsFilledToTheBrimAreCutNotReadPast) {
  ASSERT_EQ(Err_None, fwsdk::prefs_load(proxy_));
  QRTPrefs values = distinct_values();
  // The field has no room left for a NUL. Reading it as a plain C string would run on into the
  // next field.
  std::memset(values.email, 'e', sizeof values.email);  // no NUL
  std::memset(values.socks_password, 's', sizeof values.socks_password);
  edit(values);
  // The password, cut to 255 characters, does not fit scrambled.
  EXPECT_EQ(Err_Exceed, QRTPrefs_Changed());
  set_text(values.socks_password, "short");
  edit(values);
  ASSERT_EQ(Err_None, QRTPrefs_Changed());
  // One character gives way to the NUL, so 256 bytes of 'e' come back as 255.
  EXPECT_EQ(std::string(sizeof values.email - 1, 'e'), reloaded().email);
}

// ---- The proxy push ----

struct SlotExpectation {
  int slot;
  const char *server;
  int port;
  const char *user;
  const char *password;
};

void expect_slots(Proxy *proxy, const std::vector<SlotExpectation> &slots) {
  for (const SlotExpectation &e : slots) {
    SCOPED_TRACE("slot " + std::to_string(e.slot));
    const char *server = nullptr;
    // Starts at -1, which no expectation uses, so a call that leaves the port alone is noticed.
    int port = -1;
    Proxy_GetAddress(proxy, e.slot, &server, &port);
    // Streaming or comparing NULL as a string is avoided by treating a missing server as an empty
    // one.
    EXPECT_STREQ(e.server, server != nullptr ? server : "");
    EXPECT_EQ(e.port, port);
    char user[PROXY_USER_SIZE];
    char password[PROXY_USER_SIZE];
    EXPECT_EQ(Err_None, Proxy_GetUser(proxy, e.slot, user, password));
    EXPECT_STREQ(e.user, user);
    EXPECT_STREQ(e.password, password);
  }
}

TEST_F(PrefsTest, ChangedPushesTheProxySettings) {
  ASSERT_EQ(Err_None, fwsdk::prefs_load(proxy_));
  // Loading the defaults leaves the proxy off, so the 1 below comes from QRTPrefs_Changed.
  EXPECT_EQ(0, Proxy_IsEnabled(proxy_));
  edit(distinct_values());
  ASSERT_EQ(Err_None, QRTPrefs_Changed());

  EXPECT_EQ(1, Proxy_IsEnabled(proxy_));
  expect_slots(proxy_, {{Proxy_SlotFTP, "ftpgate.example.net", 2121, "fireuser", "fire-secret"},
                        {Proxy_SlotHTTP, "webgate.example.net", 3128, "webuser", "web-secret"},
                        {Proxy_SlotSOCKS, "socks.example.net", 1085, "sockuser", "sock-secret"}});
  // The firewall type 4 from the record arrives as the flags of the FTP slot.
  EXPECT_EQ(4, Proxy_GetFlags(proxy_, Proxy_SlotFTP));
  const char *host = nullptr;
  int port = 0;
  EXPECT_EQ(0, Proxy_CheckAddress(proxy_, Proxy_SlotHTTP, "www.corp.example", 80, &host, &port));
  EXPECT_EQ(1, Proxy_CheckAddress(proxy_, Proxy_SlotHTTP, "www.example", 80, &host, &port));

  // The push also happens at load, from the file.
  Proxy *other = Proxy_New();
  // The first proxy has to be let go before the record can be loaded with another one, which
  // starts without any settings.
  fwsdk::prefs_exit();
  ASSERT_EQ(Err_None, fwsdk::prefs_load(other));
  EXPECT_EQ(1, Proxy_IsEnabled(other));
  expect_slots(other, {{Proxy_SlotSOCKS, "socks.example.net", 1085, "sockuser", "sock-secret"}});
  // Ends the preferences while the second proxy still exists; TearDown then finds nothing loaded
  // and deletes only proxy_.
  fwsdk::prefs_exit();
  Proxy_Delete(other);
}

TEST_F(PrefsTest, WithSavingDisabledChangedOnlyPushes) {
  // Set before the load, because the load itself would otherwise create the missing home file.
  QRTPrefs_EnableSavePrefFile(0);
  ASSERT_EQ(Err_None, fwsdk::prefs_load(proxy_));
  EXPECT_FALSE(std::filesystem::exists(home_file()));
  edit(distinct_values());
  ASSERT_EQ(Err_None, QRTPrefs_Changed());
  EXPECT_FALSE(std::filesystem::exists(home_file()));
  EXPECT_EQ(1, Proxy_IsEnabled(proxy_));
  expect_slots(proxy_, {{Proxy_SlotHTTP, "webgate.example.net", 3128, "webuser", "web-secret"}});

  // An existing file is not touched either.
  const std::string bytes = fixture_bytes(defaults(), QRTPREFS_VERSION);
  // The file now holds defaults while memory holds the distinct values, so any write would change
  // its bytes.
  write_file(home_file(), bytes);
  ASSERT_EQ(Err_None, QRTPrefs_Changed());
  EXPECT_EQ(bytes, read_file(home_file()));
}

TEST_F(PrefsTest, FailedWriteIsReturnedAndNothingIsPushed) {
  // A folder where the file belongs: it can be neither read nor replaced.
  std::filesystem::create_directories(home_file());
  // A file that cannot be read does not make the load fail; the record simply keeps its defaults.
  ASSERT_EQ(Err_None, fwsdk::prefs_load(proxy_));
  EXPECT_EQ(describe(defaults()), describe(current()));
  edit(distinct_values());
  // Any error will do, since which one is reported depends on how the file system refuses the
  // write.
  EXPECT_NE(Err_None, QRTPrefs_Changed());
  // The record says use_proxy 1, so a 0 here shows that the push waits for a successful write.
  // File and proxy therefore do not drift apart.
  EXPECT_EQ(0, Proxy_IsEnabled(proxy_));
  EXPECT_TRUE(std::filesystem::is_directory(home_file()));
}

// ---- Where the file lies ----

TEST_F(PrefsTest, RecordInTheSdkCacheFolderMovesToThePerUserCacheFolder) {
  const QRTPrefs values = distinct_values();
  // Version 11 rather than 12, so the move and the conversion are tested together: the HTTP proxy
  // user and password must come out empty.
  write_file(file_in(SystemDirectory_Cache), fixture_bytes(values, 11));
  ASSERT_EQ(Err_None, fwsdk::prefs_load(proxy_));
  const QRTPrefs expected = expected_after_reading(values, defaults(), 11);
  EXPECT_EQ(describe(expected), describe(current()));
  // Written to its new home at once, as a current record.
  EXPECT_EQ(fixture_bytes(expected, QRTPREFS_VERSION), read_file(home_file()));

  // From now on the home file is the one read.
  write_file(file_in(SystemDirectory_Cache), fixture_bytes(defaults(), QRTPREFS_VERSION));
  EXPECT_EQ(describe(expected), describe(reloaded()));
}

TEST_F(PrefsTest, RecordInTheSdkCacheFolderStaysThereWithSavingDisabled) {
  QRTPrefs_EnableSavePrefFile(0);
  write_file(file_in(SystemDirectory_Cache), fixture_bytes(distinct_values(), 12));
  // The record in the old folder is still read and used; only the copy to the per-user folder is
  // left out.
  ASSERT_EQ(Err_None, fwsdk::prefs_load(proxy_));
  EXPECT_EQ(describe(distinct_values()), describe(current()));
  EXPECT_FALSE(std::filesystem::exists(home_file()));
}

TEST_F(PrefsTest, NameGivenAtStartUpIsUsed) {
  // Has to come before the load, which settles where the record is read from.
  fwsdk::prefs_set_file_name("Custom.prefs");
  const QRTPrefs values = distinct_values();
  // A decoy under the default name. It must be neither read now nor written by the save below.
  write_file(home_file(), fixture_bytes(defaults(), QRTPREFS_VERSION));  // the default name
  write_file(file_in(SystemDirectory_UserCache, "Custom.prefs"),
             fixture_bytes(values, QRTPREFS_VERSION));
  ASSERT_EQ(Err_None, fwsdk::prefs_load(proxy_));
  EXPECT_EQ(describe(values), describe(current()));

  QRTPrefs changed = values;
  changed.retry_count = 99;
  edit(changed);
  ASSERT_EQ(Err_None, QRTPrefs_Changed());
  EXPECT_EQ(fixture_bytes(changed, QRTPREFS_VERSION),
            read_file(file_in(SystemDirectory_UserCache, "Custom.prefs")));
  EXPECT_EQ(fixture_bytes(defaults(), QRTPREFS_VERSION), read_file(home_file()));
}

// ---- Damaged files ----

TEST_F(PrefsTest, TruncatedFileKeepsTheDefaultsOfEveryFieldNotRead) {
  const QRTPrefs values = distinct_values();
  const QRTPrefs fresh = defaults();
  const std::vector<std::string> written = lines_of(describe(values));
  const std::vector<std::string> defaulted = lines_of(describe(fresh));
  const std::string whole = fixture_bytes(values, QRTPREFS_VERSION);
  size_t previous_read = 0;
  // Tries every length from an empty file up to the whole record, so the cut falls inside the
  // version word, length prefixes, texts and numbers alike.
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    SCOPED_TRACE("first " + std::to_string(cut) + " bytes");
    fwsdk::prefs_exit();
    write_file(home_file(), whole.substr(0, cut));
    // A short file is not an error, not even one of 0 bytes: the load succeeds and the missing
    // fields keep their defaults.
    ASSERT_EQ(Err_None, fwsdk::prefs_load(proxy_));
    const std::vector<std::string> got = lines_of(describe(current()));
    ASSERT_EQ(written.size(), got.size());
    // Every field is either the stored value or its default, never a part of
    // one; the longer the file, the more fields it gives.
    size_t read_fields = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      // A field counts as read only if its stored value can be told from the default. Fields where
      // the two agree, such as the version, go to the other branch and pass there.
      if (got[i] == written[i] && got[i] != defaulted[i])
        ++read_fields;
      else
        EXPECT_EQ(defaulted[i], got[i]);
    }
    // One more byte must never lose a field that a shorter file already gave.
    EXPECT_GE(read_fields, previous_read);
    previous_read = read_fields;
  }
  // After the last round the file is complete, so the record must match in full, not just field by
  // field against either choice.
  EXPECT_EQ(describe(values), describe(current()));
}

TEST_F(PrefsTest, FileReadsOnlyTheRecordWhateverFollowsOrOverflows) {
  struct Case {
    const char *name;
    std::string email;  // as stored
    // When set, the record is shorter than the file, as if it had been written over a longer one
    // without cutting the rest.
    bool stale_tail;    // followed by the rest of a longer record, as rewritten in place
    std::string expected_email;
  };
  const Case cases[] = {
      {"stale tail of a longer record", "a@b.c", true, "a@b.c"},
      {"text longer than its field", std::string(400, 'm'), false, std::string(255, 'm')},
  };
  QRTPrefs longer = distinct_values();
  // Makes a record with a long last part, whose end serves as the stale tail.
  set_text(longer.proxy_exceptions, std::string(1000, 'x'));
  const std::string longer_bytes = fixture_bytes(longer, QRTPREFS_VERSION);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fwsdk::prefs_exit();
    const QRTPrefs values = distinct_values();
    // The record with the e-mail text stored at its own length.
    std::string bytes = fixture_bytes(values, QRTPREFS_VERSION);
    // The stored form is a 4-byte length followed by the text and its NUL: 19 characters and the
    // NUL make 20, or 0x14, in little-endian order. The explicit size 4 keeps the zero bytes in
    // the string.
    const std::string short_form =
        std::string("\x14\0\0\0", 4) + "someone@example.org" + std::string(1, '\0');
    size_t at = bytes.find(short_form);
    ASSERT_NE(std::string::npos, at);
    uint32_t length = static_cast<uint32_t>(c.email.size() + 1);
    std::string long_form(reinterpret_cast<const char *>(&length), 4);
    long_form += c.email + std::string(1, '\0');
    // Everything after the e-mail shifts: the short text takes 10 bytes in place of 24. The fields
    // behind it are found only if the reader goes by the stored length, also when it keeps just
    // part of the text.
    bytes.replace(at, short_form.size(), long_form);
    if (c.stale_tail) {
      ASSERT_LT(bytes.size(), longer_bytes.size());
      // Continues at the offset where the short record ends, so the tail starts in the middle of
      // the longer record.
      bytes += longer_bytes.substr(bytes.size());
    }
    write_file(home_file(), bytes);
    ASSERT_EQ(Err_None, fwsdk::prefs_load(proxy_));
    QRTPrefs expected = values;
    // Only the e-mail may differ. An overlong text is cut to 255 characters and must not disturb
    // the fields after it.
    set_text(expected.email, c.expected_email);
    EXPECT_EQ(describe(expected), describe(current()));
  }
}

// ---- Access from several threads ----

TEST_F(PrefsTest, AccessIsExclusiveWhileOtherThreadsEditAndSave) {
  ASSERT_EQ(Err_None, fwsdk::prefs_load(proxy_));
  constexpr int kThreads = 4;
  constexpr int kRounds = 500;
  edit(distinct_values());
  QRTPrefs *p = QRTPrefs_BeginAccess();
  ASSERT_NE(nullptr, p);
  // The counter starts at 0, so that its final value equals the number of edits made.
  p->upgrade_interval = 0;
  ASSERT_EQ(Err_None, QRTPrefs_EndAccess());
  std::vector<std::thread> editors;
  for (int i = 0; i < kThreads; ++i)
    editors.emplace_back([] {
      for (int round = 0; round < kRounds; ++round) {
        QRTPrefs *prefs = QRTPrefs_BeginAccess();
        // Ends this editor early. The total then falls short, and the check after the joins
        // reports it.
        if (prefs == nullptr) return;
        // Reading, yielding and writing back are separate steps on purpose: if two editors got in
        // together, both could read 7 and both store 8, and one edit would be lost.
        uint32_t value = prefs->upgrade_interval;
        std::this_thread::yield();  // invite another editor in, were the lock not held
        prefs->upgrade_interval = value + 1;
        QRTPrefs_EndAccess();
      }
    });
  std::thread saver([] {
    // Saves run among the edits, so writing the record has to share the lock with the editors
    // without failing or blocking for ever.
    for (int round = 0; round < 20; ++round) EXPECT_EQ(Err_None, QRTPrefs_Changed());
  });
  for (std::thread &editor : editors) editor.join();
  saver.join();
  // Read after all threads are joined: 4 editors with 500 rounds each must give exactly 2000.
  EXPECT_EQ(static_cast<uint32_t>(kThreads * kRounds), current().upgrade_interval);
  // Every save wrote a whole record: the last one reads back complete.
  ASSERT_EQ(Err_None, QRTPrefs_Changed());
  EXPECT_EQ(describe(current()), describe(reloaded()));
}

// ---- Calls without loaded preferences ----

TEST_F(PrefsTest, CallsWithoutLoadedPreferencesFailCleanly) {
  EXPECT_EQ(nullptr, QRTPrefs_BeginAccess());
  // Without a record this gives Err_NotInited; once loaded, ending an access that was not begun
  // gives Err_Exceed instead.
  EXPECT_EQ(Err_NotInited, QRTPrefs_EndAccess());
  EXPECT_EQ(Err_NotInited, QRTPrefs_Changed());
  fwsdk::prefs_exit();  // nothing to end

  ASSERT_EQ(Err_None, fwsdk::prefs_load(proxy_));
  // A second load is refused, and the record already loaded stays usable, as the calls below show.
  EXPECT_EQ(Err_Inited, fwsdk::prefs_load(proxy_));
  EXPECT_EQ(Err_Exceed, QRTPrefs_EndAccess());  // no access open
  ASSERT_NE(nullptr, QRTPrefs_BeginAccess());
  // The earlier unmatched end must not have upset the count: a proper pair still works.
  EXPECT_EQ(Err_None, QRTPrefs_EndAccess());

  fwsdk::prefs_exit();
  // After the exit the calls answer as they did before the first load.
  EXPECT_EQ(nullptr, QRTPrefs_BeginAccess());
  EXPECT_EQ(Err_NotInited, QRTPrefs_Changed());
  // The shared proxy outlives the preferences that held a reference to it.
  EXPECT_EQ(0, Proxy_IsEnabled(proxy_));
}

}  // namespace
