/*
 * Keeps one process-wide map from class name to factory and makes windows by looking a name up in
 * it. RegisterClientControlClasses fills the map and CreateControlByClassName reads it, so
 * registration has to come first: a name looked up too early, or after its removal, gives no
 * window.
 */
#include "controls/wx/control_classes.h"

#include <map>

#include "controls/wx/calendar_ctrl.h"
#include "controls/wx/calendar_popup_ctrl.h"
#include "controls/wx/static_text.h"
#include "controls/wx/time_edit.h"

namespace {

// The registered classes, process-wide; the user-interface thread alone
// creates windows, so no lock guards them.
std::map<std::string, ControlFactory, std::less<>> &control_classes() {
  // Built on the first call, whoever makes it. The transparent comparison lets find take a
  // string_view without building a string.
  static std::map<std::string, ControlFactory, std::less<>> classes;
  return classes;
}

}  // namespace

const char *RegisterControlClass(const char *class_name, ControlFactory factory) {
  // A name already present keeps its first factory; the new one is dropped without a sign to the
  // caller.
  control_classes().try_emplace(class_name, std::move(factory));
  return class_name;
}

void UnregisterControlClass(const char *class_name) {
  auto found = control_classes().find(std::string_view(class_name));
  // Erased through the iterator, since before C++23 a map's erase by key does not accept a
  // string_view.
  if (found != control_classes().end()) control_classes().erase(found);
}

bool IsControlClassRegistered(const char *class_name) {
  return control_classes().find(std::string_view(class_name)) != control_classes().end();
}

wxWindow *CreateControlByClassName(const std::string &class_name, wxWindow *parent, wxWindowID id,
                                   long style) {
  auto found = control_classes().find(class_name);
  if (found == control_classes().end()) return nullptr;
  return found->second(parent, id, style);
}

void RegisterClientControlClasses() {
  RegisterControlClass("CCalendarCtrl", [](wxWindow *parent, wxWindowID id, long style) {
    return new CCalendarCtrl(parent, id, style);
  });
  RegisterControlClass("CCalendarPopupCtrl", [](wxWindow *parent, wxWindowID id, long style) {
    return new CCalendarPopupCtrl(parent, id, style);
  });
  RegisterControlClass("CTimeEdit", [](wxWindow *parent, wxWindowID id, long style) {
    return new CTimeEdit(parent, id, style);
  });
  RegisterControlClass("CStaticText", [](wxWindow *parent, wxWindowID id, long style) {
    return new CStaticText(parent, id, wxString(), style);
  });
  RegisterControlClass("CHyperlink", [](wxWindow *parent, wxWindowID id, long style) {
    return new CHyperlink(parent, id, wxString(), style);
  });
}

void UnregisterClientControlClasses() {
  // CStaticText and CHyperlink stay registered, so these two can still be created by name
  // afterwards.
  for (const char *name : {"CCalendarCtrl", "CCalendarPopupCtrl", "CTimeEdit"})
    UnregisterControlClass(name);
}
