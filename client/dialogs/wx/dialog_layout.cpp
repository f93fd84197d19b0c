#include "dialogs/wx/dialog_layout.h"
#include "dialogs/wx/fit_to_text.h"

#include "res/wx/icons.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dcclient.h>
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

void FitFieldToText(wxTextCtrl *field) {
  // Room for the entry's own frame and padding beside the text.
  const int needed = field->GetTextExtent(field->GetValue()).GetWidth() + field->FromDIP(28);
  if (field->GetSize().GetWidth() >= needed && field->GetMinSize().GetWidth() >= needed) return;
  field->SetMinSize(wxSize(needed, field->GetMinSize().GetHeight()));
  wxWindow *top = wxGetTopLevelParent(field);
  if (top == nullptr || top->GetSizer() == nullptr) return;
  const wxSize fitting = top->GetSizer()->ComputeFittingClientSize(top);
  top->SetMinClientSize(fitting);
  const wxSize client = top->GetClientSize();
  if (client.GetWidth() < fitting.GetWidth() || client.GetHeight() < fitting.GetHeight())
    top->SetClientSize(wxSize(std::max(client.GetWidth(), fitting.GetWidth()),
                              std::max(client.GetHeight(), fitting.GetHeight())));
  top->Layout();
}

void WidenColumnFor(wxListCtrl *list, int column, const wxString &text) {
  const int needed = list->GetTextExtent(text).GetWidth() + list->FromDIP(20);
  if (list->GetColumnWidth(column) < needed) list->SetColumnWidth(column, needed);
}

wxBitmap ProgramBitmap() { return ProgramImageBitmap(ProgramImage::kApplication, 32); }

}  // namespace fwdlg
