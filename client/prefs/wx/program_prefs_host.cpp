/*
 * Passes the Preferences sheet's requests on to the Manager document, the open explorer windows
 * and the folder-browser system, keeping no state but two borrowed pointers.
 */
#include "prefs/wx/program_prefs_host.h"

// The generic message box's header needs the message box base first.
#include <wx/msgdlg.h>

#include <fwsdk/Error.h>

#include "core/program_hosts.h"
#include "core/wx/message_box.h"
#include "explorer/wx/explore_frame.h"
#include "queue/manager_document.h"
#include "res/string_ids.h"
#include "res/string_table.h"

void ProgramPrefsHost::UpdateRunAtStartup() {
  // Without a document there is no queue to bring the autostart entry in line with, so the call
  // does nothing.
  if (document_ != nullptr) document_->UpdateRunAtStartup();
}

void ProgramPrefsHost::Inform(const std::string &text) {
  ProgramMessageDialog message(wxGetTopLevelParent(parent_), wxString::FromUTF8(text),
                               wxString::FromUTF8(fwc::LoadResString(fwc::kIdsAppTitle)),
                               wxOK | wxICON_INFORMATION);
  message.ShowModal();
}

size_t ProgramPrefsHost::ExplorerCount() { return fwexplore::OpenExploreWindows().size(); }

void ProgramPrefsHost::SetExplorersAutoRefresh(bool on, uint32_t seconds) {
  for (fwexplore::CFtpBrowser *explorer : fwexplore::OpenExploreWindows())
    explorer->SetAutoRefresh(on, seconds);
}

void ProgramPrefsHost::RestartBrowserSystem() {
  // The folder browser starts again with the browse options as saved.
  fwc::ProgramSdkHost sdk;
  sdk.BrowserSystemExit();
  Err result = sdk.BrowserSystemInit();
  // A failed start is only reported: the method returns nothing, so the sheet cannot tell and
  // carries on.
  if (result != 0) Error("The folder browser did not start again: error %d", result);
}
