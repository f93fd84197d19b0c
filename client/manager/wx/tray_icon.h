// The tray icon: still while idle, animated while a transfer runs, with the
// state as its tip, the Manager on a double-click and the tray menu.
#pragma once

#include <wx/bmpbndl.h>
#include <wx/taskbar.h>

#include <vector>

#include "manager/tray_icon_model.h"

class ManagerWindows;

class TrayIcon : public wxTaskBarIcon {
 public:
  explicit TrayIcon(ManagerWindows &host);
  // index -1 keeps the image; an empty text is the idle tip.
  void SetIconAndTip(int index, const std::string *text);
  void AnimateIcon(uint64_t now_ms);

 protected:
  wxMenu *CreatePopupMenu() override;

 private:
  class Menu;
  void show();
  ManagerWindows &host_;
  fwc::TrayIconModel model_;
  std::vector<wxBitmapBundle> images_;
  bool menu_open_ = false;     // the tray menu is up
  bool show_pending_ = false;  // a change waits for the menu to go
};
