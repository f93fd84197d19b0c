#include "explorer/explore_profile.h"

#include <fwsdk/OS.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "client_test_files.h"
#include "common/sync_count.h"
#include "core/profile_settings.h"
#include "res/string_ids.h"

namespace {

using fwc::CExploreProfile;
using fwc::CExploreProfileList;

class ExploreProfiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(OS_Init("Ferrowyn", 3, "Nembrix", 0), 0);
    home_ = std::getenv("HOME");
    config_folder_ = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Nembrix";
  }
  void TearDown() override { OS_Exit(0); }

  static void write_file(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static unsigned mode_of(const std::string &path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
  }
  static void set_explorer_setting(const char *entry, const std::string &value) {
    ASSERT_TRUE(fwc::WriteProfileString("Explorer", entry, value));
  }
  // The profile names of a list, in list order.
  static std::vector<std::string> names_of(const CExploreProfileList &list) {
    std::vector<std::string> names;
    for (size_t i = 0; i < list.GetCount(); ++i) names.push_back(list.GetAt(i)->name());
    return names;
  }
  // The lines of the record that starts with Name=name, up to the next one.
  static std::string record_text(const std::string &file, const std::string &name) {
    size_t start = file.find("Name=" + name + "\n");
    if (start == std::string::npos) return "";
    size_t end = file.find("Name=", start + 1);
    return file.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }

  std::string home_;
  std::string config_folder_;
};

TEST_F(ExploreProfiles, FileEdgeCasesReadAndWriteBack) {
  const std::string local = home_ + "/site";
  const std::string downloads = home_ + "/downloads";
  std::filesystem::create_directories(local);
  std::filesystem::create_directories(downloads);
  const std::string path = home_ + "/profiles.txt";
  write_file(path,
             "Protocol=ftp\n"
             "Address=before-any-name.invalid\n"
             "Name=No address\n"
             "Protocol=ftp\n"
             "User=u\n"
             "Name=Plain\r\n"
             "Protocol=FTP\r\n"
             "Address=plain.invalid\r\n"
             "User=bob\n"
             "Password=secret\n"
             "Port=2121\n"
             "DownPath=" +
                 downloads +
                 "\n"
                 "Name=Empty marker\n"
                 "Protocol=ftp\n"
                 "Address=marker.invalid\n"
                 "User=carol\n"
                 "Password=~%\n"
                 "Name=No protocol\n"
                 "Address=no-protocol.invalid\n"
                 "User=dave\n"
                 "Name=  Equals  \n"
                 "Protocol=ftp\n"
                 "Address=equals.invalid\n"
                 "StartPath=/a=b/c\n"
                 "User=anonymous\n"
                 "Password=me@home.invalid\n"
                 "Anonymous=yes\n"
                 "Cache=TRUE\n"
                 "a line without the delimiter\n"
                 "Name=Local\n"
                 "Protocol=file\n"
                 "StartPath=" +
                 local +
                 "\n"
                 "DownPath=" +
                 downloads +
                 "\n"
                 "Cache=1\n"
                 "Name=Web\n"
                 "Protocol=https\n"
                 "Address=web.invalid\n"
                 "Port=8443\n");
  CExploreProfileList list;
  list.set_path(path);
  ASSERT_TRUE(list.Load());
  EXPECT_FALSE(list.dirty());
  ASSERT_EQ(names_of(list),
            (std::vector<std::string>{"Plain", "Empty marker", "Equals", "Local", "Web"}));

  const CExploreProfile *plain = list.FindByName("plain");
  EXPECT_EQ(plain->GetProtocol(), 5);
  EXPECT_EQ(plain->GetHost(), "plain.invalid");
  EXPECT_EQ(plain->GetPassword(), "secret");
  EXPECT_EQ(plain->GetPort(), 2121);
  EXPECT_EQ(plain->down_path(), downloads);
  EXPECT_EQ(list.FindByName("Empty marker")->GetPassword(), "");
  const CExploreProfile *equals = list.FindByName("Equals");
  EXPECT_STREQ(equals->GetPath(), "/a=b/c");
  EXPECT_TRUE(equals->anonymous());
  EXPECT_TRUE(equals->cache());
  const CExploreProfile *local_profile = list.FindByName("Local");
  EXPECT_EQ(local_profile->GetProtocol(), 0);
  EXPECT_EQ(local_profile->GetLocalPath(), local);
  EXPECT_EQ(list.FindByName("Web")->GetProtocol(), 3);
  EXPECT_EQ(list.FindByName("Web")->GetPort(), 8443);

  list.set_dirty(true);
  ASSERT_TRUE(list.Save());
  const std::string written = fwtest::read_whole_file(path);
  // Anonymous passwords stay readable, others are scrambled.
  EXPECT_NE(record_text(written, "Equals").find("Password=me@home.invalid\n"), std::string::npos);
  EXPECT_EQ(written.find("secret"), std::string::npos);
  EXPECT_NE(record_text(written, "Plain").find("Password=~%"), std::string::npos);
  EXPECT_EQ(
      record_text(written, "Plain"),
      "Name=Plain\nProtocol=ftp\nAddress=plain.invalid\nUser=bob\n" +
          record_text(written, "Plain").substr(record_text(written, "Plain").find("Password=")));
  EXPECT_NE(record_text(written, "Plain")
                .find("DownPath=" + downloads +
                      "\nPort=2121\n"
                      "Anonymous=0\nCache=0\n"),
            std::string::npos);
  EXPECT_EQ(record_text(written, "Web"),
            "Name=Web\nProtocol=https\nAddress=web.invalid\n"
            "Port=8443\nCache=0\n");
  EXPECT_EQ(record_text(written, "Local"), "Name=Local\nProtocol=file\nStartPath=" + local + "\n");

  CExploreProfileList again;
  again.set_path(path);
  ASSERT_TRUE(again.Load());
  ASSERT_EQ(names_of(again), names_of(list));
  EXPECT_EQ(again.FindByName("Plain")->GetPassword(), "secret");
  EXPECT_EQ(again.FindByName("Equals")->GetPassword(), "me@home.invalid");
  EXPECT_STREQ(again.FindByName("Equals")->GetPath(), "/a=b/c");
  // A local profile keeps neither download folder nor cache flag.
  EXPECT_EQ(again.FindByName("Local")->down_path(), "");
  EXPECT_FALSE(again.FindByName("Local")->cache());
  for (const char *name : {"Plain", "Empty marker", "Equals", "Web"})
    EXPECT_TRUE(CExploreProfileList::Equals(*list.FindByName(name), *again.FindByName(name)))
        << name;
}

TEST_F(ExploreProfiles, LongPasswordsReadBackWhole) {
  const std::string path = home_ + "/profiles.txt";
  const std::string password(200, 'p');
  CExploreProfileList list;
  list.set_path(path);
  CExploreProfile remote(5, "user", password, "long.invalid", 21, "/in");
  remote.SetName("Long");
  ASSERT_NE(list.AddCopy(remote), nullptr);
  ASSERT_TRUE(list.Save());
  CExploreProfileList again;
  again.set_path(path);
  ASSERT_TRUE(again.Load());
  ASSERT_EQ(again.GetCount(), 1u);
  EXPECT_EQ(again.GetAt(0)->GetPassword(), password);
}

TEST_F(ExploreProfiles, SavingWithoutChangeWritesNothing) {
  const std::string path = home_ + "/profiles.txt";
  CExploreProfileList list;
  list.set_path(path);
  CExploreProfile remote(5, "user", "pw", "host.invalid", 21, "");
  remote.SetName("One");
  list.AddCopy(remote);
  ASSERT_TRUE(list.Save());
  EXPECT_FALSE(list.dirty());
  // Anything written now would replace this text.
  write_file(path, "Name=Kept\n");
  ASSERT_TRUE(list.Save());
  EXPECT_EQ(fwtest::read_whole_file(path), "Name=Kept\n");
  EXPECT_FALSE(std::filesystem::exists(home_ + "/profiles.bak"));
}

// The list is marked changed but every profile is as it was loaded: the
// file (a new inode once replaced) and its backup are left alone and nothing
// is synced; a real change is written, synced, with the old text backed up.
TEST_F(ExploreProfiles, AChangeThatLeavesTheTextAsItWasWritesNothing) {
  struct Case {
    const char *name;
    std::function<void(CExploreProfileList &)> edit;
    bool written;
  };
  const Case cases[] = {
      {"only marked changed", [](CExploreProfileList &list) { list.set_dirty(true); }, false},
      {"the same password given again",
       [](CExploreProfileList &list) {
         ASSERT_TRUE(list.SetPasswordById(list.FindByName("Site")->id(), "pw"));
       },
       false},
      {"a profile removed and put back",
       [](CExploreProfileList &list) {
         const CExploreProfile copy(*list.FindByName("Site"));
         ASSERT_TRUE(list.RemoveById(list.FindByName("Site")->id()));
         ASSERT_NE(list.AddCopy(copy), nullptr);
       },
       false},
      {"a new password",
       [](CExploreProfileList &list) {
         ASSERT_TRUE(list.SetPasswordById(list.FindByName("Site")->id(), "new"));
       },
       true},
  };
  const std::string path = home_ + "/profiles.txt";
  const std::string backup = home_ + "/profiles.bak";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(backup);
    CExploreProfileList first;
    first.set_path(path);
    CExploreProfile local(home_);
    local.SetName("Home");
    first.AddCopy(local);
    CExploreProfile remote(5, "user", "pw", "host.invalid", 21, "/start");
    remote.SetName("Site");
    first.AddCopy(remote);
    ASSERT_TRUE(first.Save());
    const std::string saved = fwtest::read_whole_file(path);
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    CExploreProfileList list;
    list.set_path(path);
    ASSERT_TRUE(list.Load());
    EXPECT_FALSE(list.dirty());
    c.edit(list);
    EXPECT_TRUE(list.dirty());
    fwtest::SyncCounter syncs;
    ASSERT_TRUE(list.Save());
    EXPECT_FALSE(list.dirty());
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    if (c.written) {
      EXPECT_NE(after.st_ino, before.st_ino);
      EXPECT_GE(syncs.count(), 1);
      EXPECT_EQ(fwtest::read_whole_file(backup), saved);
      CExploreProfileList again;
      again.set_path(path);
      ASSERT_TRUE(again.Load());
      EXPECT_EQ(again.FindByName("Site")->GetPassword(), "new");
    } else {
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
      EXPECT_EQ(syncs.count(), 0);
      EXPECT_EQ(fwtest::read_whole_file(path), saved);
      EXPECT_FALSE(std::filesystem::exists(backup));
    }
  }
}

TEST_F(ExploreProfiles, FileAndBackupArePrivateAndReplacedWhole) {
  const std::string path = home_ + "/profiles.txt";
  write_file(path, "Name=Old\nProtocol=ftp\nAddress=old.invalid\n");
  ::chmod(path.c_str(), 0644);
  CExploreProfileList list;
  list.set_path(path);
  ASSERT_TRUE(list.Load());
  ASSERT_EQ(list.GetCount(), 1u);
  CExploreProfile remote(5, "user", "pw", "new.invalid", 21, "");
  remote.SetName("New");
  list.AddCopy(remote);
  const mode_t old_mask = ::umask(0);
  const bool saved = list.Save();
  ::umask(old_mask);
  ASSERT_TRUE(saved);
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(mode_of(home_ + "/profiles.bak"), 0600u);
  EXPECT_EQ(fwtest::read_whole_file(home_ + "/profiles.bak"),
            "Name=Old\nProtocol=ftp\nAddress=old.invalid\n");
  // No temporary file is left beside the file.
  size_t files = 0;
  for (const auto &entry : std::filesystem::directory_iterator(home_))
    files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2u);
}

TEST_F(ExploreProfiles, BackupStaysBesideAFileWithoutExtension) {
  std::filesystem::create_directories(home_ + "/my.settings");
  const std::string path = home_ + "/my.settings/profiles";
  write_file(path, "Name=Old\n");
  CExploreProfileList list;
  list.set_path(path);
  list.set_dirty(true);
  ASSERT_TRUE(list.Save());
  EXPECT_EQ(fwtest::read_whole_file(home_ + "/my.settings/profiles.bak"), "Name=Old\n");
  EXPECT_FALSE(std::filesystem::exists(home_ + "/my.bak"));
}

TEST_F(ExploreProfiles, MissingFileGivesTheDefaultProfiles) {
  struct Case {
    const char *host;
    const char *password;
    std::vector<std::string> names;
  } cases[] = {
      {"", "me@home.invalid", {"/", "<home>"}},
      {"ftp.maker.invalid", "me@home.invalid", {"/", "<home>", "Nembrix"}},
      {"ftp.maker.invalid", "", {"/", "<home>", "Nembrix"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.host);
    std::filesystem::remove_all(config_folder_ + "/ExploreProfiles.txt");
    ASSERT_TRUE(fwc::WriteProfileString("Explorer", "ProfilePath", ""));
    set_explorer_setting(fwc::kDefaultProfileHostEntry, c.host);
    set_explorer_setting(fwc::kDefaultProfilePasswordEntry, c.password);
    CExploreProfileList list;
    EXPECT_FALSE(list.Load());  // no file to read, the defaults stay
    const std::string path = config_folder_ + "/ExploreProfiles.txt";
    EXPECT_EQ(list.path(), path);
    EXPECT_EQ(fwc::GetProfileStringById(fwc::kIdsSectionExplorer, fwc::kIdsEntryProfilePath, ""),
              path);
    std::vector<std::string> expected = c.names;
    expected[1] = home_;
    ASSERT_EQ(names_of(list), expected);
    EXPECT_EQ(list.GetAt(0)->GetLocalPath(), "/");
    EXPECT_EQ(list.GetAt(0)->GetDriveLetter(), 'C');
    EXPECT_EQ(list.GetAt(1)->GetLocalPath(), home_);
    if (expected.size() == 3) {
      const CExploreProfile *maker = list.GetAt(2);
      EXPECT_EQ(maker->GetProtocol(), 5);
      EXPECT_EQ(maker->GetHost(), c.host);
      EXPECT_EQ(maker->GetUser(), "anonymous");
      EXPECT_EQ(maker->GetPassword(), c.password);
      EXPECT_EQ(maker->GetPort(), 21);
      EXPECT_EQ(maker->GetPath(), nullptr);
      EXPECT_TRUE(maker->anonymous());
    }
    EXPECT_TRUE(list.dirty());
    ASSERT_TRUE(list.Save());
    EXPECT_EQ(mode_of(path), 0600u);
    CExploreProfileList again;
    EXPECT_TRUE(again.Load());
    EXPECT_EQ(names_of(again), expected);
    EXPECT_FALSE(again.dirty());
  }
}

TEST_F(ExploreProfiles, StoredPathFallsBackOnceWhenItsFolderIsGone) {
  set_explorer_setting(fwc::kDefaultProfileHostEntry, "");
  ASSERT_TRUE(fwc::WriteProfileString("Explorer", "ProfilePath", home_ + "/gone/profiles.txt"));
  CExploreProfileList list;
  list.Load();
  EXPECT_EQ(list.path(), config_folder_ + "/ExploreProfiles.txt");
  EXPECT_EQ(fwc::GetProfileString("Explorer", "ProfilePath", ""), list.path());
  EXPECT_EQ(names_of(list), (std::vector<std::string>{"/", home_}));

  // A stored path whose folder exists but holds no file gives an empty list.
  ASSERT_TRUE(fwc::WriteProfileString("Explorer", "ProfilePath", home_ + "/none.txt"));
  CExploreProfileList empty;
  EXPECT_FALSE(empty.Load());
  EXPECT_EQ(empty.GetCount(), 0u);
  EXPECT_EQ(empty.path(), home_ + "/none.txt");
}

TEST_F(ExploreProfiles, SerialIdsAreNeverReused) {
  auto *first = new CExploreProfile();
  const int first_id = first->id();
  first->Release();
  auto *second = new CExploreProfile(std::string("/"));
  EXPECT_GT(second->id(), first_id);
  second->AddRef();
  second->Release();  // still held once
  CExploreProfile copy(*second);
  EXPECT_GT(copy.id(), second->id());
  second->Release();

  CExploreProfileList list;
  CExploreProfile remote(5, "u", "p", "ids.invalid", 21, "");
  remote.SetName("Ids");
  CExploreProfile *a = list.AddCopy(remote);
  CExploreProfile *b = list.AddCopy(remote);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_GT(a->id(), remote.id());
  EXPECT_GT(b->id(), a->id());
  const int removed = a->id();
  EXPECT_TRUE(list.RemoveById(removed));
  EXPECT_EQ(list.FindById(removed), nullptr);
  EXPECT_GT(list.AddCopy(remote)->id(), b->id());
}

TEST_F(ExploreProfiles, FindByServerMatchesPortHostUserAndPassword) {
  CExploreProfileList list;
  CExploreProfile site(5, "Bob", "Secret", "Files.Invalid", 2121, "/pub");
  site.SetName("Site");
  const int id = list.AddCopy(site)->id();
  CExploreProfile web(1, "bob", "", "files.invalid", 80, "");
  web.SetName("Web");
  list.AddCopy(web);
  struct Case {
    const char *host;
    const char *user;
    const char *password;
    int port;
    const char *found;
  } cases[] = {
      {"files.invalid", "bob", nullptr, 2121, "Site"},  // host and user without case
      {"FILES.INVALID", "BOB", "Secret", 2121, "Site"},
      {"files.invalid", "bob", "secret", 2121, nullptr},  // password byte for byte
      {"files.invalid", "bob", nullptr, 21, nullptr},     // another port
      {"files.invalid", "bob", nullptr, 80, "Web"},
      {"other.invalid", "bob", nullptr, 2121, nullptr},
      {"", "bob", nullptr, 2121, nullptr},  // an empty host or user finds nothing
      {"files.invalid", "", nullptr, 80, nullptr},
  };
  for (const Case &c : cases) {
    const CExploreProfile *found = list.FindByServer(c.host, c.user, c.password, c.port);
    EXPECT_EQ(found ? found->name().c_str() : "(none)", std::string(c.found ? c.found : "(none)"))
        << c.host << " " << c.user << " " << (c.password ? c.password : "NULL") << " " << c.port;
  }

  // A changed password reaches a profile that has one, and only such.
  list.set_dirty(false);
  EXPECT_TRUE(list.SetPasswordById(id, "New:pw@1"));
  EXPECT_TRUE(list.dirty());
  EXPECT_EQ(list.FindById(id)->GetPassword(), "New:pw@1");
  EXPECT_EQ(list.FindById(id)->GetHost(), "Files.Invalid");
  EXPECT_STREQ(list.FindById(id)->GetPath(), "/pub");
  EXPECT_FALSE(list.SetPasswordById(list.FindByName("Web")->id(), "x"));
  EXPECT_EQ(list.FindByName("Web")->GetPassword(), "");
}

TEST_F(ExploreProfiles, ProfilesAreValidOnlyWithNameAndUsableUrl) {
  std::filesystem::create_directories(home_ + "/here");
  struct Case {
    const char *what;
    CExploreProfile *profile;
    bool valid;
  } cases[] = {
      {"remote", new CExploreProfile(5, "u", "p", "h.invalid", 21, "x"), true},
      {"no host", new CExploreProfile(5, "u", "p", "", 21, ""), false},
      {"port 0", new CExploreProfile(1, "", "", "h.invalid", 0, ""), false},
      {"folder", new CExploreProfile(home_ + "/here"), true},
      {"computer", new CExploreProfile(std::string("")), true},
      {"missing folder", new CExploreProfile(home_ + "/missing"), false},
  };
  for (Case &c : cases) {
    c.profile->SetName(" \t name \r\n");
    EXPECT_EQ(c.profile->IsValid(), c.valid) << c.what;
    EXPECT_EQ(c.profile->name(), "name");
    c.profile->Release();
  }
  CExploreProfile https(3, "", "", "h.invalid", 443, "x");
  EXPECT_EQ(https.url(), "https://h.invalid/x");
  CExploreProfile computer{std::string()};
  EXPECT_EQ(computer.GetLocalPath(), "");
  EXPECT_EQ(computer.GetDriveLetter(), 0);
  CExploreProfile unnamed(5, "u", "p", "h.invalid", 21, "");
  EXPECT_FALSE(unnamed.IsValid());
  CExploreProfile copy(unnamed);  // an invalid source gives an empty profile
  EXPECT_EQ(copy.url(), "");
}

}  // namespace
