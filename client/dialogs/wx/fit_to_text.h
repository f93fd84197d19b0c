// Fields and list columns that grow to show the whole of a text.
#pragma once

#include <wx/string.h>

class wxListCtrl;
class wxTextCtrl;

namespace fwdlg {

// A one-line field made wide enough for the whole of its text (never
// narrower); its dialog grows with it when it must.
void FitFieldToText(wxTextCtrl *field);

// A column of a report list made wide enough for a text of one of its
// rows (never narrower).
void WidenColumnFor(wxListCtrl *list, int column, const wxString &text);

}  // namespace fwdlg
