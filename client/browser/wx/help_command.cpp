#include "browser/wx/help_command.h"

#include <wx/msgdlg.h>

#include "browser/help_pages.h"
#include "core/wx/message_box.h"
#include "res/string_ids.h"
#include "res/string_table.h"

void RunHelpCommandIn(wxWindow *parent, int command) {
  std::string text;
  switch (fwc::RunHelpCommand(command)) {
    case fwc::HelpOutcome::kHelpFileMissing:
      text = fwc::LoadResString(10028);
      break;
    case fwc::HelpOutcome::kNoHelpViewer:
      text = "Cannot launch Acrobat Reader to display help.";
      break;
    default:
      return;
  }
  ShowMessageBox(wxString::FromUTF8(text),
                 wxString::FromUTF8(fwc::LoadResString(fwc::kIdsAppTitle)), wxOK | wxICON_WARNING,
                 parent);
}
