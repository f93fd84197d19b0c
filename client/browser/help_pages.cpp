/*
 * Maps a help command to a file or page and opens it. Quick Help hands a local PDF to the
 * desktop's opener, or to a shell browser when no opener is installed; the other commands read an
 * address from the registry and go through the default browser. The outcome tells only what is
 * known on return, as a missing viewer may be reported later through no_viewer.
 */
#include "browser/help_pages.h"

#include <sys/stat.h>

#include "browser/browser_startup.h"
#include "core/command_ids.h"
#include "core/path_macros.h"
#include "core/profile_settings.h"
#include "explorer/shell_file_ops.h"

namespace fwc {

namespace {

std::string app_value(const char *name) { return GetRegistryString(GetAppRegistryKey(), name, ""); }

}  // namespace

std::string LocalHelpFilePath() {
  return ExpandPathMacros("<_APP_DIR_>/<_APP_HELPDIR_>/") + "FWClientHelp.pdf";
}

HelpOutcome RunHelpCommand(int command, std::function<void()> no_viewer) {
  std::string page;
  switch (command) {
    case kCmdQuickHelp: {
      const std::string path = LocalHelpFilePath();
      struct stat st;
      // A missing file or a folder of that name ends here, before an opener is started.
      if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return HelpOutcome::kHelpFileMissing;
      // The file goes to the desktop's opener, as any document would; an
      // opener that finds no application for it says so as it ends.
      const BrowserServices &services = GetBrowserServices();
      if (services.open_file) {
        // The callback takes over no_viewer because it may run after this function has returned.
        auto failed = [no_viewer = std::move(no_viewer)](int status) {
          if (status == kOpenerNoHandler && no_viewer) no_viewer();
        };
        return services.open_file(path, std::move(failed)) ? HelpOutcome::kOpened
                                                           : HelpOutcome::kNoHelpViewer;
      }
      std::unique_ptr<CBrowser> shell = CreateBrowser(kBrowserShell);
      return shell->OpenURL(path, nullptr, -1) ? HelpOutcome::kOpened : HelpOutcome::kNoHelpViewer;
    }
    case kCmdHelpPage:
      page = app_value("HelpURL");
      break;
    case kCmdReport:
      page = app_value("ReportURL");
      if (page.empty()) return HelpOutcome::kNothingToOpen;
      // The report query is empty in this build.
      OpenInDefaultBrowserWithQuery(page, "");
      return HelpOutcome::kOpened;
    case kCmdFrontPage:
      page = app_value("FrontURL");
      break;
    default:
      return HelpOutcome::kNothingToOpen;
  }
  if (page.empty()) return HelpOutcome::kNothingToOpen;
  // kOpened means only that the page was handed over; the browser's own result is not looked at.
  OpenInDefaultBrowser(page);
  return HelpOutcome::kOpened;
}

}  // namespace fwc
