/*
 * Checks the reading, editing and writing of line-based configuration files. Most tests turn a
 * SpecOptions into a spec, make a Config with it, feed it text through a memory stream and compare
 * two views: the field lines as parsed and the file as written, which also shows comments,
 * rejected lines and column padding. The later tests work on single lines and sections, on
 * replacing files on disk, and on shared ownership of specs and labels. Files go into the test
 * sandbox.
 */
#include <fwsdk/Config.h>
#include <fwsdk/Stream.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/fw_test.h"
#include "foundation/test_streams.h"

namespace {

// The count is checked first, so a line without fields is not looked into.
int BracketSection(int count, char **fields) { return count > 0 && fields[0][0] == '['; }

// The rules a case sets on top of the default spec.
struct SpecOptions {
  // The key counts as a field, so 1 to 2 means a key with at most one value.
  int min_fields = 1;
  int max_fields = 1;
  const char *marker = "#";
  // The order of these characters matters: with the blank first, columns are padded with blanks,
  // while "\t " in the tab tests gives tabs.
  const char *not_field = " \t\n\r";  // blank padding reads best in the table
  // Zero means no delimiter; the fields are then parted by the characters of not_field.
  char delimiter = 0;
  int tab_size = 4;
  bool strip = false;
  bool unique = true;
  bool case_sensitive = false;
  bool last_field = false;
  bool sections = false;
};

ConfigSpec *MakeSpec(const SpecOptions &o) {
  ConfigSpec *spec = ConfigSpec_Start();
  EXPECT_EQ(ConfigSpec_SetLineComment(spec, o.marker), Err_None);
  EXPECT_EQ(ConfigSpec_SetNotField(spec, o.not_field), Err_None);
  ConfigSpec_SetFieldDelimiter(spec, o.delimiter);
  ConfigSpec_SetMinFields(spec, o.min_fields);
  ConfigSpec_SetMaxFields(spec, o.max_fields);
  ConfigSpec_SetTabSize(spec, o.tab_size);
  ConfigSpec_SetStripComments(spec, o.strip);
  ConfigSpec_SetUniqueLines(spec, o.unique);
  ConfigSpec_SetCaseSensitive(spec, o.case_sensitive);
  ConfigSpec_SetLastFieldGrab(spec, o.last_field);
  // Without this method a line such as "[one]" is an ordinary field line.
  if (o.sections) ConfigSpec_SetSectionMethod(spec, BracketSection);
  ConfigSpec_End(spec);
  return spec;
}

Err ReadText(Config *config, const std::string &text) {
  Stream *stream = MemoryStream_New(static_cast<uint32_t>(text.size()), text.data());
  Err err = Config_ReadStream(config, stream);
  // Config_ReadStream leaves the stream to its caller, also after an error, so it is deleted here
  // in both cases.
  Stream_Delete(stream);
  return err;
}

std::string FileText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string Written(Config *config) {
  // Each call writes over the same file, so only the latest text can be read from it.
  std::string path = fwtest::sandbox() + "/written.cfg";
  EXPECT_EQ(Config_Write(config, path.c_str()), Err_None);
  return FileText(path);
}

// Every field line in file order, fields joined by '|', lines by ';'.
std::string Lines(Config *config) {
  // One walk covers the whole Config, since stepping on from the last line of a section leads into
  // the next one.
  std::string all;
  for (ConfigLine *line = ConfigLine_First(config, ConfigSection_Next(config, nullptr));
       line != nullptr; line = ConfigLine_Next(config, line)) {
    if (!all.empty()) all += ';';
    for (int i = 0; i < ConfigLine_CountFields(line); ++i) {
      if (i > 0) all += '|';
      all += ConfigLine_GetFields(line)[i];
    }
  }
  return all;
}

// Owns a spec and a Config made with it.
class ConfigFixture {
 public:
  explicit ConfigFixture(const SpecOptions &options = SpecOptions())
      : spec_(MakeSpec(options)), config_(Config_New(spec_)) {}
  ~ConfigFixture() {
    // The Config goes first, then the fixture's own hold on the spec.
    Config_Delete(config_);
    ConfigSpec_Delete(spec_);
  }
  Config *get() const { return config_; }

 private:
  // The order of these two members matters: they are initialised as declared, and config_ is made
  // from spec_.
  ConfigSpec *spec_;
  Config *config_;
};

struct ParseCase {
  const char *name;
  SpecOptions spec;
  const char *input;
  const char *lines;   // field lines in file order
  const char *output;  // Config_Write
};

SpecOptions Fields(int min, int max) {
  SpecOptions o;
  o.min_fields = min;
  o.max_fields = max;
  return o;
}

const std::vector<ParseCase> &ParseCases() {
  // The table is built by the first call and shared afterwards, so cases must not be changed
  // through it.
  static const std::vector<ParseCase> cases = [] {
    std::vector<ParseCase> c;
    // When reading, the first line with a key wins, and the repeat stays in its place as a
    // comment.
    c.push_back({"repeated key becomes DUP comment", {}, "a\nb\na\n", "a;b", "a\nb\n# DUP a\n"});
    // A rejected line is not lost: its text is kept behind the marker with the word for the broken
    // rule.
    c.push_back({"too many fields", Fields(1, 2), "one two three\nok fine\n", "ok|fine",
                 "# MAX one two three\nok fine\n"});
    c.push_back({"too few fields", Fields(2, 2), "one\nk v\n", "k|v", "# MIN one\nk v\n"});
    {
      SpecOptions o = Fields(1, 2);
      o.last_field = true;
      // Blanks inside the grabbed field stay as they are, and those at its end go. The key column
      // is as wide as "key", so "k2" gets two blanks.
      c.push_back({"last field takes the rest", o, "key  several  words here  \nk2 x\n",
                   "key|several  words here;k2|x", "key several  words here\nk2  x\n"});
    }
    {
      SpecOptions o = Fields(1, 1);
      o.last_field = true;
      c.push_back({"single grabbing field is the whole stripped line", o, "  a b c \n", "a b c",
                   "a b c\n"});
    }
    // The widest key has 6 characters, so the second column starts after 7: "a" is followed by 6
    // blanks. The comment keeps its single blank.
    c.push_back({"trailing comment kept", Fields(1, 2), "a b # note\nlonger x\n", "a|b;longer|x",
                 "a      b # note\nlonger x\n"});
    c.push_back({"comment at start and inside leading blanks", Fields(1, 2),
                 "# whole\n  # indented\n\nk v\n", "k|v", "# whole\n  # indented\n\nk v\n"});
    {
      SpecOptions o = Fields(2, 2);
      o.strip = true;
      // "k w" repeats the key k and goes without a trace, while the line with too few fields is
      // still reported.
      c.push_back({"stripping keeps MIN but drops comments and DUP", o,
                   "# gone\nalone\nk v\nk w # tail\n\n", "k|v", "# MIN alone\nk v\n"});
    }
    {
      SpecOptions o = Fields(1, 2);
      o.sections = true;
      // A second "[one]" reopens the first section, so "c 3" moves up to it. Column widths are
      // shared by all sections, which is why "bb" widens the lines of "[one]"; the headers
      // themselves do not count.
      c.push_back({"sections, the first one is the root", o,
                   "[one] # head\na 1\n[two]\nbb 2\n[one]\nc 3\n", "a|1;c|3;bb|2",
                   "[one] # head\na  1\nc  3\n[two]\nbb 2\n"});
    }
    // The repeat is kept as it was typed, not with the spelling of the first key.
    c.push_back({"keys ignore case by default", Fields(1, 2), "Key 1\nkey 2\n", "Key|1",
                 "Key 1\n# DUP key 2\n"});
    {
      SpecOptions o = Fields(1, 2);
      o.case_sensitive = true;
      c.push_back({"case-sensitive keys", o, "Key 1\nkey 2\n", "Key|1;key|2", "Key 1\nkey 2\n"});
    }
    {
      SpecOptions o = Fields(1, 2);
      o.unique = false;
      c.push_back({"repeats kept without unique keys", o, "a 1\na 2\n", "a|1;a|2", "a 1\na 2\n"});
    }
    // Each column has its own width: "xxxx" sets the first and "bb" the second, and the last field
    // gets no padding.
    c.push_back({"columns aligned with blanks", Fields(1, 3), "a bb ccc\nxxxx y z\n",
                 "a|bb|ccc;xxxx|y|z", "a    bb ccc\nxxxx y  z\n"});
    {
      SpecOptions o = Fields(1, 3);
      o.delimiter = ',';
      o.not_field = " ";
      // The delimiter already parts the fields, so padding only fills up to the widest: "a" gets 3
      // blanks to match "long", and the empty second field gets 1 to match "b".
      c.push_back({"delimiter with blanks stripped, empty fields kept", o, " a , b,c\nlong,,y\n",
                   "a|b|c;long||y", "a   ,b,c\nlong, ,y\n"});
      // A blank line holds no field, with or without a comment: it stays as
      // it was and widens no column (it was once an empty key, written as an
      // empty line that read back as a comment).
      c.push_back({"delimited blank lines are kept as text", o, "   \nk,v\n  # note\n", "k|v",
                   "   \nk,v\n  # note\n"});
    }
    {
      SpecOptions o = Fields(1, 3);
      o.delimiter = ':';
      o.not_field = "";
      // With nothing to strip, the blank in " b" belongs to the field, and with nothing to pad
      // with, the columns are not aligned.
      c.push_back({"delimiter only: fields joined back", o, "a: b:c\n", "a| b|c", "a: b:c\n"});
      c.push_back({"delimiter too many", o, "a:b:c:d\n", "", "# MAX a:b:c:d\n"});
    }
    {
      SpecOptions o = Fields(1, 1);
      o.not_field = "";
      // With neither a delimiter nor blanks to split at, inner blanks are part of the key.
      c.push_back({"no separators: the line is one field", o, "a b  c\n", "a b  c", "a b  c\n"});
    }
    {
      SpecOptions o = Fields(1, 2);
      o.marker = "";
      // An empty marker means there are no comments: "#x y" is read as fields, and the line with
      // three fields and the second "k" have no form in which they could be kept.
      c.push_back({"without a marker rejected lines vanish", o, "a b c\n#x y\nk\nk\n", "#x|y;k",
                   "#x y\nk\n"});
    }
    {
      SpecOptions o = Fields(1, 2);
      o.marker = "//";
      c.push_back({"longer marker", o, "// note\nk v // tail\n", "k|v", "// note\nk v // tail\n"});
    }
    // The written file has plain LF ends, including one after the last line.
    c.push_back({"CR LF line ends and a last line without LF", Fields(1, 2), "a 1\r\nb 2",
                 "a|1;b|2", "a 1\nb 2\n"});
    return c;
  }();
  return cases;
}

TEST(ConfigParse, TableOfSpecsAndInputs) {
  for (const ParseCase &c : ParseCases()) {
    SCOPED_TRACE(c.name);
    ConfigFixture config(c.spec);
    ASSERT_EQ(ReadText(config.get(), c.input), Err_None);
    // This view holds field lines only; the comments and rejected lines are seen in the written
    // text below.
    EXPECT_EQ(Lines(config.get()), c.lines);
    EXPECT_EQ(Written(config.get()), c.output);
  }
}

TEST(ConfigParse, TrailingCommentAndFieldsAreReachable) {
  ConfigFixture config(Fields(1, 3));
  ASSERT_EQ(ReadText(config.get(), "port 21 -12 # the port\nname x\n"), Err_None);
  // The key is found although its case differs, as the default spec ignores case. A null section
  // stands for the first one.
  ConfigLine *line = ConfigLine_Find(config.get(), nullptr, "PORT");
  ASSERT_NE(line, nullptr);
  // The marker is cut off but the blank after it is kept.
  EXPECT_STREQ(ConfigLine_GetComment(line), " the port");
  EXPECT_EQ(ConfigLine_GetIntegerField(line, 1, 0), 21);
  EXPECT_EQ(ConfigLine_GetIntegerField(line, 2, 0), -12);
  // Fields count from 0, the key, so index 3 is past the end and the default comes back.
  EXPECT_EQ(ConfigLine_GetIntegerField(line, 3, 77), 77);
  EXPECT_EQ(ConfigLine_FindIntegerField(config.get(), nullptr, "name", 1, 5), 5) << "no digit";
  EXPECT_STREQ(ConfigLine_FindStringField(config.get(), nullptr, "name", 1, "d"), "x");
  EXPECT_STREQ(ConfigLine_FindStringField(config.get(), nullptr, "none", 1, "d"), "d");
  // A line without a comment gives null, not an empty string.
  EXPECT_EQ(ConfigLine_GetComment(ConfigLine_Find(config.get(), nullptr, "name")), nullptr);
  EXPECT_EQ(ConfigSection_CountLines(config.get(), nullptr), 2);
}

TEST(ConfigParse, SectionMethodSeesTheFields) {
  SpecOptions o = Fields(1, 3);
  o.sections = true;
  ConfigFixture config(o);
  ASSERT_EQ(ReadText(config.get(), "k v\n[s] extra\nx 1\n"), Err_None);
  ConfigSection *root = ConfigSection_Next(config.get(), nullptr);
  // The text starts with a line before any header, so the first section exists without a name and
  // has no fields to show.
  EXPECT_EQ(ConfigSection_GetFields(root), nullptr) << "unnamed root";
  ConfigSection *s = ConfigSection_Find(config.get(), "[s]");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ConfigSection_CountFields(s), 2);
  EXPECT_STREQ(ConfigSection_GetFields(s)[1], "extra");
  EXPECT_EQ(ConfigSection_GetConfig(s), config.get());
  // The same spec ignores case in line keys, so a lookup that works for a line can fail for a
  // section.
  EXPECT_EQ(ConfigSection_Find(config.get(), "[S]"), nullptr) << "names keep their case";
  EXPECT_EQ(ConfigLine_GetSection(ConfigLine_Find(config.get(), s, "x")), s);
  EXPECT_EQ(ConfigLine_Find(config.get(), nullptr, "x"), nullptr) << "lines are per section";
}

// Display column of each line's second field, tabs expanded.
std::vector<int> SecondColumns(const std::string &text, int tab) {
  std::vector<int> columns;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // A tab moves to the next multiple of the tab size, also when the column is already on one.
    // With size 4, "ab" and two tabs go from 2 to 4 to 8.
    int column = 0;
    size_t i = 0;
    while (i < line.size() && line[i] != '\t') ++i, ++column;
    while (i < line.size() && line[i] == '\t') ++i, column = (column / tab + 1) * tab;
    columns.push_back(column);
  }
  return columns;
}

TEST(ConfigPrint, TabPaddingAlignsColumnsForEveryTabSize) {
  // The keys are in order of length, so the last one used in a round is also its widest.
  const std::vector<std::string> keys = {"a", "ab", "abc", "abcd", "abcde", "abcdefg", "abcdefghi"};
  for (int tab = 1; tab <= 8; ++tab) {
    for (size_t widest = 1; widest <= keys.size(); ++widest) {
      SCOPED_TRACE("tab " + std::to_string(tab) + ", widest " + keys[widest - 1]);
      SpecOptions o = Fields(1, 2);
      // The tab comes first here, which makes it the padding character.
      o.not_field = "\t ";
      o.tab_size = tab;
      ConfigFixture config(o);
      std::string input;
      for (size_t i = 0; i < widest; ++i) input += keys[i] + " v\n";
      ASSERT_EQ(ReadText(config.get(), input), Err_None);
      std::vector<int> columns = SecondColumns(Written(config.get()), tab);
      ASSERT_EQ(columns.size(), widest);
      int width = static_cast<int>(keys[widest - 1].size());
      // The widest key needs a gap as well, so a width on a stop goes on to the next: with tabs of
      // 4, width 3 gives column 4 and width 4 gives 8.
      int first_stop_after = (width / tab + 1) * tab;
      for (int column : columns) EXPECT_EQ(column, first_stop_after);
    }
  }
}

TEST(ConfigPrint, GoldenTabOutput) {
  SpecOptions o = Fields(1, 3);
  o.not_field = "\t ";
  o.tab_size = 4;
  ConfigFixture config(o);
  ASSERT_EQ(ReadText(config.get(), "ab 1 x\nabcde 22 # c\nx 3\nabcd\n"), Err_None);
  // The key "abcde" ends at 5, so the second column starts at 8 and "ab" needs two tabs. The
  // trailing comment is reached with a tab too, and a line with nothing after its key gets none.
  EXPECT_EQ(Written(config.get()), "ab\t\t1\tx\nabcde\t22\t# c\nx\t\t3\nabcd\n");

  // Before a delimiter the tabs reach the same stop, so delimiters align.
  o.delimiter = ',';
  // The first Config keeps the rules it was made with, so the options can be changed for the
  // second one.
  o.not_field = "\t";
  ConfigFixture delimited(o);
  ASSERT_EQ(ReadText(delimited.get(), "ab,1\nabcde,2\n"), Err_None);
  EXPECT_EQ(Written(delimited.get()), "ab\t\t,1\nabcde\t,2\n");
}

TEST(ConfigPrint, PrintedRepeatReplacesInPlaceAndLeavesUniqueComment) {
  ConfigFixture config(Fields(1, 2));
  ASSERT_EQ(ReadText(config.get(), "a 1\nb 2\n# end\n"), Err_None);
  ConfigLine *line = nullptr;
  // A printed line wins over the one already there, the reverse of reading, where the first line
  // stays and the repeat becomes a comment.
  ASSERT_EQ(Config_Print(config.get(), nullptr, "A 9", &line), Err_None);
  ASSERT_NE(line, nullptr);
  EXPECT_STREQ(ConfigLine_GetFields(line)[1], "9");
  EXPECT_EQ(ConfigLine_Find(config.get(), nullptr, "a"), line);
  EXPECT_EQ(ConfigSection_CountLines(config.get(), nullptr), 2);
  // The new line takes the old place and spelling is its own; the replaced text goes to the end as
  // a comment.
  EXPECT_EQ(Written(config.get()), "A 9\nb 2\n# end\n# UNIQUE a 1\n");

  ASSERT_EQ(Config_PrintF(config.get(), nullptr, &line, "c %d", 3), Err_None);
  EXPECT_STREQ(ConfigLine_GetFields(line)[0], "c");
  ASSERT_EQ(Config_Print(config.get(), nullptr, "# note", &line), Err_None);
  EXPECT_EQ(line, nullptr) << "a comment gives no line";
  ASSERT_EQ(Config_Print(config.get(), nullptr, "x y z", &line), Err_None);
  EXPECT_EQ(line, nullptr) << "a rejected line gives no line";
  // The comment and the rejected line are stored in the text even though the caller got no line
  // for them.
  EXPECT_EQ(Written(config.get()), "A 9\nb 2\n# end\n# UNIQUE a 1\nc 3\n# note\n# MAX x y z\n");
}

TEST(ConfigPrint, PrintedRepeatOfLastLineAndStrippedSpec) {
  SpecOptions o = Fields(1, 2);
  o.strip = true;
  ConfigFixture config(o);
  // The key to be replaced is on the last line, so there is no following line to put the new one
  // in front of.
  ASSERT_EQ(ReadText(config.get(), "b 2\na 1\n"), Err_None);
  // The caller may pass null when the resulting line is of no interest.
  ASSERT_EQ(Config_Print(config.get(), nullptr, "a 5", nullptr), Err_None);
  EXPECT_EQ(Written(config.get()), "b 2\na 5\n") << "stripped: replaced lines just go";
}

TEST(ConfigPrint, PrintFIsBoundedAndAddsNothingWhenTooLong) {
  ConfigFixture config(Fields(1, 2));
  std::string long_text(5000, 'x');
  ConfigLine *line = nullptr;
  EXPECT_EQ(Config_PrintF(config.get(), nullptr, &line, "k %s", long_text.c_str()), Err_Exceed);
  EXPECT_EQ(line, nullptr);
  // The count shows that the text was refused whole and not stored in part.
  EXPECT_EQ(ConfigSection_CountLines(config.get(), nullptr), 0);
  // Config_Print itself takes the long text whole.
  ASSERT_EQ(Config_Print(config.get(), nullptr, ("k " + long_text).c_str(), &line), Err_None);
  EXPECT_EQ(std::string(ConfigLine_GetFields(line)[1]), long_text);
}

TEST(ConfigRead, LineLongerThanTheLineBufferLosesNothing) {
  SpecOptions o = Fields(1, 2);
  o.last_field = true;
  ConfigFixture config(o);
  std::string value;
  // Numbered words make a lost or doubled piece show up in the comparison, which a run of one
  // letter would show only by its length.
  for (int i = 0; value.size() < 5000; ++i) value += "word" + std::to_string(i) + ' ';
  // The blank after the last word would be stripped in reading and spoil the comparison.
  value.pop_back();
  std::string input = "first 1\nlong " + value + "\nlast 2\n";
  std::string path = fwtest::write_sandbox_file("long.cfg", input);
  ASSERT_EQ(Config_Read(config.get(), path.c_str()), Err_None);
  EXPECT_EQ(ConfigLine_FindStringField(config.get(), nullptr, "long", 1, ""), value);
  EXPECT_STREQ(ConfigLine_FindStringField(config.get(), nullptr, "last", 1, ""), "2")
      << "reading goes on after the long line";
  EXPECT_EQ(Written(config.get()),
            "first "
            "1\nlong  " +
                value + "\nlast  2\n");
}

TEST(ConfigRead, LineBeyondTheLimitFailsInsteadOfBeingCut) {
  ConfigFixture config(Fields(1, 2));
  // The key and blank come on top of CONFIG_MAX_LINE_LENGTH characters, so the line is over the
  // limit by itself.
  std::string input = "a 1\nk " + std::string(CONFIG_MAX_LINE_LENGTH, 'v') + "\nz 2\n";
  EXPECT_EQ(ReadText(config.get(), input), Err_Exceed);
  // Even the key must be missing, as a shortened value would look like a valid one.
  EXPECT_EQ(ConfigLine_Find(config.get(), nullptr, "k"), nullptr);
}

TEST(ConfigRead, MissingFileFolderAndStreamErrors) {
  ConfigFixture config;
  std::string missing = fwtest::sandbox() + "/none.cfg";
  EXPECT_EQ(Config_Read(config.get(), missing.c_str()), Err_NotFound);
  // A path that names a folder gets another error than a missing file.
  EXPECT_EQ(Config_Read(config.get(), fwtest::sandbox().c_str()), Err_Invalid);

  // A failing stream is reported, not taken for the end of the text.
  fwtest::ScriptStream *source = fwtest::ScriptStream::create({{Err_None, "a\nb"}, {Err_Fail, ""}});
  EXPECT_EQ(Config_ReadStream(config.get(), source->stream()), Err_Fail);
  Stream_Delete(source->stream());
  // Lines that were complete before the failure stay in the Config. The "b" had no line end yet
  // and is dropped, since more of it might have followed.
  EXPECT_EQ(Lines(config.get()), "a");
}

int g_progress_calls = 0;
int CancelAtSecond(void *user_data, int lines) {
  EXPECT_EQ(user_data, &g_progress_calls);
  ++g_progress_calls;
  // Zero asks the reader to stop, so it goes on only while fewer than two lines are reported.
  return lines < 2;
}

TEST(ConfigRead, ProgressMethodCancels) {
  ConfigFixture config;
  g_progress_calls = 0;
  Config_SetProgressMethod(config.get(), CancelAtSecond, &g_progress_calls);
  EXPECT_EQ(Config_GetProgressMethod(config.get()), &CancelAtSecond);
  EXPECT_EQ(ReadText(config.get(), "a\n# c\nb\nc\n"), Err_Cancel);
  // The calls come after the lines "a", "# c" and "b". The comment brings a call but does not
  // raise the count, so the third call is the first to see 2; "b" is already stored by then.
  EXPECT_EQ(g_progress_calls, 3);
  EXPECT_EQ(Lines(config.get()), "a;b");
  Config_SetUserData(config.get(), 42);
  EXPECT_EQ(Config_GetUserData(config.get()), 42u);
}

TEST(ConfigLines, DuplicateRingFileOrderAndRemoval) {
  SpecOptions o = Fields(1, 2);
  o.unique = false;
  ConfigFixture config(o);
  ASSERT_EQ(ReadText(config.get(), "a 1\nb x\na 2\nA 3\n"), Err_None);
  std::vector<std::string> seen;
  // Finding a key gives its oldest line, and the walk goes on in file order until null.
  for (ConfigLine *l = ConfigLine_Find(config.get(), nullptr, "a"); l != nullptr;
       l = ConfigLine_NextDuplicate(config.get(), l))
    seen.push_back(ConfigLine_GetFields(l)[1]);
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3"}));

  // The index holds the newest; removing it hands the entry to the one before.
  ConfigLine *newest = ConfigLine_FirstAlpha(config.get(), nullptr);
  EXPECT_STREQ(ConfigLine_GetFields(newest)[1], "3");
  ConfigLine_Remove(config.get(), newest);
  EXPECT_STREQ(ConfigLine_GetFields(ConfigLine_FirstAlpha(config.get(), nullptr))[1], "2");
  // Removing the newest line leaves the start of the chain alone: lookup still gives the first.
  ConfigLine *first = ConfigLine_Find(config.get(), nullptr, "a");
  EXPECT_STREQ(ConfigLine_GetFields(first)[1], "1");
  EXPECT_STREQ(ConfigLine_GetFields(ConfigLine_NextDuplicate(config.get(), first))[1], "2");
  EXPECT_EQ(ConfigSection_CountLines(config.get(), nullptr), 3);

  ASSERT_EQ(Config_Print(config.get(), nullptr, "a 4", nullptr), Err_None);
  // All other lines with this key are removed and the given one stays, even though it is the
  // oldest.
  ConfigLine_Unique(config.get(), first);
  EXPECT_EQ(Lines(config.get()), "a|1;b|x");
  EXPECT_EQ(ConfigLine_NextDuplicate(config.get(), first), nullptr);
  ConfigLine_Remove(config.get(), first);
  EXPECT_EQ(ConfigLine_Find(config.get(), nullptr, "a"), nullptr);
  EXPECT_EQ(Written(config.get()), "b x\n");
}

TEST(ConfigLines, AlphaWalkVisitsEachKeyOnceInByteOrder) {
  SpecOptions o = Fields(1, 2);
  o.unique = false;
  ConfigFixture config(o);
  ASSERT_EQ(ReadText(config.get(), "pear 1\nApple 2\napple 3\nBanana 4\n"), Err_None);
  std::vector<std::string> walk;
  for (ConfigLine *l = ConfigLine_FirstAlpha(config.get(), nullptr); l != nullptr;
       l = ConfigLine_NextAlpha(config.get(), l))
    walk.push_back(std::string(ConfigLine_GetFields(l)[0]) + ConfigLine_GetFields(l)[1]);
  // Upper and lower case spellings form one key, shown by its newest line. The order is that of
  // the lower-case keys; by raw bytes "Banana" would come before "apple".
  EXPECT_EQ(walk, (std::vector<std::string>{"apple3", "Banana4", "pear1"}));
}

TEST(ConfigSections, WalksFindsAndRemovals) {
  SpecOptions o = Fields(1, 2);
  o.sections = true;
  ConfigFixture config(o);
  ASSERT_EQ(ReadText(config.get(), "top 0\n[b]\nx 1\n[a]\n# only a comment\n[empty]\n[c]\ny 2\n"),
            Err_None);
  std::vector<std::string> order;
  for (ConfigSection *s = ConfigSection_Next(config.get(), nullptr); s != nullptr;
       s = ConfigSection_Next(config.get(), s))
    order.push_back(ConfigSection_CountFields(s) ? ConfigSection_GetFields(s)[0] : "(root)");
  // This walk follows the file and includes the unnamed first section.
  EXPECT_EQ(order, (std::vector<std::string>{"(root)", "[b]", "[a]", "[empty]", "[c]"}));
  std::vector<std::string> names;
  for (ConfigSection *s = ConfigSection_NextAlpha(config.get(), nullptr); s != nullptr;
       s = ConfigSection_NextAlpha(config.get(), s))
    names.push_back(ConfigSection_GetFields(s)[0]);
  // The walk by name leaves the unnamed section out, so the caller can read the first field
  // without a check.
  EXPECT_EQ(names, (std::vector<std::string>{"[a]", "[b]", "[c]", "[empty]"}));
  // A comment is no line in this sense, so the section counts as having none.
  EXPECT_EQ(ConfigLine_First(config.get(), ConfigSection_Find(config.get(), "[a]")), nullptr);

  ConfigSection_Remove(config.get(), ConfigSection_Find(config.get(), "[a]"));
  ConfigSection_Remove(config.get(), ConfigSection_Find(config.get(), "[c]"));
  EXPECT_EQ(ConfigSection_Find(config.get(), "[a]"), nullptr);
  // A section takes its lines and comments with it. The key "top" is still the widest, which puts
  // 3 blanks after "x".
  EXPECT_EQ(Written(config.get()), "top 0\n[b]\nx   1\n[empty]\n");

  // An emptied root gives way to the next section; the others stay.
  ConfigLine_Remove(config.get(), ConfigLine_Find(config.get(), nullptr, "top"));
  ConfigSection_Remove(config.get(), ConfigSection_Next(config.get(), nullptr));
  ConfigSection *root = ConfigSection_Next(config.get(), nullptr);
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(ConfigSection_GetFields(root)[0], "[b]");
  // With "top" gone the key column shrinks to the width of "x".
  EXPECT_EQ(Written(config.get()), "[b]\nx 1\n[empty]\n");

  // Removing the last remaining section empties the Config.
  ConfigSection_Remove(config.get(), ConfigSection_Find(config.get(), "[empty]"));
  ConfigSection_Remove(config.get(), ConfigSection_Next(config.get(), nullptr));
  EXPECT_EQ(Written(config.get()), "");
  EXPECT_EQ(ConfigSection_NextAlpha(config.get(), nullptr), nullptr);
  // The emptied Config can be used again, and the first header read makes the new first section.
  ASSERT_EQ(ReadText(config.get(), "[new]\nk v\n"), Err_None);
  EXPECT_EQ(Written(config.get()), "[new]\nk v\n");
}

TEST(ConfigSections, EmptyAndCloneKeepTheSpec) {
  SpecOptions o = Fields(1, 2);
  o.sections = true;
  ConfigFixture config(o);
  ASSERT_EQ(ReadText(config.get(), "[s]\nk v\n[t]\n"), Err_None);
  Config_Empty(config.get());
  // Emptying leaves one unnamed section, not none, so a walk still has a start.
  EXPECT_EQ(ConfigSection_GetFields(ConfigSection_Next(config.get(), nullptr)), nullptr);
  EXPECT_EQ(ConfigSection_Find(config.get(), "[s]"), nullptr);
  Config *clone = Config_NewClone(config.get());
  ASSERT_EQ(ReadText(clone, "a b c\n[u]\n"), Err_None);
  // The MAX comment proves that the clone has the limit of two fields from the original's spec.
  EXPECT_EQ(Written(clone), "# MAX a b c\n[u]\n");
  Config_Delete(clone);
}

bool FolderHoldsOnly(const std::string &folder, const std::vector<std::string> &names) {
  std::vector<std::string> found;
  DIR *dir = opendir(folder.c_str());
  while (dirent *entry = readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      found.push_back(entry->d_name);
  closedir(dir);
  // Folder entries come in no fixed order, so they are sorted, and callers must pass their names
  // sorted too.
  std::sort(found.begin(), found.end());
  return found == names;
}

TEST(ConfigWrite, ReplacesAtomicallyKeepingTheMode) {
  std::string folder = fwtest::sandbox() + "/cfg";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  std::string path = folder + "/site.cfg";
  {
    // The inner block closes the file, so its text is on disk before the test goes on.
    std::ofstream out(path);
    out << "old 1\n";
  }
  // The mode is set outright, so that the expected value does not depend on the umask the tests
  // run with.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ConfigFixture config(Fields(1, 2));
  ASSERT_EQ(Config_Print(config.get(), nullptr, "new 2", nullptr), Err_None);
  ASSERT_EQ(Config_Write(config.get(), path.c_str()), Err_None);
  EXPECT_EQ(FileText(path), "new 2\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask leaves the permission bits and drops those that tell the kind of file.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(FolderHoldsOnly(folder, {"site.cfg"})) << "no temporary file left";

  // A new file gets the usual mode for the umask.
  mode_t old_mask = umask(027);
  std::string fresh = folder + "/fresh.cfg";
  EXPECT_EQ(Config_Write(config.get(), fresh.c_str()), Err_None);
  // The umask belongs to the whole process, so it is put back before any check can end the test.
  umask(old_mask);
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A failing write leaves what was there and no temporary file.
  std::string blocked = folder + "/blocked";
  // A folder at the target path cannot be replaced by a file, which makes the write fail late,
  // with the new text ready to be put in place.
  ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
  EXPECT_NE(Config_Write(config.get(), blocked.c_str()), Err_None);
  struct stat bst {};
  ASSERT_EQ(stat(blocked.c_str(), &bst), 0);
  EXPECT_TRUE(S_ISDIR(bst.st_mode));
  EXPECT_TRUE(FolderHoldsOnly(folder, {"blocked", "fresh.cfg", "site.cfg"}));
  std::string nowhere = folder + "/missing/x.cfg";
  EXPECT_EQ(Config_Write(config.get(), nowhere.c_str()), Err_NotFound);
  // Neither failure touched the file written before.
  EXPECT_EQ(FileText(path), "new 2\n");
}

TEST(ConfigWrite, ReadWriteRoundTrip) {
  SpecOptions o = Fields(1, 3);
  o.sections = true;
  ConfigFixture config(o);
  std::string text =
      "# header\n[main] # m\nhost   example.org\nport   21\n\n[other]\nk      v   z\n";
  std::string path = fwtest::write_sandbox_file("round.cfg", text);
  ASSERT_EQ(Config_Read(config.get(), path.c_str()), Err_None);
  ASSERT_EQ(Config_Write(config.get(), path.c_str()), Err_None);
  // Widths are taken over both sections: "host" sets the first column and the 11 characters of
  // "example.org" the second, so "v" is followed by 11 blanks.
  EXPECT_EQ(FileText(path),
            "# header\n[main] # m\nhost example.org\nport 21\n\n[other]\nk    v           z\n");
  ConfigFixture again(o);
  ASSERT_EQ(Config_Read(again.get(), path.c_str()), Err_None);
  // Only the padding changed, so reading the result gives the same fields.
  EXPECT_EQ(Lines(again.get()), Lines(config.get()));
}

TEST(ConfigSpec, DefaultsLimitsAndReferences) {
  ConfigFixture config;  // the default rules: one field, unique, "#" comments
  ConfigSpec *spec = ConfigSpec_Start();
  // The marker may have 15 characters; this one has 16.
  EXPECT_EQ(ConfigSpec_SetLineComment(spec, "0123456789abcdef"), Err_Exceed);
  EXPECT_EQ(ConfigSpec_SetLineComment(spec, "0123456789abcde"), Err_None);
  EXPECT_EQ(ConfigSpec_SetNotField(spec, std::string(32, ' ').c_str()), Err_Exceed);
  // Null clears the set, which leaves nothing to split at, as the read below shows.
  EXPECT_EQ(ConfigSpec_SetNotField(spec, nullptr), Err_None);
  ConfigSpec *copy = ConfigSpec_StartFrom(spec);
  Config *with_copy = Config_New(copy);
  ConfigSpec_Delete(copy);  // the Config keeps it alive
  ConfigSpec_Delete(spec);
  ASSERT_EQ(ReadText(with_copy, "a b\n"), Err_None);
  EXPECT_EQ(Lines(with_copy), "a b") << "no separators: one field";
  Config_Delete(with_copy);

  Config *plain = Config_New(ConfigSpec_GetDefault());
  ASSERT_EQ(ReadText(plain, "x y\n"), Err_None);
  // The default rules allow a single field, so a second word makes the line too long for them.
  EXPECT_EQ(Written(plain), "# MAX x y\n");
  Config_Delete(plain);
}

TEST(ConfigLabel, BuiltInAndOwnLabels) {
  ConfigLabel *yes_no = ConfigLabel_GetYesNo();
  EXPECT_STREQ(ConfigLabel_Print(yes_no, 1), "Yes");
  EXPECT_STREQ(ConfigLabel_Print(yes_no, 0), "No");
  EXPECT_STREQ(ConfigLabel_Print(yes_no, 7), "No") << "unknown: the first row";
  // A single letter is enough to find a row, and case does not matter.
  EXPECT_EQ(ConfigLabel_Scan(yes_no, "n"), 0);
  EXPECT_EQ(ConfigLabel_Scan(yes_no, "YES"), 1);
  // No match gives -1, so a label should not use -1 as a value of its own.
  EXPECT_EQ(ConfigLabel_Scan(yes_no, "maybe"), -1);
  // Built-in labels are fixed, and adding to them is refused.
  EXPECT_EQ(ConfigLabel_Add(yes_no, 2, "Maybe"), Err_Invalid);
  ConfigLabel_Delete(yes_no);
  ConfigLabel_Delete(ConfigLabel_Reference(yes_no));  // built-ins are never freed
  EXPECT_STREQ(ConfigLabel_Print(ConfigLabel_GetYesNo(), 1), "Yes");

  ConfigLabel *true_false = ConfigLabel_GetTrueFalse();
  EXPECT_EQ(ConfigLabel_Scan(true_false, "t"), 1);
  EXPECT_STREQ(ConfigLabel_Print(true_false, 0), "False");
  ConfigLabel_Delete(true_false);

  ConfigLabel *own = ConfigLabel_NewDynamic();
  // Without any row there is no first one to fall back on, so the text is empty.
  EXPECT_STREQ(ConfigLabel_Print(own, 1), "");
  char text[] = "Active";
  EXPECT_EQ(ConfigLabel_Add(own, 1, text), Err_None);
  text[0] = 'X';  // the label owns a copy
  // Texts built by appending: g++ 12 at -O3 warns falsely (-Wrestrict)
  // about the insert that "text" + std::string does.
  for (int i = 2; i < 20; ++i)
    EXPECT_EQ(ConfigLabel_Add(own, i, std::string("v").append(std::to_string(i)).c_str()),
              Err_None);
  // A value can be added once; the second text is refused and the first stays.
  EXPECT_EQ(ConfigLabel_Add(own, 1, "Again"), Err_Exists);
  EXPECT_STREQ(ConfigLabel_Print(own, 1), "Active");
  // The fallback is the row that was added first, not the one with the closest value.
  EXPECT_STREQ(ConfigLabel_Print(own, 99), "Active");
  EXPECT_EQ(ConfigLabel_Scan(own, "V19"), 19);
  ConfigLabel *second = ConfigLabel_Reference(own);
  // Each reference needs its own delete: after this one the rows are still alive through the
  // second.
  ConfigLabel_Delete(own);
  EXPECT_STREQ(ConfigLabel_Print(second, 2), "v2");
  ConfigLabel_Delete(second);

  // The rows are static, so they stay valid for as long as the label may look at them.
  static const ConfigLabelRow rows[] = {{5, "five"}, {6, "six"}};
  ConfigLabel *fixed = ConfigLabel_NewStatic(2, rows);
  EXPECT_EQ(ConfigLabel_Scan(fixed, "SIX"), 6);
  EXPECT_EQ(ConfigLabel_Add(fixed, 7, "seven"), Err_Invalid);
  ConfigLabel_Delete(fixed);
}

}  // namespace
