// The Preferences sheet: the six pages (General, Transferring, Scheduling,
// Security, Proxy/Firewall, Explorer) over their window-free models, with
// OK, Cancel, Apply and Help. A page loads when it is first shown; a
// change in a watched control enables Apply; OK and Apply save the shown
// pages in page order; Cancel loads them again.
#pragma once

#include <wx/propdlg.h>

#include <array>
#include <functional>

#include "prefs/prefs_sheet_model.h"

class wxButton;
class PrefsPageWindow;

class PrefsSheet : public wxPropertySheetDialog {
 public:
  // help: what the Help button runs (none: the button is disabled).
  PrefsSheet(wxWindow *parent, fwc::PrefsHost &host, fwc::PrefsBrowserHooks &browser,
             int first_page, std::function<void()> help = {});
  ~PrefsSheet() override;

  using wxPropertySheetDialog::ShowModal;
  fwc::PrefsSheetModel &model() { return model_; }
  // The page active when the last command arrived.
  int last_active_page() const { return last_active_; }
  wxButton *ok_button() const { return ok_; }
  wxButton *cancel_button() const { return cancel_; }
  wxButton *apply_button() const { return apply_; }
  wxButton *help_button() const { return help_button_; }
  PrefsPageWindow *page_window(int index) const { return pages_[static_cast<size_t>(index)]; }

  // A watched control changed: Apply is enabled.
  void SetModified();
  // Saves every shown page; false when a page refused (it has told the
  // user and the sheet stays open).
  bool ApplyAll();

 private:
  void PageShown();
  void OnOk(wxCommandEvent &);
  void OnCancel(wxCommandEvent &);
  void OnApply(wxCommandEvent &);

  fwc::PrefsSheetModel model_;
  std::function<void()> help_;
  std::array<PrefsPageWindow *, fwc::kPrefsPageCount> pages_{};
  int last_active_ = 0;
  wxButton *ok_ = nullptr;
  wxButton *cancel_ = nullptr;
  wxButton *apply_ = nullptr;
  wxButton *help_button_ = nullptr;
};

// Runs the sheet modally at the page; the page to keep: the active page
// after OK, the given one after Cancel.
int RunPreferencesSheet(wxWindow *parent, fwc::PrefsHost &host, fwc::PrefsBrowserHooks &browser,
                        int page, std::function<void()> help = {});
