// What the dialogs of this area share in their windows: text conversion,
// the labelled fields and button rows they are built from, the program's
// icon.
#pragma once

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace fwdlg {

inline wxString wx_text(const std::string &text) { return wxString::FromUTF8(text); }
inline std::string utf8_of(const wxString &text) { return text.utf8_string(); }

// A text of the dialog, wrapped to width pixels (no wrap for -1).
wxStaticText *AddText(wxWindow *parent, wxSizer *sizer, const std::string &text, int width,
                      int id = wxID_ANY);

// A label above a one-line edit; the edit is returned.
wxTextCtrl *AddLabelledEdit(wxWindow *parent, wxSizer *sizer, const std::string &label, int id,
                            long style = 0, const std::string &value = "");

// The button row at the foot of a dialog: the buttons in the given order
// (id, label), the first one the default, aligned right.
wxSizer *ButtonRow(wxWindow *parent, std::initializer_list<std::pair<int, std::string>> buttons);

// Lays the dialog out around its sizer (with the outer margin) and fits it.
void FitDialog(wxDialog *dialog, wxSizer *content);

// Builds the dialog from the arguments, runs it modally and gives its
// answer.
template <typename Dialog, typename... Args> auto AnswerOf(Args &&...args) {
  Dialog dialog(std::forward<Args>(args)...);
  dialog.ShowModal();
  return dialog.answer();
}

// The program's icon, for windows that show it.
wxBitmap ProgramBitmap();

}  // namespace fwdlg
