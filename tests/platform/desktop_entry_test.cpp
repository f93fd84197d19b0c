/*
 * Checks how a program, its arguments and the other fields of a desktop entry become text and are
 * read back. Two layers of escaping are tested apart and then together: the quoting that holds the
 * words of an Exec value apart, and the key file's own backslash escapes laid over it. The file
 * tests write entries below the sandbox's data folder and read them back, or read texts made by
 * hand. Results are pinned by number: 4 for content that is refused, 8 for a file that is not
 * there, 10 for one that is too big.
 */
#include "platform/desktop_entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/fw_test.h"

namespace {

using fwplat::DesktopEntry;
using Words = std::vector<std::string>;

// A file that cannot be opened gives an empty string, not an error, so a comparison means
// something only against text that is not empty.
std::string contents(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Exec values before the key file's escaping, and the line as it stands in
// the file after it.
struct QuoteCase {
  Words arguments;
  const char *exec;
  const char *line;
};

// An argument stays bare unless it holds a reserved character such as a space, a quote or a dollar
// sign. A percent sign is doubled with or without quotes, and an empty argument becomes a pair of
// quotes so that it is not lost. Backslashes show both layers: C:\dir has one, its Exec value has
// two, and its line in the file has four, because the key file doubles each of them again.
const QuoteCase kQuoteCases[] = {
    {{}, "/usr/bin/prog", "Exec=/usr/bin/prog"},
    {{"--opt=value", "plain"},
     "/usr/bin/prog --opt=value plain",
     "Exec=/usr/bin/prog --opt=value plain"},
    {{"two words"}, "/usr/bin/prog \"two words\"", "Exec=/usr/bin/prog \"two words\""},
    {{"100%"}, "/usr/bin/prog 100%%", "Exec=/usr/bin/prog 100%%"},
    {{"%f"}, "/usr/bin/prog %%f", "Exec=/usr/bin/prog %%f"},
    {{"50% off"}, "/usr/bin/prog \"50%% off\"", "Exec=/usr/bin/prog \"50%% off\""},
    {{"say \"hi\""},
     "/usr/bin/prog \"say \\\"hi\\\"\"",
     "Exec=/usr/bin/prog \"say \\\\\"hi\\\\\"\""},
    {{"C:\\dir"}, "/usr/bin/prog \"C:\\\\dir\"", "Exec=/usr/bin/prog \"C:\\\\\\\\dir\""},
    {{"$HOME"}, "/usr/bin/prog \"\\$HOME\"", "Exec=/usr/bin/prog \"\\\\$HOME\""},
    {{"`id`"}, "/usr/bin/prog \"\\`id\\`\"", "Exec=/usr/bin/prog \"\\\\`id\\\\`\""},
    {{"it's"}, "/usr/bin/prog \"it's\"", "Exec=/usr/bin/prog \"it's\""},
    {{""}, "/usr/bin/prog \"\"", "Exec=/usr/bin/prog \"\""},
    {{"a;b", "x>y", "~", "(1)", "*?#", "a|b&c<d"},
     "/usr/bin/prog \"a;b\" \"x>y\" \"~\" \"(1)\" \"*?#\" \"a|b&c<d\"",
     "Exec=/usr/bin/prog \"a;b\" \"x>y\" \"~\" \"(1)\" \"*?#\" \"a|b&c<d\""},
    {{"caf\xC3\xA9"}, "/usr/bin/prog caf\xC3\xA9", "Exec=/usr/bin/prog caf\xC3\xA9"},
};

// Takes each row through quoting, splitting the result back into words, and building the whole
// entry. The split is given the Exec value before the key file's escaping, so it has only the
// quoting layer to undo.
TEST(DesktopExec, QuotingTable) {
  for (const QuoteCase &c : kQuoteCases) {
    std::string exec;
    ASSERT_EQ(fwplat::desktop_exec_quote("/usr/bin/prog", c.arguments, &exec), 0) << c.exec;
    EXPECT_EQ(exec, c.exec);
    Words back;
    ASSERT_EQ(fwplat::desktop_exec_split(exec, &back), 0) << c.exec;
    Words expected{"/usr/bin/prog"};
    expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(back, expected) << c.exec;

    DesktopEntry entry;
    entry.name = "Prog";
    entry.program = "/usr/bin/prog";
    entry.arguments = c.arguments;
    std::string text;
    ASSERT_EQ(fwplat::desktop_entry_text(entry, &text), 0);
    // The newlines on both sides force a match of the whole line; without them the first row,
    // which has no arguments, would also pass if stray words followed the program.
    EXPECT_NE(text.find(std::string("\n") + c.line + "\n"), std::string::npos)
        << text << "\nwanted: " << c.line;
  }
}

TEST(DesktopExec, ProgramWithSpacesIsQuotedToo) {
  std::string exec;
  ASSERT_EQ(fwplat::desktop_exec_quote("/opt/My App/run", {"-x"}, &exec), 0);
  EXPECT_EQ(exec, "\"/opt/My App/run\" -x");
  // An empty argument can be written as a pair of quotes, but an empty program is refused.
  EXPECT_EQ(fwplat::desktop_exec_quote("", {}, &exec), 4);
}

TEST(DesktopExec, ControlCharactersAreRefused) {
  const char *bad[] = {"a\tb", "line\nbreak", "bell\a", "del\x7f", "cr\r"};
  for (const char *argument : bad) {
    // Starting from a known text shows that a refusal leaves the output alone.
    std::string exec = "unchanged";
    EXPECT_EQ(fwplat::desktop_exec_quote("/usr/bin/prog", {argument}, &exec), 4) << argument;
    EXPECT_EQ(exec, "unchanged");
    EXPECT_EQ(fwplat::desktop_exec_quote(std::string("/bin/") + argument, {}, &exec), 4);
  }
}

TEST(DesktopExec, SplittingRefusesWhatWasNeverWritten) {
  // Each text breaks a rule: no word at all, a quote left open, a percent sign at the end or
  // before a letter, a reserved character outside quotes, a needless backslash, or an empty
  // program. In prog "a\" the backslash makes the last quote part of the text, so the quoted word
  // never ends.
  const char *bad[] = {
      "",         "   ",          "prog \"open",  "prog 50%", "prog %f",
      "prog a;b", "prog \"\\q\"", "prog \"a\\\"", "\"\" arg", "prog $HOME",
  };
  for (const char *exec : bad) {
    Words words{"unchanged"};
    EXPECT_EQ(fwplat::desktop_exec_split(exec, &words), 4) << exec;
    EXPECT_EQ(words, Words{"unchanged"});
  }
  // A run of spaces counts as one separator, and spaces at either end add no empty words.
  Words words;
  ASSERT_EQ(fwplat::desktop_exec_split("  prog   a  \"b c\"  ", &words), 0);
  EXPECT_EQ(words, (Words{"prog", "a", "b c"}));
}

TEST(KeyFileEscaping, RoundTripAndRefusals) {
  // Spaces are escaped only at the ends of a value, where a reader that trims around the equals
  // sign would lose them; the one inside "in side" stays.
  struct Case {
    const char *plain;
    const char *escaped;
  } cases[] = {
      {"plain", "plain"},
      {"back\\slash", "back\\\\slash"},
      {"two\nlines", "two\\nlines"},
      {"tab\there", "tab\\there"},
      {"cr\r", "cr\\r"},
      {" padded ", "\\spadded\\s"},
      {"in side", "in side"},
      {"", ""},
  };
  for (const Case &c : cases) {
    std::string escaped, plain;
    ASSERT_EQ(fwplat::keyfile_escape(c.plain, &escaped), 0) << c.plain;
    EXPECT_EQ(escaped, c.escaped);
    ASSERT_EQ(fwplat::keyfile_unescape(escaped, &plain), 0) << escaped;
    EXPECT_EQ(plain, c.plain);
  }
  std::string out;
  // A control character that has no escape is refused on writing; a backslash at the very end or
  // before an unknown letter is refused on reading.
  EXPECT_EQ(fwplat::keyfile_escape("nul\x01", &out), 4);
  EXPECT_EQ(fwplat::keyfile_unescape("end\\", &out), 4);
  EXPECT_EQ(fwplat::keyfile_unescape("\\q", &out), 4);
}

TEST(DesktopEntryFile, WriteAndReadBack) {
  const std::string folder = fwtest::sandbox() + "/data";
  DesktopEntry entries[3];
  entries[0].name = "Transfer";
  entries[0].program = "/usr/bin/transfer";
  entries[1].name = " Spaced \\ Name ";
  entries[1].program = "/opt/My App/bin/run it";
  entries[1].arguments = {"C:\\Program Files\\x", "100% \"sure\"", "", "$PATH", "`ls`"};
  // A line break is accepted in a comment, though the same character in an argument is refused.
  entries[1].comment = "First line\nsecond line";
  entries[1].icon = "/opt/My App/icon.png";
  entries[1].working_folder = "/opt/My App";
  // The value holds an equals sign itself, so the line has to be cut at the first one only.
  entries[2].name = "Only=Equals [x]";
  entries[2].program = "prog";
  entries[2].arguments = {"--name=a=b", "#hash"};
  for (const DesktopEntry &entry : entries) {
    // The path is the same in each round, so the second and third writes replace an existing file.
    std::string path = folder + "/shortcut.desktop";
    ASSERT_EQ(fwplat::write_desktop_entry(path, entry, 0644), 0) << entry.name;
    DesktopEntry back;
    ASSERT_EQ(fwplat::read_desktop_entry(path, &back), 0) << contents(path);
    EXPECT_EQ(back.name, entry.name);
    EXPECT_EQ(back.program, entry.program);
    EXPECT_EQ(back.arguments, entry.arguments);
    EXPECT_EQ(back.comment, entry.comment);
    EXPECT_EQ(back.icon, entry.icon);
    EXPECT_EQ(back.working_folder, entry.working_folder);
  }
  // The replaced file kept its mode, no temporary file is left.
  struct stat st;
  ASSERT_EQ(::stat((folder + "/shortcut.desktop").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  size_t files = 0;
  // The iterator also lists names that begin with a dot, so a hidden leftover would raise the
  // count.
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

TEST(DesktopEntryFile, FileLayout) {
  DesktopEntry entry;
  entry.name = "Transfer";
  entry.program = "/usr/bin/transfer";
  entry.arguments = {"-min"};
  entry.comment = "Starts the transfer";
  std::string path = fwtest::sandbox() + "/data/t.desktop";
  ASSERT_EQ(fwplat::write_desktop_entry(path, entry, 0600), 0);
  // Icon and working folder are empty in this entry, and no line stands for them.
  EXPECT_EQ(contents(path),
            "[Desktop Entry]\nType=Application\nName=Transfer\nComment=Starts the transfer\n"
            "Exec=/usr/bin/transfer -min\n");
}

TEST(DesktopEntryFile, ReadingFilesItDidNotWrite) {
  const std::string other =
      "# made by hand\n[Other Group]\nExec=/bin/wrong\n\n[Desktop Entry]\nType=Application\n"
      "Name = Hand Made\nName[de]=Handarbeit\nExec = \"/usr/bin/x y\" \"a\\\\\\\\b\"\n"
      "Icon=x\n";
  // The Exec of the other group must not be taken, nor may Name[de] override Name, and spaces
  // around the equals sign are dropped. The four backslashes in the file become two when the key
  // file's escapes are undone and one when the quotes are.
  std::string path = fwtest::write_sandbox_file("data/hand.desktop", other);
  DesktopEntry entry;
  ASSERT_EQ(fwplat::read_desktop_entry(path, &entry), 0);
  EXPECT_EQ(entry.name, "Hand Made");
  EXPECT_EQ(entry.program, "/usr/bin/x y");
  EXPECT_EQ(entry.arguments, Words{"a\\b"});

  struct Case {
    const char *text;
    int result;
  } cases[] = {
      {"[Desktop Entry]\nType=Link\nName=x\nExec=prog\n", 4},
      {"[Desktop Entry]\nType=Application\nExec=prog\n", 4},
      {"[Desktop Entry]\nType=Application\nName=x\n", 4},
      {"[Desktop Entry]\nType=Application\nName=x\nExec=prog %U\n", 4},
      {"[Other]\nType=Application\nName=x\nExec=prog\n", 4},
  };
  for (const Case &c : cases) {
    std::string file = fwtest::write_sandbox_file("data/bad.desktop", c.text);
    EXPECT_EQ(fwplat::read_desktop_entry(file, &entry), c.result) << c.text;
  }
  EXPECT_EQ(fwplat::read_desktop_entry(fwtest::sandbox() + "/data/none.desktop", &entry), 8);
  // Two MiB of one comment line: the size alone gets it refused, with 10 and not the 4 of bad
  // content.
  std::string big = fwtest::write_sandbox_file("data/big.desktop", std::string(2 << 20, '#'));
  EXPECT_EQ(fwplat::read_desktop_entry(big, &entry), 10);
}

TEST(DesktopEntryFile, RefusedEntriesWriteNothing) {
  std::string path = fwtest::sandbox() + "/data/refused.desktop";
  DesktopEntry entry;
  entry.program = "/usr/bin/x";
  EXPECT_EQ(fwplat::write_desktop_entry(path, entry, 0644), 4);  // no name
  entry.name = "X";
  entry.arguments = {"new\nline"};
  EXPECT_EQ(fwplat::write_desktop_entry(path, entry, 0644), 4);
  entry.arguments.clear();
  entry.comment = "bell\a";
  EXPECT_EQ(fwplat::write_desktop_entry(path, entry, 0644), 4);
  // An empty folder proves that neither the target nor a temporary file was made on any of the
  // refusals.
  EXPECT_TRUE(std::filesystem::is_empty(fwtest::sandbox() + "/data"));
}

}  // namespace
