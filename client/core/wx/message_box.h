// The program's message boxes: the toolkit's own box (it behaves the same
// on every desktop, with or without a window manager) whose text is wrapped
// to a readable width, long words and paths included.
#pragma once

#include <wx/msgdlg.h>
// After wx/msgdlg.h, which it builds on.
#include <wx/generic/msgdlgg.h>

#include <string>

class ProgramMessageDialog : public wxGenericMessageDialog {
 public:
  // Escape answers No in a box of Yes and No alone (the toolkit's would
  // answer Yes).
  ProgramMessageDialog(wxWindow *parent, const wxString &message, const wxString &caption,
                       long style);

  // The widest a line of the text may stand, in pixels.
  int WrapWidth() const;

 protected:
  // Called as the box lays out, once its text lines exist.
  void AddMessageDialogCheckBox(wxSizer *sizer) override;
};

// The text broken into lines of at most width pixels as the window's font
// measures them: at blanks where it can, inside a word longer than the
// width; the text's own line ends are kept.
wxString WrapText(wxWindow *measure, const wxString &text, int width);

// A message box with the program's wrapping: wxOK, wxYES, wxNO or wxCANCEL,
// as the toolkit's wxMessageBox answers.
int ShowMessageBox(const wxString &message, const wxString &caption, long style,
                   wxWindow *parent = nullptr);
