// The command line, the usage text and the commands that print a value.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include "common/fw_test.h"
#include "setupcmd_runner.h"

using setupcmd_test::run;

namespace {

// Checks how setupcmd reads its command line and what its value commands print: dates, password
// hashes, random numbers and process checks. The usage text is rebuilt here in full, and a table
// of command lines refers to it through a marker that expand() fills in. Where the result depends
// on the clock or on chance, the tests compute a matching value themselves or check only its form.
// Hashes are compared with those of the OpenSSL library.
std::string usage_text() {
  // The program prints the path it was started with, and run() passes this same path as the first
  // word.
  return std::string("Usage: ") + setupcmd_test::binary() +
         " [-r][-i][-c ...][-prompt ...] files ... \n"
         "-r              - Convert from Unix to DOS\n"
         "-date <yy|yyyy m|mm|month d|dd> [offset days] - Display date in provided format\n"
         "-addpath <path> - Add path to system environment\n"
         "-delpath <path> - Delete path from system environment\n"
         "-removedir [-quiet] <path> - Remove the whole directory recursively (VERY DANGEROUS!!!)\n"
         "-setenv <variable> <value> - Set system environmental variable (set <value> empty to "
         "delete)\n"
         "-addregkey <key> <subkey> - Add a registry key\n"
         "   <key> = HKEY_CLASSES_ROOT, HKEY_CURRENT_USER,\n"
         "           HKEY_LOCAL_MACHINE, HKEY_USERS, or HKEY_CURRENT_CONFIG\n"
         "-addregvalue <key> <subkey> <value name> <value data> - Add a registry value\n"
         "   <value name> - (default) = default value name\n"
         "-delregkey <key> <subkey> - Delete a registry key\n"
         "-delregvalue <key> <subkey> <value name> - Delete a registry value\n"
         "-i              - Case insensitive\n"
         "-value <value name> <variable name> <BAT file> - Get value data\n"
         "-c <old> <new>  - Change old string to new string\n"
         "-beg            - Search at beginning of line (use with -c & -value)\n"
         "-replaceline    - Replace the rest of line(use with -c)\n"
         "-prompt [-pwd] <label> <variable name> <BAT file> - Prompt for input\n"
         "-broadcastchange [string] - SendMessage(HWND_BROADCAST, WM_SETTINGCHANGE, 0, [string]);\n"
         "-isPidValid <process Id> - Check whether given process Id is valid\n"
         "-upperCase <string> - Print string in all uppercase\n"
         "-randnum - Print a random number\n"
         "-crypt <string> [salt] - Crypt a string\n"
         "-launch [-hide] [-block] <file> [arguments] - Launch a file\n"
         "-localgroup - Display the local groups\n"
         "-cwd [-shortname] [-forwardslash] - Display current directory\n"
         "-shortpath <path> - Display short path of specified input path\n";
}

struct Case {
  const char *name;
  std::vector<std::string> words;
  std::string expected;  // "@usage" stands for the usage text
  int exit_code;
};

// Replaces the first marker only and leaves text without one unchanged, so a warning line can
// stand in front of the usage text.
std::string expand(const std::string &expected) {
  std::string out = expected;
  // The marker is six characters long, which is the length replaced below.
  std::size_t at = out.find("@usage");
  if (at != std::string::npos) out.replace(at, 6, usage_text());
  return out;
}

TEST(SetupcmdCommandLine, PrintsWhatEachCommandLineAsks) {
  // One character more than the longest value accepted.
  const std::string long_value(1024, 'x');
  // Some neighbours differ on purpose: process id 0 or a word gives the usage text, while -5 is
  // taken as a number and answered "no". -localgroup is listed in the usage text but is treated
  // like an unknown option. Printing the usage text still exits with 0.
  const Case cases[] = {
      {"no words", {}, "@usage", 0},
      {"shortpath without a path", {"-shortpath"}, "@usage", 0},
      {"removedir without a folder", {"-removedir", "-quiet"}, "@usage", 0},
      {"launch without a file", {"-launch"}, "@usage", 0},
      {"pid 0", {"-ispidvalid", "0"}, "@usage", 0},
      {"pid that is no number", {"-ispidvalid", "abc"}, "@usage", 0},
      {"prompt missing a value", {"-prompt", "Label", "NAME"}, "@usage", 0},
      {"value missing a value", {"-value", "a", "b", "file"}, "@usage", 0},
      {"options only", {"-i", "-r"}, "@usage", 0},
      {"listed but unknown", {"-localgroup"}, "Ignore unrecognized option: -localgroup\n@usage", 0},
      {"unknown then a command",
       {"-frob", "-uppercase", "abc"},
       "Ignore unrecognized option: -frob\nABC\n",
       0},
      {"options without regard to case", {"-UpperCase", "MiXed 1"}, "MIXED 1\n", 0},
      {"quoted words are one value",
       {"-uppercase", "\"one", "two", "three\""},
       "ONE TWO THREE\n",
       0},
      {"a quoted single word", {"-uppercase", "\"one\""}, "ONE\n", 0},
      {"a value that is no option", {"-uppercase", "-5"}, "-5\n", 0},
      {"broadcast does nothing", {"-broadcastchange", "Environment"}, "", 0},
      {"value too long", {"-uppercase", long_value}, "", 1},
      {"pid negative", {"-ispidvalid", "-5"}, "no\n", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    setupcmd_test::Result r = run(c.words);
    EXPECT_EQ(r.exit_code, c.exit_code);
    // For a refused value the table's expected text is not used; the output only has to mention
    // the limit of 1023.
    if (c.exit_code == 1) {
      EXPECT_NE(r.output.find("1023"), std::string::npos) << r.output;
      continue;
    }
    EXPECT_EQ(r.output, expand(c.expected));
  }
}

TEST(SetupcmdCommandLine, ValueOfExactlyTheLimitIsTaken) {
  // The longest value that fits. Together with the 1,024 characters in the table above, it pins
  // the limit from both sides.
  const std::string value(1023, 'a');
  setupcmd_test::Result r = run({"-uppercase", value});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, std::string(1023, 'A') + "\n");
}

TEST(SetupcmdCommandLine, CurrentFolderComesBeforeUppercase) {
  // -cwd comes before -uppercase in the dispatch order, whatever the order
  // of the words.
  setupcmd_test::Result r = run({"-uppercase", "x", "-cwd"}, "", fwtest::sandbox());
  EXPECT_EQ(r.output, fwtest::sandbox() + "\n");
}

// The local date days from now as yyyy-mm-dd.
std::string local_date(long days) {
  // Days are counted as 86,400 seconds each and only then turned into local time.
  std::time_t when = std::time(nullptr) + days * 86400;
  struct tm date;
  localtime_r(&when, &date);
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions. The line end is included
  // so that the text can be compared directly with the program's output.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d\n", date.tm_year + 1900, date.tm_mon + 1,
                date.tm_mday);
  return text;
}

TEST(SetupcmdDate, PrintsTomorrowInTheGivenFormat) {
  // The expected date is taken before and after the run. If midnight passes in between, the output
  // matches one of the two.
  std::string before = local_date(1);
  setupcmd_test::Result r = run({"-date", "yyyy-mm-dd", "1"});
  std::string after = local_date(1);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.output == before || r.output == after) << r.output;
}

TEST(SetupcmdDate, ReplacesEveryToken) {
  // 2 days back, in every token form; upper-case YY counts, upper-case M
  // and D are ordinary characters.
  setupcmd_test::Result r = run({"-date", "YY|yy|yyyy|month|mm|m|dd|d|M|D|x", "-2"});
  std::time_t when = std::time(nullptr) - 2 * 86400;
  struct tm date;
  localtime_r(&when, &date);
  static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char expected[128];
  // For 5 March 2024, tm_year is 124 and tm_mon is 2, so the line reads
  // 24|24|2024|Mar|03|3|05|5|M|D|x.
  std::snprintf(expected, sizeof expected, "%02d|%02d|%04d|%s|%02d|%d|%02d|%d|M|D|x\n",
                date.tm_year % 100, date.tm_year % 100, date.tm_year + 1900, months[date.tm_mon],
                date.tm_mon + 1, date.tm_mon + 1, date.tm_mday, date.tm_mday);
  EXPECT_EQ(r.output, expected);
  EXPECT_EQ(r.exit_code, 0);
}

std::string reference_crypt(const std::string &text, const std::string &salt) {
  // The result takes 13 characters, two of salt and eleven of hash, plus the terminating zero.
  char out[14] = {};
  // The library returns null when it rejects the salt; the text used then has no line end.
  const char *made = DES_fcrypt(text.c_str(), salt.c_str(), out);
  return made ? std::string(made) + "\n" : std::string("(null)");
}

TEST(SetupcmdCrypt, GivenSaltGivesTheTraditionalCrypt) {
  struct Vector {
    // Entries without an expected text are checked against the library only. The long password is
    // there because this kind of hash uses just the first eight characters.
    const char *text, *salt, *expected;
  } const vectors[] = {
      {"test", "aa", "aaqPiZY5xR5l.\n"}, {"foob", "ar", "arlEKn0OzVJn.\n"},
      {"", "..", "..X8NBuQ4l6uQ\n"},     {"a long password beyond eight", "Zz", nullptr},
      {"two words", "./", nullptr},
  };
  for (const Vector &v : vectors) {
    SCOPED_TRACE(v.text);
    std::vector<std::string> words = {"-crypt", v.text, v.salt};
    // An empty text is passed as a pair of quotes, which the program reads as an empty value.
    if (*v.text == '\0') words = {"-crypt", "\"\"", v.salt};
    std::string text = v.text;
    // Split into two quoted words, which the program has to join again before hashing.
    if (text == "two words") words = {"-crypt", "\"two", "words\"", v.salt};
    setupcmd_test::Result first = run(words);
    // The same text and salt must give the same hash on each run.
    setupcmd_test::Result second = run(words);
    EXPECT_EQ(first.exit_code, 0);
    EXPECT_EQ(first.output, second.output);
    EXPECT_EQ(first.output, reference_crypt(text, v.salt));
    if (v.expected) {
      EXPECT_EQ(first.output, v.expected);
    }
  }
}

TEST(SetupcmdCrypt, BadSaltFailsWithoutPrintingAValue) {
  // One salt is too short; the other is long enough but begins with bytes outside ASCII.
  for (const char *salt : {"a", "\xc3\xa9x"}) {
    setupcmd_test::Result r = run({"-crypt", "secret", salt});
    EXPECT_EQ(r.exit_code, 1) << salt;
    // The text of a null result must not leak into the output.
    EXPECT_EQ(r.output.find("(null)"), std::string::npos);
    EXPECT_EQ(r.output.rfind("Invalid salt", 0), 0u) << r.output;
  }
}

TEST(SetupcmdCrypt, RandomSaltComesFromTheSaltAlphabet) {
  setupcmd_test::Result r = run({"-crypt", "secret"});
  // Thirteen characters of hash and a line end. Asserting this first keeps the indexing below
  // within the string.
  ASSERT_EQ(r.output.size(), 14u) << r.output;
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890./";
  EXPECT_NE(alphabet.find(r.output[0]), std::string::npos);
  EXPECT_NE(alphabet.find(r.output[1]), std::string::npos);
  // The first two characters are the salt that was drawn, so hashing again with them must
  // reproduce the whole line.
  EXPECT_EQ(r.output, reference_crypt("secret", r.output.substr(0, 2)));
}

TEST(SetupcmdValues, RandomNumberIsOneNumberLine) {
  setupcmd_test::Result r = run({"-randnum"});
  EXPECT_EQ(r.exit_code, 0);
  // Calling back() on an empty string is undefined, so the test has to stop here if nothing was
  // printed.
  ASSERT_FALSE(r.output.empty());
  EXPECT_EQ(r.output.back(), '\n');
  // The value changes from run to run, so only its characters are checked: digits and line ends.
  EXPECT_EQ(r.output.find_first_not_of("0123456789\n"), std::string::npos) << r.output;
}

TEST(SetupcmdValues, PidCheckTellsLiveFromEndedProcesses) {
  // The test's own process is certain to be alive while the command runs.
  setupcmd_test::Result alive = run({"-isPidValid", std::to_string(::getpid())});
  EXPECT_EQ(alive.output, "yes\n");
  // The exit code is 1 for a live process and 0 for one that is gone, the reverse of the usual
  // meaning of success.
  EXPECT_EQ(alive.exit_code, 1);

  pid_t child = ::fork();
  // _exit ends the child at once, without running the exit handlers or flushing the buffers it
  // copied from the test process.
  if (child == 0) ::_exit(0);
  int status;
  ::waitpid(child, &status, 0);
  // The child has been waited for by now. Until then it would remain as a zombie, whose process id
  // still exists.
  setupcmd_test::Result ended = run({"-ispidvalid", std::to_string(child)});
  EXPECT_EQ(ended.output, "no\n");
  EXPECT_EQ(ended.exit_code, 0);
}

}  // namespace
