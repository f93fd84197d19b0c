#include "browser/help_pages.h"

#include <fwsdk/OS.h>
#include <fwsdk/Registry.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "browser_test_seeds.h"
#include "core/command_ids.h"
#include "core/profile_settings.h"
#include "help_file_turn.h"

namespace {

// The Manager's help commands reach the pages through the browser objects;
// no application browser is chosen here, so the plain one opens them.
TEST(HelpPages, TheCommandsOpenTheirPagesOrSayWhatIsMissing) {
  ASSERT_EQ(OS_Init("Ferrowyn", 3, "Nembrix", 0), 0);
  HelpFileTurn turn;
  browser_seed::Stand_ins stand_ins(false);
  const std::string key = fwc::GetAppRegistryKey();

  struct Case {
    int command;
    fwc::HelpOutcome outcome;
    const char *opened;  // "" nothing
  } without_settings[] = {
      {fwc::kCmdQuickHelp, fwc::HelpOutcome::kHelpFileMissing, ""},
      {fwc::kCmdHelpPage, fwc::HelpOutcome::kNothingToOpen, ""},
      {fwc::kCmdReport, fwc::HelpOutcome::kNothingToOpen, ""},
      {fwc::kCmdFrontPage, fwc::HelpOutcome::kNothingToOpen, ""},
      {fwc::kCmdAbout, fwc::HelpOutcome::kNothingToOpen, ""},
  };
  for (const Case &c : without_settings)
    EXPECT_EQ(fwc::RunHelpCommand(c.command), c.outcome) << c.command;
  EXPECT_TRUE(stand_ins.opened.empty());

  browser_seed::set(key, "HelpURL", "http://127.0.0.1/help/");
  browser_seed::set(key, "ReportURL", "http://127.0.0.1/report");
  browser_seed::set(key, "FrontURL", "http://127.0.0.1/");
  const std::string help_file = fwc::LocalHelpFilePath();
  std::filesystem::create_directories(std::filesystem::path(help_file).parent_path());
  { std::ofstream(help_file) << "%PDF-1.4\n"; }
  Case with_settings[] = {
      {fwc::kCmdQuickHelp, fwc::HelpOutcome::kOpened, ""},
      {fwc::kCmdHelpPage, fwc::HelpOutcome::kOpened, "http://127.0.0.1/help/"},
      {fwc::kCmdReport, fwc::HelpOutcome::kOpened, "http://127.0.0.1/report?"},
      {fwc::kCmdFrontPage, fwc::HelpOutcome::kOpened, "http://127.0.0.1/"},
  };
  for (const Case &c : with_settings) {
    stand_ins.opened.clear();
    EXPECT_EQ(fwc::RunHelpCommand(c.command), c.outcome) << c.command;
    ASSERT_EQ(stand_ins.opened.size(), 1u) << c.command;
    EXPECT_EQ(stand_ins.opened[0], *c.opened ? c.opened : help_file);
  }
  // A help file nothing can show.
  fwc::BrowserServices refusing;
  refusing.open_page = [](const std::string &) { return false; };
  fwc::SetBrowserServices(refusing);
  EXPECT_EQ(fwc::RunHelpCommand(fwc::kCmdQuickHelp), fwc::HelpOutcome::kNoHelpViewer);
  std::filesystem::remove(help_file);
  std::filesystem::create_directory(help_file);
  EXPECT_EQ(fwc::RunHelpCommand(fwc::kCmdQuickHelp), fwc::HelpOutcome::kHelpFileMissing)
      << "a folder of the name is no help file";
  std::filesystem::remove(help_file);
  std::filesystem::remove(std::filesystem::path(help_file).parent_path());
  OS_Exit(0);
}

// The desktop's opener of the help file may find no application for it
// only as it ends: the command has answered by then, and the user is told
// through the callback; any other failure of the opener is not that.
TEST(HelpPages, AnOpenerWithNoApplicationForTheHelpFileSaysSoLater) {
  ASSERT_EQ(OS_Init("Ferrowyn", 3, "Nembrix", 0), 0);
  HelpFileTurn turn;
  const std::string help_file = fwc::LocalHelpFilePath();
  std::filesystem::create_directories(std::filesystem::path(help_file).parent_path());
  { std::ofstream(help_file) << "%PDF-1.4\n"; }
  struct Case {
    bool started;
    int status;  // the opener's exit status, 0 for success
    fwc::HelpOutcome outcome;
    bool told;
  } cases[] = {
      {true, 0, fwc::HelpOutcome::kOpened, false},
      {true, 3, fwc::HelpOutcome::kOpened, true},
      {true, 4, fwc::HelpOutcome::kOpened, false},
      {false, 0, fwc::HelpOutcome::kNoHelpViewer, false},
  };
  for (const Case &c : cases) {
    std::vector<std::string> opened;
    fwc::BrowserServices services;
    services.open_file = [&](const std::string &path, std::function<void(int)> failed) {
      opened.push_back(path);
      if (c.started && c.status != 0) failed(c.status);
      return c.started;
    };
    fwc::SetBrowserServices(services);
    bool told = false;
    EXPECT_EQ(fwc::RunHelpCommand(fwc::kCmdQuickHelp, [&] { told = true; }), c.outcome) << c.status;
    EXPECT_EQ(opened, std::vector<std::string>{help_file});
    EXPECT_EQ(told, c.told) << c.status;
  }
  fwc::SetBrowserServices({});
  std::filesystem::remove(help_file);
  std::filesystem::remove(std::filesystem::path(help_file).parent_path());
  OS_Exit(0);
}

}  // namespace
