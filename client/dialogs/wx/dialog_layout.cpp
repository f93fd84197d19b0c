#include "dialogs/wx/dialog_layout.h"
#include "dialogs/wx/fit_to_text.h"

#include "res/wx/icons.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/listctrl.h>

#include <algorithm>

namespace fwdlg {

namespace {
constexpr int kMargin = 10;
constexpr int kGap = 6;
}  // namespace

wxStaticText *AddText(wxWindow *parent, wxSizer *sizer, const std::string &text, int width,
                      int id) {
  auto *label = new wxStaticText(parent, id, wx_text(text));
  if (width > 0) label->Wrap(parent->FromDIP(width));
  sizer->Add(label, 0, wxEXPAND | wxBOTTOM, kGap);
  return label;
}

wxTextCtrl *AddLabelledEdit(wxWindow *parent, wxSizer *sizer, const std::string &label, int id,
                            long style, const std::string &value) {
  sizer->Add(new wxStaticText(parent, wxID_ANY, wx_text(label)), 0, wxBOTTOM, 2);
  auto *edit = new wxTextCtrl(parent, id, wx_text(value), wxDefaultPosition,
                              wxSize(parent->FromDIP(280), -1), style);
  sizer->Add(edit, 0, wxEXPAND | wxBOTTOM, kGap);
  return edit;
}

wxSizer *ButtonRow(wxWindow *parent, std::initializer_list<std::pair<int, std::string>> buttons) {
  auto *row = new wxBoxSizer(wxHORIZONTAL);
  row->AddStretchSpacer();
  bool first = true;
  for (const auto &[id, label] : buttons) {
    auto *button = new wxButton(parent, id, wx_text(label));
    if (first) button->SetDefault();
    row->Add(button, 0, wxLEFT, first ? 0 : kGap);
    first = false;
  }
  return row;
}

void FitDialog(wxDialog *dialog, wxSizer *content) {
  auto *outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(content, 1, wxEXPAND | wxALL, dialog->FromDIP(kMargin));
  dialog->SetSizerAndFit(outer);
  // The window manager cuts a caption wider than the dialog ("Cancel
  // Ac...e Transfer"): the dialog is made wide enough for its caption in a
  // bold font, with room for the frame's icon and its three buttons.
  wxClientDC dc(dialog);
  dc.SetFont(dialog->GetFont().Bold());
  const int width = dc.GetTextExtent(dialog->GetTitle()).x + dialog->FromDIP(4 * 24);
  const wxSize size = dialog->GetSize();
  if (size.x < width) {
    dialog->SetMinSize(wxSize(width, size.y));
    dialog->SetSize(wxSize(width, size.y));
  }
}

namespace {

// A control given a wider minimum: its dialog grows (never shrinks) to the
// size its sizer now asks for, on the screen that holds it.
void grow_to_minimum(wxWindow *control, int width) {
  control->SetMinSize(wxSize(width, control->GetMinSize().GetHeight()));
  wxWindow *top = wxGetTopLevelParent(control);
  if (top == nullptr || top->GetSizer() == nullptr) return;
  const wxSize fitting = top->GetSizer()->ComputeFittingClientSize(top);
  top->SetMinClientSize(fitting);
  const wxSize client = top->GetClientSize();
  if (client.GetWidth() < fitting.GetWidth() || client.GetHeight() < fitting.GetHeight())
    top->SetClientSize(wxSize(std::max(client.GetWidth(), fitting.GetWidth()),
                              std::max(client.GetHeight(), fitting.GetHeight())));
  top->Layout();
  // A dialog that has shown already is kept on its screen as it grows.
  if (!top->IsShown()) return;
  const int display = wxDisplay::GetFromWindow(top);
  const wxRect area =
      wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
  wxRect rect = top->GetRect();
  if (rect.GetRight() > area.GetRight())
    rect.x = std::max(area.GetLeft(), area.GetRight() + 1 - rect.GetWidth());
  if (rect.GetBottom() > area.GetBottom())
    rect.y = std::max(area.GetTop(), area.GetBottom() + 1 - rect.GetHeight());
  if (rect.GetPosition() != top->GetPosition()) top->Move(rect.GetPosition());
}

}  // namespace

void FitFieldToText(wxTextCtrl *field) {
  // Room for the entry's own frame and padding beside the text.
  const int needed = field->GetTextExtent(field->GetValue()).GetWidth() + field->FromDIP(28);
  if (field->GetSize().GetWidth() >= needed && field->GetMinSize().GetWidth() >= needed) return;
  grow_to_minimum(field, needed);
}

void WidenColumnFor(wxListCtrl *list, int column, const wxString &text) {
  const int needed = list->GetTextExtent(text).GetWidth() + list->FromDIP(20);
  if (list->GetColumnWidth(column) >= needed) return;
  list->SetColumnWidth(column, needed);
  // The list grows with its columns, so that the others stay in view.
  int columns = 0;
  for (int i = 0; i < list->GetColumnCount(); ++i) columns += list->GetColumnWidth(i);
  const int frame = list->GetSize().GetWidth() - list->GetClientSize().GetWidth();
  const int wanted = columns + frame + list->FromDIP(20);  // a vertical scroll bar's room
  if (list->GetSize().GetWidth() < wanted) grow_to_minimum(list, wanted);
}

wxBitmap ProgramBitmap() { return ProgramImageBitmap(ProgramImage::kApplication, 32); }

}  // namespace fwdlg
