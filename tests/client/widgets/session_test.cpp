// The window-test session itself: real clicks and keys reach a dialog.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "widget_session.h"

TEST(WidgetSession, ClicksAndKeysReachAModalDialog) {
  wxDialog dialog(nullptr, wxID_ANY, "Session");
  auto *text = new wxTextCtrl(&dialog, wxID_ANY);
  auto *ok = new wxButton(&dialog, wxID_OK, "OK");
  auto *sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(text, 0, wxEXPAND | wxALL, 8);
  sizer->Add(ok, 0, wxALL, 8);
  dialog.SetSizerAndFit(sizer);
  std::string typed;
  int code = fwwidget::RunModal(dialog, [&] {
    fwwidget::Click(text);
    fwwidget::TypeText("abc");
    typed = text->GetValue().ToStdString();
    fwwidget::Click(ok);
  });
  EXPECT_EQ(typed, "abc");
  EXPECT_EQ(code, wxID_OK);
}
