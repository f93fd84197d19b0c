// The client's own controls by class name: dialogs that are described by
// the names of their controls create them here. Each class is registered
// with a factory under its name; the application registers its classes at
// start-up and removes some of them again at its end.
#pragma once

#include <wx/window.h>

#include <functional>
#include <string>

using ControlFactory = std::function<wxWindow *(wxWindow *parent, wxWindowID id, long style)>;

// Registers the factory under the name unless that name is registered
// already; the name.
const char *RegisterControlClass(const char *class_name, ControlFactory factory);
void UnregisterControlClass(const char *class_name);
bool IsControlClassRegistered(const char *class_name);

// A new window of the class named, or nullptr when no such class is
// registered.
wxWindow *CreateControlByClassName(const std::string &class_name, wxWindow *parent, wxWindowID id,
                                   long style = 0);

// What the application registers when it starts: "CCalendarCtrl",
// "CCalendarPopupCtrl", "CTimeEdit", "CStaticText" and "CHyperlink"
// ("CStaticDivider" is made only directly); and removes when it ends:
// "CCalendarCtrl", "CCalendarPopupCtrl" and "CTimeEdit".
void RegisterClientControlClasses();
void UnregisterClientControlClasses();
