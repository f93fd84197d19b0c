// Text modes: string replacement, value extraction, line-end conversion.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/fw_test.h"
#include "setupcmd_runner.h"

using setupcmd_test::read_file;
using setupcmd_test::run;

namespace {

// Checks the modes that rewrite text files or extract a value from them. Tests write small inputs
// into one folder of the sandbox, run setupcmd on them and compare the files byte for byte, along
// with the printed names and error messages. Listing the folder also shows whether a rewrite left
// extra files behind.
class SetupcmdTextModes : public ::testing::Test {
 protected:
  std::string folder() { return fwtest::sandbox() + "/text"; }
  // The folder is made on the first call; on later calls mkdir fails because it exists, which is
  // harmless.
  std::string write(const std::string &name, const std::string &content) {
    ::mkdir(folder().c_str(), 0700);
    return fwtest::write_sandbox_file("text/" + name, content);
  }
  // The names in the folder, to show no temporary file was left behind.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    DIR *dir = ::opendir(folder().c_str());
    // Leaves out "." and ".." but keeps most other names with a leading dot, so a hidden temporary
    // file such as ".tmp" would be noticed.
    while (struct dirent *e = ::readdir(dir))
      if (e->d_name[0] != '.' || (e->d_name[1] != '\0' && e->d_name[1] != '.'))
        out.push_back(e->d_name);
    ::closedir(dir);
    return out;
  }
};

TEST_F(SetupcmdTextModes, ReplacesAMatchSpanningTheReadChunkEdge) {
  // Larger than the work buffer, with a match starting one byte before the
  // 4,096-byte chunk edge and another near the 8,192 one.
  std::string content(9000, '.');
  // The match covers bytes 4095 to 4100, so its first byte is in one chunk and the other five are
  // in the next.
  content.replace(4095, 6, "NEEDLE");
  // Bytes 8190 to 8195 cross the second edge. In lower case this match must survive the first run,
  // which has no -i.
  content.replace(8190, 6, "needle");
  std::string path = write("big.txt", content);
  ::chmod(path.c_str(), 0640);
  // The name is given relative to the start folder and is printed just as given.
  setupcmd_test::Result r = run({"-c", "NEEDLE", "pin", "big.txt"}, "", folder());
  EXPECT_EQ(r.output, "big.txt\n");
  std::string expected = content;
  expected.replace(4095, 6, "pin");
  // EXPECT_TRUE keeps 9,000 characters out of the message when the check fails.
  EXPECT_TRUE(read_file(path) == expected);
  EXPECT_EQ(setupcmd_test::file_mode(path), 0640);
  EXPECT_EQ(names(), std::vector<std::string>{"big.txt"});

  r = run({"-i", "-c", "NEEDLE", "pin", path});
  // The first replacement put 3 characters in place of 6, so the second match has moved from 8190
  // to 8187.
  expected.replace(8187, 6, "pin");
  EXPECT_TRUE(read_file(path) == expected);
}

// Points easy to break: -beg matches at the start of each line only, -replaceline drops the rest
// of the line but keeps its line end, an escaped n in the new text becomes a carriage return and
// line feed, and the start of a match cut off by the end of the file must still be written out.
TEST_F(SetupcmdTextModes, ReplacementOptions) {
  struct Case {
    const char *name;
    std::vector<std::string> options;
    const char *input;
    const char *expected;
  } const cases[] = {
      {"every occurrence", {"-c", "ab", "X"}, "ab ab\nxab\n", "X X\nxX\n"},
      {"case matters by default", {"-c", "ab", "X"}, "AB ab", "AB X"},
      {"-i", {"-i", "-c", "ab", "X"}, "AB aB", "X X"},
      {"-beg", {"-beg", "-c", "ab", "X"}, "ab ab\nab\r\nxab", "X ab\nX\r\nxab"},
      {"-replaceline",
       {"-replaceline", "-c", "key=", "key=new"},
       "a\nkey=old value\r\nb\n",
       "a\nkey=new\r\nb\n"},
      {"quote and line end escapes",
       {"-c", "Q", "say \\\"hi\\\"\\nnext"},
       "[Q]",
       "[say \"hi\"\r\nnext]"},
      {"quoted multi-word old text", {"-c", "\"two", "words\"", "one"}, "two words!", "one!"},
      {"a partial match at the end", {"-c", "abc", "X"}, "xxab", "xxab"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = write("t.txt", c.input);
    std::vector<std::string> words = c.options;
    // The file comes last, after the option and its values.
    words.push_back(path);
    setupcmd_test::Result r = run(words);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, path + "\n");
    EXPECT_EQ(read_file(path), c.expected);
  }
}

TEST_F(SetupcmdTextModes, LineEndConversion) {
  std::string path = write("dos.txt", "a\r\nb\rc\n");
  // Without -r every carriage return goes, even the lone one between b and c, which joins them to
  // "bc".
  run({path});
  EXPECT_EQ(read_file(path), "a\nbc\n");
  // Each line feed gains a carriage return; one that already has it does not get a second, as the
  // repeated run shows.
  run({"-r", path});
  EXPECT_EQ(read_file(path), "a\r\nbc\r\n");
  run({"-r", path});  // already DOS: stays so
  EXPECT_EQ(read_file(path), "a\r\nbc\r\n");
}

TEST_F(SetupcmdTextModes, PatternsMatchInTheirFolder) {
  std::string a = write("a.cfg", "x=1");
  std::string b = write("b.cfg", "x=2");
  std::string other = write("c.txt", "x=3");
  // run() starts the program without a shell, so the pattern arrives unexpanded and setupcmd
  // itself must find the files. The expected output also fixes their order.
  setupcmd_test::Result r = run({"-c", "x=", "y=", folder() + "/*.cfg"});
  EXPECT_EQ(r.output, a + "\n" + b + "\n");
  EXPECT_EQ(read_file(a), "y=1");
  EXPECT_EQ(read_file(b), "y=2");
  EXPECT_EQ(read_file(other), "x=3");
}

TEST_F(SetupcmdTextModes, ValueGoesIntoTheBatchFile) {
  // The name occurs twice. A plain search stops at the comment line and yields "here". With -i and
  // -beg that line is passed over and the third one matches; the blanks, tab and both equal signs
  // are skipped, and the value ends before the carriage return, keeping its inner space.
  std::string config =
      write("setup.ini", "# InstallDir here\nname = x\nINSTALLDIR =\t= /opt/app dir\r\nlast\n");
  std::string batch = folder() + "/vars.bat";
  struct Case {
    std::vector<std::string> options;
    const char *expected;
  } const cases[] = {
      {{"-value", "InstallDir", "DIR", batch}, "set DIR=here"},
      {{"-i", "-beg", "-value", "InstallDir", "DIR", batch}, "set DIR=/opt/app dir"},
      {{"-value", "missing", "DIR", batch}, "set DIR="},
  };
  for (const Case &c : cases) {
    std::vector<std::string> words = c.options;
    words.push_back(config);
    setupcmd_test::Result r = run(words);
    EXPECT_EQ(r.exit_code, 0);
    // Each run replaces the batch file. A name that is not found still writes the assignment, with
    // nothing after the equal sign.
    EXPECT_EQ(read_file(batch), c.expected);
  }
  EXPECT_EQ(read_file(config),
            "# InstallDir here\nname = x\nINSTALLDIR =\t= /opt/app dir\r\nlast\n");
}

TEST_F(SetupcmdTextModes, RefusedVariableNameWritesNothing) {
  std::string config = write("setup.ini", "name=value\n");
  std::string batch = folder() + "/vars.bat";
  // A leading digit, a space and an ampersand each make the name invalid. In a batch file an
  // ampersand would start a second command.
  for (const char *name : {"1ST", "A B", "X&del"}) {
    setupcmd_test::Result r = run({"-value", "name", name, batch, config});
    EXPECT_EQ(r.exit_code, 1) << name;
    EXPECT_FALSE(setupcmd_test::exists(batch));
  }
}

TEST_F(SetupcmdTextModes, FileErrors) {
  std::string empty = write("empty.txt", "");
  std::string missing = folder() + "/missing.txt";
  // A bad file is reported and the next one is still tried; the exit code stays 0.
  setupcmd_test::Result r = run({"-c", "a", "b", empty, missing});
  EXPECT_EQ(r.output, "Source file " + empty + " has zero size.\nError opening " + missing + "\n");
  EXPECT_EQ(r.exit_code, 0);

  ::mkdir((folder() + "/locked").c_str(), 0700);
  std::string inside = write("locked/f.txt", "abc");
  ::chmod((folder() + "/locked").c_str(), 0500);  // no new file can be made there
  // The rewrite needs a new file in the same folder, which mode 0500 forbids, so the original must
  // keep its text.
  r = run({"-c", "a", "b", inside});
  ::chmod((folder() + "/locked").c_str(), 0700);
  // The superuser is not held back by permission bits, so the failure cannot be expected there.
  if (::geteuid() != 0) {
    EXPECT_EQ(r.output, "Error creating " + inside + "\n");
    EXPECT_EQ(read_file(inside), "abc");
  }
}

}  // namespace
