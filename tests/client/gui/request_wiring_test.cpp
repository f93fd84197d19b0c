// The program's requests as a user meets them, on a display of its own: a
// local file named on the command line opens Send Files, whose Connection
// Profiles list offers the explore profiles; an upload URL alone opens the
// list of files to send; "Ask for file location"
// prompts for the place of a download; "Show Explore Profiles upon
// startup" opens the profiles dialog at a start without words.
// Screenshots go into the build folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "client_test_files.h"
#include "common/fw_test.h"
#include "gui/gui_session.h"
#include "peers/real_peers.h"
#include "program_runner.h"

namespace {

namespace fs = std::filesystem;

class RequestWiringTest : public ::testing::Test {
 protected:
  std::map<std::string, std::optional<std::string>> environment(const std::string &log) {
    return program_environment(display_.name(), sandbox_ + "/" + log);
  }
  std::string find_window(const std::string &name) {
    return visible_window_on(display_.name(), name, 0);
  }
  std::string log(const std::string &name) {
    return fwtest::read_whole_file(sandbox_ + "/" + name);
  }
  // Without a window manager the keys go to the window under the pointer
  // once the program has taken the pointer's coming in.
  void point_into(const std::string &window) {
    xdotool(display_.name(), {"mousemove", "--window", window, "20", "20"});
    events_handled(display_.name(), window, kPatienceMs);
  }
  // Keys the program has handled when this returns.
  void keys(const std::string &window, const std::vector<std::string> &names) {
    for (const std::string &name : names) {
      xdotool(display_.name(), {"key", name});
      events_handled(display_.name(), window, kPatienceMs);
    }
  }
  // A click at a place of the window, handled when this returns.
  void click(const std::string &window, int x, int y) {
    xdotool(display_.name(),
            {"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
    events_handled(display_.name(), window, kPatienceMs);
  }
  void type(const std::string &window, const std::string &text) {
    xdotool(display_.name(), {"type", "--delay", "20", text});
    events_handled(display_.name(), window, kPatienceMs);
  }
  // A profile value of the program (a number) in the registry store, as
  // the Preferences sheet leaves it.
  void store_profile_number(const std::string &section, const std::string &name, int value) {
    ASSERT_EQ("", store_profile_value(section, name, std::to_string(value), true));
  }

  VirtualDisplay display_;
  const std::string sandbox_ = fwtest::sandbox();
};

// fwclient FILE: the Send Files request dialog opens over the Manager, its
// profile list offers the explore profiles (a local one is left out), the
// first choice fills the server's parts, OK sends the file and the
// -quitWhenDone program ends once it is sent.
TEST_F(RequestWiringTest, ALocalFileOnTheCommandLineIsSentWhereSendFilesSays) {
  ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
  std::unique_ptr<fwpeers::ServerProcess> ftp = fwpeers::start_pyftpdlib();
  ASSERT_TRUE(ftp) << "pyftpdlib did not start";
  fs::create_directories(ftp->root() + "/in");
  write_sandbox_site_profile(sandbox_);
  {
    std::ofstream profiles(
        fs::path(std::getenv("XDG_CONFIG_HOME")) / "Nembrix" / "ExploreProfiles.txt",
        std::ios::app);
    profiles << "\nName=Upload Site\nProtocol=ftp\nAddress=127.0.0.1\nPort=" << ftp->port()
             << "\nUser=" << fwpeers::kUser << "\nPassword=" << fwpeers::kPassword
             << "\nStartPath=/in/\n";
  }
  const std::string file = fwtest::write_sandbox_file("report.txt", "sent by hand\n");

  fwtest::ProgramRun run = fwtest::start_program(
      FWCLIENT_PATH, {"-quitWhenDone", "-prefNoAskSched", file}, environment("send.log"));
  ASSERT_GT(run.pid, 0);
  const std::string dialog = visible_window_on(display_.name(), "Send Files");
  ASSERT_FALSE(dialog.empty()) << abandoned_program_report(run, sandbox_ + "/send.log");
  window_drawn(display_.name(), dialog);
  // The profile list (the first row) opened with a click, its first
  // profile taken with the keys.
  click(dialog, 325, 16);
  keys(dialog, {"Down", "Return"});
  window_drawn(display_.name(), dialog);
  screenshot(display_.name(), "fwclient_send_file_from_command_line");
  // OK, at the bottom right (the dialog goes: nothing of it to wait for).
  xdotool(display_.name(), {"mousemove", "--window", dialog, "448", "265", "click", "1"});
  fwtest::ProgramResult result = fwtest::wait_program(run, kPatienceMs);
  EXPECT_EQ(0, result.exit_code) << result.stderr_text << log("send.log");
  EXPECT_EQ("sent by hand\n", fwtest::read_whole_file(ftp->root() + "/in/report.txt"))
      << log("send.log");
}

// An upload URL alone opens Send Files for it: the files added through the
// file chooser (each row with its file's icon) go as one entry of both
// files, and the -quitWhenDone program ends once they are sent.
TEST_F(RequestWiringTest, AnUploadURLAloneOpensSendFilesWhoseRowsGoAsOneEntry) {
  ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
  std::unique_ptr<fwpeers::ServerProcess> ftp = fwpeers::start_pyftpdlib();
  ASSERT_TRUE(ftp) << "pyftpdlib did not start";
  fs::create_directories(ftp->root() + "/in");
  const std::string first = fwtest::write_sandbox_file("first.txt", "first\n");
  const std::string second = fwtest::write_sandbox_file("second.png", "second\n");
  const std::string url = std::string("ftpu://") + fwpeers::kUser + ":" + fwpeers::kPassword +
                          "@127.0.0.1:" + std::to_string(ftp->port()) + "/in/";

  fwtest::ProgramRun run = fwtest::start_program(
      FWCLIENT_PATH, {"-quitWhenDone", "-prefNoAskSched", url}, environment("files.log"));
  ASSERT_GT(run.pid, 0);
  const std::string dialog = visible_window_on(display_.name(), "Send File\\(s\\)");
  ASSERT_FALSE(dialog.empty()) << abandoned_program_report(run, sandbox_ + "/files.log");
  for (const std::string &file : {first, second}) {
    point_into(dialog);
    keys(dialog, {"alt+a"});
    const std::string chooser = visible_window_on(display_.name(), "Select a file");
    ASSERT_FALSE(chooser.empty()) << "Add Files opened no file chooser";
    point_into(chooser);
    window_drawn(display_.name(), chooser);
    // The location field, opened and emptied by keys: a typed '/' opens it
    // only a while later, and what is typed before goes to the list's search.
    keys(chooser, {"ctrl+l", "ctrl+a"});
    type(chooser, file);
    keys(chooser, {"Return"});
    ASSERT_TRUE(wait_until([&] { return find_window("Select a file").empty(); }));
  }
  point_into(dialog);
  window_drawn(display_.name(), dialog);
  screenshot(display_.name(), "fwclient_send_files_two_rows");
  keys(dialog, {"alt+s"});
  fwtest::ProgramResult result = fwtest::wait_program(run, kPatienceMs);
  EXPECT_EQ(0, result.exit_code) << result.stderr_text << log("files.log");
  EXPECT_EQ("first\n", fwtest::read_whole_file(ftp->root() + "/in/first.txt")) << log("files.log");
  EXPECT_EQ("second\n", fwtest::read_whole_file(ftp->root() + "/in/second.png"));
  EXPECT_EQ(1u, entry_cache_files(sandbox_).size()) << "one entry for the batch";
}

// Add Folder with a wildcard typed in the folder chooser: the files of the
// folder that the wildcard takes go into the destination, the others are
// not sent.
TEST_F(RequestWiringTest, AFolderWithAWildcardSendsTheFilesItTakes) {
  ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
  std::unique_ptr<fwpeers::ServerProcess> ftp = fwpeers::start_pyftpdlib();
  ASSERT_TRUE(ftp) << "pyftpdlib did not start";
  fs::create_directories(ftp->root() + "/in");
  const std::string docs = sandbox_ + "/docs";
  fs::create_directories(docs);
  for (const char *name : {"a.txt", "b.txt", "c.bin"})
    std::ofstream(docs + "/" + name, std::ios::binary) << name << "\n";
  // The chooser starts where the last folder was taken.
  ASSERT_EQ("", store_profile_value("SendFilesDlg", "LastPath", docs, false));
  const std::string url = std::string("ftpu://") + fwpeers::kUser + ":" + fwpeers::kPassword +
                          "@127.0.0.1:" + std::to_string(ftp->port()) + "/in/";

  fwtest::ProgramRun run = fwtest::start_program(
      FWCLIENT_PATH, {"-quitWhenDone", "-prefNoAskSched", url}, environment("folder.log"));
  ASSERT_GT(run.pid, 0);
  const std::string dialog = visible_window_on(display_.name(), "Send File\\(s\\)");
  ASSERT_FALSE(dialog.empty()) << abandoned_program_report(run, sandbox_ + "/folder.log");
  point_into(dialog);
  keys(dialog, {"alt+f"});
  const std::string chooser = visible_window_on(display_.name(), "Select Folder");
  ASSERT_FALSE(chooser.empty()) << "Add Folder opened no folder chooser";
  point_into(chooser);
  window_drawn(display_.name(), chooser);
  keys(chooser, {"alt+w"});
  type(chooser, "*.txt");
  window_drawn(display_.name(), chooser);
  screenshot(display_.name(), "fwclient_send_folder_wildcard_chooser");
  keys(chooser, {"Return"});
  ASSERT_TRUE(wait_until([&] { return find_window("Select Folder").empty(); }));
  point_into(dialog);
  window_drawn(display_.name(), dialog);
  screenshot(display_.name(), "fwclient_send_folder_wildcard_row");
  keys(dialog, {"alt+s"});
  fwtest::ProgramResult result = fwtest::wait_program(run, kPatienceMs);
  EXPECT_EQ(0, result.exit_code) << result.stderr_text << log("folder.log");
  EXPECT_EQ("a.txt\n", fwtest::read_whole_file(ftp->root() + "/in/a.txt")) << log("folder.log");
  EXPECT_EQ("b.txt\n", fwtest::read_whole_file(ftp->root() + "/in/b.txt"));
  EXPECT_FALSE(fs::exists(ftp->root() + "/in/c.bin")) << "the wildcard does not take it";
  EXPECT_TRUE(fs::exists(docs + "/a.txt")) << "sent, not moved";
}

// -prefAskLoc: a download bound for the download folder asks where it goes
// first ("Receive File and Save As"), and lands where the user said, under
// the name typed.
TEST_F(RequestWiringTest, AskForFileLocationPromptsForTheDownloadsPlace) {
  ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
  std::unique_ptr<fwpeers::ServerProcess> web = fwpeers::start_nginx();
  ASSERT_TRUE(web) << "nginx did not start";
  std::ofstream(web->root() + "/asked.bin", std::ios::binary) << "asked for\n";
  const std::string chosen = sandbox_ + "/chosen";
  fs::create_directories(chosen);
  const std::string url = "http://127.0.0.1:" + std::to_string(web->port()) + "/asked.bin";

  // (-prefDefPath would turn the asking off again.)
  fwtest::ProgramRun run =
      fwtest::start_program(FWCLIENT_PATH, {"-quitWhenDone", "-prefNoAskSched", "-prefAskLoc", url},
                            environment("ask.log"));
  ASSERT_GT(run.pid, 0);
  const std::string prompt = visible_window_on(display_.name(), "Receive File and Save As");
  ASSERT_FALSE(prompt.empty()) << abandoned_program_report(run, sandbox_ + "/ask.log");
  point_into(prompt);
  window_drawn(display_.name(), prompt);
  screenshot(display_.name(), "fwclient_receive_save_as_prompt");
  // The name field holds the file's name: a whole path typed over it.
  keys(prompt, {"ctrl+a"});
  type(prompt, chosen + "/renamed.bin");
  keys(prompt, {"Return"});
  fwtest::ProgramResult result = fwtest::wait_program(run, kPatienceMs);
  EXPECT_EQ(0, result.exit_code) << result.stderr_text << log("ask.log");
  EXPECT_EQ("asked for\n", fwtest::read_whole_file(chosen + "/renamed.bin")) << log("ask.log");
  EXPECT_EQ(1u, std::distance(fs::directory_iterator(chosen), fs::directory_iterator()));
}

// Explorer/ShowProfilesOnStartup on: a start without words opens the
// explore profiles dialog over the Manager.
TEST_F(RequestWiringTest, ShowExploreProfilesUponStartupOpensThemAtAPlainStart) {
  ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
  write_sandbox_site_profile(sandbox_);
  store_profile_number("Explorer", "ShowProfilesOnStartup", 1);

  fwtest::ProgramRun run = fwtest::start_program(FWCLIENT_PATH, {}, environment("plain.log"));
  ASSERT_GT(run.pid, 0);
  const std::string profiles = visible_window_on(display_.name(), "Profiles - New Explore");
  ASSERT_FALSE(profiles.empty()) << abandoned_program_report(run, sandbox_ + "/plain.log");
  window_drawn(display_.name(), profiles);
  screenshot(display_.name(), "fwclient_profiles_at_startup");

  fwtest::ProgramRun quit = fwtest::start_program(FWCLIENT_PATH, {"/quit"}, environment("q.log"));
  EXPECT_EQ(0, fwtest::wait_program(quit, kPatienceMs).exit_code);
  fwtest::ProgramResult result = fwtest::wait_program(run, kPatienceMs);
  EXPECT_EQ(0, result.exit_code) << result.stderr_text;
}

}  // namespace
