// Pages and files handed to the desktop's opener (xdg-open), as one
// argument, never through a shell.
#pragma once

#include <string>

// Starts the opener without waiting for it; false when it cannot start.
bool OpenWithDesktop(const std::string &url_or_path);
// The browser services of the program: the desktop's opener; no Internet
// Explorer or Navigator automation exists on this system.
void InstallProgramBrowserServices();
