#include "core/wx/toolkit_state.h"

#include <gtk/gtk.h>
#include <wx/module.h>

namespace fwc {

namespace {

// The toolkit's list of its modules, protected in their base class.
class ToolkitModules : public wxModule {
 public:
  static wxModule *Find(const wxString &class_name) {
    for (wxModule *module : ms_modules) {
      const wxClassInfo *info = module->GetClassInfo();
      if (info != nullptr && class_name == info->GetClassName()) return module;
    }
    return nullptr;
  }
};

}  // namespace

// The settings' class exists once the first settings object was made.
bool ToolkitMadeNoWindow() { return g_type_class_peek(GTK_TYPE_SETTINGS) == nullptr; }

void LeaveOutUnusedToolkitTeardown() {
  if (!ToolkitMadeNoWindow()) return;
  wxModule *settings = ToolkitModules::Find("wxSystemSettingsModule");
  if (settings == nullptr) return;
  // Taken off the list and deleted without its teardown.
  wxModule::UnregisterModule(settings);
}

}  // namespace fwc
