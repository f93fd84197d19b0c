#include "core/request_rules.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "client_test_files.h"
#include "common/fw_test.h"

namespace {

QRTPrefs defaults() {
  QRTPrefs p;
  std::memset(&p, 0, sizeof p);
  p.download_mode = p.upload_mode = 0;
  p.retry_count = 5;
  return p;
}

struct Applied {
  QRTPrefs prefs;
  fwc::PreferenceChanges changes;
  int netscape = 1, startup = 1, day_log = 0;
};

Applied apply(const std::vector<std::string> &args, QRTPrefs prefs = defaults()) {
  Applied a;
  a.prefs = prefs;
  a.changes = fwc::ApplyPreferenceSwitches(fwc::ParseOptions(args), a.prefs, a.netscape, a.startup,
                                           a.day_log);
  return a;
}

TEST(PreferenceSwitches, NumbersAreBoundedAsStored) {
  struct Case {
    const char *switch_name;
    const char *value;
    int stored;
    bool changed;
  } cases[] = {
      {"/prefRetries", "300", 255, true}, {"/prefRetries", "256", 255, true},
      {"/prefRetries", "255", 255, true}, {"/prefRetries", "5", 5, false},
      {"/prefRetries", "x", 0, true},     {"/prefFireType", "9", 6, true},
      {"/prefFireType", "3", 3, true},    {"/prefFireType", "0", 0, false},
  };
  for (const Case &c : cases) {
    Applied a = apply({c.switch_name, c.value});
    int stored = std::string(c.switch_name) == "/prefRetries"
                     ? a.prefs.retry_count
                     : static_cast<int>(a.prefs.ftp_firewall_type);
    EXPECT_EQ(stored, c.stored) << c.switch_name << ' ' << c.value;
    EXPECT_EQ(a.changes.record, c.changed) << c.switch_name << ' ' << c.value;
  }
}

TEST(PreferenceSwitches, OnlyRealChangesMarkTheRecord) {
  struct Case {
    std::vector<std::string> args;
    bool record, netscape, startup;
  } cases[] = {
      {{"/prefPASV"}, true, false, false},
      {{"/prefPORT"}, false, false, false},
      {{"/prefBinary"}, false, false, false},
      {{"/prefASC"}, true, false, false},
      {{"/prefNSLink"}, false, false, false},
      {{"/prefNoNSLink"}, false, true, false},
      {{"/prefLaunchPending"}, false, false, false},
      {{"/prefLaunchAlways"}, false, false, true},
      {{"/prefDayLog"}, false, false, false},
      {{"/prefAutoUp", "/prefNoAutoUp"}, false, false, false},
      {{"/prefDefPath", "/home/u/in"}, true, false, false},
  };
  for (const Case &c : cases) {
    Applied a = apply(c.args);
    EXPECT_EQ(a.changes.record, c.record) << c.args[0];
    EXPECT_EQ(a.changes.netscape, c.netscape) << c.args[0];
    EXPECT_EQ(a.changes.startup, c.startup) << c.args[0];
  }
  Applied a = apply({"/prefDayLog", "/prefLaunchAlways", "/prefDefPath", "/home/u/in",
                     "/prefAskLoc", "/prefEnableSec", "/prefForceSec", "/prefSingle"});
  EXPECT_EQ(a.day_log, 1);
  EXPECT_EQ(a.startup, 2);
  // prefDefPath comes after prefAskLoc: asking is off in the end.
  EXPECT_EQ(a.prefs.ask_download_location, 0);
  EXPECT_STREQ(a.prefs.download_folder, "/C|/home/u/in");
  EXPECT_EQ(a.prefs.security, 1);
  EXPECT_EQ(a.prefs.secure_only, 1);
  EXPECT_EQ(a.prefs.single_connection, 1);
}

TEST(PreferenceSwitches, TextExtensionsSetBothModesByExtension) {
  Applied a = apply({"/prefASCExt", ".txt;.htm"});
  EXPECT_TRUE(a.changes.record);
  EXPECT_STREQ(a.prefs.text_extensions, ".txt;.htm");
  EXPECT_EQ(a.prefs.download_mode, 2);
  EXPECT_EQ(a.prefs.upload_mode, 2);
  // The same text again while the mode is by extension changes nothing.
  EXPECT_FALSE(apply({"/prefASCExt", ".txt;.htm"}, a.prefs).changes.record);
  // A text too long for its field is refused.
  Applied too_long = apply({"/prefASCExt", std::string(1024, 'x')});
  EXPECT_FALSE(too_long.changes.record);
  EXPECT_STREQ(too_long.prefs.text_extensions, "");
}

TEST(ScheduleText, BothFormsAndTheYearRules) {
  struct Case {
    const char *text;
    uint32_t year, month, day, hour, minute;
  } cases[] = {
      {"3/4/2 5:00 pm", 2002, 3, 4, 17, 0},
      {"3-4-99 5:00", 1999, 3, 4, 5, 0},
      {"12/31/0 11:59 PM", 2026, 12, 31, 23, 59},
      {"1/2/1999 12:30 pm", 1999, 1, 2, 12, 30},
      {"7/8/80", 1980, 7, 8, 0, 0},
  };
  for (const Case &c : cases) {
    std::optional<TimeData> t = fwc::ParseScheduleText(c.text, 2026);
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(t->year, c.year) << c.text;
    EXPECT_EQ(t->month, c.month) << c.text;
    EXPECT_EQ(t->day, c.day) << c.text;
    EXPECT_EQ(t->hour, c.hour) << c.text;
    EXPECT_EQ(t->minute, c.minute) << c.text;
  }
  for (const char *bad : {"", "tomorrow", "0/4/2", "13/1/2 1:00", "3/0/2"})
    EXPECT_FALSE(fwc::ParseScheduleText(bad, 2026)) << bad;
}

TEST(CommandArgument, WordsBecomeTransfersOrURLsToCheck) {
  auto resolve = [](const std::string &path) -> std::optional<std::string> {
    if (path == "/home/u/report.pdf") return path;
    return std::nullopt;
  };
  struct Case {
    const char *text;
    fwc::CommandArgument::Kind kind;
    const char *source, *destination;
  } cases[] = {
      {"ftp://host/a.zip /home/u/dl", fwc::CommandArgument::Kind::kTransfer, "ftp://host/a.zip",
       "file:///C|/home/u/dl"},
      {"ftpu://host/in/ \t/home/u/x.txt ", fwc::CommandArgument::Kind::kTransfer,
       "file:///C|/home/u/x.txt", "ftpu://host/in/"},
      {"http://host/page", fwc::CommandArgument::Kind::kProtocolURL, "http://host/page", ""},
      {"ftp://host/a.zip   ", fwc::CommandArgument::Kind::kProtocolURL, "ftp://host/a.zip", ""},
      {"/home/u/report.pdf", fwc::CommandArgument::Kind::kSendFiles, "file:///C|/home/u/report.pdf",
       ""},
      {"/home/u/missing", fwc::CommandArgument::Kind::kProtocolURL, "/home/u/missing", ""},
  };
  for (const Case &c : cases) {
    fwc::CommandArgument got = fwc::ClassifyCommandArgument(c.text, resolve);
    EXPECT_EQ(got.kind, c.kind) << c.text;
    EXPECT_EQ(got.source, c.source) << c.text;
    EXPECT_EQ(got.destination, c.destination) << c.text;
  }
}

// A relative local path on the command line means the folder the program
// was started in, also once the request is handed to the running instance
// (whose own current folder may be "/"): the text is anchored before it
// leaves the process that was given it.
TEST(CommandArgument, RelativePathsMeanTheFolderTheyWereGivenIn) {
  std::filesystem::path folder = fwtest::make_temp_folder("anchor");
  ASSERT_FALSE(folder.empty());
  fwtest::write_filled_file(folder / "report.pdf", 1);
  const std::string f = folder.string();
  struct Case {
    std::string text, anchored;
  } cases[] = {
      {"ftp://host/a.zip dl/x.zip", "ftp://host/a.zip " + f + "/dl/x.zip"},
      // A blank in a URL given as one word still splits it; the part after
      // the blank is a path in the folder, never one at the root.
      {"http://host/no such.bin", "http://host/no " + f + "/such.bin"},
      {"ftpu://host/in/ \tnotes.txt ", "ftpu://host/in/ " + f + "/notes.txt"},
      {"ftp://host/a.zip /home/u/dl", "ftp://host/a.zip /home/u/dl"},
      {"ftp://host/a.zip", "ftp://host/a.zip"},
      {"report.pdf", f + "/report.pdf"},
      {"missing.pdf", "missing.pdf"},
      {"/home/u/report.pdf", "/home/u/report.pdf"},
      {"", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(fwc::AnchorCommandArgument(c.text, f), c.anchored) << c.text;
  EXPECT_EQ(fwc::AnchorCommandArgument("ftp://host/a.zip x", ""), "ftp://host/a.zip x");

  // The program's own parse anchors its words in its current folder.
  char *cwd = ::getcwd(nullptr, 0);
  ASSERT_NE(cwd, nullptr);
  std::string here = cwd;
  std::free(cwd);
  EXPECT_EQ(fwc::ParseOptions({"ftp://host/a.zip", "x.zip"}).file_name,
            "ftp://host/a.zip " + (here == "/" ? "" : here) + "/x.zip");
  std::filesystem::remove_all(folder);
}

TEST(TransferRequest, SourcesAndDestinationsDecideTheTransfer) {
  auto check = [](const char *url) -> std::optional<bool> {
    if (std::strstr(url, "bad")) return std::nullopt;
    return std::strstr(url, "up") != nullptr;
  };
  struct Case {
    const char *source, *destination;
    Err result;
    bool upload;
    const char *url, *local;
  } cases[] = {
      {"file:///C|/home/u/a.txt", "http://host/", 4, false, "", ""},
      {"file:///C|/home/u/a.txt", "ftpu://host/in/", 0, true, "ftpu://host/in/",
       "/C|/home/u/a.txt"},
      {"ftp://host/a", "ftp://host/b", 17, false, "ftp://host/a", ""},
      {"ftp://host/a", "file:///C|/home/u/dl", 0, false, "ftp://host/a", "/C|/home/u/dl"},
      {"https://host/a", nullptr, 0, false, "https://host/a", ""},
      {nullptr, "ftpu://host/in/", 0, true, "ftpu://host/in/", ""},
      {nullptr, "ftp://host/x", 4, false, "", ""},
      {"mailto:a@b", nullptr, 4, false, "", ""},
      {"zvx://up.host/x", "file:///C|/home/u/a.txt", 0, true, "zvx://up.host/x",
       "/C|/home/u/a.txt"},
      {"zvx://down.host/x", nullptr, 0, false, "zvx://down.host/x", ""},
      {"zvx://bad.host/x", nullptr, 4, false, "", ""},
  };
  for (const Case &c : cases) {
    fwc::TransferPlan plan = fwc::PlanTransferRequest(c.source, c.destination, check);
    std::string what = std::string(c.source ? c.source : "NULL") + " -> " +
                       (c.destination ? c.destination : "NULL");
    EXPECT_EQ(plan.result, c.result) << what;
    if (plan.result != 0) continue;
    EXPECT_EQ(plan.upload, c.upload) << what;
    EXPECT_EQ(plan.url, c.url) << what;
    EXPECT_EQ(plan.local_path, c.local) << what;
  }
  std::string long_file = "file:///C|/" + std::string(1100, 'a');
  EXPECT_EQ(fwc::PlanTransferRequest(long_file.c_str(), "ftpu://h/", check).result, 10);
}

TEST(URLText, PasswordsMaskedAndTrailingSlashEquality) {
  struct Case {
    const char *url, *masked;
  } cases[] = {
      {"ftp://user:secret@host/path", "ftp://user:****@host/path"},
      {"ftp://user:se:cr@et@host:21/p", "ftp://user:****@host:21/p"},
      {"ftp://user@host/path", "ftp://user@host/path"},
      {"http://host/a:b@c", "http://host/a:b@c"},
      {"ftp://$AbCdEf", "ftp://$****"},
      {"not a url", "not a url"},
  };
  for (const Case &c : cases) EXPECT_EQ(fwc::MaskURLPassword(c.url), c.masked) << c.url;
  EXPECT_TRUE(fwc::EqualURLs("ftp://Host/a", "FTP://host/a"));
  EXPECT_TRUE(fwc::EqualURLs("ftp://host/a", "ftp://host/a/"));
  EXPECT_TRUE(fwc::EqualURLs("ftp://host/a/", "ftp://host/a"));
  EXPECT_FALSE(fwc::EqualURLs("ftp://host/a", "ftp://host/a//"));
  EXPECT_FALSE(fwc::EqualURLs("ftp://host/a", "ftp://host/b"));
}

}  // namespace
