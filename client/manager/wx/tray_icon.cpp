#include "manager/wx/tray_icon.h"
#include "manager/wx/manager_windows.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>

#include "core/command_ids.h"
#include "core/wx/menu_ids.h"

namespace {

constexpr int kTrayImages = 6;

// Image 0 the still image, 1-3 the animation, 4 and 5 spare: a disc whose
// lit segment moves round.
wxIcon tray_image(int index) {
  wxBitmap bitmap(16, 16, 24);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(wxBrush(wxColour(40, 60, 120)));
  dc.Clear();
  dc.SetBrush(wxBrush(wxColour(230, 230, 230)));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawEllipse(2, 2, 12, 12);
  if (index > 0) {
    dc.SetBrush(wxBrush(wxColour(40, 180, 60)));
    dc.DrawEllipticArc(2, 2, 12, 12, 90 - 120 * (index - 1), 90 - 120 * (index - 1) + 90);
  }
  dc.SelectObject(wxNullBitmap);
  wxIcon icon;
  icon.CopyFromBitmap(bitmap);
  return icon;
}

}  // namespace

TrayIcon::TrayIcon(ManagerWindows &host) : host_(host), model_(kTrayImages) {
  for (int i = 0; i < kTrayImages; ++i) images_.push_back(tray_image(i));
  Bind(wxEVT_TASKBAR_LEFT_DCLICK, [this](wxTaskBarIconEvent &) { host_.ShowManager(); });
  Bind(wxEVT_MENU, [this](wxCommandEvent &event) {
    host_.RunManagerCommand(CommandOfMenuId(event.GetId()));
  });
  const std::string empty;
  model_.SetIndex(0);
  SetIconAndTip(-1, &empty);
}

void TrayIcon::show() {
  if (model_.index() >= 0) SetIcon(images_[model_.index()], wxString::FromUTF8(model_.tip()));
}

void TrayIcon::SetIconAndTip(int index, const std::string *text) {
  bool changed = index >= 0 && model_.SetIndex(index);
  if (text) changed = model_.SetTip(*text) || changed;
  if (changed || !IsIconInstalled()) show();
}

void TrayIcon::AnimateIcon(uint64_t now_ms) {
  if (model_.Animate(now_ms)) show();
}

wxMenu *TrayIcon::CreatePopupMenu() {
  auto *menu = new wxMenu;
  menu->Append(MenuIdOfCommand(fwc::kCmdProgressWindow), "&Progress");
  menu->Append(MenuIdOfCommand(fwc::kCmdManager), "&Manager");
  // No second preferences sheet and no exit while one is open.
  if (!host_.PreferencesOpen()) {
    menu->AppendSeparator();
    menu->Append(MenuIdOfCommand(fwc::kCmdExit), "E&xit");
  }
  return menu;
}
