// The wxWidgets application object of fwclient: a thin shell that gives the
// start-up sequence its windows and carries out outside requests on the
// user-interface thread. Everything it decides comes from the window-free logic.
#pragma once

#include <wx/app.h>
#include <wx/timer.h>

#include <memory>
#include <string>
#include <vector>

#include "browser/browser_startup.h"
#include "controls/wx/control_classes.h"
#include "core/client_application.h"
#include "core/command_line.h"
#include "core/program_hosts.h"
#include "core/request_dispatch.h"
#include "explorer/explore_profile.h"
#include "explorer/explorer_startup.h"
#include "explorer/manager_explore_queue.h"

class ManagerFrame;
class ManagerWindows;

namespace fwc {
class TransferQueue;
class UiThreadCall;
}  // namespace fwc
namespace fwdlg {
class SplashWindow;
}
class UrlShortcutDocuments;

class FerrowynApp : public wxApp, public fwc::WindowHost, public fwc::RequestTarget {
 public:
  FerrowynApp();
  ~FerrowynApp() override;
  void SetArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
  bool OnInit() override;
  int OnExit() override;
  int ExitCode() const { return exit_code_; }

  // fwc::WindowHost
  void ShowSplash() override;
  void HideSplash() override;
  // The Manager's document and windows are made by HandleShellCommand, the
  // tray icon with them.
  void CreateManagerTemplate() override {}
  void RegisterControlClasses() override { RegisterClientControlClasses(); }
  void UnregisterControlClasses() override { UnregisterClientControlClasses(); }
  void ApplyPreferenceOptions() override;
  bool HandleShellCommand() override;
  void CreateTrayIcon() override {}
  void DestroyTrayIcon() override {}
  void OpenStartupExplorer() override;

  // fwc::RequestTarget
  void ActivateMainWindow(bool bring_progress, bool show_progress_if_none) override;
  void HideMainWindow() override;
  void ShowMainWindowIfHidden() override;
  void ShowProgressWindow() override;
  bool RunSendFilesDialog(const std::string &file_url, std::string *destination) override;
  Err CreateTransfer(const fwc::TransferPlan &plan, const fwc::CommandLineOptions &options,
                     struct Schedule *schedule, int schedule_mode) override;
  void ShowWarning(const std::string &text) override;
  void OpenExploreProfile(const std::string &name) override;
  void OpenUrlShortcut(const std::string &path) override;
  void DeleteCompletedEntries(bool received, int days) override;
  void Quit() override;
  void Uninstall() override;
  void RunSoftwareUpdate() override;
  void ApplyPreferenceOptions(fwc::CommandLineOptions &options) override;
  void CommandLineReplaced(const fwc::CommandLineOptions &options) override;
  void PostPendingURL() override;
  void RequestSettled(bool refused) override;

 private:
  int forwarded(const fwc::HandoverMessage &message);
  // The browsers' services, message link and class object callbacks.
  void install_browser_integration();
  // The security layer's prompts, carried to the user-interface thread.
  void install_security_prompts();
  void open_manager_window();
  // Ends the start's hold on the autostart entry (see open_manager_window).
  void release_start_hold();
  // The Manager window if it has been made, and if it is shown.
  ManagerFrame *made_frame();
  ManagerFrame *shown_frame();

  std::vector<std::string> arguments_;
  fwc::CommandLineOptions options_;
  int day_log_ = 0;
  int exit_code_ = 1;
  std::unique_ptr<fwc::ProgramInstanceHost> instance_;
  std::unique_ptr<fwc::ProgramSdkHost> sdk_;
  fwc::ExplorerStartup explorer_;
  fwc::BrowserStartup browser_;
  std::unique_ptr<fwc::ClientApplication> application_;
  std::unique_ptr<fwc::RequestDispatcher> dispatcher_;
  std::unique_ptr<fwc::UiThreadCall> ui_thread_;
  std::unique_ptr<fwdlg::SplashWindow> splash_;
  std::unique_ptr<ManagerWindows> windows_;
  // The explore profiles take the passwords transfers change (declared
  // before the queue, so that it outlives the queue's use of it).
  fwc::ExploreProfilePasswords profile_passwords_;
  std::unique_ptr<fwc::TransferQueue> queue_;
  bool start_hold_ = false;  // the document's autostart entry is held
  // The transfer queue's folder expander (the Manager's explore request
  // queue), plugged in at start.
  std::unique_ptr<fwc::ManagerExploreQueue> folders_;
  // The Internet Shortcut documents opened, made at the first.
  std::unique_ptr<UrlShortcutDocuments> shortcuts_;
  // Quit asks again through it while a dialog's loop unwinds.
  wxTimer quit_retry_;
};

wxDECLARE_APP(FerrowynApp);
