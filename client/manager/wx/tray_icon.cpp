#include "manager/wx/tray_icon.h"
#include "manager/wx/manager_windows.h"

#include <wx/menu.h>

#include <iterator>

#include "core/command_ids.h"
#include "core/wx/menu_ids.h"
#include "res/wx/icons.h"

namespace {

// Image 0 the still image, 1-3 the animation, 4 and 5 the two places at the
// end that no animation step shows (they hold the still image).
const ProgramImage kTrayImages[] = {ProgramImage::kTrayStill, ProgramImage::kTrayStep1,
                                    ProgramImage::kTrayStep2, ProgramImage::kTrayStep3,
                                    ProgramImage::kTrayStill, ProgramImage::kTrayStill};
constexpr int kTrayImageCount = static_cast<int>(std::size(kTrayImages));

}  // namespace

// The tray menu. While it is up the icon stays as it is and has no tip: GTK
// shows a new tip at once when the pointer rests on the icon, and a hover
// that began before the click can still bring the tip up; the pointer is
// there, so either would cover the menu. Taking the tip away also hides one
// already shown. The icon and tip as they stand are shown when the menu goes
// (unless the icon was taken away meanwhile, as on Exit).
class TrayIcon::Menu : public wxMenu {
 public:
  explicit Menu(TrayIcon &owner) : owner_(owner) {
    owner_.menu_open_ = true;
    owner_.show_pending_ = true;
    if (owner_.IsIconInstalled() && owner_.model_.index() >= 0)
      owner_.SetIcon(owner_.images_[owner_.model_.index()], wxString());
  }
  ~Menu() override {
    owner_.menu_open_ = false;
    if (owner_.show_pending_ && owner_.IsIconInstalled()) owner_.show();
  }

 private:
  TrayIcon &owner_;
};

TrayIcon::TrayIcon(ManagerWindows &host) : host_(host), model_(kTrayImageCount) {
  for (ProgramImage image : kTrayImages) images_.push_back(ProgramImageBundle(image));
  Bind(wxEVT_TASKBAR_LEFT_DCLICK, [this](wxTaskBarIconEvent &) { host_.ShowManager(); });
  Bind(wxEVT_MENU,
       [this](wxCommandEvent &event) { host_.RunManagerCommand(CommandOfMenuId(event.GetId())); });
  const std::string empty;
  model_.SetIndex(0);
  SetIconAndTip(-1, &empty);
}

void TrayIcon::show() {
  show_pending_ = show_pending_ || menu_open_;
  if (menu_open_) return;
  show_pending_ = false;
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
  auto *menu = new Menu(*this);
  menu->Append(MenuIdOfCommand(fwc::kCmdExplore), "&Explore...");
  menu->Append(MenuIdOfCommand(fwc::kCmdProgressWindow), "&Progress");
  menu->Append(MenuIdOfCommand(fwc::kCmdManager), "&Manager");
  // No second preferences sheet and no exit while one is open.
  if (!host_.PreferencesOpen()) {
    menu->Append(MenuIdOfCommand(fwc::kCmdPreferences), "P&references...");
    menu->AppendSeparator();
    menu->Append(MenuIdOfCommand(fwc::kCmdExit), "E&xit");
  }
  return menu;
}
