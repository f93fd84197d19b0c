// Registry and system environment commands, checked by reading the store
// back through the platform library and through the SDK's WinOSRegistry_*
// calls, which must see the same keys and values: the two programs share
// one store.
#include <fwsdk/Registry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/fw_test.h"
#include "platform/registry_store.h"
#include "setupcmd_runner.h"

using setupcmd_test::run;

namespace {

// Runs the registry, system environment and search path commands of setupcmd, then checks what
// they stored. The fixture reads the store file named by FWSDK_REGISTRY in two ways, through
// fwplat::RegistryStore and through the SDK, and fails if the two disagree. Environment and path
// tests work on the single key named here, under the local machine root. The last test goes the
// other way: it stores a file association and checks that -launch obeys it.
constexpr const char *kEnvironment =
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// Holds no state of its own; the store file is what the child processes and the checks have in
// common.
class SetupcmdRegistry : public ::testing::Test {
 protected:
  // The SDK's path of a key of the store.
  static std::string sdk_path(uint32_t root, const std::string &path) {
    return std::string(WinOSRegistry_HKEYToString(root)) + "\\" + path;
  }
  // A value's text, or "<missing>"; a text value reads the same through the
  // SDK, a missing one is missing there too.
  std::string value(uint32_t root, const std::string &path, const std::string &name,
                    uint32_t *type = nullptr) {
    // The store is opened afresh on each call, so the check sees what the last setupcmd process
    // wrote and not an older copy.
    fwplat::RegistryStore store;
    EXPECT_EQ(store.open_file(std::getenv("FWSDK_REGISTRY")), 0);
    fwplat::RegistryKey key;
    std::vector<uint8_t> data;
    uint32_t found_type = 0;
    const std::string full = sdk_path(root, path);
    // A missing key and a missing value give the same result. The second call runs only if the key
    // was opened.
    if (store.open_key(root, path, false, &key) != 0 ||
        store.get_value(key, name, &found_type, &data) != 0) {
      EXPECT_EQ(WinOSRegistry_EntryExists(full.c_str(), name.c_str()), 0) << full << " " << name;
      return "<missing>";
    }
    if (type) *type = found_type;
    std::string text(data.begin(), data.end());
    // Other types skip the SDK comparison, since only these two hold text.
    if (found_type == fwplat::kRegSz || found_type == fwplat::kRegExpandSz) {
      char through_sdk[4096];
      EXPECT_EQ(
          WinOSRegistry_GetStringEntry(full.c_str(), name.c_str(), sizeof through_sdk, through_sdk),
          0)
          << full << " " << name;
      // Stored data may end with a zero byte or not. The text is cut at the first zero; without
      // one, find gives npos and substr keeps the whole string, so both forms compare equal to the
      // SDK's C string.
      EXPECT_EQ(text.substr(0, text.find('\0')), through_sdk) << full << " " << name;
    }
    return text;
  }
  bool key_exists(uint32_t root, const std::string &path) {
    fwplat::RegistryStore store;
    EXPECT_EQ(store.open_file(std::getenv("FWSDK_REGISTRY")), 0);
    const bool exists = store.key_exists(root, path) == 0;
    // A null value name asks the SDK about the key itself.
    EXPECT_EQ(WinOSRegistry_EntryExists(sdk_path(root, path).c_str(), nullptr), exists ? 1 : 0)
        << path;
    return exists;
  }
  std::string system_path() { return value(fwplat::kRegistryLocalMachine, kEnvironment, "Path"); }
};

// Follows one key through its life: create, add values, delete a value, delete the key. Each step
// relies on the state left by the one before.
TEST_F(SetupcmdRegistry, KeysAndValues) {
  const uint32_t user = fwplat::kRegistryCurrentUser;
  // The root name is accepted in lower case.
  setupcmd_test::Result r = run({"-addregkey", "hkey_current_user", "Software\\Nembrix\\Test"});
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(key_exists(user, "Software\\Nembrix\\Test"));

  // Sub does not exist yet, so adding a value must create the key. "(DEFAULT)" in any case stands
  // for the value with the empty name, and the two quoted words become one text.
  r = run({"-addregvalue", "HKEY_CURRENT_USER", "Software\\Nembrix\\Test\\Sub", "(DEFAULT)",
           "\"default", "text\""});
  EXPECT_EQ(r.output, "");
  run({"-addregvalue", "HKEY_CURRENT_USER", "Software\\Nembrix\\Test\\Sub", "Named", "v1"});
  uint32_t type = 0;
  EXPECT_EQ(value(user, "Software\\Nembrix\\Test\\Sub", "", &type), "default text");
  EXPECT_EQ(type, fwplat::kRegSz);
  // Key and value names are found without regard to case.
  EXPECT_EQ(value(user, "software\\nembrix\\test\\sub", "named"), "v1");

  r = run({"-delregvalue", "HKEY_CURRENT_USER", "Software\\Nembrix\\Test\\Sub", "Named"});
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(value(user, "Software\\Nembrix\\Test\\Sub", "Named"), "<missing>");
  // Deleting a value twice reports error 2, and so does a value under a key that does not exist.
  r = run({"-delregvalue", "HKEY_CURRENT_USER", "Software\\Nembrix\\Test\\Sub", "Named"});
  EXPECT_EQ(r.output, "Error 2\n");
  r = run({"-delregvalue", "HKEY_CURRENT_USER", "Software\\Nowhere", "Named"});
  EXPECT_EQ(r.output, "Error 2\n");

  // The key still contains Sub, so the deletion has to take subkeys along. The parent key must
  // stay.
  r = run({"-delregkey", "HKEY_CURRENT_USER", "Software\\Nembrix\\Test"});
  EXPECT_EQ(r.output, "");
  EXPECT_FALSE(key_exists(user, "Software\\Nembrix\\Test"));
  EXPECT_TRUE(key_exists(user, "Software\\Nembrix"));
  r = run({"-delregkey", "HKEY_CURRENT_USER", "Software\\Nembrix\\Test"});  // gone: nothing
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.exit_code, 0);
}

// This root has no storage of its own: what is written through it is read back under the local
// machine root, below the current hardware profile.
TEST_F(SetupcmdRegistry, CurrentConfigIsTheCurrentHardwareProfile) {
  run({"-addregvalue", "HKEY_CURRENT_CONFIG", "Software\\X", "v", "d"});
  EXPECT_EQ(value(fwplat::kRegistryLocalMachine,
                  "System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\X", "v"),
            "d");
}

TEST_F(SetupcmdRegistry, BadRootKeysAndBadPaths) {
  for (const char *option : {"-addregkey", "-addregvalue", "-delregkey", "-delregvalue"}) {
    // The same five words are given to each option, although some need fewer, because the unknown
    // root must be reported whatever follows it.
    setupcmd_test::Result r = run({option, "HKEY_NOWHERE", "Software", "n", "d"});
    EXPECT_EQ(r.output, "Invalid HKEY (HKEY_NOWHERE)\n") << option;
    EXPECT_EQ(r.exit_code, 1);
  }
  // The path is a, two backslashes, b, so it has an empty part in the middle. The next case has an
  // empty part at the front.
  setupcmd_test::Result r = run({"-addregkey", "HKEY_USERS", "a\\\\b"});
  EXPECT_EQ(r.output, "Error 1\n");
  r = run({"-addregvalue", "HKEY_USERS", "\\a", "name", "data"});
  EXPECT_EQ(r.output, "Could not write key \\a\\name\nError code = 1\n");
  // With the subkey missing, the usage text is printed; rfind with position 0 tests only that the
  // output begins with it.
  EXPECT_EQ(run({"-addregkey", "HKEY_USERS"}).output.rfind("Usage: ", 0), 0u);
}

TEST_F(SetupcmdRegistry, SetEnvironmentVariable) {
  run({"-setenv", "APP_HOME", "\"/opt/my", "app\""});
  EXPECT_EQ(value(fwplat::kRegistryLocalMachine, kEnvironment, "APP_HOME"), "/opt/my app");
  // A pair of quotes is an empty value, which deletes the variable. Leaving the value out, as in
  // the last run, means the same.
  setupcmd_test::Result r = run({"-setenv", "APP_HOME", "\"\""});
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(value(fwplat::kRegistryLocalMachine, kEnvironment, "APP_HOME"), "<missing>");
  EXPECT_EQ(run({"-setenv", "APP_HOME"}).output, "");  // deleting nothing is fine
}

TEST_F(SetupcmdRegistry, AddPathAppendsWholeEntriesOnce) {
  // No Path value has been stored yet, and the command reports this as error 2.
  setupcmd_test::Result r = run({"-addpath", "/opt/app"});
  EXPECT_EQ(r.output,
            std::string("Could not get key ") + kEnvironment + "\\Path\nError code = 2\n");

  // /opt/application begins with /opt/app, so a plain text search would wrongly take the new entry
  // as present. The slash at the end of the added path is not stored.
  run({"-setenv", "Path", "/usr/bin:/opt/application"});
  run({"-addpath", "/opt/app/"});
  EXPECT_EQ(system_path(), "/usr/bin:/opt/application:/opt/app");
  run({"-addpath", "/opt/app"});    // already there
  run({"-addpath", "/OPT/APP\\"});  // compared without regard to case
  EXPECT_EQ(system_path(), "/usr/bin:/opt/application:/opt/app");

  // The value already ends with a separator, so no second one may be added: the result is
  // /usr/bin:/x, without an empty entry between.
  run({"-setenv", "Path", "/usr/bin:"});
  run({"-addpath", "/x"});
  EXPECT_EQ(system_path(), "/usr/bin:/x");
}

TEST_F(SetupcmdRegistry, DeletePathRemovesWholeEntriesOnly) {
  run({"-setenv", "Path", "/opt/app:/usr/bin:/opt/application:/bin"});
  // /opt and /usr/b are only the beginnings of entries, so the value must stay as it was.
  run({"-delpath", "/opt"});
  run({"-delpath", "/usr/b"});
  EXPECT_EQ(system_path(), "/opt/app:/usr/bin:/opt/application:/bin");
  // The next removals take the first entry twice and then the last one. Each must take one
  // separator with it, so that no colon is left at either end.
  run({"-delpath", "/opt/app/"});
  EXPECT_EQ(system_path(), "/usr/bin:/opt/application:/bin");
  run({"-delpath", "/USR/BIN"});
  EXPECT_EQ(system_path(), "/opt/application:/bin");
  run({"-delpath", "/bin"});
  EXPECT_EQ(system_path(), "/opt/application");

  // The canonical form of the folder goes too.
  std::string real = fwtest::sandbox() + "/real";
  ::mkdir(real.c_str(), 0700);
  std::string link = fwtest::sandbox() + "/link";
  ::symlink(real.c_str(), link.c_str());
  // The value holds the link, /bin and the folder the link points to. Removing the link removes
  // both spellings of that folder and leaves /bin.
  run({"-setenv", "Path", link + ":/bin:" + real});
  run({"-delpath", link});
  EXPECT_EQ(system_path(), "/bin");
}

TEST_F(SetupcmdRegistry, LaunchUsesTheFileAssociation) {
  // The handler writes its first argument to a file beside the document and exits with 3, so the
  // test can see both what it was given and that its result came back.
  std::string handler = fwtest::write_sandbox_file(
      "handler", "#!/bin/sh\necho \"$1\" > \"$(dirname \"$1\")/handled\"\nexit 3\n");
  ::chmod(handler.c_str(), 0755);
  ::mkdir((fwtest::sandbox() + "/docs").c_str(), 0700);
  std::string doc = fwtest::write_sandbox_file("docs/readme.note", "text");
  // The association takes two steps: the extension names a class, and the class holds the open
  // command, in which %1 stands for the document.
  run({"-addregvalue", "HKEY_CLASSES_ROOT", ".note", "(default)", "NoteFile"});
  run({"-addregvalue", "HKEY_CLASSES_ROOT", "NoteFile\\Shell\\Open\\Command", "(default)",
       handler + " %1"});
  EXPECT_EQ(value(fwplat::kRegistryClassesRoot, "NoteFile\\Shell\\Open\\Command", ""),
            handler + " %1");
  // The document is given relative to the start folder, but the handler must receive the full
  // path, as the file it writes shows.
  setupcmd_test::Result r = run({"-launch", "-block", "docs/readme.note"}, "", fwtest::sandbox());
  EXPECT_EQ(r.output, "docs/readme.note launched successfully.\n");
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(setupcmd_test::read_file(fwtest::sandbox() + "/docs/handled"), doc + "\n");

  // A quoted program, with environment strings in a REG_EXPAND_SZ command.
  ::setenv("NOTE_HANDLER_FOLDER", fwtest::sandbox().c_str(), 1);
  {
    // The inner block closes this store before setupcmd is started on the same file.
    fwplat::RegistryStore store;
    ASSERT_EQ(store.open_file(std::getenv("FWSDK_REGISTRY")), 0);
    fwplat::RegistryKey key;
    ASSERT_EQ(
        store.open_key(fwplat::kRegistryClassesRoot, "NoteFile\\Shell\\Open\\Command", false, &key),
        0);
    // Both the program and the argument are quoted, and the folder comes from an environment
    // variable that the child inherits.
    const std::string command = "\"%NOTE_HANDLER_FOLDER%/handler\" \"%1\"";
    // The size includes the terminating zero, so the command must also be read correctly when the
    // data carries one.
    ASSERT_EQ(store.set_value(key, "", fwplat::kRegExpandSz, command.c_str(), command.size() + 1),
              0);
  }
  ::unlink((fwtest::sandbox() + "/docs/handled").c_str());
  // The earlier result file was deleted first, so the check below cannot pass on what the first
  // launch left.
  r = run({"-launch", "-block", doc});
  ::unsetenv("NOTE_HANDLER_FOLDER");
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(setupcmd_test::read_file(fwtest::sandbox() + "/docs/handled"), doc + "\n");
}

}  // namespace
