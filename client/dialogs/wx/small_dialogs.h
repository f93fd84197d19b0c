// The small dialogs: Open URL, the shutdown warning, the start-up window,
// the download notice and About.
#pragma once

#include <wx/dialog.h>

#include "dialogs/small_forms.h"

class wxTextCtrl;

namespace fwdlg {

// Open URL: opens with the last URL confirmed; OK remembers the URL (never
// a password in it).
class OpenUrlDialog : public wxDialog {
 public:
  explicit OpenUrlDialog(wxWindow *parent);
  const fwc::OpenUrlAnswer &answer() const { return answer_; }

 private:
  fwc::OpenUrlAnswer answer_;
  wxTextCtrl *url_;
};
fwc::OpenUrlAnswer AskOpenUrl(wxWindow *parent);

// Shutdown Warning: OK ("&Shutdown" or the caller's text) means go ahead.
class ShutdownWarningDialog : public wxDialog {
 public:
  ShutdownWarningDialog(wxWindow *parent, const fwc::ShutdownWarningTexts &texts);
  fwc::ShutdownWarningAnswer answer() const { return {GetReturnCode() == wxID_OK}; }
};
fwc::ShutdownWarningAnswer ConfirmShutdown(wxWindow *parent,
                                           const fwc::ShutdownWarningTexts &texts);

// The start-up window: modeless, without a caption; at most one window at
// a time, made again by Show after Close.
class SplashWindow {
 public:
  explicit SplashWindow(wxWindow *parent) : parent_(parent) {}
  ~SplashWindow() { Close(); }
  SplashWindow(const SplashWindow &) = delete;
  SplashWindow &operator=(const SplashWindow &) = delete;

  // Set before Show; empty texts keep the window's own lines.
  void SetTexts(const fwc::SplashTexts &texts) { texts_ = texts; }
  void Show();
  void Close();
  wxDialog *window() const { return window_; }

 private:
  wxWindow *parent_;
  fwc::SplashTexts texts_;
  wxDialog *window_ = nullptr;
};

// Download Manager: the notice after the browser set-up.
class DownloadManagerDialog : public wxDialog {
 public:
  explicit DownloadManagerDialog(wxWindow *parent);
};
void ShowDownloadManagerNotice(wxWindow *parent);

// About: the product title, its version, the build and the secure layer's
// version; "About <maker>" asks the caller to open the maker's page.
class AboutDialog : public wxDialog {
 public:
  AboutDialog(wxWindow *parent, const fwc::AboutTexts &texts);
  fwc::AboutAnswer answer() const { return {GetReturnCode() == fwc::kIdAboutMaker}; }
};
fwc::AboutAnswer ShowAbout(wxWindow *parent);

}  // namespace fwdlg
