#include "browser/wx/help_command.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#include "browser/help_pages.h"
#include "core/wx/message_box.h"
#include "res/string_ids.h"
#include "res/string_table.h"

namespace {

constexpr const char *kNoViewerText = "Cannot launch Acrobat Reader to display help.";

void warn(wxWindow *parent, const std::string &text) {
  ShowMessageBox(wxString::FromUTF8(text),
                 wxString::FromUTF8(fwc::LoadResString(fwc::kIdsAppTitle)), wxOK | wxICON_WARNING,
                 parent);
}

}  // namespace

void RunHelpCommandIn(wxWindow *parent, int command) {
  // The opener tells only as it ends, on its own thread, that nothing can
  // show the help file: the warning is then shown on the user-interface
  // thread over the program's main window (the asking one may have gone).
  auto no_viewer = [] {
    if (wxTheApp == nullptr) return;
    wxTheApp->CallAfter([] { warn(wxTheApp->GetTopWindow(), kNoViewerText); });
  };
  switch (fwc::RunHelpCommand(command, no_viewer)) {
    case fwc::HelpOutcome::kHelpFileMissing:
      warn(parent, fwc::LoadResString(10028));
      break;
    case fwc::HelpOutcome::kNoHelpViewer:
      warn(parent, kNoViewerText);
      break;
    default:
      break;
  }
}
