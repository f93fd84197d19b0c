/*
 * Shows a modal message box whose lines are wrapped before it is laid out. The base dialog calls
 * AddMessageDialogCheckBox during its construction of the layout, which measures each label and
 * replaces those wider than WrapWidth with the result of WrapText. ShowMessageBox then turns the
 * closing button's id into an answer flag.
 */
#include "core/wx/message_box.h"

#include <wx/display.h>
#include <wx/stattext.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kWrapChars = 64;  // the widest line, in average characters

int text_width(wxWindow *measure, const wxString &text) {
  return measure->GetTextExtent(text).GetWidth();
}

// One line of the text's own, broken at blanks; a word wider than the
// width is cut where it no longer fits.
void wrap_line(wxWindow *measure, const wxString &line, int width, std::vector<wxString> *out) {
  wxString current;
  size_t i = 0;
  while (i < line.length()) {
    size_t end = line.find(' ', i);
    if (end == wxString::npos) end = line.length();
    wxString word = line.substr(i, end - i);
    wxString candidate = current.empty() ? word : current + " " + word;
    if (text_width(measure, candidate) <= width) {
      current = candidate;
    } else {
      if (!current.empty()) out->push_back(current);
      current.clear();
      while (text_width(measure, word) > width) {
        // At least one character is taken each time, so the loop moves on even when the width is
        // less than one character.
        size_t fits = 1;
        while (fits < word.length() && text_width(measure, word.substr(0, fits + 1)) <= width)
          ++fits;
        out->push_back(word.substr(0, fits));
        word = word.substr(fits);
      }
      // The rest of a cut word stays open, so the next word can join it on the same line.
      current = word;
    }
    i = end + 1;
  }
  // An empty line adds an empty entry here, which keeps the text's blank lines.
  out->push_back(current);
}

}  // namespace

wxString WrapText(wxWindow *measure, const wxString &text, int width) {
  std::vector<wxString> lines;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    wrap_line(measure, text.substr(start, end == wxString::npos ? wxString::npos : end - start),
              width, &lines);
    if (end == wxString::npos) break;
    start = end + 1;
  }
  wxString wrapped;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) wrapped += '\n';
    wrapped += lines[i];
  }
  return wrapped;
}

ProgramMessageDialog::ProgramMessageDialog(wxWindow *parent, const wxString &message,
                                           const wxString &caption, long style)
    : wxGenericMessageDialog(parent, message, caption, style) {
  if ((style & wxYES_NO) && !(style & wxCANCEL)) SetEscapeId(wxID_NO);
}

int ProgramMessageDialog::WrapWidth() const {
  int width = GetCharWidth() * kWrapChars;
  // The parent's display is preferred, and the first display stands in when none is found.
  const int display = wxDisplay::GetFromWindow(GetParent() ? GetParent() : this);
  const int screen = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display))
                         .GetClientArea()
                         .GetWidth();
  // With characters 8 pixels wide the limit is 512; a screen 600 wide lowers it to 400, and it
  // never falls below 100.
  return std::max(100, std::min(width, screen * 2 / 3));
}

void ProgramMessageDialog::AddMessageDialogCheckBox(wxSizer *) {
  // A label stands a pixel or two wider than its text measures.
  const int width = WrapWidth() - FromDIP(4);
  for (wxWindow *child : GetChildren()) {
    auto *line = dynamic_cast<wxStaticText *>(child);
    if (line == nullptr) continue;
    // GetLabelText and SetLabelText treat the label as plain text, so an "&" in a message or path
    // is not taken as a mnemonic mark.
    const wxString text = line->GetLabelText();
    if (text_width(line, text) > width) line->SetLabelText(WrapText(line, text, width));
  }
}

int ShowMessageBox(const wxString &message, const wxString &caption, long style, wxWindow *parent) {
  ProgramMessageDialog box(parent, message, caption, style);
  switch (box.ShowModal()) {
    case wxID_YES:
      return wxYES;
    case wxID_NO:
      return wxNO;
    case wxID_CANCEL:
      return wxCANCEL;
    case wxID_HELP:
      return wxHELP;
    // Any id not listed, wxID_OK among them, answers wxOK.
    default:
      return wxOK;
  }
}
