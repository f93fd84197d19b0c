// The prompt dialogs' and small dialogs' forms without a display: what
// they check, show, remember and answer.
#include <fwsdk/Registry.h>
#include <gtest/gtest.h>

#include <cstring>

#include "common/fw_test.h"
#include "core/product_texts.h"
#include "core/profile_settings.h"
#include "dialogs/prompt_forms.h"
#include "dialogs/small_forms.h"
#include "res/string_ids.h"

namespace {

TEST(PasswordPrompt, CopiesThePasswordCutToTheBufferAndNeverBeyondIt) {
  struct Case {
    const char *password;
    size_t size;
    const char *expected;
  } cases[] = {
      {"secret", 16, "secret"},
      {"secret", 7, "secret"},
      {"secret", 4, "sec"},
      {"secret", 1, ""},
      {"", 16, ""},
  };
  for (const Case &c : cases) {
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    size_t length = fwc::CopyPasswordToBuffer(c.password, buffer, c.size);
    EXPECT_STREQ(buffer, c.expected) << c.password << " into " << c.size;
    EXPECT_EQ(length, std::strlen(c.expected));
    for (size_t i = c.size; i < sizeof buffer; ++i)
      ASSERT_EQ(buffer[i], '#') << "byte " << i << " written for a buffer of " << c.size;
  }
  char untouched[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(fwc::CopyPasswordToBuffer("secret", untouched, 0), 0u);
  EXPECT_EQ(untouched[0], '#');
  EXPECT_EQ(fwc::CopyPasswordToBuffer("secret", nullptr, 8), 0u);
}

TEST(PromptFocus, GoesToThePasswordWhenAUserWasGiven) {
  EXPECT_EQ(fwc::AuthorizationFocus({"anna", "", "x"}), fwc::kIdPassword);
  EXPECT_EQ(fwc::AuthorizationFocus({"", "pw", "x"}), fwc::kIdUserName);
  EXPECT_EQ(fwc::ChangePasswordFocus({"anna", "x"}), fwc::kIdOldPassword);
  EXPECT_EQ(fwc::ChangePasswordFocus({"", "x"}), fwc::kIdUserName);
}

TEST(ChangePassword, OkNeedsAllFourFieldsAndAChangedMatchingPassword) {
  struct Case {
    const char *name;
    fwc::ChangePasswordFields fields;
    bool complete;
    bool accepted;
    const char *message;
    int focus;
  } cases[] = {
      {"all typed", {"anna", "old", "new", "new"}, true, true, "", 0},
      {"no user", {"", "old", "new", "new"}, false, true, "", 0},
      {"no retyped",
       {"anna", "old", "new", ""},
       false,
       false,
       "New passwords are mismatched.",
       fwc::kIdPassword},
      {"same as old, retyped too",
       {"anna", "same", "same", "same"},
       true,
       false,
       "Old password and new password cannot be the same.",
       fwc::kIdOldPassword},
      {"mismatched",
       {"anna", "old", "new", "New"},
       true,
       false,
       "New passwords are mismatched.",
       fwc::kIdPassword},
      {"case differs from old", {"anna", "Pass", "pass", "pass"}, true, true, "", 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(fwc::ChangePasswordComplete(c.fields), c.complete) << c.name;
    fwc::ChangePasswordCheck check = fwc::CheckChangePassword(c.fields);
    EXPECT_EQ(check.accepted, c.accepted) << c.name;
    EXPECT_EQ(check.message, c.message) << c.name;
    EXPECT_EQ(check.focus, c.focus) << c.name;
  }
}

TEST(PromptTexts, CaptionsAndTheMissingFolderTextShowWhatTheyAreGiven) {
  EXPECT_EQ(fwc::CertificateCaption({"", "cert"}), "Certificate Information");
  EXPECT_EQ(fwc::CertificateCaption({"Server certificate", "cert"}), "Server certificate");
  EXPECT_EQ(fwc::DestDirNotFoundText({"/C|/home/u/gone/", "report.pdf"}),
            "The destination directory \"/home/u/gone/\" specified for download \"report.pdf\" "
            "has been renamed or moved.  You may change the destination, or complete this "
            "download later after creating the directory.");
  // A name holding a printf conversion is shown as it stands.
  EXPECT_NE(fwc::DestDirNotFoundText({"/C|/d/", "100%s.txt"}).find("\"100%s.txt\""),
            std::string::npos);
}

TEST(SmallDialogTexts, EmptyTextsKeepTheWindowsOwn) {
  fwc::ShutdownWarningTexts shown = fwc::ShownShutdownTexts({"", "Sure?", ""});
  EXPECT_EQ(shown.caption, "Shutdown Warning");
  EXPECT_EQ(shown.ok_text, "&Shutdown");
  EXPECT_EQ(shown.message, "Sure?");
  shown = fwc::ShownShutdownTexts({"Exit Warning", "Sure?", "E&xit"});
  EXPECT_EQ(shown.caption, "Exit Warning");
  EXPECT_EQ(shown.ok_text, "E&xit");

  fwc::SplashTexts splash = fwc::ShownSplashTexts({"", ""});
  EXPECT_EQ(splash.company, "Nembrix");
  EXPECT_EQ(splash.title, "Ferrowyn");
  splash = fwc::ShownSplashTexts({"Acme", "Disconnecting...."});
  EXPECT_EQ(splash.company, "Acme");
  EXPECT_EQ(splash.title, "Disconnecting....");

  fwc::AboutTexts about = fwc::LoadAboutTexts();
  EXPECT_EQ(about.caption, "About " + fwc::GetProductTitle());
  EXPECT_EQ(about.title, fwc::GetProductTitle());
  EXPECT_EQ(about.build.front(), '(');
  EXPECT_EQ(about.build.back(), ')');
  EXPECT_GT(about.build.size(), 2u);
  EXPECT_EQ(about.maker_button, "About Nembrix");
  // The build line goes where the version text names the same build.
  EXPECT_FALSE(fwc::AboutShowsBuild({"", "", "(30)", "", "Version 3.0 (build 30)", ""}));
  EXPECT_TRUE(fwc::AboutShowsBuild({"", "", "(30)", "", "Version 3.0 (build 31)", ""}));
  EXPECT_TRUE(fwc::AboutShowsBuild({"", "", "(30)", "", "", ""}));
  EXPECT_TRUE(fwc::AboutShowsBuild({"", "", "(3)", "", "Version 3.0 (build 30)", ""}));
}

TEST(OpenUrl, RemembersTheUrlWithoutItsPassword) {
  struct Case {
    const char *typed;
    const char *remembered;
  } cases[] = {
      {"ftp://ftp.example.org/pub/file.zip", "ftp://ftp.example.org/pub/file.zip"},
      {"ftp://anna:secret@ftp.example.org/pub/f.zip", "ftp://anna@ftp.example.org/pub/f.zip"},
      // A user name holding '@' or ':' stays escaped, so the URL still
      // names the same host.
      {"ftp://a%40b%3Ac:p%40ss@host.example/x", "ftp://a%40b%3ac@host.example/x"},
      {"not a url", "not a url"},
  };
  for (const Case &c : cases) {
    fwc::RememberOpenUrl(c.typed);
    EXPECT_EQ(fwc::LoadLastOpenUrl(), c.remembered) << c.typed;
    const std::string raw =
        fwc::GetProfileStringById(fwc::kIdsSectionAddURL, fwc::kIdsEntryURL, "");
    EXPECT_EQ(raw.find("secret"), std::string::npos);
    EXPECT_EQ(raw.find("p%40ss"), std::string::npos);
  }
  char stored[256];
  ASSERT_EQ(WinOSRegistry_GetStringEntry("HKEY_CURRENT_USER\\Software\\Nembrix\\Ferrowyn\\AddURL",
                                         "URL", sizeof stored, stored),
            0);
  EXPECT_STREQ(stored, "not a url");
}

}  // namespace
