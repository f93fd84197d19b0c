#include "dialogs/add_url_form.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "client_test_files.h"

namespace {

using fwc::AddUrlFields;

AddUrlFields fields_of(ProtocolType protocol, const std::string &address, int port,
                       const std::string &user, const std::string &password,
                       const std::string &path) {
  AddUrlFields fields;
  fields.protocol = protocol;
  fields.address = address;
  fields.port = port;
  fields.user = user;
  fields.password = password;
  fields.path = path;
  return fields;
}

// Every protocol row in both directions, default and other ports, without
// and with credentials, and credentials holding the URL's own delimiters:
// composed, then split back into the same parts.
TEST(AddUrlForm, ComposedUrlsSplitBackIntoTheirParts) {
  struct Case {
    ProtocolType protocol;
    bool upload;
    int port;
    const char *user;
    const char *password;
    const char *path;
    const char *url;    // with the password
    const char *shown;  // without it
  } cases[] = {
      {5, false, 21, "", "", "/pub/f.txt", "ftp://host.example/pub/f.txt",
       "ftp://host.example/pub/f.txt"},
      {5, true, 21, "ann", "pw", "/in", "ftpu://ann:pw@host.example/in",
       "ftpu://ann@host.example/in"},
      {5, false, 2121, "anonymous", "me@example.org", "/",
       "ftp://anonymous:me%40example.org@host.example:2121/", "ftp://anonymous@host.example:2121/"},
      {1, false, 80, "", "", "/a b/c.html", "http://host.example/a%20b/c.html",
       "http://host.example/a%20b/c.html"},
      {1, true, 8080, "u", "p", "/up", "httpu://u:p@host.example:8080/up",
       "httpu://u@host.example:8080/up"},
      {3, false, 443, "", "", "/s", "https://host.example/s", "https://host.example/s"},
      {3, true, 444, "", "", "/s", "httpsu://host.example:444/s", "httpsu://host.example:444/s"},
      {5, false, 21, "a@b:c/d%e", "p@ss:w/rd%", "/x",
       "ftp://a%40b%3ac%2fd%25e:p%40ss%3aw%2frd%25@host.example/x",
       "ftp://a%40b%3ac%2fd%25e@host.example/x"},
      {5, false, 21, "user", "", "", "ftp://user@host.example", "ftp://user@host.example"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.url);
    AddUrlFields fields = fields_of(c.protocol, "host.example", c.port, c.user, c.password, c.path);
    EXPECT_EQ(fwc::ComposeAddUrl(fields, c.upload, false), c.url);
    EXPECT_EQ(fwc::ComposeAddUrl(fields, c.upload, true), c.shown);

    AddUrlFields split;
    split.files = "kept";
    ASSERT_TRUE(fwc::SplitAddUrl(c.url, &split));
    EXPECT_EQ(split.protocol, c.protocol);
    EXPECT_EQ(split.address, "host.example");
    EXPECT_EQ(split.port, c.port);
    EXPECT_EQ(split.user, c.user);
    EXPECT_EQ(split.password, c.password);
    EXPECT_EQ(split.path, c.path);
    EXPECT_EQ(split.files, "kept");
  }
}

TEST(AddUrlForm, UnparsableUrlsLeaveTheFieldsAndOverlongOnesComposeNothing) {
  AddUrlFields fields = fields_of(1, "h", 80, "", "", "/p");
  for (const char *url : {"", "host/path", "gopher://h/x", "ftp:/h/x"}) {
    EXPECT_FALSE(fwc::SplitAddUrl(url, &fields)) << url;
    EXPECT_EQ(fields.address, "h");
  }
  fields.path = "/" + std::string(1100, 'a');
  EXPECT_EQ(fwc::ComposeAddUrl(fields, false, true), "");
}

TEST(AddUrlForm, ProtocolRowsAndTheirRules) {
  ASSERT_EQ(fwc::ProtocolRows().size(), 3u);
  EXPECT_STREQ(fwc::ProtocolRows()[0].name, "ftp");
  EXPECT_STREQ(fwc::ProtocolRows()[1].name, "http");
  EXPECT_STREQ(fwc::ProtocolRows()[2].name, "https");
  EXPECT_EQ(fwc::ProtocolRowOfType(3), 2);
  EXPECT_EQ(fwc::ProtocolRowOfType(6), -1);
  EXPECT_EQ(fwc::ProtocolRowAt(2).default_port, 443);
  // No valid selection: every rule allows.
  fwc::ProtocolRow none = fwc::ProtocolRowAt(-1);
  EXPECT_TRUE(none.anonymous_allowed && none.move_allowed && !none.credentials_required);
}

// OK's rule, send and receive, one change at a time from a complete form.
TEST(AddUrlForm, OkNeedsAddressCredentialsPortAndForReceivingAnExistingFolder) {
  const std::string folder = ::testing::TempDir();
  auto is_directory = [](const std::string &path) { return fwc::IsExistingFolder(path); };
  struct Case {
    const char *what;
    bool upload;
    int row;
    void (*change)(AddUrlFields &);
    bool ok;
  } cases[] = {
      {"complete send", true, 0, [](AddUrlFields &) {}, true},
      {"complete receive", false, 0, [](AddUrlFields &) {}, true},
      {"no address", true, 0, [](AddUrlFields &f) { f.address.clear(); }, false},
      {"ftp without password", true, 0, [](AddUrlFields &f) { f.password.clear(); }, false},
      {"anonymous ftp without e-mail", false, 0, [](AddUrlFields &f) { f.password.clear(); },
       false},
      {"http without user", true, 1, [](AddUrlFields &f) { f.user.clear(); }, true},
      {"send on port 0", true, 0, [](AddUrlFields &f) { f.port = 0; }, false},
      {"receive without folder", false, 0, [](AddUrlFields &f) { f.download_folder.clear(); },
       false},
      {"receive into a missing folder", false, 0,
       [](AddUrlFields &f) { f.download_folder += "/missing-folder"; }, false},
      {"receive without files or path", false, 0,
       [](AddUrlFields &f) { f.files.clear(), f.path.clear(); }, false},
      {"receive by path alone", false, 0, [](AddUrlFields &f) { f.files.clear(); }, true},
  };
  for (const Case &c : cases) {
    AddUrlFields fields = fields_of(5, "h", 21, "u", "p", "/d");
    fields.files = "a.txt";
    fields.download_folder = folder;
    c.change(fields);
    EXPECT_EQ(fwc::AddUrlCanFinish(fields, c.upload, fwc::ProtocolRowAt(c.row), is_directory), c.ok)
        << c.what;
  }
}

TEST(AddUrlForm, AnonymousShowsTheEmailInPlainTextAndFixesTheUser) {
  fwc::AnonymousView on = fwc::AnonymousRule(true, "ann", "secret", "me@example.org");
  EXPECT_EQ(on.user, "anonymous");
  EXPECT_FALSE(on.user_enabled);
  EXPECT_EQ(on.password, "me@example.org");
  EXPECT_FALSE(on.password_masked);
  fwc::AnonymousView off = fwc::AnonymousRule(false, "ann", "secret", "me@example.org");
  EXPECT_EQ(off.user, "ann");
  EXPECT_TRUE(off.user_enabled);
  EXPECT_EQ(off.password, "secret");
  EXPECT_TRUE(off.password_masked);
}

// The remembered values of each direction, read back after OK; the
// password is never among them.
TEST(AddUrlForm, EachDirectionRemembersItsValuesButNeverThePassword) {
  fwc::RememberedAddUrl fresh = fwc::LoadRememberedAddUrl(false);
  EXPECT_EQ(fresh.fields.port, 21);
  EXPECT_EQ(fresh.fields.protocol, 5);
  EXPECT_FALSE(fresh.fields.anonymous);
  EXPECT_TRUE(fresh.fields.address.empty());

  AddUrlFields receive = fields_of(3, "r.example", 8443, "ru", "receive-secret", "/r");
  receive.anonymous = true;
  receive.move = true;
  receive.download_folder = "/tmp/down";
  fwc::RememberAddUrl(false, receive, "Site R");
  AddUrlFields send = fields_of(1, "s.example", 8080, "su", "send-secret", "/s");
  send.move = true;
  send.download_folder = "/not/kept";
  fwc::RememberAddUrl(true, send, "");

  fwc::RememberedAddUrl r = fwc::LoadRememberedAddUrl(false);
  EXPECT_EQ(r.fields.address, "r.example");
  EXPECT_EQ(r.fields.user, "ru");
  EXPECT_EQ(r.fields.path, "/r");
  EXPECT_EQ(r.fields.port, 8443);
  EXPECT_EQ(r.fields.protocol, 3);
  EXPECT_TRUE(r.fields.anonymous);
  EXPECT_TRUE(r.fields.move);
  EXPECT_EQ(r.fields.download_folder, "/tmp/down");
  EXPECT_EQ(r.profile_name, "Site R");
  EXPECT_TRUE(r.fields.password.empty());

  fwc::RememberedAddUrl s = fwc::LoadRememberedAddUrl(true);
  EXPECT_EQ(s.fields.address, "s.example");
  EXPECT_EQ(s.fields.port, 8080);
  EXPECT_EQ(s.fields.protocol, 1);
  EXPECT_FALSE(s.fields.move);
  EXPECT_TRUE(s.fields.download_folder.empty());
  EXPECT_TRUE(s.profile_name.empty());

  // Neither password is anywhere in the registry store (its file and its
  // write-ahead log).
  const char *store = std::getenv("FWSDK_REGISTRY");
  ASSERT_NE(store, nullptr);
  std::string bytes =
      fwtest::read_whole_file(store) + fwtest::read_whole_file(std::string(store) + "-wal");
  EXPECT_NE(bytes.find("r.example"), std::string::npos);
  EXPECT_EQ(bytes.find("receive-secret"), std::string::npos);
  EXPECT_EQ(bytes.find("send-secret"), std::string::npos);
}

TEST(AddUrlForm, ReceiveRequestsOnePerFileLineOrTheUrlItself) {
  EXPECT_EQ(fwc::ReceiveRequestUrls("ftp://h/pub", " \t\r\n"),
            std::vector<std::string>{"ftp://h/pub"});
  EXPECT_EQ(fwc::ReceiveRequestUrls("ftp://u:p@h/pub", " a.txt\r\n\r\n\tb c.zip \r\n"),
            (std::vector<std::string>{"ftp://u:p@h/pub/a.txt", "ftp://u:p@h/pub/b%20c.zip"}));
  EXPECT_EQ(fwc::ReceiveRequestUrls("http://h/dir/", "x\ny"),
            (std::vector<std::string>{"http://h/dir/x", "http://h/dir/y"}));
  EXPECT_EQ(fwc::ReceiveRequestUrls("http://h", "x"), std::vector<std::string>{"http://h/x"});
}

TEST(AddUrlForm, ProfilesOfferedMatchedByNameAndApplied) {
  std::vector<fwc::ExploreProfileChoice> all = {
      {1, "Local disk", "file:///C|/home", "", false},
      {2, "Archive", "ftp://ann:p%40w@archive.example:2121/pub", "/tmp/dl", false},
      {3, "Uploads", "ftpu://up.example/in", "", true},
      {4, "Web", "https://web.example/files", "", false},
  };
  std::vector<fwc::ExploreProfileChoice> offered = fwc::OfferedProfiles(all);
  ASSERT_EQ(offered.size(), 3u);
  EXPECT_EQ(offered[0].id, 2);
  EXPECT_EQ(fwc::ProfileMatchingName(offered, "arch"), 0);
  EXPECT_EQ(fwc::ProfileMatchingName(offered, "WEB"), 2);
  EXPECT_EQ(fwc::ProfileMatchingName(offered, ""), -1);
  EXPECT_EQ(fwc::ProfileMatchingName(offered, "Nothing"), -1);

  AddUrlFields fields;
  fields.files = "f.txt";
  fwc::ApplyProfile(offered[0], "/pref", &fields);
  EXPECT_EQ(fields.protocol, 5);
  EXPECT_EQ(fields.address, "archive.example");
  EXPECT_EQ(fields.port, 2121);
  EXPECT_EQ(fields.user, "ann");
  EXPECT_EQ(fields.password, "p@w");
  EXPECT_EQ(fields.path, "/pub");
  EXPECT_EQ(fields.download_folder, "/tmp/dl");
  EXPECT_EQ(fields.files, "f.txt");

  // An upload profile falls back to the ftp row; no folder of its own
  // means the preference's folder.
  fields.protocol = 1;
  fwc::ApplyProfile(offered[1], "/pref", &fields);
  EXPECT_EQ(fields.protocol, 5);
  EXPECT_TRUE(fields.anonymous);
  EXPECT_EQ(fields.download_folder, "/pref");
  EXPECT_TRUE(fields.user.empty());
}

}  // namespace
