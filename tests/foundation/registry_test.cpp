// Registry access by text paths: root names, path checks, value types,
// deletion, saved values, identifiers, listings, and other processes' writes.
#include <dlfcn.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/Registry.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/fw_test.h"

namespace {

// Short names for the roots, used as plain values in the tables and lists below. A 0 in the root
// table means that the name matched no root.
constexpr WinOSRegistryRoot kCR = WinOSRegistryRoot_ClassesRoot;
constexpr WinOSRegistryRoot kCU = WinOSRegistryRoot_CurrentUser;
constexpr WinOSRegistryRoot kLM = WinOSRegistryRoot_LocalMachine;
constexpr WinOSRegistryRoot kUsers = WinOSRegistryRoot_Users;

// Gives back the buffer whether or not the read worked, with the result code in *err. Callers
// check err in a statement of its own after the call, since the arguments of one EXPECT_EQ have no
// fixed order of evaluation.
std::string get_string(const char *key, const char *name, Err *err) {
  // The marker shows whether a failed read wrote to the buffer: a refused or missing value must
  // still give "untouched".
  char buffer[WinOSRegistry_PathSize] = "untouched";
  *err = WinOSRegistry_GetStringEntry(key, name, sizeof buffer, buffer);
  return buffer;
}

// Writes a value of any type into the shared store as another program of the
// system would: straight into its tables (keys/vals, roots with parent 0).
// The SDK itself only writes strings. The key is made through the SDK first.
class RawStore {
 public:
  // The library is loaded at run time and the header is used for its types alone, since decltype
  // does not evaluate its operand. The tests therefore need no link-time reference to SQLite. If
  // the load fails, lib_ stays null and put() reports it, so a test fails with a message instead
  // of calling a null pointer.
  RawStore() {
    lib_ = ::dlopen("libsqlite3.so.0", RTLD_NOW);
    if (lib_ == nullptr) return;
    open_ = reinterpret_cast<decltype(&sqlite3_open)>(::dlsym(lib_, "sqlite3_open"));
    close_ = reinterpret_cast<decltype(&sqlite3_close)>(::dlsym(lib_, "sqlite3_close"));
    prepare_ = reinterpret_cast<decltype(&sqlite3_prepare_v2)>(::dlsym(lib_, "sqlite3_prepare_v2"));
    bind_int_ =
        reinterpret_cast<decltype(&sqlite3_bind_int64)>(::dlsym(lib_, "sqlite3_bind_int64"));
    bind_text_ = reinterpret_cast<decltype(&sqlite3_bind_text)>(::dlsym(lib_, "sqlite3_bind_text"));
    bind_blob_ = reinterpret_cast<decltype(&sqlite3_bind_blob)>(::dlsym(lib_, "sqlite3_bind_blob"));
    step_ = reinterpret_cast<decltype(&sqlite3_step)>(::dlsym(lib_, "sqlite3_step"));
    column_ =
        reinterpret_cast<decltype(&sqlite3_column_int64)>(::dlsym(lib_, "sqlite3_column_int64"));
    finalize_ = reinterpret_cast<decltype(&sqlite3_finalize)>(::dlsym(lib_, "sqlite3_finalize"));
    busy_ =
        reinterpret_cast<decltype(&sqlite3_busy_timeout)>(::dlsym(lib_, "sqlite3_busy_timeout"));
  }
  // Loads are counted by the dynamic loader, so this gives back the one reference taken in the
  // constructor. The function pointers must not be called after it.
  ~RawStore() {
    if (lib_ != nullptr) ::dlclose(lib_);
  }

  // key_path below HKEY_CURRENT_USER, components separated by '\'.
  ::testing::AssertionResult put(const std::string &key_path, const char *name, int type,
                                 const std::vector<uint8_t> &data) {
    // Failures come back as an AssertionResult, so the caller's ASSERT_TRUE prints the reason and
    // stops the test at the line that needed the value.
    if (lib_ == nullptr) return ::testing::AssertionFailure() << "no libsqlite3";
    std::string full = "HKEY_CURRENT_USER\\" + key_path;
    // Setting a probe value and then deleting it leaves the key in place without the probe, so a
    // listing made later does not show it. Both calls must give 0, or the walk below has no key to
    // find.
    if (WinOSRegistry_SetStringEntry(full.c_str(), "raw-probe", "") != 0 ||
        WinOSRegistry_SetStringEntry(full.c_str(), "raw-probe", nullptr) != 0)
      return ::testing::AssertionFailure() << "key not made";
    sqlite3 *db = nullptr;
    // The path is read from the environment at the time of the call, so the rows go into the store
    // that the variable names now.
    if (open_(std::getenv("FWSDK_REGISTRY"), &db) != SQLITE_OK)
      return ::testing::AssertionFailure() << "store not opened";
    // Lets a statement wait up to 5000 milliseconds for a lock held by another connection, such as
    // the SDK's own, instead of failing at once.
    busy_(db, 5000);
    // Holds the id of the key reached so far. It starts at 0 because the root rows have parent 0.
    int64_t id = 0;
    std::string rest = "HKEY_CURRENT_USER\\" + key_path + "\\";
    bool ok = true;
    // ok is tested first, so a component that is not found ends the walk and the id of its parent
    // is not searched further.
    for (size_t start = 0, end; ok && (end = rest.find('\\', start)) != std::string::npos;
         start = end + 1) {
      std::string part = rest.substr(start, end - start);
      sqlite3_stmt *find = nullptr;
      prepare_(db, "SELECT id FROM keys WHERE parent = ?1 AND name = ?2", -1, &find, nullptr);
      bind_int_(find, 1, id);
      // SQLITE_TRANSIENT makes SQLite take its own copy of the text, and -1 lets it measure the
      // text up to the NUL. Parameters are numbered from 1.
      bind_text_(find, 2, part.c_str(), -1, SQLITE_TRANSIENT);
      ok = step_(find) == SQLITE_ROW;
      // The column has to be read while the statement stands on its row, so this comes before the
      // finalize.
      if (ok) id = column_(find, 0);
      finalize_(find);
    }
    if (ok) {
      sqlite3_stmt *insert = nullptr;
      // OR REPLACE lets a row that collides with a unique key take the old row's place instead of
      // failing. No transaction is opened, so the insert is committed by itself when the step is
      // done.
      prepare_(db, "INSERT OR REPLACE INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4)", -1,
               &insert, nullptr);
      bind_int_(insert, 1, id);
      bind_text_(insert, 2, name, -1, SQLITE_TRANSIENT);
      bind_int_(insert, 3, type);
      // The size is passed in bytes, so NUL bytes inside the data are stored and a missing final
      // NUL stays missing. The tests for odd value forms depend on both.
      bind_blob_(insert, 4, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
      ok = step_(insert) == SQLITE_DONE;
      // A statement that is still open would make sqlite3_close refuse with a busy error, so it is
      // finalized first on the good and the bad path alike.
      finalize_(insert);
    }
    close_(db);
    return ok ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "not written";
  }

 private:
  void *lib_ = nullptr;
  // The pointer types come from the SQLite declarations themselves, so the compiler checks the
  // calls in put() as it would check direct ones.
  decltype(&sqlite3_open) open_ = nullptr;
  decltype(&sqlite3_close) close_ = nullptr;
  decltype(&sqlite3_prepare_v2) prepare_ = nullptr;
  decltype(&sqlite3_bind_int64) bind_int_ = nullptr;
  decltype(&sqlite3_bind_text) bind_text_ = nullptr;
  decltype(&sqlite3_bind_blob) bind_blob_ = nullptr;
  decltype(&sqlite3_step) step_ = nullptr;
  decltype(&sqlite3_column_int64) column_ = nullptr;
  decltype(&sqlite3_finalize) finalize_ = nullptr;
  decltype(&sqlite3_busy_timeout) busy_ = nullptr;
};

// ---- Root names ----

TEST(RegistryRootNames, ExactNamesThenAliasWordsInOrder) {
  // The first eight rows are full names in either case. The others are matched by a word found
  // anywhere in the text, again without regard to case: "xClassesx" holds CLASSES and "The
  // Machine" holds MACHINE. Where two words match, the order of the tries decides, so
  // CURRENT_USERS gives the users root and machine_user the current user.
  struct Case {
    const char *name;
    WinOSRegistryRoot root;
  } cases[] = {
      {"HKEY_CLASSES_ROOT", kCR},
      {"hkey_classes_root", kCR},
      {"HKEY_CURRENT_USER", kCU},
      {"Hkey_Current_User", kCU},
      {"HKEY_LOCAL_MACHINE", kLM},
      {"hkey_local_machine", kLM},
      {"HKEY_USERS", kUsers},
      {"hkey_users", kUsers},
      {"current_user", kCU},
      {"user", kCU},
      {"Current", kCU},
      {"root", kCR},
      {"xClassesx", kCR},
      {"local", kLM},
      {"The Machine", kLM},
      {"users", kUsers},
      {"all_users_here", kUsers},
      // USERS is tried before USER and CURRENT, ROOT before LOCAL.
      {"CURRENT_USERS", kUsers},
      {"LOCAL_ROOT", kCR},
      {"machine_user", kCU},
      // Abbreviations hold none of the words.
      {"HKCU", 0},
      {"HKLM", 0},
      {"HKCR", 0},
      {"", 0},
      {"HKEY", 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(WinOSRegistry_StringToHKEY(c.name), c.root) << c.name;
  }
  // Checks the way back: the text given for a root must be a name that the parser turns into the
  // same root again.
  for (WinOSRegistryRoot root : {kCR, kCU, kLM, kUsers}) {
    const char *name = WinOSRegistry_HKEYToString(root);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(WinOSRegistry_StringToHKEY(name), root);
  }
  EXPECT_STREQ(WinOSRegistry_HKEYToString(kCU), "HKEY_CURRENT_USER");
  // A number that is none of the four roots has no name, and neither has 0, the result for an
  // unknown name.
  EXPECT_EQ(WinOSRegistry_HKEYToString(0x80000004u), nullptr);
  EXPECT_EQ(WinOSRegistry_HKEYToString(0), nullptr);
}

TEST(RegistryRootNames, AliasRootNameReachesTheSameKey) {
  // The value is written through a root alias and read below through the full name. Both spellings
  // must therefore be turned into one root before the key is looked up.
  ASSERT_EQ(WinOSRegistry_SetStringEntry("current_user\\Software\\Acme", "v", "one"), 0);
  Err err;
  EXPECT_EQ(get_string("HKEY_CURRENT_USER\\Software\\Acme", "v", &err), "one");
  EXPECT_EQ(err, 0);
  // Key and value names compare without case.
  EXPECT_EQ(get_string("hkey_current_user\\SOFTWARE\\acme", "V", &err), "one");
  EXPECT_EQ(err, 0);
  // The same key path below another root is another key, so nothing may be found there.
  EXPECT_FALSE(WinOSRegistry_EntryExists("HKEY_USERS\\Software\\Acme", "v"));
}

// ---- Malformed paths ----

TEST(RegistryPaths, MalformedPathsAreRefusedEverywhere) {
  const std::string long_path = "HKEY_CURRENT_USER\\" + std::string(512 - 18, 'k');
  ASSERT_EQ(long_path.size(), 512u);
  const char *cases[] = {
      "",
      "HKEY_CURRENT_USER",
      "HKEY_CURRENT_USER\\",
      "\\Software",
      "HKCU\\Software",
      "HKEY_CURRENT_USER\\\\Software",
      "HKEY_CURRENT_USER\\Software\\\\Acme",
      "NOWHERE\\Software",
      long_path.c_str(),
  };
  // Every path goes through writing, reading, testing and deleting, so no entry point may have a
  // looser check than the others. EntryExists has no error code to give and answers 0, as for a
  // missing key.
  for (const char *path : cases) {
    SCOPED_TRACE(path);
    char buffer[WinOSRegistry_PathSize];
    uint32_t number = 0;
    EXPECT_EQ(WinOSRegistry_SetStringEntry(path, "v", "x"), Err_Invalid);
    EXPECT_EQ(WinOSRegistry_GetStringEntry(path, "v", sizeof buffer, buffer), Err_Invalid);
    EXPECT_EQ(WinOSRegistry_GetUns32Entry(path, "v", &number), Err_Invalid);
    EXPECT_EQ(WinOSRegistry_EntryExists(path, nullptr), 0);
    EXPECT_EQ(WinOSRegistry_DeleteKey(path), Err_Invalid);
  }
  // The refused writes made nothing.
  EXPECT_EQ(WinOSRegistry_EntryExists("HKEY_CURRENT_USER\\Software", nullptr), 0);
}

TEST(RegistryPaths, LongestPathIsAccepted) {
  // 18 characters of prefix and 493 of key name make 511, the longest path accepted. With its NUL
  // it takes 512 bytes.
  const std::string path = "HKEY_CURRENT_USER\\" + std::string(511 - 18, 'k');
  ASSERT_EQ(path.size(), 511u);
  ASSERT_EQ(WinOSRegistry_SetStringEntry(path.c_str(), "v", "fits"), 0);
  Err err;
  EXPECT_EQ(get_string(path.c_str(), "v", &err), "fits");
  EXPECT_EQ(err, 0);
}

TEST(RegistryPathText, BuildJoinsAndCutsWithMessage) {
  char out[WinOSRegistry_PathSize];
  // The parts end with a null pointer. The cast gives it the full width of a pointer, which a bare
  // NULL need not have in a variable argument list.
  EXPECT_STREQ(WinOSRegistry_BuildPath(out, "HKEY_CURRENT_USER", "Software", "Acme",
                                       static_cast<const char *>(nullptr)),
               "HKEY_CURRENT_USER\\Software\\Acme");
  EXPECT_EQ(fwtest::take_debug_output(), "");

  // 300 + 1 + 210 makes 511 characters. Adding a separator and c would make 517. The lone "d" is
  // dropped as well, though the check for it adds nothing to the output: one message is printed
  // for the whole call.
  const std::string a(300, 'a'), b(210, 'b'), c(5, 'c');
  // a + '\' + b is 511 characters: it fits; c does not, nor does what follows.
  WinOSRegistry_BuildPath(out, a.c_str(), b.c_str(), c.c_str(), "d",
                          static_cast<const char *>(nullptr));
  EXPECT_EQ(std::string(out), a + "\\" + b);
  EXPECT_EQ(fwtest::take_debug_output(),
            "#### Error: WinOSRegistry_BuildPath: Exceed max length of string!\n");
}

TEST(RegistryPathText, CatAndSplit) {
  char out[WinOSRegistry_PathSize];
  EXPECT_EQ(WinOSRegistry_CatPath("HKEY_USERS\\A", "B", out), 0);
  EXPECT_STREQ(out, "HKEY_USERS\\A\\B");
  // A first part that already ends in a backslash gets no second one, so both spellings give the
  // same path. A doubled separator would be refused as an empty component.
  EXPECT_EQ(WinOSRegistry_CatPath("HKEY_USERS\\A\\", "B", out), 0);
  EXPECT_STREQ(out, "HKEY_USERS\\A\\B");
  const std::string half(256, 'h');
  // 256 + 1 + 256 is 513 characters, too long for the output. The caller gets an empty text and
  // not half a path that could name some other key.
  EXPECT_EQ(WinOSRegistry_CatPath(half.c_str(), half.c_str(), out), Err_Invalid);
  EXPECT_STREQ(out, "");

  char key[WinOSRegistry_PathSize], last[WinOSRegistry_PathSize];
  // The cut is made at the last backslash. A path that ends in one gives an empty last part, and a
  // path without one goes whole into the key part. DeleteEntry draws the same line between a value
  // and a key tree.
  struct Case {
    const char *path, *key, *last;
  } cases[] = {
      {"HKEY_USERS\\A\\B", "HKEY_USERS\\A", "B"},
      {"HKEY_USERS\\A\\B\\", "HKEY_USERS\\A\\B", ""},
      {"NoSeparator", "NoSeparator", ""},
      {"", "", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(WinOSRegistry_SplitPath(c.path, key, last), 0);
    EXPECT_STREQ(key, c.key) << c.path;
    EXPECT_STREQ(last, c.last) << c.path;
  }
  // The key output may be null when the caller wants the last part alone.
  EXPECT_EQ(WinOSRegistry_SplitPath("A\\B", nullptr, last), 0);
  EXPECT_STREQ(last, "B");
  const std::string too_long(512, 'x');
  EXPECT_EQ(WinOSRegistry_SplitPath(too_long.c_str(), key, last), Err_Invalid);
}

// ---- Values ----

class RegistryValues : public ::testing::Test {
 protected:
  // RawStore::put() takes the same key without its root, as Software\Acme\Values, because it adds
  // HKEY_CURRENT_USER itself.
  static constexpr const char *kKey = "HKEY_CURRENT_USER\\Software\\Acme\\Values";
  RawStore raw;
};

TEST_F(RegistryValues, StringRoundTripAndBufferLimits) {
  ASSERT_EQ(WinOSRegistry_SetStringEntry(kKey, "text", "hello world"), 0);
  EXPECT_EQ(WinOSRegistry_EntryExists(kKey, "text"), 1);
  // A null value name asks for the key itself, so the answer does not depend on which values the
  // key holds.
  EXPECT_EQ(WinOSRegistry_EntryExists(kKey, nullptr), 1);
  EXPECT_EQ(WinOSRegistry_EntryExists(kKey, "other"), 0);

  char exact[12];  // the text and its NUL
  ASSERT_EQ(WinOSRegistry_GetStringEntry(kKey, "text", sizeof exact, exact), 0);
  EXPECT_STREQ(exact, "hello world");
  // One byte too small: the 11 characters fit but their NUL does not. The read must give
  // Err_Exceed and not a cut text.
  char shorter[11];
  std::memset(shorter, '#', sizeof shorter);
  EXPECT_EQ(WinOSRegistry_GetStringEntry(kKey, "text", sizeof shorter, shorter), Err_Exceed);
  // The array has no NUL in it, so the comparison passes its length explicitly.
  EXPECT_EQ(std::string(shorter, sizeof shorter), std::string(11, '#'));  // nothing copied

  // Replacing keeps one value; an empty text is a value too.
  ASSERT_EQ(WinOSRegistry_SetStringEntry(kKey, "text", ""), 0);
  Err err;
  EXPECT_EQ(get_string(kKey, "text", &err), "");
  EXPECT_EQ(err, 0);
  // NULL deletes.
  ASSERT_EQ(WinOSRegistry_SetStringEntry(kKey, "text", nullptr), 0);
  EXPECT_EQ(WinOSRegistry_EntryExists(kKey, "text"), 0);
  // Deleting is reported as Err_NotFound the second time, so a caller can tell a removed value
  // from one that was not there.
  EXPECT_EQ(WinOSRegistry_SetStringEntry(kKey, "text", nullptr), Err_NotFound);
}

TEST_F(RegistryValues, MissingKeyOrValueGivesNotFound) {
  Err err;
  EXPECT_EQ(get_string("HKEY_CURRENT_USER\\Software\\Nobody", "v", &err), "untouched");
  EXPECT_EQ(err, Err_NotFound);
  // Makes the key exist, so that the next reads fail for want of the value and not of the key.
  ASSERT_EQ(WinOSRegistry_SetStringEntry(kKey, "present", "x"), 0);
  EXPECT_EQ(get_string(kKey, "absent", &err), "untouched");
  EXPECT_EQ(err, Err_NotFound);
  // The 7 plays the part of the text marker: a failed number read must leave the caller's variable
  // as it was.
  uint32_t number = 7;
  EXPECT_EQ(WinOSRegistry_GetUns32Entry(kKey, "absent", &number), Err_NotFound);
  EXPECT_EQ(number, 7u);
}

TEST_F(RegistryValues, NumbersInBothByteOrders) {
  // The two values hold the same number in opposite byte orders. Type 4 is read with the low byte
  // first, so 78 56 34 12 gives 0x12345678. Type 5 is read with the high byte first, so 12 34 56
  // 78 gives that number too.
  ASSERT_TRUE(raw.put("Software\\Acme\\Values", "little", 4, {0x78, 0x56, 0x34, 0x12}));
  ASSERT_TRUE(raw.put("Software\\Acme\\Values", "big", 5, {0x12, 0x34, 0x56, 0x78}));
  uint32_t number = 0;
  ASSERT_EQ(WinOSRegistry_GetUns32Entry(kKey, "little", &number), 0);
  EXPECT_EQ(number, 0x12345678u);
  // Cleared so that the result of the first read cannot pass for the second.
  number = 0;
  ASSERT_EQ(WinOSRegistry_GetUns32Entry(kKey, "big", &number), 0);
  EXPECT_EQ(number, 0x12345678u);

  // A number is no string and a string no number.
  Err err;
  // The type is checked before anything is copied, so the buffer keeps its marker. The text "12"
  // is not converted to a number either.
  EXPECT_EQ(get_string(kKey, "little", &err), "untouched");
  EXPECT_EQ(err, Err_Invalid);
  ASSERT_EQ(WinOSRegistry_SetStringEntry(kKey, "text", "12"), 0);
  EXPECT_EQ(WinOSRegistry_GetUns32Entry(kKey, "text", &number), Err_Invalid);
  // A number of the wrong size.
  ASSERT_TRUE(raw.put("Software\\Acme\\Values", "wide", 4, {1, 2, 3, 4, 5, 6, 7, 8}));
  // The two wrong sizes give different errors: eight bytes are more than the four that fit and
  // give Err_Exceed, while two bytes are too few and give Err_Invalid.
  EXPECT_EQ(WinOSRegistry_GetUns32Entry(kKey, "wide", &number), Err_Exceed);
  ASSERT_TRUE(raw.put("Software\\Acme\\Values", "narrow", 4, {1, 2}));
  EXPECT_EQ(WinOSRegistry_GetUns32Entry(kKey, "narrow", &number), Err_Invalid);
}

TEST_F(RegistryValues, OtherStringFormsOfOtherWriters) {
  // REG_EXPAND_SZ is read as stored; a text without its NUL still fits
  // exactly with one of its own; REG_MULTI_SZ and REG_BINARY are no strings.
  const std::string expand = "%HOME%\\bin";
  ASSERT_TRUE(raw.put("Software\\Acme\\Values", "expand", 2,
                      std::vector<uint8_t>(expand.begin(), expand.end() + 1)));
  // Three bytes stored without a NUL. The read adds one, so the value needs four bytes in the
  // buffer: four[] takes it and three[] gives Err_Exceed.
  ASSERT_TRUE(raw.put("Software\\Acme\\Values", "bare", 1, {'a', 'b', 'c'}));
  ASSERT_TRUE(raw.put("Software\\Acme\\Values", "multi", 7, {'a', 0, 'b', 0, 0}));
  ASSERT_TRUE(raw.put("Software\\Acme\\Values", "binary", 3, {'a', 0}));
  Err err;
  EXPECT_EQ(get_string(kKey, "expand", &err), expand);
  EXPECT_EQ(err, 0);
  char four[4], three[3];
  EXPECT_EQ(WinOSRegistry_GetStringEntry(kKey, "bare", sizeof four, four), 0);
  EXPECT_STREQ(four, "abc");
  EXPECT_EQ(WinOSRegistry_GetStringEntry(kKey, "bare", sizeof three, three), Err_Exceed);
  // The stored value has five bytes and the buffer four, yet the answer is Err_Invalid and not
  // Err_Exceed. The type is therefore judged before the size.
  EXPECT_EQ(WinOSRegistry_GetStringEntry(kKey, "multi", sizeof four, four), Err_Invalid);
  EXPECT_EQ(WinOSRegistry_GetStringEntry(kKey, "binary", sizeof four, four), Err_Invalid);
}

TEST_F(RegistryValues, NamesAreStoredLiterally) {
  // The names and the text carry quotes, SQL and printf directives. They come back unchanged only
  // if they are bound as parameters and are not used as a format string.
  const char *key = "HKEY_CURRENT_USER\\Software\\it's; DROP TABLE keys; --\\%s%n%%";
  const char *name = "x'); DROP TABLE vals; -- %d \"q\"";
  const char *text = "'; DELETE FROM vals; -- %s%s%n";
  ASSERT_EQ(WinOSRegistry_SetStringEntry(key, name, text), 0);
  // Written and read after the odd names, this value shows that the tables and their rows are
  // still there.
  ASSERT_EQ(WinOSRegistry_SetStringEntry(kKey, "plain", "still here"), 0);
  Err err;
  EXPECT_EQ(get_string(key, name, &err), text);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(get_string(kKey, "plain", &err), "still here");
  // The path has two components below Software. Writing to the deeper key must have made this one
  // on the way, under its literal name.
  EXPECT_EQ(
      WinOSRegistry_EntryExists("HKEY_CURRENT_USER\\Software\\it's; DROP TABLE keys; --", nullptr),
      1);
  // The value name begins with x and a quote. Finding a value called x would mean that the name
  // had been cut at the quote.
  EXPECT_EQ(WinOSRegistry_EntryExists(key, "x"), 0);
}

TEST_F(RegistryValues, ApplicationEntryNeedsACompanyName) {
  char buffer[WinOSRegistry_PathSize];
  // Without a company name no application key can be built, so the read must stop with
  // Err_NotInited before it looks anything up.
  ASSERT_STREQ(OS_GetCompanyName(), "");  // no start-up in this process
  EXPECT_EQ(WinOSRegistry_GetApplicationStringEntry("Settings", "v", sizeof buffer, buffer),
            Err_NotInited);
}

// ---- Saved values ----

TEST(RegistrySaveRestore, SaveSetsNewTextAndRestoreBringsTheOldBack) {
  // The value name is the empty text here, which names a value of the key like any other name.
  // Saving and restoring must not take it for a missing argument.
  const char *key = "HKEY_LOCAL_MACHINE\\Software\\Classes\\.ftp";
  const char *backup = "HKEY_LOCAL_MACHINE\\Software\\Acme\\Backup";
  ASSERT_EQ(WinOSRegistry_SetStringEntry(key, "", "OtherProgram"), 0);
  // The old text is copied to the backup key before the new one is set. If the order were turned
  // round, the backup would hold "OurProgram" and the old text would be lost.
  ASSERT_EQ(WinOSRegistry_SetSaveStringEntry(key, backup, "", "OurProgram"), 0);
  Err err;
  EXPECT_EQ(get_string(key, "", &err), "OurProgram");
  EXPECT_EQ(get_string(backup, "", &err), "OtherProgram");

  // The source comes first here, so backup and key stand in the opposite order from the save. The
  // saved value is moved, not copied, which is why the second restore finds nothing.
  ASSERT_EQ(WinOSRegistry_SetRestoreStringEntry(backup, key, ""), 0);
  EXPECT_EQ(get_string(key, "", &err), "OtherProgram");
  EXPECT_EQ(WinOSRegistry_EntryExists(backup, ""), 0);
  // Nothing saved any more: the restore fails and changes nothing.
  EXPECT_EQ(WinOSRegistry_SetRestoreStringEntry(backup, key, ""), Err_NotFound);
  EXPECT_EQ(get_string(key, "", &err), "OtherProgram");
}

TEST(RegistrySaveRestore, NothingToSaveChangesNothing) {
  const char *key = "HKEY_CURRENT_USER\\Software\\Acme\\Live";
  const char *backup = "HKEY_CURRENT_USER\\Software\\Acme\\Backup";
  EXPECT_EQ(WinOSRegistry_SetSaveStringEntry(key, backup, "v", "new"), Err_NotFound);
  EXPECT_EQ(WinOSRegistry_EntryExists(key, "v"), 0);
  // Even the backup key is not made, so a failed save leaves no empty key behind.
  EXPECT_EQ(WinOSRegistry_EntryExists(backup, nullptr), 0);
  // A malformed backup path stops before the new text is set.
  ASSERT_EQ(WinOSRegistry_SetStringEntry(key, "v", "old"), 0);
  EXPECT_EQ(WinOSRegistry_SetSaveStringEntry(key, "HKCU\\Backup", "v", "new"), Err_Invalid);
  Err err;
  // The old text was there to be saved, so the refused backup path alone must have kept "new" from
  // being written.
  EXPECT_EQ(get_string(key, "v", &err), "old");
}

// ---- Deletion ----

class RegistryDelete : public ::testing::Test {
 protected:
  // The name B is both a value of A and a sub-key of A, and BB begins with the same letter. The
  // tests can thus tell a value from a key and a true sub-key from a name that merely shares a
  // prefix. C is made on the way to D and has no value of its own.
  void SetUp() override {
    ASSERT_EQ(WinOSRegistry_SetStringEntry("HKEY_CURRENT_USER\\A", "B", "value B"), 0);
    ASSERT_EQ(WinOSRegistry_SetStringEntry("HKEY_CURRENT_USER\\A\\B", "x", "1"), 0);
    ASSERT_EQ(WinOSRegistry_SetStringEntry("HKEY_CURRENT_USER\\A\\B\\C\\D", "y", "2"), 0);
    ASSERT_EQ(WinOSRegistry_SetStringEntry("HKEY_CURRENT_USER\\A\\B\\E", "z", "3"), 0);
    ASSERT_EQ(WinOSRegistry_SetStringEntry("HKEY_CURRENT_USER\\A\\BB", "w", "4"), 0);
  }
};

TEST_F(RegistryDelete, WithoutTrailingBackslashDeletesTheValue) {
  // The path is split into the key A and the value name B. The sub-key of the same name and its
  // values must stay.
  ASSERT_EQ(WinOSRegistry_DeleteEntry("HKEY_CURRENT_USER\\A\\B"), 0);
  EXPECT_EQ(WinOSRegistry_EntryExists("HKEY_CURRENT_USER\\A", "B"), 0);
  EXPECT_EQ(WinOSRegistry_EntryExists("HKEY_CURRENT_USER\\A\\B", "x"), 1);
  EXPECT_EQ(WinOSRegistry_DeleteEntry("HKEY_CURRENT_USER\\A\\B"), Err_NotFound);
}

TEST_F(RegistryDelete, WithTrailingBackslashDeletesTheKeyTree) {
  // With nothing after the last backslash, the path names the key A\B, which goes with C, D and E
  // below it.
  ASSERT_EQ(WinOSRegistry_DeleteEntry("HKEY_CURRENT_USER\\A\\B\\"), 0);
  EXPECT_EQ(WinOSRegistry_EntryExists("HKEY_CURRENT_USER\\A\\B", nullptr), 0);
  EXPECT_EQ(WinOSRegistry_EntryExists("HKEY_CURRENT_USER\\A\\B\\C\\D", nullptr), 0);
  EXPECT_EQ(WinOSRegistry_EntryExists("HKEY_CURRENT_USER\\A", "B"), 1);
  // A deletion that compared the start of the path text would take BB along with B.
  EXPECT_EQ(WinOSRegistry_EntryExists("HKEY_CURRENT_USER\\A\\BB", "w"), 1);
  // Gone now: deleting again cannot open the key.
  EXPECT_EQ(WinOSRegistry_DeleteEntry("HKEY_CURRENT_USER\\A\\B\\"), Err_Fail);
  EXPECT_EQ(WinOSRegistry_DeleteEntry("NoSeparatorAtAll"), Err_Fail);
}

TEST_F(RegistryDelete, DeleteKeyRemovesEveryDepthAndNeverARoot) {
  ASSERT_EQ(WinOSRegistry_DeleteKey("HKEY_CURRENT_USER\\A"), 0);
  for (const char *gone : {"HKEY_CURRENT_USER\\A", "HKEY_CURRENT_USER\\A\\B\\C\\D",
                           "HKEY_CURRENT_USER\\A\\B\\E", "HKEY_CURRENT_USER\\A\\BB"}) {
    EXPECT_EQ(WinOSRegistry_EntryExists(gone, nullptr), 0) << gone;
  }
  // A well-formed path to a missing key gives Err_Fail, while a bare root gives Err_Invalid below.
  // The difference tells a caller whether the path itself was at fault.
  EXPECT_EQ(WinOSRegistry_DeleteKey("HKEY_CURRENT_USER\\A"), Err_Fail);
  EXPECT_EQ(WinOSRegistry_DeleteKey("HKEY_CURRENT_USER\\"), Err_Invalid);
  EXPECT_EQ(WinOSRegistry_DeleteKey("HKEY_CURRENT_USER"), Err_Invalid);
  EXPECT_EQ(WinOSRegistry_DeleteEntry("HKEY_CURRENT_USER\\"), Err_Invalid);
}

// ---- Identifiers ----

class RegistryIds : public ::testing::Test {
 protected:
  // The identifier slots belong to the process and not to an object, so they are emptied after
  // each test of this fixture. Otherwise SetID in the next one could meet a full slot.
  void TearDown() override { WinOSRegistry_Exit(); }
  // Small values such as 0x00EF and 0x01 make the text form show its leading zeros.
  const WinOSGUID first = {
      0x0000ABCDu, 0x00EF, 0x1234, {0x00, 0x01, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0xFF}};
  const WinOSGUID second = {0xFFFFFFFFu, 0xFFFF, 0x0000, {9, 8, 7, 6, 5, 4, 3, 2}};
};

TEST_F(RegistryIds, InitFillsSlotZeroAndFormatsIt) {
  WinOSRegistry_Init(&first);
  const WinOSGUID *got = WinOSRegistry_GetID(0);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::memcmp(got, &first, sizeof first), 0);
  // 4 + 2 + 2 + 8 bytes make 16, so the structure has no padding and the memcmp above compares
  // nothing but the fields.
  EXPECT_EQ(sizeof(WinOSGUID), 16u);
  char text[WinOSRegistry_IDStringSize];
  EXPECT_EQ(WinOSRegistry_GetIDString(0, text), text);
  // The first two of the eight single bytes form the fourth group and the other six the last one.
  // Every number is padded to its full width, in capital letters.
  EXPECT_STREQ(text, "{0000ABCD-00EF-1234-0001-A2B3C4D5E6FF}");
  EXPECT_EQ(WinOSRegistry_GetIDString(1, text), nullptr);
  EXPECT_EQ(WinOSRegistry_GetID(1), nullptr);

  // Slots are independent: number 2 can be filled while number 1 is still empty.
  ASSERT_EQ(WinOSRegistry_SetID(2, &second), 0);
  EXPECT_STREQ(WinOSRegistry_GetIDString(2, text), "{FFFFFFFF-FFFF-0000-0908-070605040302}");
  // A new start empties every slot.
  WinOSRegistry_Init(nullptr);
  for (int slot = 0; slot < WinOSRegistry_IDCount; ++slot)
    EXPECT_EQ(WinOSRegistry_GetID(slot), nullptr);
}

TEST_F(RegistryIds, FullSlotRefusesAndNullEmpties) {
  ASSERT_EQ(WinOSRegistry_SetID(1, &first), 0);
  EXPECT_EQ(WinOSRegistry_SetID(1, &second), Err_Inited);
  // The refused identifier must not have replaced the first one. To change a slot, a caller has to
  // empty it with null first.
  EXPECT_EQ(WinOSRegistry_GetID(1)->data1, first.data1);
  EXPECT_EQ(WinOSRegistry_SetID(1, nullptr), 0);
  EXPECT_EQ(WinOSRegistry_GetID(1), nullptr);
  EXPECT_EQ(WinOSRegistry_SetID(1, &second), 0);
  EXPECT_EQ(WinOSRegistry_GetID(1)->data1, second.data1);
  // A slot number outside the range is refused on both sides, so it cannot reach memory next to
  // the slots.
  EXPECT_EQ(WinOSRegistry_SetID(3, &first), Err_Invalid);
  EXPECT_EQ(WinOSRegistry_SetID(-1, &first), Err_Invalid);
  EXPECT_EQ(WinOSRegistry_GetID(3), nullptr);
  WinOSRegistry_Exit();
  EXPECT_EQ(WinOSRegistry_GetID(1), nullptr);
}

// ---- Listings ----

class RegistryListing : public ::testing::Test {
 protected:
  // A listing goes through a file in the temporary folder, so the file system has to be running
  // before StartList is called.
  void SetUp() override { ASSERT_EQ(File_InitSystem(1, nullptr, nullptr), 0); }
  void TearDown() override { File_ExitSystem(); }

  // The lines of a listing; *err gets StartList's result.
  std::vector<std::string> list(const char *path, WinOSRegistryListFlags flags, Err *err) {
    std::vector<std::string> lines;
    // An invalid pointer that is not null. After a failure the stream must be null, which shows
    // that StartList set it and did not leave the caller's value standing.
    Stream *stream = reinterpret_cast<Stream *>(1);
    *err = WinOSRegistry_StartList(path, flags, &stream);
    if (*err != 0) {
      EXPECT_EQ(stream, nullptr);
      return lines;
    }
    char line[WinOSRegistry_PathSize];
    Err step;
    while ((step = WinOSRegistry_IterateList(stream, line)) == 0) lines.push_back(line);
    // The loop stops at the first result other than 0, and this makes sure it was the regular end
    // and not a read error. Asking once more must give the same answer.
    EXPECT_EQ(step, Err_Ended);
    EXPECT_EQ(WinOSRegistry_IterateList(stream, line), Err_Ended);
    // Has to come after the last IterateList. The tests then count the files in the temporary
    // folder to see that the listing's own file is gone.
    WinOSRegistry_EndList(stream);
    return lines;
  }

  // The listing files left in the temporary folder.
  int listing_files_left() {
    char folder[1024], native[1024];
    EXPECT_EQ(Directory_GetSystem(SystemDirectory_Temporary, folder), 0);
    // std::filesystem needs a native path, so the folder name of the SDK is converted first.
    EXPECT_EQ(WinOSFile_FileNameToDOSName(folder, native), 0);
    int n = 0;
    // rfind with position 0 can match at the very start alone, which makes it a test for the
    // prefix.
    for (const auto &entry : std::filesystem::directory_iterator(native))
      n += entry.path().filename().string().rfind("regList", 0) == 0;
    return n;
  }

  // Software\Acme with its own value, App (a string, a number, a binary
  // value), App\Sub (an expandable string) and Other (nothing).
  void make_tree() {
    // The two forms of the path serve the two writers: base goes to raw.put(), which adds the
    // root, and cu goes to the SDK, which wants it in the text.
    const std::string base = "Software\\Acme";
    const std::string cu = "HKEY_CURRENT_USER\\" + base;
    ASSERT_EQ(WinOSRegistry_SetStringEntry(cu.c_str(), "own", "not listed"), 0);
    ASSERT_EQ(WinOSRegistry_SetStringEntry((cu + "\\App").c_str(), "name", "Acme App"), 0);
    ASSERT_TRUE(raw.put(base + "\\App", "count", 4, {3, 0, 0, 0}));
    ASSERT_TRUE(raw.put(base + "\\App", "blob", 3, {1, 2}));
    ASSERT_TRUE(raw.put(base + "\\App\\Sub", "path", 2, {'%', 'x', '%', 0}));
    // Setting a value and deleting it leaves Other as a key without values, which must still give
    // a key line.
    ASSERT_EQ(WinOSRegistry_SetStringEntry((cu + "\\Other").c_str(), "gone", "x"), 0);
    ASSERT_EQ(WinOSRegistry_SetStringEntry((cu + "\\Other").c_str(), "gone", nullptr), 0);
  }

  RawStore raw;
};

TEST_F(RegistryListing, GoldenLinesForEachFlag) {
  make_tree();
  const std::string k = "HKEY_CURRENT_USER\\Software\\Acme";
  // The flags add up: 1 gives keys with a backslash at the end, 4 string values and 8 numbers,
  // while 2 alone gives no lines. The binary value appears under none of them. In the row 1 | 4 |
  // 8 a key is followed by its own values and then by its sub-keys, so App\count comes before
  // App\Sub\.
  struct Case {
    WinOSRegistryListFlags flags;
    std::vector<std::string> lines;
  } cases[] = {
      {1, {k + "\\App\\", k + "\\App\\Sub\\", k + "\\Other\\"}},
      // Values are listed only for the types 4 and 8 select.
      {2, {}},
      {4, {k + "\\App\\name", k + "\\App\\Sub\\path"}},
      {8, {k + "\\App\\count"}},
      {2 | 4 | 8, {k + "\\App\\name", k + "\\App\\count", k + "\\App\\Sub\\path"}},
      {1 | 4 | 8,
       {k + "\\App\\", k + "\\App\\name", k + "\\App\\count", k + "\\App\\Sub\\",
        k + "\\App\\Sub\\path", k + "\\Other\\"}},
  };
  for (const Case &c : cases) {
    Err err;
    EXPECT_EQ(list(k.c_str(), c.flags, &err), c.lines) << "flags " << c.flags;
    EXPECT_EQ(err, 0);
  }
  EXPECT_EQ(listing_files_left(), 0);
}

TEST_F(RegistryListing, NumbersOnlyGivesTheOneNumberLine) {
  // A key whose sub-key holds one string and one number.
  const char *sub = "HKEY_CURRENT_USER\\Software\\Acme\\Sub";
  ASSERT_EQ(WinOSRegistry_SetStringEntry(sub, "text", "a string"), 0);
  ASSERT_TRUE(raw.put("Software\\Acme\\Sub", "number", 4, {1, 0, 0, 0}));
  Err err;
  EXPECT_EQ(list("HKEY_CURRENT_USER\\Software\\Acme", 8, &err),
            std::vector<std::string>{std::string(sub) + "\\number"});
  EXPECT_EQ(err, 0);
  EXPECT_EQ(list("HKEY_CURRENT_USER\\Software\\Acme", 4, &err),
            std::vector<std::string>{std::string(sub) + "\\text"});
  // The listed key's own values are not listed.
  EXPECT_EQ(list(sub, 4 | 8, &err), std::vector<std::string>{});
  EXPECT_EQ(err, 0);
}

TEST_F(RegistryListing, AllRootsInTheirOrder) {
  // The roots are filled in the reverse of the expected order, so the listing cannot pass by
  // giving keys in the order they were made.
  ASSERT_EQ(WinOSRegistry_SetStringEntry("HKEY_USERS\\U", "v", "1"), 0);
  ASSERT_EQ(WinOSRegistry_SetStringEntry("HKEY_LOCAL_MACHINE\\L", "v", "1"), 0);
  ASSERT_EQ(WinOSRegistry_SetStringEntry("HKEY_CURRENT_USER\\C", "v", "1"), 0);
  ASSERT_EQ(WinOSRegistry_SetStringEntry("HKEY_CLASSES_ROOT\\.ftp", "v", "1"), 0);
  ASSERT_EQ(WinOSRegistry_SetStringEntry("HKEY_CLASSES_ROOT\\.ftp\\shell", "v", "1"), 0);
  const std::vector<std::string> expected = {
      "HKEY_CLASSES_ROOT\\.ftp\\",
      "HKEY_CLASSES_ROOT\\.ftp\\v",
      "HKEY_CLASSES_ROOT\\.ftp\\shell\\",
      "HKEY_CLASSES_ROOT\\.ftp\\shell\\v",
      "HKEY_CURRENT_USER\\C\\",
      "HKEY_CURRENT_USER\\C\\v",
      "HKEY_LOCAL_MACHINE\\L\\",
      "HKEY_LOCAL_MACHINE\\L\\v",
      "HKEY_USERS\\U\\",
      "HKEY_USERS\\U\\v",
  };
  // A lone backslash and an empty path both ask for all the roots, although the other calls refuse
  // an empty path.
  for (const char *path : {"\\", ""}) {
    Err err;
    EXPECT_EQ(list(path, 1 | 4, &err), expected) << path;
    EXPECT_EQ(err, 0);
  }
}

TEST_F(RegistryListing, RefusedListingsLeaveNoFile) {
  ASSERT_EQ(WinOSRegistry_SetStringEntry("HKEY_CURRENT_USER\\Software\\Acme", "v", "1"), 0);
  Err err;
  // With no flag set there is nothing to select, which is an error and not an empty listing.
  // list() itself checks that the stream is null.
  list("HKEY_CURRENT_USER\\Software\\Acme", 0, &err);
  EXPECT_EQ(err, Err_Invalid);
  for (const char *path : {"HKCU\\Software", "HKEY_CURRENT_USER", "HKEY_CURRENT_USER\\",
                           "HKEY_CURRENT_USER\\\\Software"}) {
    list(path, 1, &err);
    EXPECT_EQ(err, Err_Invalid) << path;
  }
  // This path is well formed, so the missing key gives Err_NotFound where the malformed ones gave
  // Err_Invalid.
  list("HKEY_CURRENT_USER\\Software\\Nobody", 1, &err);
  EXPECT_EQ(err, Err_NotFound);
  // A key line of 511 characters comes back whole; a value line of 512 would
  // not, and ends the listing.
  const std::string deep = "HKEY_CURRENT_USER\\Software\\Acme\\" + std::string(478, 'd');
  // The prefix has 18 + 9 + 5 = 32 characters, and 478 more make 510. The key line adds a
  // backslash and reaches 511. The value line adds a backslash and n and reaches 512, one too
  // many.
  ASSERT_EQ(WinOSRegistry_SetStringEntry(deep.c_str(), "n", "x"), 0);
  std::vector<std::string> lines = list("HKEY_CURRENT_USER\\Software", 1, &err);
  EXPECT_EQ(err, 0);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], deep + "\\");
  EXPECT_EQ(lines[1].size(), 511u);
  // The error comes from StartList and not from a later IterateList, so the caller gets no partial
  // list. The unfinished file must be removed too.
  list("HKEY_CURRENT_USER\\Software", 4, &err);
  EXPECT_EQ(err, Err_Exceed);
  EXPECT_EQ(listing_files_left(), 0);
}

TEST_F(RegistryListing, NamesComeOutLiterallyAndLineBreaksCannotForgeLines) {
  const char *key = "HKEY_CURRENT_USER\\Software\\it's; DROP TABLE keys; --\\%s%n%%";
  const char *name = "x'); DROP TABLE vals; -- %d \"q\"";
  ASSERT_EQ(WinOSRegistry_SetStringEntry(key, name, "v"), 0);
  // Lines are separated by line breaks, so this value name would otherwise read as two entries,
  // the second one a key that does not exist. The value is left out and its key Forge stays. The
  // key with a carriage return is left out together with its value.
  ASSERT_EQ(WinOSRegistry_SetStringEntry("HKEY_CURRENT_USER\\Software\\Forge",
                                         "a\nHKEY_CURRENT_USER\\Software\\Victim\\", "v"),
            0);
  ASSERT_EQ(WinOSRegistry_SetStringEntry("HKEY_CURRENT_USER\\Software\\Bad\rKey", "v", "v"), 0);
  Err err;
  EXPECT_EQ(list("HKEY_CURRENT_USER\\Software", 1 | 4, &err),
            (std::vector<std::string>{"HKEY_CURRENT_USER\\Software\\it's; DROP TABLE keys; --\\",
                                      std::string(key) + "\\", std::string(key) + "\\" + name,
                                      "HKEY_CURRENT_USER\\Software\\Forge\\"}));
  EXPECT_EQ(err, 0);
}

// ---- Other processes ----

TEST(RegistryProcesses, ValueWrittenByAnotherProcessIsSeenAtOnce) {
  const char *key = "HKEY_LOCAL_MACHINE\\Software\\Acme\\Shared";
  ASSERT_EQ(WinOSRegistry_SetStringEntry(key, "v", "from parent"), 0);
  Err err;
  // This read makes sure that the parent has an open connection before the fork. SQLite
  // connections must not be carried into a child process.
  ASSERT_EQ(get_string(key, "v", &err), "from parent");
  for (const char *text : {"from child", "changed again"}) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child's first call already holds the parent's connection; it
      // must open its own and see what the parent wrote.
      Err seen;
      // The child reports through exit codes, since its own test failures would not reach the
      // parent: 2 for a failed read, 10 plus the error for a failed write. _exit ends it without
      // running the exit handlers and output buffers inherited from the parent.
      if (get_string(key, "v", &seen).empty() || seen != 0) ::_exit(2);
      Err result = WinOSRegistry_SetStringEntry(key, "v", text);
      ::_exit(result == 0 ? 0 : 10 + result);
    }
    int status = 0;
    // Waiting for the child makes sure its write is finished before the parent reads. A value kept
    // in the parent's memory would show as the old text.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(get_string(key, "v", &err), text);
    EXPECT_EQ(err, 0);
  }
}

TEST(RegistryProcesses, StoreFollowsItsFile) {
  const char *key = "HKEY_CURRENT_USER\\Software\\Acme";
  ASSERT_EQ(WinOSRegistry_SetStringEntry(key, "v", "first store"), 0);
  // Copied into a string, because the pointer from getenv may no longer be valid after setenv.
  const std::string first = std::getenv("FWSDK_REGISTRY");
  const std::string second = fwtest::sandbox() + "/second.sqlite3";
  ::setenv("FWSDK_REGISTRY", second.c_str(), 1);
  // The path is looked at again on each call, so the new store is used at once and does not hold
  // the value of the first.
  EXPECT_EQ(WinOSRegistry_EntryExists(key, "v"), 0);
  ASSERT_EQ(WinOSRegistry_SetStringEntry(key, "v", "second store"), 0);
  ::setenv("FWSDK_REGISTRY", first.c_str(), 1);
  Err err;
  EXPECT_EQ(get_string(key, "v", &err), "first store");
  // A store file removed under the process is not written to any more.
  for (const char *ending : {"", "-wal", "-shm"}) ::unlink((first + ending).c_str());
  // An open descriptor keeps a removed file alive, so a process that did not check would still
  // find the old value here.
  EXPECT_EQ(WinOSRegistry_EntryExists(key, "v"), 0);
  ASSERT_EQ(WinOSRegistry_SetStringEntry(key, "v", "new file"), 0);
  struct stat st;
  // The write must have made a file under the old name again and not have gone into the removed
  // one.
  EXPECT_EQ(::stat(first.c_str(), &st), 0);
  ::setenv("FWSDK_REGISTRY", second.c_str(), 1);
  // The second store kept its value while the first was removed and made anew.
  EXPECT_EQ(get_string(key, "v", &err), "second store");
  ::setenv("FWSDK_REGISTRY", first.c_str(), 1);
  EXPECT_EQ(get_string(key, "v", &err), "new file");
}

}  // namespace
