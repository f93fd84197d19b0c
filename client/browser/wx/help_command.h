// The Manager's help and report commands with their warnings.
#pragma once

class wxWindow;

// Runs the command (see fwc::RunHelpCommand) and shows the warning of a
// missing help file or of a help file nothing can show.
void RunHelpCommandIn(wxWindow *parent, int command);
