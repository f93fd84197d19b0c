/*
 * Exercises a tree of registry keys and typed values kept in an SQLite file, through its open,
 * lookup, enumeration, deletion and sync calls. Many tests share a fixture that opens one store
 * and offers small helpers; the others open stores of their own to check file location, disk syncs
 * and several writing processes. The id that open_key fills in feeds the value, enumeration and
 * deletion calls. Results are plain numbers: 0 is success, 4 a refused argument or a closed store,
 * 8 something that does not exist, 9 the end of an enumeration and 13 a key that still has
 * subkeys.
 */
#include "platform/registry_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/fw_test.h"
#include "common/sync_count.h"

namespace {

using fwplat::RegistryKey;
using fwplat::RegistryStore;
using fwplat::RegistryValue;
constexpr uint32_t kUser = fwplat::kRegistryCurrentUser;

// Copies by length, so NUL bytes survive when the caller passes a string_view with an explicit
// size; a bare literal ends before its terminator.
std::vector<uint8_t> bytes(std::string_view text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// A failed stat yields all bits set, which no masked mode can equal, so a missing file fails a
// comparison with 0600 instead of passing by chance.
mode_t mode_of(const std::string &path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return static_cast<mode_t>(-1);
  return st.st_mode & 07777;
}

class RegistryStoreTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs on a store that did
  // not open.
  void SetUp() override { ASSERT_EQ(store.open("TestCompany"), 0); }

  // Opens with the create flag on, so it serves both to make a path and to fetch the id of one
  // that exists; an empty path gives the root itself. A failure is recorded but does not stop the
  // test, because ASSERT macros cannot be used in a function that returns a value.
  RegistryKey key(std::string_view path) {
    RegistryKey id = 0;
    EXPECT_EQ(store.open_key(kUser, path, true, &id), 0) << path;
    return id;
  }
  // Stores the characters without a terminating NUL, so readers compare against exactly the same
  // bytes. The ASSERT leaves only this helper; the calling test goes on after a failure.
  void set_text(RegistryKey id, std::string_view name, std::string_view text) {
    ASSERT_EQ(store.set_value(id, name, fwplat::kRegSz, text.data(), text.size()), 0) << name;
  }
  // Collects names by counting the index up until a call fails, then insists that the failure was
  // 9. Without that check, a stale key (8) would look like a key with no subkeys.
  std::vector<std::string> subkeys(RegistryKey id) {
    std::vector<std::string> names;
    std::string name;
    int result;
    for (uint32_t i = 0; (result = store.enum_subkey(id, i, &name)) == 0; ++i)
      names.push_back(name);
    EXPECT_EQ(result, 9);
    return names;
  }
  // The same walk over values, keeping only the names; the order of the result is the order of
  // enumeration.
  std::vector<std::string> value_names(RegistryKey id) {
    std::vector<std::string> names;
    RegistryValue value;
    int result;
    for (uint32_t i = 0; (result = store.enum_value(id, i, &value)) == 0; ++i)
      names.push_back(value.name);
    EXPECT_EQ(result, 9);
    return names;
  }

  RegistryStore store;
};

// The lookup by name ignores case but needs the whole name: the short form HKCU and a name with
// one letter too many both give 0. Zero can mean "no such root" because the root numbers start at
// 0x80000000.
TEST(RegistryRoots, NamesAndWindowsNumbers) {
  EXPECT_EQ(fwplat::kRegistryClassesRoot, 0x80000000u);
  EXPECT_EQ(fwplat::kRegistryUsers, 0x80000003u);
  EXPECT_STREQ(fwplat::registry_root_name(0x80000002u), "HKEY_LOCAL_MACHINE");
  EXPECT_EQ(fwplat::registry_root_name(0x80000005u), nullptr);
  EXPECT_EQ(fwplat::registry_root_by_name("hkey_current_user"), 0x80000001u);
  EXPECT_EQ(fwplat::registry_root_by_name("HKCU"), 0u);
  EXPECT_EQ(fwplat::registry_root_by_name("HKEY_CURRENT_USERX"), 0u);
}

// The variable has to be cleared first, since it would otherwise decide the file's place. The
// company name becomes one folder name, so an empty one or one that climbs out with ".." is
// refused with 4.
TEST(RegistryFile, DefaultLocationIsPrivate) {
  ::unsetenv("FWSDK_REGISTRY");
  std::string folder = fwtest::sandbox() + "/config/Acme Corp";
  std::string path;
  ASSERT_EQ(fwplat::registry_file_path("Acme Corp", &path), 0);
  EXPECT_EQ(path, folder + "/registry.sqlite3");
  EXPECT_EQ(fwplat::registry_file_path("../elsewhere", &path), 4);
  EXPECT_EQ(fwplat::registry_file_path("", &path), 4);

  ::umask(022);
  // Under the umask of 022, ordinary creation modes would give 0755 for a folder and 0644 for a
  // file, so the 0700 and 0600 expected below must come from the store's own choice.
  RegistryStore store;
  ASSERT_EQ(store.open("Acme Corp"), 0);
  RegistryKey id;
  ASSERT_EQ(store.open_key(kUser, "Software", true, &id), 0);
  ASSERT_EQ(store.set_value(id, "v", fwplat::kRegDword, "\1\0\0\0", 4), 0);
  // The modes are read while the store is still open, because SQLite removes the -wal file when
  // the last connection closes.
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(mode_of(path + "-wal"), 0600u);  // the WAL file holds the same data
  store.close();
  EXPECT_FALSE(store.is_open());
}

// With the variable set, the company name has no say in the path. That is proved by opening the
// chosen file directly and finding the key there.
TEST(RegistryFile, EnvironmentNamesTheFile) {
  std::string chosen = fwtest::sandbox() + "/other.sqlite3";
  ::setenv("FWSDK_REGISTRY", chosen.c_str(), 1);
  {
    // The inner scope ends this store's life before the second one opens the file, so the key
    // below is read from what was left on disk.
    RegistryStore store;
    ASSERT_EQ(store.open("Acme"), 0);
    RegistryKey id;
    ASSERT_EQ(store.open_key(fwplat::kRegistryLocalMachine, "A\\B", true, &id), 0);
  }
  EXPECT_EQ(mode_of(chosen), 0600u);
  RegistryStore again;
  ASSERT_EQ(again.open_file(chosen), 0);
  EXPECT_EQ(again.key_exists(fwplat::kRegistryLocalMachine, "a\\b"), 0);
  EXPECT_EQ(again.key_exists(kUser, "A\\B"), 8);  // roots are separate trees
}

TEST_F(RegistryStoreTest, NamesCompareWithoutAsciiCaseAndKeepTheirFirstCase) {
  RegistryKey made = key("Software\\MyCompany");
  RegistryKey found = 0;
  ASSERT_EQ(store.open_key(kUser, "SOFTWARE\\mycompany", false, &found), 0);
  EXPECT_EQ(found, made);
  EXPECT_EQ(key("software\\MYCOMPANY\\"), made);  // creating again finds it
  // The root lists one child under the spelling it was first made with, although it has since been
  // opened in two other spellings.
  EXPECT_EQ(subkeys(key("")), std::vector<std::string>{"Software"});

  // The second call replaces the data but not the name, so one value remains, listed as "Colour"
  // and holding "blue".
  set_text(made, "Colour", "red");
  set_text(made, "COLOUR", "blue");
  EXPECT_EQ(value_names(made), std::vector<std::string>{"Colour"});
  uint32_t type = 0;
  std::vector<uint8_t> data;
  ASSERT_EQ(store.get_value(made, "colour", &type, &data), 0);
  EXPECT_EQ(data, bytes("blue"));

  // Only ASCII letters fold: "Ä" and "ä" are two names.
  key("Software\\\xC3\x84");
  key("Software\\\xC3\xA4");
  // The three are MyCompany and the two names that differ only in a non-ASCII letter.
  EXPECT_EQ(subkeys(key("Software")).size(), 3u);
}

// One trailing backslash is allowed, while an empty component anywhere else (leading, doubled, or
// a lone backslash) is refused with 4. Each accepted path is also created, which the lookups after
// the loop depend on.
TEST_F(RegistryStoreTest, PathRules) {
  struct Case {
    const char *path;
    int result;
  } cases[] = {
      {"", 0},    {"A", 0},      {"A\\B\\C", 0}, {"A\\B\\", 0},
      {"\\A", 4}, {"A\\\\B", 4}, {"\\", 4},      {"text/html", 0},
  };
  for (const Case &c : cases) {
    RegistryKey id;
    EXPECT_EQ(store.open_key(kUser, c.path, true, &id), c.result) << c.path;
  }
  // '/' is part of a name, not a separator.
  EXPECT_EQ(store.key_exists(kUser, "text"), 8);
  EXPECT_EQ(store.key_exists(kUser, "text/html"), 0);
  RegistryKey id;
  EXPECT_EQ(store.open_key(0x80000005u, "A", true, &id), 4);
  // The explicit length of 3 carries the NUL into the call; a plain literal would end at "A" and
  // be accepted.
  EXPECT_EQ(store.open_key(kUser, std::string_view("A\0B", 3), true, &id), 4);
  EXPECT_EQ(store.open_key(kUser, "Missing\\Key", false, &id), 8);
  EXPECT_EQ(store.key_exists(kUser, "Missing"), 8);  // nothing was made on the way
}

TEST_F(RegistryStoreTest, EveryTypeRoundTrips) {
  const uint8_t dword[] = {0x78, 0x56, 0x34, 0x12};
  const uint8_t big_endian[] = {0x12, 0x34, 0x56, 0x78};
  // The array is 9 bytes: 8 written out plus the terminator the compiler adds. Passing sizeof
  // therefore stores "two" followed by two NULs, the second of which ends the list.
  const char multi[] = "one\0two\0";
  const uint8_t binary[] = {0x00, 0xFF, 0x00, 0x7F, 0x80};
  // Data must come back byte for byte, so the expandable string keeps its %HOME% text and the
  // string types keep their final NUL. The last row has an empty name, which is a valid value
  // name.
  struct Case {
    const char *name;
    uint32_t type;
    std::vector<uint8_t> data;
  } cases[] = {
      {"sz", fwplat::kRegSz, bytes(std::string_view("text\0", 5))},
      {"expand", fwplat::kRegExpandSz, bytes(std::string_view("%HOME%\\x\0", 9))},
      {"binary", fwplat::kRegBinary, std::vector<uint8_t>(binary, binary + sizeof binary)},
      {"empty binary", fwplat::kRegBinary, {}},
      {"dword", fwplat::kRegDword, std::vector<uint8_t>(dword, dword + 4)},
      {"big endian", fwplat::kRegDwordBigEndian, std::vector<uint8_t>(big_endian, big_endian + 4)},
      {"multi", fwplat::kRegMultiSz, bytes(std::string_view(multi, sizeof multi))},
      {"", fwplat::kRegSz, bytes(std::string_view("default\0", 8))},
  };
  // These numbers match the Windows type codes, so a change in the constants would break callers
  // that use the numbers directly.
  EXPECT_EQ(fwplat::kRegSz, 1u);
  EXPECT_EQ(fwplat::kRegExpandSz, 2u);
  EXPECT_EQ(fwplat::kRegBinary, 3u);
  EXPECT_EQ(fwplat::kRegDword, 4u);
  EXPECT_EQ(fwplat::kRegDwordBigEndian, 5u);
  EXPECT_EQ(fwplat::kRegMultiSz, 7u);
  RegistryKey id = key("Types");
  for (const Case &c : cases)
    ASSERT_EQ(store.set_value(id, c.name, c.type, c.data.data(), c.data.size()), 0) << c.name;
  // The id taken before the close is used again after the reopen: ids belong to the file, not to
  // the connection.
  store.close();
  ASSERT_EQ(store.open("TestCompany"), 0);  // read back from the file
  for (size_t i = 0; i < std::size(cases); ++i) {
    uint32_t type = 0;
    // The leftover byte shows that get_value replaces the vector. For the empty binary row, a call
    // that appended or did nothing would leave 0xAA behind.
    std::vector<uint8_t> data{0xAA};
    ASSERT_EQ(store.get_value(id, cases[i].name, &type, &data), 0) << cases[i].name;
    EXPECT_EQ(type, cases[i].type) << cases[i].name;
    EXPECT_EQ(data, cases[i].data) << cases[i].name;
    RegistryValue listed;
    // The case index doubles as the enumeration index because values are listed in the order they
    // were first set.
    ASSERT_EQ(store.enum_value(id, static_cast<uint32_t>(i), &listed), 0);
    EXPECT_EQ(listed.name, cases[i].name);
    EXPECT_EQ(listed.type, cases[i].type);
    EXPECT_EQ(listed.data, cases[i].data);
  }
}

// Setting a value to what it holds writes nothing (the WAL, where every
// commit's pages go, does not grow); any difference of type or bytes is
// written.
TEST_F(RegistryStoreTest, AValueSetToWhatItHoldsIsNotWrittenAgain) {
  std::string file;
  ASSERT_EQ(fwplat::registry_file_path("TestCompany", &file), 0);
  // Gives -1 when the log does not exist, so the later check for a size above 0 catches a missing
  // log as well as an empty one.
  auto wal_size = [&file] {
    struct stat st;
    return ::stat((file + "-wal").c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
  };
  RegistryKey id = key("Unchanged");
  const std::vector<uint8_t> held = bytes(std::string_view("value\0", 6));
  // Each row departs from the held value in one way: type, shorter, longer, empty, or the same
  // length with one byte changed. A comparison that left out the type or the length would
  // therefore fail at least one row.
  struct Case {
    const char *what;
    uint32_t type;
    std::vector<uint8_t> data;
    bool written;
  } cases[] = {
      {"the same type and bytes", fwplat::kRegSz, held, false},
      {"the same bytes, another type", fwplat::kRegExpandSz, held, true},
      {"a prefix of the bytes", fwplat::kRegSz, bytes(std::string_view("value", 5)), true},
      {"one byte more", fwplat::kRegSz, bytes(std::string_view("value\0\0", 7)), true},
      {"no bytes", fwplat::kRegSz, {}, true},
      {"one byte changed", fwplat::kRegSz, bytes(std::string_view("valuE\0", 6)), true},
  };
  for (const Case &c : cases) {
    // Puts the held value back, as the previous row may have left something else; the log size is
    // taken only after this write, so it does not count.
    ASSERT_EQ(store.set_value(id, "Name", fwplat::kRegSz, held.data(), held.size()), 0);
    int64_t before = wal_size();
    ASSERT_GT(before, 0);
    // The other spelling makes the check for unchanged data go through the case-insensitive lookup
    // too.
    ASSERT_EQ(store.set_value(id, "name", c.type, c.data.data(), c.data.size()), 0) << c.what;
    EXPECT_EQ(wal_size() > before, c.written) << c.what;
    uint32_t type = 0;
    std::vector<uint8_t> data;
    ASSERT_EQ(store.get_value(id, "NAME", &type, &data), 0);
    EXPECT_EQ(type, c.type) << c.what;
    EXPECT_EQ(data, c.data) << c.what;
    RegistryValue listed;
    ASSERT_EQ(store.enum_value(id, 0, &listed), 0);
    EXPECT_EQ(listed.name, "Name") << c.what;  // the first case stays either way
  }
  // A value of a key deleted meanwhile is refused, unchanged bytes or not.
  ASSERT_EQ(store.delete_key_tree(id), 0);
  EXPECT_EQ(store.set_value(id, "Name", fwplat::kRegSz, held.data(), held.size()), 8);
  // What was committed is put on disk; a closed store has nothing to sync.
  EXPECT_EQ(store.sync(), 0);
  store.close();
  EXPECT_EQ(store.sync(), 4);
}

// A start that only reads its settings, or sets them to what they hold,
// syncs nothing, at sync() or at close; a change is synced once by sync(),
// and the values written are there when the store is opened again.
TEST_F(RegistryStoreTest, OnlyChangesAreSynced) {
  // Closing here gets the syncs of the setup done before any counter exists.
  set_text(key("Settings"), "Kept", "one");
  store.close();
  // The rows build on each other: the second needs the "one" set above, and the last is a change
  // only because the third left "two".
  struct Case {
    const char *what;
    const char *value;  // nullptr: only read
    bool synced;
  } cases[] = {
      {"only read", nullptr, false},
      {"set to what it holds", "one", false},
      {"changed", "two", true},
      {"changed back", "one", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(store.open("TestCompany"), 0);
    RegistryKey id = key("Settings");
    uint32_t type = 0;
    std::vector<uint8_t> data;
    ASSERT_EQ(store.get_value(id, "Kept", &type, &data), 0);
    // Counting starts after the open and the read, so the total covers only the set, the syncs and
    // the close.
    fwtest::SyncCounter syncs;
    if (c.value != nullptr) set_text(id, "Kept", c.value);
    ASSERT_EQ(store.sync(), 0);
    const int after_sync = syncs.count();
    EXPECT_EQ(after_sync > 0, c.synced);
    EXPECT_EQ(store.sync(), 0);  // nothing new since
    EXPECT_EQ(syncs.count(), after_sync);
    // The last connection's close folds the log into the store (SQLite's
    // checkpoint, with syncs of its own) only when the log holds changes.
    store.close();
    if (!c.synced) {
      EXPECT_EQ(syncs.count(), 0);
    }
    ASSERT_EQ(store.open("TestCompany"), 0);
    ASSERT_EQ(store.get_value(key("Settings"), "Kept", &type, &data), 0);
    EXPECT_EQ(data, bytes(c.value != nullptr ? c.value : "one"));
    store.close();
  }
  ASSERT_EQ(store.open("TestCompany"), 0);
}

// A store made by the open is made and changed without a disk sync; its
// first sync puts the file, the log and their folder on disk (three
// syncs), and it reopens with what was set. (A store there already, whose
// log the last close removed, syncs the new log's start and folder at its
// first change, then the log at its sync, as SQLite does.)
TEST(RegistryNewStore, IsMadeWithoutASyncAndPutOnDiskByItsFirstSync) {
  // Both rows use this path in turn: the first creates the file, and the second finds it because
  // the first closed it without removing it.
  const std::string path = fwtest::sandbox() + "/new-store.sqlite3";
  // The second number is added to the first for the running total: 0 + 3 for the new store and 2 +
  // 1 for the existing one, so both reach 3 by different routes.
  struct Case {
    const char *what;
    int change_syncs, sync_syncs;
  } cases[] = {{"made by the open", 0, 3}, {"there already", 2, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    RegistryStore store;
    fwtest::SyncCounter syncs;
    ASSERT_EQ(store.open_file(path), 0);
    EXPECT_EQ(syncs.count(), 0) << "the open";
    RegistryKey id = 0;
    ASSERT_EQ(store.open_key(kUser, "Settings", true, &id), 0);
    // The row's own text is the data, so the second row really changes the value; storing the same
    // bytes would be skipped and the sync count would stay at 0.
    ASSERT_EQ(store.set_value(id, "Made", fwplat::kRegSz, c.what, std::strlen(c.what)), 0);
    EXPECT_EQ(syncs.count(), c.change_syncs) << "the changes";
    ASSERT_EQ(store.sync(), 0);
    EXPECT_EQ(syncs.count(), c.change_syncs + c.sync_syncs) << "the first sync";
    ASSERT_EQ(store.sync(), 0);
    EXPECT_EQ(syncs.count(), c.change_syncs + c.sync_syncs) << "nothing new since";
    store.close();
    ASSERT_EQ(store.open_file(path), 0);
    ASSERT_EQ(store.open_key(kUser, "Settings", false, &id), 0);
    uint32_t type = 0;
    std::vector<uint8_t> data;
    ASSERT_EQ(store.get_value(id, "Made", &type, &data), 0);
    EXPECT_EQ(data, bytes(c.what));
    EXPECT_EQ(mode_of(path), 0600u);
  }
}

TEST_F(RegistryStoreTest, NamesReachSqlOnlyAsData) {
  // The names hold string quotes, statement separators, the LIKE wildcards % and _, and the forms
  // of SQL parameters. Each serves as key name, value name and data.
  const char *names[] = {
      "it's",        "\"quoted\"", "a;b",   "x'); DROP TABLE keys; --", "'; DELETE FROM vals; --",
      "100% _like_", "?1",         ":name",
  };
  RegistryKey parent = key("Odd");
  for (const char *name : names) {
    RegistryKey child = 0;
    ASSERT_EQ(store.open_key(kUser, std::string("Odd\\") + name, true, &child), 0) << name;
    set_text(child, name, name);
    set_text(parent, name, name);
  }
  // Enumeration follows creation order, so the array itself is the expected list.
  std::vector<std::string> expected(std::begin(names), std::end(names));
  EXPECT_EQ(subkeys(parent), expected);
  EXPECT_EQ(value_names(parent), expected);
  for (const char *name : names) {
    RegistryKey child = 0;
    ASSERT_EQ(store.open_key(kUser, std::string("Odd\\") + name, false, &child), 0) << name;
    uint32_t type;
    std::vector<uint8_t> data;
    ASSERT_EQ(store.get_value(child, name, &type, &data), 0) << name;
    EXPECT_EQ(data, bytes(name));
  }
  // A LIKE-style pattern is no wildcard.
  uint32_t type;
  std::vector<uint8_t> data;
  EXPECT_EQ(store.get_value(parent, "100% _LIKE_", &type, &data), 0);
  EXPECT_EQ(store.get_value(parent, "100%", &type, &data), 8);
}

TEST_F(RegistryStoreTest, EnumerationKeepsItsOrderAcrossDeletionsAndUpdates) {
  RegistryKey parent = key("List");
  // The mixed case and the later "a-new" tell creation order from alphabetical order: sorting
  // would not leave "a-new" last.
  for (const char *name : {"k0", "K1", "k2", "k3", "k4", "k5"}) key(std::string("List\\") + name);
  for (const char *name : {"v0", "v1", "v2", "v3"}) set_text(parent, name, "x");

  RegistryKey gone;
  ASSERT_EQ(store.open_key(kUser, "List\\k2", false, &gone), 0);
  ASSERT_EQ(store.delete_key_tree(gone), 0);
  ASSERT_EQ(store.open_key(kUser, "List\\k4", false, &gone), 0);
  ASSERT_EQ(store.delete_empty_key(gone), 0);
  key("List\\a-new");
  // Deleted keys leave no gap in the index: k3 moves from index 3 to index 2.
  EXPECT_EQ(subkeys(parent), (std::vector<std::string>{"k0", "K1", "k3", "k5", "a-new"}));

  ASSERT_EQ(store.delete_value(parent, "V1"), 0);
  set_text(parent, "v0", "updated");  // an update keeps its place
  set_text(parent, "v9", "x");
  EXPECT_EQ(value_names(parent), (std::vector<std::string>{"v0", "v2", "v3", "v9"}));
  std::string name;
  // Five subkeys remain, so index 5 is the first past the end. The largest index must also end the
  // listing and not wrap round to a valid position.
  EXPECT_EQ(store.enum_subkey(parent, 5, &name), 9);
  EXPECT_EQ(store.enum_subkey(parent, 0xFFFFFFFFu, &name), 9);
}

TEST_F(RegistryStoreTest, MissingValuesAndStaleKeys) {
  RegistryKey id = key("Stale\\Inner");
  uint32_t type;
  std::vector<uint8_t> data;
  EXPECT_EQ(store.get_value(id, "none", &type, &data), 8);
  EXPECT_EQ(store.delete_value(id, "none"), 8);
  set_text(id, "v", "x");
  ASSERT_EQ(store.delete_value(id, "V"), 0);
  EXPECT_EQ(store.get_value(id, "v", &type, &data), 8);

  RegistryKey outer;
  // Deleting the outer key removes the inner one as well, which leaves the held id without a key.
  ASSERT_EQ(store.open_key(kUser, "Stale", false, &outer), 0);
  ASSERT_EQ(store.delete_key_tree(outer), 0);
  // The held id names nothing now, and a key made afterwards gets a new id.
  EXPECT_EQ(store.set_value(id, "v", fwplat::kRegSz, "x", 1), 8);
  std::string name;
  RegistryValue value;
  // A key that is gone gives 8, where an existing key with nothing in it would give 9, so callers
  // can tell the two apart.
  EXPECT_EQ(store.enum_subkey(id, 0, &name), 8);
  EXPECT_EQ(store.enum_value(id, 0, &value), 8);
  EXPECT_EQ(store.delete_key_tree(id), 8);
  EXPECT_EQ(store.delete_empty_key(id), 8);
  RegistryKey fresh = key("Stale\\Inner");
  // If ids were reused, an old id still held by a caller would silently reach the new key.
  EXPECT_NE(fresh, id);
  EXPECT_NE(fresh, outer);
}

TEST_F(RegistryStoreTest, DeletingATreeTakesEverythingBelowAndNothingBeside) {
  RegistryKey a = key("Tree\\A");
  RegistryKey deep = key("Tree\\A\\B\\C\\D");
  // "Tree\AB" begins with the text "Tree\A", so a deletion that matched paths by prefix without
  // the separator would take it too.
  RegistryKey sibling = key("Tree\\AB");
  set_text(a, "va", "1");
  set_text(deep, "vd", "2");
  set_text(sibling, "vs", "3");
  ASSERT_EQ(store.delete_key_tree(a), 0);
  EXPECT_EQ(store.key_exists(kUser, "Tree\\A"), 8);
  EXPECT_EQ(store.key_exists(kUser, "Tree\\AB"), 0);
  uint32_t type;
  std::vector<uint8_t> data;
  EXPECT_EQ(store.get_value(sibling, "vs", &type, &data), 0);
  // Recreated keys start empty: no value of the old tree is left over.
  RegistryKey again = key("Tree\\A\\B\\C\\D");
  EXPECT_EQ(value_names(again).size(), 0u);
  EXPECT_EQ(value_names(key("Tree\\A")).size(), 0u);

  // A root can be opened like any key, but both kinds of deletion refuse it with 4.
  RegistryKey root;
  ASSERT_EQ(store.open_key(kUser, "", false, &root), 0);
  EXPECT_EQ(store.delete_key_tree(root), 4);
  EXPECT_EQ(store.delete_empty_key(root), 4);
}

// "Empty" here means without subkeys; values do not count. The refusal must leave the child in
// place, and the parent can go once the child has gone.
TEST_F(RegistryStoreTest, DeletingAnEmptyKeyRefusesOneWithSubkeys) {
  RegistryKey parent = key("Empty");
  RegistryKey child = key("Empty\\Child");
  set_text(child, "v", "x");
  EXPECT_EQ(store.delete_empty_key(parent), 13);
  EXPECT_EQ(store.key_exists(kUser, "Empty\\Child"), 0);
  EXPECT_EQ(store.delete_empty_key(child), 0);  // its values go with it
  EXPECT_EQ(store.delete_empty_key(parent), 0);
  EXPECT_EQ(store.key_exists(kUser, "Empty"), 8);
}

// "p<process>-<index>", the name of the value a writer process stores.
// Appended: g++ 12 at -O3 warns falsely (-Wrestrict) about "p" + text.
std::string value_name(int process, int index) {
  return std::string("p").append(std::to_string(process)).append("-").append(std::to_string(index));
}

TEST(RegistryConcurrency, WritersInSeveralProcessesLoseNothing) {
  constexpr int kProcesses = 6;
  constexpr int kValuesEach = 150;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    // The parent opens no store before forking, because an SQLite connection must not be carried
    // across a fork.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Each process its own connection; all race to make the same keys.
      // The exit status carries the first failing step and its error, so a
      // failure says what went wrong.
      RegistryStore store;
      int err = store.open("TestCompany");
      // The steps start 20 apart, so small error numbers do not overlap: 48 would be error 8 while
      // opening the process's own key. _exit ends the child without running the exit handlers it
      // inherited from the parent.
      if (err != 0) ::_exit(100 + err);
      for (int i = 0; i < kValuesEach; ++i) {
        RegistryKey shared, own;
        std::string name = value_name(p, i);
        if ((err = store.open_key(kUser, "Software\\Shared", true, &shared)) != 0)
          ::_exit(20 + err);
        if ((err = store.open_key(kUser, "Software\\Shared\\P" + std::to_string(p), true, &own)) !=
            0)
          ::_exit(40 + err);
        if ((err = store.set_value(shared, name, fwplat::kRegSz, name.data(), name.size())) != 0)
          ::_exit(60 + err);
        // Each round overwrites this value, so it ends as the last index, 149.
        if ((err = store.set_value(own, "last", fwplat::kRegDword, &i, sizeof i)) != 0)
          ::_exit(80 + err);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit status, so that is ruled out before the status is
    // read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  RegistryStore store;
  ASSERT_EQ(store.open("TestCompany"), 0);
  RegistryKey shared;
  ASSERT_EQ(store.open_key(kUser, "Software\\Shared", false, &shared), 0);
  for (int p = 0; p < kProcesses; ++p) {
    for (int i = 0; i < kValuesEach; ++i) {
      std::string name = value_name(p, i);
      uint32_t type = 0;
      std::vector<uint8_t> data;
      ASSERT_EQ(store.get_value(shared, name, &type, &data), 0) << name;
      EXPECT_EQ(data, bytes(name));
    }
    RegistryKey own;
    ASSERT_EQ(store.open_key(kUser, "Software\\Shared\\P" + std::to_string(p), false, &own), 0);
    uint32_t type = 0;
    std::vector<uint8_t> data;
    ASSERT_EQ(store.get_value(own, "last", &type, &data), 0);
    int last = -1;
    ASSERT_EQ(data.size(), sizeof last);
    // The value holds the raw bytes of an int, so they are copied back into one instead of being
    // read through a cast pointer.
    std::memcpy(&last, data.data(), sizeof last);
    EXPECT_EQ(last, kValuesEach - 1);
  }
  RegistryValue value;
  // Six writers with 150 values each make 900, so index 899 is the last and 900 is past the end:
  // nothing lost, nothing doubled.
  EXPECT_EQ(store.enum_value(shared, kProcesses * kValuesEach - 1, &value), 0);
  EXPECT_EQ(store.enum_value(shared, kProcesses * kValuesEach, &value), 9);
  std::string name;
  EXPECT_EQ(store.enum_subkey(shared, kProcesses, &name), 9);  // one key each, no doubles
}

}  // namespace
