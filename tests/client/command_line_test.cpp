#include "core/command_line.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/fw_test.h"

namespace {

using fwc::CommandLineOptions;
using fwc::ParseOptions;

TEST(CommandLine, TheTableHoldsFiftyThreeSwitchesInIdOrder) {
  ASSERT_EQ(fwc::switch_table().size(), 53u);
  for (size_t i = 0; i < fwc::switch_table().size(); ++i)
    EXPECT_EQ(fwc::switch_table()[i].id, static_cast<int>(i));
  EXPECT_STREQ(fwc::switch_table()[fwc::kSwitchPrefFireType].name, "prefFireType");
  EXPECT_STREQ(fwc::switch_table()[fwc::kSwitchDeleteAllReceived].name, "deleteAllReceived");
}

TEST(CommandLine, SwitchesMatchWholeNamesWithoutCase) {
  struct Case {
    std::vector<std::string> args;
    int id;  // the switch expected set, -1 for none
    const char *file_name;
  } cases[] = {
      {{"/hidden"}, fwc::kSwitchHidden, ""},
      {{"-hidden"}, fwc::kSwitchHidden, ""},
      {{"/HIDDEN"}, fwc::kSwitchHidden, ""},
      {{"-HiDdEn"}, fwc::kSwitchHidden, ""},
      {{"/hid"}, -1, "/hid"},  // not a whole name: an argument
      {{"-hid"}, -1, ""},      // unknown after '-': skipped
      {{"/hiddenx"}, -1, "/hiddenx"},
      {{"/prefPORT"}, fwc::kSwitchPrefPORT, ""},
      {{"-quitWhenDone"}, fwc::kSwitchQuitWhenDone, ""},
      {{"/home/u/file.txt"}, -1, "/home/u/file.txt"},
      {{"/log"}, fwc::kSwitchLog, ""},
  };
  for (const Case &c : cases) {
    CommandLineOptions o = ParseOptions(c.args);
    int seen = -1;
    for (int id = 0; id < fwc::kSwitchCount; ++id)
      if (o.has(id)) seen = id;
    EXPECT_EQ(seen, c.id) << c.args[0];
    EXPECT_EQ(o.file_name, c.file_name) << c.args[0];
  }
}

TEST(CommandLine, ValuesWordsAndUnknownSwitches) {
  CommandLineOptions o =
      ParseOptions({"ftp://host/a.zip", "/home/u/dl", "/schedule", "3/4/2 5:00 pm", "-prefRetries",
                    "300", "-bogus", "skipped", "words", "/move", "/explore", "Site A"});
  EXPECT_EQ(o.file_name, "ftp://host/a.zip /home/u/dl");
  EXPECT_EQ(o.shell_command, 1);
  EXPECT_EQ(o.value(fwc::kSwitchSchedule), "3/4/2 5:00 pm");
  EXPECT_EQ(o.value(fwc::kSwitchPrefRetries), "300");
  EXPECT_TRUE(o.has(fwc::kSwitchMove));
  EXPECT_EQ(o.value(fwc::kSwitchExplore), "Site A");
  EXPECT_TRUE(o.has_preference_switches());

  // An unknown switch passes over the words up to the next switch-like
  // word, where parsing goes on; an absolute path there is a word again.
  o = ParseOptions({"-x", "a", "b", "/tmp/kept", "-hidden"});
  EXPECT_EQ(o.file_name, "/tmp/kept");
  EXPECT_TRUE(o.has(fwc::kSwitchHidden));

  // A value switch at the very end has an empty value.
  o = ParseOptions({"/statusBAT"});
  EXPECT_TRUE(o.has(fwc::kSwitchStatusBAT));
  EXPECT_EQ(o.value(fwc::kSwitchStatusBAT), "");
}

// The URL a browser hands over comes after "--": it is one plain word
// whatever it looks like, and no word after "--" is a switch.
TEST(CommandLine, WordsAfterTheEndOfSwitchesArePlainWords) {
  struct Case {
    std::vector<std::string> words;
    const char *file_name;
    bool hidden, quit;
  } cases[] = {
      {{"--", "ftp://127.0.0.1/a.zip"}, "ftp://127.0.0.1/a.zip", false, false},
      {{"-hidden", "--", "-quit"}, "-quit", true, false},
      {{"--", "/quit"}, "/quit", false, false},
      {{"--", "-prefDefPath", "/tmp"}, "-prefDefPath /tmp", false, false},
      {{"/quit", "--"}, "", false, true},
      {{"--", "--"}, "--", false, false},
      {{"-bogus", "--", "qrt://127.0.0.1/b"}, "qrt://127.0.0.1/b", false, false},
  };
  for (const Case &c : cases) {
    CommandLineOptions o = ParseOptions(c.words);
    EXPECT_EQ(o.file_name, c.file_name) << c.words[0] << " " << c.words[1];
    EXPECT_EQ(o.has(fwc::kSwitchHidden), c.hidden) << c.file_name;
    EXPECT_EQ(o.has(fwc::kSwitchQuit), c.quit) << c.file_name;
    EXPECT_FALSE(o.has(fwc::kSwitchPrefDefPath)) << c.file_name;
    EXPECT_EQ(o.shell_command, *c.file_name ? 1 : 0) << c.file_name;
  }
}

TEST(CommandLine, ShellCommandLogAndPurgeDays) {
  CommandLineOptions o = ParseOptions({});
  EXPECT_EQ(o.shell_command, 0);
  EXPECT_EQ(o.log, -1);
  EXPECT_EQ(o.delete_sent_days, -1);
  EXPECT_EQ(o.delete_received_days, -1);
  EXPECT_FALSE(o.has_preference_switches());

  o = ParseOptions({"/log", "/deleteSent", "12days", "/deleteAllReceived"});
  EXPECT_EQ(o.log, 1);
  EXPECT_EQ(o.delete_sent_days, 12);
  EXPECT_EQ(o.delete_received_days, 0);
  EXPECT_EQ(ParseOptions({"/deleteReceived", "x"}).delete_received_days, 0);
  EXPECT_EQ(ParseOptions({"/deleteAllSent"}).delete_sent_days, 0);
  EXPECT_EQ(fwc::DecimalValue("  -7x"), -7);
}

TEST(CommandLine, StatusFileNamedIsDeletedWhenParsed) {
  std::string path = fwtest::write_sandbox_file("status.bat", "old");
  ParseOptions({"/statusBAT", path});
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(CommandLine, ResponseFiles) {
  std::string kept = fwtest::write_sandbox_file("kept.rsp", "\"ftp://h/a /b\" /hidden\r\n-move");
  CommandLineOptions o = ParseOptions({"!" + kept, "/quit"});
  EXPECT_EQ(o.file_name, "ftp://h/a /b");
  EXPECT_TRUE(o.has(fwc::kSwitchHidden));
  EXPECT_TRUE(o.has(fwc::kSwitchMove));
  EXPECT_FALSE(o.has(fwc::kSwitchQuit));  // the rest of the line is not parsed
  EXPECT_TRUE(std::filesystem::exists(kept));

  std::string consumed = fwtest::write_sandbox_file("consumed.rsp", "/prefPASV");
  EXPECT_TRUE(ParseOptions({"@" + consumed}).has(fwc::kSwitchPrefPASV));
  EXPECT_FALSE(std::filesystem::exists(consumed));

  // An empty or missing file: nothing is parsed. The empty one was read,
  // so it is consumed.
  std::string empty = fwtest::write_sandbox_file("empty.rsp", "");
  o = ParseOptions({"@" + empty});
  EXPECT_EQ(o.shell_command, 0);
  EXPECT_FALSE(std::filesystem::exists(empty));
  o = ParseOptions({"@" + fwtest::sandbox() + "/missing.rsp", "/hidden"});
  EXPECT_FALSE(o.has(fwc::kSwitchHidden));
}

// Read before the toolkit starts: the same rules as ParseOptions, and no
// side effect (no response file read or deleted, no status file deleted).
TEST(CommandLine, AHiddenRunIsSeenBeforeStartWithoutSideEffects) {
  std::string status = fwtest::write_sandbox_file("hidden-status.bat", "old");
  std::string response = fwtest::write_sandbox_file("hidden.rsp", "/hidden");
  struct Case {
    std::vector<std::string> args;
    bool hidden;
  } cases[] = {
      {{"-hidden"}, true},
      {{"/HIDDEN", "-quitWhenDone"}, true},
      {{"", "http://h/f", "-quitWhenDone", "/hidden"}, true},
      {{"/statusBAT", status, "-hidden"}, true},
      {{"-prefDefPath", "-hidden"}, false},  // the folder's value, not a switch
      {{"--", "-hidden"}, false},            // a plain word after the end of switches
      {{"/hidden/file.txt"}, false},
      {{"-hid", "-move"}, false},
      {{}, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(fwc::AsksForHiddenRun(c.args), c.hidden) << ::testing::PrintToString(c.args);
  // A response file is left to ParseOptions, which reads it once ('@'
  // deletes it).
  EXPECT_FALSE(fwc::AsksForHiddenRun({"@" + response}));
  EXPECT_FALSE(fwc::AsksForHiddenRun({"", "!" + response, "-hidden"}));
  EXPECT_TRUE(std::filesystem::exists(response));
  EXPECT_TRUE(std::filesystem::exists(status));
  for (const Case &c : cases)
    EXPECT_EQ(ParseOptions(c.args).has(fwc::kSwitchHidden), c.hidden)
        << "differs from ParseOptions: " << ::testing::PrintToString(c.args);
}

TEST(CommandLine, AResponseFileIsDeletedOnlyWhenItIsTheUsersOwnRegularFile) {
  std::string target = fwtest::write_sandbox_file("target.rsp", "/prefPORT");
  std::string link = fwtest::sandbox() + "/link.rsp";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  EXPECT_TRUE(ParseOptions({"@" + link}).has(fwc::kSwitchPrefPORT));
  EXPECT_TRUE(std::filesystem::exists(link));
  EXPECT_TRUE(std::filesystem::exists(target));

  // A folder is no response file and is never removed.
  std::string folder = fwtest::sandbox() + "/folder.rsp";
  std::filesystem::create_directory(folder);
  EXPECT_EQ(ParseOptions({"@" + folder}).shell_command, 0);
  EXPECT_TRUE(std::filesystem::exists(folder));

  if (::geteuid() == 0) {
    std::string foreign = fwtest::write_sandbox_file("foreign.rsp", "/prefBinary");
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_TRUE(ParseOptions({"@" + foreign}).has(fwc::kSwitchPrefBinary));
    EXPECT_TRUE(std::filesystem::exists(foreign));
  }
}

TEST(CommandLine, ParserRefusesSwitchesWhenAskedAndNeedsATable) {
  fwc::CmdLineParser empty;
  EXPECT_FALSE(empty.SetCommandLine("a b"));
  fwc::CmdLineParser parser;
  EXPECT_FALSE(parser.AddSwitch(1, std::string(64, 'x'), false));
  ASSERT_TRUE(parser.AddSwitch(7, "hidden", false));
  ASSERT_TRUE(parser.SetCommandLine("  word \"two words\" -hidden @x"));
  std::string w;
  ASSERT_TRUE(parser.GetNextArgument(&w, true));
  EXPECT_EQ(w, "word");
  ASSERT_TRUE(parser.GetNextArgument(&w, true));
  EXPECT_EQ(w, "two words");
  EXPECT_FALSE(parser.GetNextArgument(&w, true));
  EXPECT_EQ(parser.GetNextSwitch(&w), 7);
  EXPECT_FALSE(parser.GetNextArgument(&w, true));
  EXPECT_EQ(parser.GetNextSwitch(&w), -1);
  parser.SetCaseSensitive(true);
  ASSERT_TRUE(parser.SetCommandLine("-HIDDEN"));
  EXPECT_EQ(parser.GetNextSwitch(&w), -1);
}

TEST(CommandLine, SplitWordsByBlanksAndQuotes) {
  EXPECT_EQ(fwc::SplitCommandWords(" a\t\"b c\"\r\nd \"open end"),
            (std::vector<std::string>{"a", "b c", "d", "open end"}));
  EXPECT_TRUE(fwc::SplitCommandWords(" \r\n").empty());
}

}  // namespace
