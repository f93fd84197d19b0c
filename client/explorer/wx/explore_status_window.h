// The "Transferring Status" dialog of an explore request queue: a modeless
// window with three text lines, the busy animation and Cancel, made when
// it first shows (the queue's first start makes it ready, keeping its lines
// until then) and hidden, not destroyed, when the queue stops. It also
// runs the queue's 40 ms timer and shows the queue's boxes and prompts
// (the client's authorization and change-password dialogs) over the owner
// window.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <string>

#include "explorer/explore_item.h"
#include "explorer/explore_queue.h"
#include "res/wx/icons.h"

class wxButton;
class wxStaticText;
class wxPanel;

namespace fwexplore {

// Control ids of the dialog's three lines.
enum : int { kIdStatusLine1 = 1143, kIdStatusLine2 = 1144, kIdStatusLine3 = 1170 };

class ExploreStatusWindowWx : public fwc::ExploreStatusWindow {
 public:
  ExploreStatusWindowWx();
  ~ExploreStatusWindowWx() override;
  ExploreStatusWindowWx(const ExploreStatusWindowWx &) = delete;
  ExploreStatusWindowWx &operator=(const ExploreStatusWindowWx &) = delete;

  // The queue the timer and Cancel drive.
  void set_queue(fwc::CExploreStatusDlg *queue) { queue_ = queue; }
  // The parent of the dialog and of every box and prompt; null: the
  // dialog's own window is used.
  void set_owner(wxWindow *owner) { owner_ = owner; }
  // Where listing progress goes (the Explore window's status bar).
  void set_status_text(std::function<void(const std::string &)> sink) {
    status_text_ = std::move(sink);
  }
  // The dialog once it has shown, else nullptr.
  wxDialog *dialog() const { return dialog_; }

  bool Create() override;
  void Show() override;
  void Hide() override;
  bool IsShown() override;
  void SetLines(const std::string &line1, const std::string &line2,
                const std::string &line3) override;
  void EnableCancel(bool on) override;
  void StartTimer(int milliseconds) override;
  void StopTimer() override;
  void DrawAnimationFrame(int frame) override;
  bool PumpOneEvent() override;
  void SetStatusText(const std::string &text) override;
  void ShowMessage(const std::string &text, const std::string &title, Icon icon) override;
  fwc::CredentialsAnswer AskCredentials(const fwc::CredentialsRequest &request) override;
  fwc::ChangePasswordAnswer AskChangePassword(const fwc::ChangePasswordRequest &request) override;

 private:
  wxWindow *parent() const;
  // Makes the dialog (once) with the lines and Cancel state set so far.
  void build();
  void show_line(int i);

  fwc::CExploreStatusDlg *queue_ = nullptr;
  wxWindow *owner_ = nullptr;
  std::function<void(const std::string &)> status_text_;
  // Create was called: the dialog may be made.
  bool made_ = false;
  std::string line_texts_[3];
  bool cancel_enabled_ = true;
  wxDialog *dialog_ = nullptr;
  wxStaticText *lines_[3] = {nullptr, nullptr, nullptr};
  wxButton *cancel_ = nullptr;
  wxPanel *animation_ = nullptr;
  int frame_ = 0;
  wxTimer timer_;
  // Cleared when this object goes, for the dialog's handlers.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The program image of an explorer icon role; a file type's own icon is
// the window's (the desktop's theme), this gives the generic file.
ProgramImage ExploreIconImage(const fwc::ExploreIcon &icon);

// Whether the clipboard offers files or the explorer's private format.
bool ClipboardHasDropData();

}  // namespace fwexplore
