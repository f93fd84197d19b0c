// What the Preferences sheet reaches of the running program: the Manager
// document (start-with-the-session entry, explorer windows), the
// folder-browser system, and messages over the sheet.
#pragma once

#include <wx/window.h>

#include "prefs/prefs_hooks.h"

namespace fwc {
class CMorvexDoc;
}

class ProgramPrefsHost : public fwc::PrefsHost {
 public:
  // document may be null (no Manager document yet).
  ProgramPrefsHost(wxWindow *parent, fwc::CMorvexDoc *document)
      : parent_(parent), document_(document) {}
  void UpdateRunAtStartup() override;
  void Inform(const std::string &text) override;
  size_t ExplorerCount() override;
  void SetExplorersAutoRefresh(bool on, uint32_t seconds) override;
  void RestartBrowserSystem() override;

 private:
  wxWindow *parent_;
  fwc::CMorvexDoc *document_;
};
