/*
 * Exercises the logic behind the profile forms: choosing names, picking a row after a delete,
 * moving data between profiles and page fields, and writing desktop shortcuts. The pages test goes
 * both ways, reading fields out of a profile, editing them and building a profile back. The
 * fixture starts the SDK before each test and shuts it down after. The pages and shortcut tests
 * also use the real HOME folder, so that variable must be set.
 */
#include "explorer/profile_forms.h"

#include <fwsdk/OS.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "client_test_files.h"

namespace {

using fwc::CExploreProfile;
using fwc::CExploreProfileList;

class ProfileForms : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no check runs on an SDK that did
  // not start.
  void SetUp() override { ASSERT_EQ(OS_Init("Ferrowyn", 3, "Nembrix", 0), 0); }
  void TearDown() override { OS_Exit(0); }
};

// The new automatic name goes in only while the current name still equals the old automatic one.
// That is why an empty name has two outcomes: with an empty old automatic name it becomes "host",
// but with "host" as the old one it counts as an edit and stays empty.
TEST_F(ProfileForms, NameFollowsTheAutomaticNameUntilTheUserGivesOne) {
  struct Case {
    const char *old_name, *name, *old_automatic, *new_automatic, *result;
  } cases[] = {
      {"", "", "", "host", "host"},                      // empty stays empty: automatic
      {"host", "host", "host", "host-bob", "host-bob"},  // still the automatic name
      {"HOST", "HOST", "host", "host-bob", "host-bob"},  // without regard to case
      {"host", "Mine", "host", "host-bob", "Mine"},      // edited by hand
      {"Mine", "Mine", "host-bob", "other", "Mine"},     // stays the user's
      {"Mine", "", "host", "other", ""},                 // emptied by hand
  };
  for (const Case &c : cases)
    EXPECT_EQ(fwc::FollowAutomaticName(c.old_name, c.name, c.old_automatic, c.new_automatic),
              c.result)
        << c.old_name << "|" << c.name;
  // The login is joined with a hyphen only when there is one, so an anonymous site gets no
  // trailing "-".
  EXPECT_EQ(fwc::AutomaticRemoteName("files.invalid", ""), "files.invalid");
  EXPECT_EQ(fwc::AutomaticRemoteName("files.invalid", "bob"), "files.invalid-bob");
}

TEST_F(ProfileForms, DuplicatesTakeTheFirstFreeNumber) {
  CExploreProfileList list;
  CExploreProfile site(5, "", "", "h.invalid", 21, "");
  site.SetName("Site");
  list.AddCopy(site);
  EXPECT_EQ(fwc::DuplicateName(list, "Site"), "Site-1");
  site.SetName("site-1");  // names compare without regard to case
  list.AddCopy(site);
  EXPECT_EQ(fwc::DuplicateName(list, "Site"), "Site-2");
  // "site-1" is already listed, so the loop fills 2 to 99 and leaves no number free. Renaming and
  // adding one object again works only because the list keeps its own copy each time.
  for (int n = 2; n <= 99; ++n) {
    site.SetName("Site-" + std::to_string(n));
    list.AddCopy(site);
  }
  // With all suffixes taken the name comes back unchanged, so a caller can receive a name that is
  // already in the list.
  EXPECT_EQ(fwc::DuplicateName(list, "Site"), "Site");
}

// The expected row is the smaller of the first removed index and the last remaining index.
// Removing from row 3 with 3 rows left gives min(3, 2) = 2, and an empty list gives -1.
TEST_F(ProfileForms, RowAfterDeleteStaysInTheList) {
  struct Case {
    int first_removed, rows_left, row;
  } cases[] = {{0, 3, 0}, {2, 3, 2}, {3, 3, 2}, {5, 2, 1}, {0, 0, -1}};
  for (const Case &c : cases)
    EXPECT_EQ(fwc::RowAfterDelete(c.first_removed, c.rows_left), c.row)
        << c.first_removed << " " << c.rows_left;
}

TEST_F(ProfileForms, PagesLoadAndBuildTheProfile) {
  CExploreProfile web(1, "bob", "pw", "web.invalid", 8080, "/docs");
  web.SetName("Web");
  web.set_cache(true);
  fwc::RemotePageFields fields = fwc::RemoteFieldsOf(web, 1);
  EXPECT_EQ(fields.host, "web.invalid");
  EXPECT_EQ(fields.login, "bob");
  EXPECT_EQ(fields.password, "pw");
  EXPECT_EQ(fields.port, 8080);
  EXPECT_EQ(fields.start_path, "/docs");
  EXPECT_TRUE(fields.cache);
  // A page of a new profile starts with its own port.
  CExploreProfile empty;
  // An empty profile has no port to show, so the default comes from the protocol number passed in.
  for (auto [protocol, port] : {std::pair{1, 80}, {3, 443}, {5, 21}})
    EXPECT_EQ(fwc::RemoteFieldsOf(empty, protocol).port, port);
  EXPECT_EQ(fwc::RemoteFieldsOf(empty, 5).host, "");

  fields.protocol = 3;
  fields.port = 0;
  CExploreProfile built;
  fwc::BuildProfile(fields, built);
  EXPECT_FALSE(built.IsValid());  // port 0
  fields.port = 443;
  // Building into the same object again must replace the invalid port. The expected URL shows no
  // port, because 443 is the default for https.
  fwc::BuildProfile(fields, built);
  EXPECT_TRUE(built.IsValid());
  EXPECT_EQ(built.url(), "https://bob:pw@web.invalid/docs");
  EXPECT_EQ(built.name(), "Web");

  const std::string home = std::getenv("HOME");
  fwc::LocalPageFields local{false, home, "Home"};
  // The target still holds the remote profile, so protocol 0 shows that a build replaces the kind
  // of profile as well as its values.
  fwc::BuildProfile(local, built);
  EXPECT_EQ(built.GetProtocol(), 0);
  EXPECT_EQ(built.GetLocalPath(), home);
  EXPECT_TRUE(fwc::LocalFieldsOf(built).path == home && !fwc::LocalFieldsOf(built).all_drives);
  local.all_drives = true;
  fwc::BuildProfile(local, built);
  EXPECT_TRUE(built.IsValid());
  EXPECT_TRUE(fwc::LocalFieldsOf(built).all_drives);
  // A local profile is valid only if its folder exists, so this relies on HOME having no entry
  // called "missing".
  local = {false, home + "/missing", "Gone"};
  fwc::BuildProfile(local, built);
  EXPECT_FALSE(built.IsValid());
}

TEST_F(ProfileForms, ShortcutStartsTheProgramOnTheProfile) {
  EXPECT_EQ(fwc::ShortcutFileName("a/b"), "a_b.desktop");
  EXPECT_EQ(fwc::ShortcutArguments("My Site"), "/Explore \"My Site\"");
  // A name holding quotes or backslashes stays one argument when the line
  // is split again (a quote escaped, the backslashes before it doubled): it
  // cannot add switches to the command the shortcut runs.
  const std::pair<std::string, std::string> escaped[] = {
      {"a\" -uninstall \"b", "/Explore \"a\\\" -uninstall \\\"b\""},
      {"back\\", "/Explore \"back\\\\\""},
      {"x\\\"y", "/Explore \"x\\\\\\\"y\""},
  };
  // In the last row one backslash stands before a quote: it is doubled and the quote gets its own,
  // making three. A trailing backslash is doubled too, or it would escape the closing quote.
  for (const auto &[name, line] : escaped) EXPECT_EQ(fwc::ShortcutArguments(name), line) << name;
  EXPECT_EQ(fwc::ShortcutMessageLine("My Site"),
            "A shortcut to \"My Site\" has been added to the desktop.");
  const std::string icon = std::string(std::getenv("HOME")) + "/site-icon.png";
  ASSERT_TRUE(fwc::CreateProfileShortcut("My Site", icon));
  const std::string path = std::string(std::getenv("HOME")) + "/Desktop/My Site.desktop";
  const std::string entry = fwtest::read_whole_file(path);
  EXPECT_NE(entry.find("Comment=My Site"), std::string::npos) << entry;
  // The leading space shows that the arguments follow something else on the line and do not start
  // it.
  EXPECT_NE(entry.find(" /Explore \"My Site\""), std::string::npos) << entry;
  EXPECT_NE(entry.find("Icon=" + icon + "\n"), std::string::npos) << entry;
  // A desktop starts a launcher only when it may be run.
  struct stat info {};
  // The mode also holds the file type bits, so it is masked with 0777 before the comparison.
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
}

}  // namespace
