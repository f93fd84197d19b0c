// Folder commands, prompting and launching.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/fw_test.h"
#include "setupcmd_runner.h"

using setupcmd_test::exists;
using setupcmd_test::file_mode;
using setupcmd_test::read_file;
using setupcmd_test::run;

namespace {

// Exercises the folder, prompt and launch commands of setupcmd by running the real program against
// files built in the sandbox. Helpers create folders and shell scripts with exact modes; each test
// then passes words, and at times input or a start folder, to run() and compares the output, exit
// code and what is left on disk. The SetupcmdRemoveDir fixture gives its tests one tree with a
// link leading out of it, so that a removal going too far shows up as a lost file. Later runs in a
// test often depend on what earlier ones left, so their order matters.
std::string make_folder(const std::string &relative, mode_t mode = 0755) {
  // mkdir applies the umask to the mode it is given, so the chmod after it is what makes the mode
  // exact. Failures are not reported here; they surface in the checks of the tests.
  std::string path = fwtest::sandbox() + "/" + relative;
  ::mkdir(path.c_str(), mode);
  ::chmod(path.c_str(), mode);
  return path;
}

// Covers canonical paths: symbolic links are resolved, and a path that does not exist is an error
// with exit code 1.
TEST(SetupcmdFolders, ShortPathAndCurrentFolderAreCanonical) {
  std::string real = make_folder("real");
  ::symlink(real.c_str(), (fwtest::sandbox() + "/link").c_str());
  // The link leads to the real folder, so going up from it lands in the sandbox, and the second
  // link resolves to the real folder again.
  EXPECT_EQ(run({"-shortpath", fwtest::sandbox() + "/link/../link"}).output, real + "\n");
  setupcmd_test::Result missing = run({"-shortpath", fwtest::sandbox() + "/nothing"});
  EXPECT_EQ(missing.output, "Cannot find " + fwtest::sandbox() + "/nothing\n");
  EXPECT_EQ(missing.exit_code, 1);
  // The two modifiers of -cwd must leave the printed path as it is.
  for (std::vector<std::string> words :
       {std::vector<std::string>{"-cwd"}, {"-cwd", "-shortname", "-forwardslash"}}) {
    setupcmd_test::Result r = run(words, "", real);
    EXPECT_EQ(r.output, real + "\n");
    EXPECT_EQ(r.exit_code, 0);
  }
}

// Builds top (0755), sub (0755), deep (0777), a file and a link to an outside folder, so that each
// kind of entry has a mode which would visibly change if touched.
TEST(SetupcmdFolders, SetFolderPermGivesTheOwnerAloneAccess) {
  std::string top = make_folder("perm");
  std::string sub = make_folder("perm/sub");
  std::string deep = make_folder("perm/sub/deep", 0777);
  std::string file = fwtest::write_sandbox_file("perm/sub/file", "x");
  ::chmod(file.c_str(), 0644);
  std::string outside = make_folder("outside");
  ::symlink(outside.c_str(), (sub + "/to_outside").c_str());

  // Without -recursive only the named folder changes: top becomes 0700 while sub keeps 0755.
  EXPECT_EQ(run({"-SetFolderPerm", top}).output, "");
  EXPECT_EQ(file_mode(top), 0700);
  EXPECT_EQ(file_mode(sub), 0755);

  // The second run starts from a top folder that is already 0700 and spells the option in lower
  // case; both must be accepted.
  setupcmd_test::Result r = run({"-setfolderperm", top, "-recursive"});
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(file_mode(sub), 0700);
  EXPECT_EQ(file_mode(deep), 0700);
  EXPECT_EQ(file_mode(file), 0644);     // files are not folders
  EXPECT_EQ(file_mode(outside), 0755);  // links are not followed

  // The message ends with the system's text for a missing file.
  std::string missing = fwtest::sandbox() + "/none";
  EXPECT_EQ(run({"-SetFolderPerm", missing}).output,
            "SetFileSecurity: " + missing + ", No such file or directory\n");
}

// Builds tree/a/b/file and the link tree/a/to_outside, which points to a sibling folder holding
// one file. A removal that followed the link would destroy that file, which is why the tests read
// it back afterwards.
class SetupcmdRemoveDir : public ::testing::Test {
 protected:
  void SetUp() override {
    tree = make_folder("tree");
    make_folder("tree/a");
    make_folder("tree/a/b");
    fwtest::write_sandbox_file("tree/a/b/file", "x");
    outside = make_folder("outside");
    kept = fwtest::write_sandbox_file("outside/keep", "keep");
    ::symlink(outside.c_str(), (tree + "/a/to_outside").c_str());
  }
  std::string tree, outside, kept;
};

TEST_F(SetupcmdRemoveDir, RemovesTheTreeButNotWhatLinksPointTo) {
  setupcmd_test::Result r = run({"-removedir", "-quiet", tree});
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(exists(tree));
  // read_file gives an empty string for a file it cannot open, so this one check covers both that
  // the file exists and that its text is unchanged.
  EXPECT_EQ(read_file(kept), "keep");
}

TEST_F(SetupcmdRemoveDir, AsksUnlessQuiet) {
  // The answer is a single character with no line end. It is echoed in upper case, so "n" appears
  // as "N" after the question.
  setupcmd_test::Result no = run({"-removedir", tree}, "n");
  EXPECT_EQ(no.output, tree + ", Are you sure? (Y/N)?N\n");
  EXPECT_TRUE(exists(tree));
  setupcmd_test::Result yes = run({"-removedir", tree}, "y");
  EXPECT_EQ(yes.output, tree + ", Are you sure? (Y/N)?Y\n");
  EXPECT_FALSE(exists(tree));
  EXPECT_EQ(read_file(kept), "keep");
  // The tree went in the run before, so the command stops before asking. This message carries no
  // line end, unlike the one of -shortpath.
  setupcmd_test::Result gone = run({"-removedir", tree}, "y");
  EXPECT_EQ(gone.output, "Cannot find " + tree);
}

TEST_F(SetupcmdRemoveDir, RefusesTheRootAndDotNames) {
  for (std::string folder : {std::string("/"), std::string("//"), std::string("."),
                             std::string(".."), std::string(""), tree + "/a/..", tree + "/."}) {
    // The child starts in tree/a, so "." and ".." name folders of the fixture, and tree/a/.. is
    // the tree itself under another name. The file checked at the end would be lost if one of
    // these were accepted.
    setupcmd_test::Result r = run({"-removedir", "-quiet", folder}, "", tree + "/a");
    EXPECT_EQ(r.output, "Refusing to remove " + folder + "\n");
    EXPECT_EQ(r.exit_code, 1);
  }
  EXPECT_TRUE(exists(tree + "/a/b/file"));
}

TEST_F(SetupcmdRemoveDir, ALinkGivenIsRemovedAsALink) {
  std::string link = fwtest::sandbox() + "/link";
  ::symlink(outside.c_str(), link.c_str());
  // With a slash at the end, path lookup would go through the link to the folder behind it. The
  // command has to drop the slash to remove the link itself.
  run({"-removedir", "-quiet", link + "/"});
  EXPECT_FALSE(exists(link));
  EXPECT_EQ(read_file(kept), "keep");
}

TEST(SetupcmdPrompt, WritesTheAnswerIntoTheBatchFile) {
  std::string batch = fwtest::sandbox() + "/answer.bat";
  for (bool hidden : {false, true}) {
    // The three quoted words are joined with spaces and lose their quotes, giving the label "Your
    // name: " with its trailing space.
    std::vector<std::string> words = {"-prompt", "\"Your", "name:", "\"", "NAME", batch};
    if (hidden) words.insert(words.begin(), "-pwd");
    // Only the first line counts: its carriage return is dropped and "next line" is ignored.
    setupcmd_test::Result r = run(words, "two words\r\nnext line\n");
    EXPECT_EQ(r.output, "Your name: \n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file(batch), "set NAME=two words");
  }
}

TEST(SetupcmdPrompt, RefusesBadNamesAndOverlongInput) {
  std::string batch = fwtest::sandbox() + "/answer.bat";
  setupcmd_test::Result bad = run({"-prompt", "Label", "9X", batch}, "x\n");
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(bad.output, "Invalid variable name (9X)\n");
  // A carriage return inside the line, not just before its end, makes the input invalid.
  setupcmd_test::Result cr = run({"-prompt", "L", "X", batch}, "a\rdel x\n");
  EXPECT_EQ(cr.exit_code, 1);
  setupcmd_test::Result big = run({"-prompt", "L", "X", batch}, std::string(600, 'a') + "\n");
  EXPECT_EQ(big.exit_code, 1);
  // This check must come before the next run, which succeeds and creates the file.
  EXPECT_FALSE(exists(batch));
  // 511 characters are accepted and arrive whole, while the 600 above are refused.
  setupcmd_test::Result fits = run({"-prompt", "L", "X", batch}, std::string(511, 'a') + "\n");
  EXPECT_EQ(fits.exit_code, 0);
  EXPECT_EQ(read_file(batch), "set X=" + std::string(511, 'a'));
}

// The file needs its execute bits to be started directly, and the first line names the shell that
// runs the body.
std::string write_script(const std::string &relative, const std::string &body) {
  std::string path = fwtest::write_sandbox_file(relative, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST(SetupcmdLaunch, BlockWaitsAndReturnsTheProgramsResult) {
  std::string folder = make_folder("bin");
  // The script writes to a relative path, so finding out.txt in bin shows that the program was
  // started in its own folder. Each argument goes on its own bracketed line, which makes wrong
  // splitting or joining visible.
  std::string script = write_script(
      "bin/tool", "pwd > out.txt\nfor a in \"$@\"; do echo \"[$a]\" >> out.txt; done\nexit 7\n");
  setupcmd_test::Result r =
      run({"-launch", "-block", script, "one two", "$(touch pwned)", "-x", "\"q\""});
  EXPECT_EQ(r.output, script + " launched successfully.\n");
  // With -block the exit code is the script's own 7, not a plain success.
  EXPECT_EQ(r.exit_code, 7);
  EXPECT_EQ(read_file(folder + "/out.txt"),
            folder + "\n[one two]\n[$(touch pwned)]\n[-x]\n[\"q\"]\n");
  // Had a shell expanded the third argument, touch would have created this file in the script's
  // folder.
  EXPECT_FALSE(exists(folder + "/pwned"));
}

TEST(SetupcmdLaunch, HideSendsTheOutputAway) {
  std::string script = write_script("loud", "echo LOUD\nexit 0\n");
  setupcmd_test::Result r = run({"-hide", "-launch", "-block", script});
  // The script's LOUD must be absent, while setupcmd's own message still comes through.
  EXPECT_EQ(r.output, script + " launched successfully.\n");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(SetupcmdLaunch, MissingOrUnassociatedFilesFail) {
  std::string missing = fwtest::sandbox() + "/missing";
  std::string plain = fwtest::write_sandbox_file("notes.unknownext", "text");
  // Three ways to fail: a path that does not exist, a text file with no program for its extension,
  // and a bare name that is not found.
  for (const std::string &file : {missing, plain, std::string("no-such-program-anywhere")}) {
    setupcmd_test::Result r = run({"-launch", file});
    EXPECT_EQ(r.output, file + " launched unsuccessfully.\n");
    EXPECT_EQ(r.exit_code, 1);
  }
}

}  // namespace
