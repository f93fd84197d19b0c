// The help and report pages of the Manager's commands, opened through the
// default browser: the local help file, the help page, the report page with
// its query and the front page. Their addresses are registry values under
// the application's key; none is built in.
#pragma once

#include <functional>
#include <string>

namespace fwc {

// What a help command did, for the window to show.
enum class HelpOutcome { kOpened, kNothingToOpen, kHelpFileMissing, kNoHelpViewer };

// The local help file: "<program folder>/help/FWClientHelp.pdf".
std::string LocalHelpFilePath();
// Runs one of the commands 32802 (Quick Help), 32800 (help page), 20900
// (report) and 32796 (front page); other commands give kNothingToOpen.
// The help file's opener learns only later that the desktop has nothing to
// show it with: no_viewer is then called, on the opener's thread.
HelpOutcome RunHelpCommand(int command, std::function<void()> no_viewer = {});

}  // namespace fwc
