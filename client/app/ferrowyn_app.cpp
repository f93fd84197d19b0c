#include "app/ferrowyn_app.h"

#include <fwsdk/Error.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include <chrono>
#include <cstring>
#include <future>
#include <optional>

#include <fwsdk/File.h>
#include <fwsdk/OS.h>

#include "app/url_shortcut_document.h"
#include "browser/browser_prefs_hooks.h"
#include "browser/wx/dde_ipc.h"
#include "browser/wx/page_opener.h"
#include "core/client_paths.h"
#include "core/preference_options.h"
#include "core/profile_settings.h"
#include "core/single_instance.h"
#include "core/ui_thread_call.h"
#include "core/url_shortcut.h"
#include "core/wx/menu_ids.h"
#include "core/wx/message_box.h"
#include "dialogs/prompt_forms.h"
#include "dialogs/wx/prompt_dialogs.h"
#include "dialogs/wx/small_dialogs.h"
#include "explorer/explore_profile.h"
#include "explorer/wx/drop_data.h"
#include "explorer/wx/explore_frame.h"
#include "explorer/wx/explore_open.h"
#include "manager/wx/manager_frame.h"
#include "manager/wx/manager_windows.h"
#include "queue/status_file.h"
#include "queue/transfer_queue.h"
#include "res/string_ids.h"
#include "res/string_table.h"

wxIMPLEMENT_APP_NO_MAIN(FerrowynApp);

namespace {

// Frames that a later start only posts: it need not wait for them to be
// carried out (a quit ends the instance server that would answer).
bool posted(const fwc::HandoverMessage &message) {
  return message.kind == fwc::FrameKind::kCommand && message.number != fwc::kCommandUninstall;
}

// A frame is answered once it is carried out: a request once it is queued
// or refused. One still being carried out after this wait (a dialog of it
// waits for the user) is answered as taken, within the time the later
// start waits for its answer.
constexpr auto kAnswerWait = std::chrono::seconds(30);

}  // namespace

FerrowynApp::FerrowynApp() {
  quit_retry_.Bind(wxEVT_TIMER, [this](wxTimerEvent &) { Quit(); });
}
FerrowynApp::~FerrowynApp() = default;

bool FerrowynApp::OnInit() {
  // The program ends through Quit alone: a run without windows may never
  // make its Manager window, and the last other window going (the progress
  // window, an Explore window) must not end it.
  SetExitOnFrameDelete(false);
  options_ = fwc::ParseOptions(arguments_);
  install_security_prompts();
  dispatcher_ = std::make_unique<fwc::RequestDispatcher>(*this, options_);
  fwc::RequestDispatcher::SetCurrent(dispatcher_.get());
  instance_ = std::make_unique<fwc::ProgramInstanceHost>(
      [this](const fwc::HandoverMessage &message) { return forwarded(message); });
  sdk_ = std::make_unique<fwc::ProgramSdkHost>();
  install_browser_integration();
  application_ =
      std::make_unique<fwc::ClientApplication>(*instance_, *this, explorer_, browser_, *sdk_);
  if (!application_->InitInstance(options_)) {
    application_->ExitInstance();
    exit_code_ = application_->exit_code();
    fwc::RequestDispatcher::SetCurrent(nullptr);
    return false;
  }
  exit_code_ = 0;
  return true;
}

// The exit code of a -quitWhenDone run of which a request failed.
constexpr int kExitRequestFailed = 1;

int FerrowynApp::OnExit() {
  // A worker waiting for a prompt gets its refusal; the start-up window
  // goes.
  fwc::SetSecurityPrompts({});
  if (ui_thread_) ui_thread_->Shutdown();
  splash_.reset();
  shortcuts_.reset();
  // The windows let go of the document, and the transfers end before the
  // SDK does.
  if (windows_) windows_->Detach();
  // A run that ends when its transfers are done tells its caller whether
  // every request of it was carried out (the folder expander says for its
  // folders, so it is asked before it goes).
  const bool failed = queue_ && queue_->options().quit_when_done && queue_->driver().failed();
  // The folder expander's requests hold entries: they go first.
  folders_.reset();
  queue_.reset();
  windows_.reset();
  if (application_) exit_code_ = application_->ExitInstance();
  if (failed && exit_code_ == 0) exit_code_ = kExitRequestFailed;
  fwc::RequestDispatcher::SetCurrent(nullptr);
  return exit_code_;
}

// On the instance server's thread: the frame is carried out on the
// user-interface thread, and its answer goes back to the later start.
int FerrowynApp::forwarded(const fwc::HandoverMessage &message) {
  auto answer = std::make_shared<std::promise<int>>();
  std::future<int> done = answer->get_future();
  CallAfter([this, message, answer] {
    dispatcher_->HandleForwarded(message, [answer](int result) {
      try {
        answer->set_value(result);
      } catch (const std::future_error &) {
        // Answered already: the first answer stands.
      }
    });
  });
  if (posted(message)) return 0;
  if (done.wait_for(kAnswerWait) != std::future_status::ready) return 0;
  try {
    return done.get();
  } catch (const std::future_error &) {
    // The frame was dropped unanswered (the program is ending): it was
    // taken, not refused.
    return 0;
  }
}

void FerrowynApp::open_manager_window() {
  if (windows_ != nullptr) return;
  // The start-up window closes as the Manager window is made.
  HideSplash();
  windows_ = std::make_unique<ManagerWindows>(options_.has(fwc::kSwitchHidden), [this] { Quit(); });
  queue_ = std::make_unique<fwc::TransferQueue>(*windows_, fwc::QueueOptionsOf(options_, day_log_));
  if (!queue_->Open()) {
    Error("The transfer list cannot be opened: no cache folder");
    queue_.reset();
    windows_.reset();
    return;
  }
  queue_->AddObserver(&profile_passwords_);
  // The Manager's list shows no pending file before the start's own request
  // is on it: the autostart entry is brought in line once that is done, so
  // a start that queues a transfer keeps the entry the last one left.
  queue_->document().HoldRunAtStartup();
  start_hold_ = true;
  folders_ = std::make_unique<fwc::ManagerExploreQueue>();
  folders_->Attach(queue_.get());
  windows_->Open(*queue_, *folders_);
  windows_->SetPrefsBrowserHooks(std::make_unique<fwc::BrowserPrefsHooks>(browser_));
  queue_->Start();
}

void FerrowynApp::install_browser_integration() {
  InstallProgramBrowserServices();
  fwc::BrowserStartup::Hooks hooks;
  // Browsers call back on sockets beside the instance socket, in the same
  // private folder.
  hooks.start_dde = [] {
    return StartDdeLink(fwc::DefaultInstanceFolder(fwc::LoadResString(fwc::kIdsAppTitle)));
  };
  hooks.stop_dde = [] { StopDdeLink(); };
  hooks.show_welcome = [] { fwdlg::ShowDownloadManagerNotice(nullptr); };
  hooks.check_url = [this](const std::string &, const std::string &url) {
    return dispatcher_->CheckProtocolURL(url);
  };
  hooks.open_url = [this](const std::string &, const std::string &url, int checked) {
    dispatcher_->OpenProtocolURL(url, checked);
  };
  browser_.SetHooks(std::move(hooks));
}

void FerrowynApp::install_security_prompts() {
  ui_thread_ = std::make_unique<fwc::UiThreadCall>(
      [this](std::function<void()> call) { CallAfter(std::move(call)); });
  fwc::UiThreadCall *ui = ui_thread_.get();
  fwc::SecurityPrompts prompts;
  prompts.confirm_certificate = [ui](const std::string &caption, const std::string &text) {
    return ui->Run<int>(
        [caption, text] {
          return static_cast<int>(fwdlg::ShowCertificatePrompt(nullptr, {caption, text}).decision);
        },
        0);
  };
  prompts.show_certificate_error = [ui](const std::string &caption, const std::string &text) {
    ui->Run<int>(
        [caption, text] {
          ShowMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption),
                         wxOK | wxICON_ERROR);
          return 0;
        },
        0);
  };
  prompts.ask_key_password = [ui](char *buffer, size_t size) {
    return ui->Run<size_t>(
        [buffer, size] {
          fwdlg::ShowPasswordPrompt(nullptr, fwc::kPrivateKeyPasswordPrompt, buffer, size);
          return std::strlen(buffer);
        },
        0);
  };
  fwc::SetSecurityPrompts(std::move(prompts));
}

void FerrowynApp::ShowSplash() {
  if (!splash_) splash_ = std::make_unique<fwdlg::SplashWindow>(nullptr);
  splash_->Show();
}

void FerrowynApp::HideSplash() {
  if (splash_) splash_->Close();
}

void FerrowynApp::ApplyPreferenceOptions() { fwc::ApplyPreferenceOptions(options_, day_log_); }

void FerrowynApp::ApplyPreferenceOptions(fwc::CommandLineOptions &options) {
  fwc::ApplyPreferenceOptions(options, day_log_);
}

void FerrowynApp::CommandLineReplaced(const fwc::CommandLineOptions &options) {
  if (queue_) queue_->FollowCommandLine(options);
}

bool FerrowynApp::HandleShellCommand() {
  bool handled = false;
  switch (options_.shell_command) {
    case 0:
      // The Manager window shows itself as its stored Visible setting says.
      open_manager_window();
      handled = windows_ != nullptr;
      // A start that asks for nothing: a run that ends when nothing is
      // left ends once the saved entries are done (at once when none is
      // pending), rather than wait for a request.
      if (handled && !dispatcher_->HasPendingURL() && queue_)
        queue_->driver().NoteRequestSettled(false);
      break;
    case 1:
      open_manager_window();
      if (windows_ == nullptr) break;
      dispatcher_->HandleCommandArgument(options_.file_name);
      handled = true;
      break;
    default:
      break;
  }
  // A URL of the command line is put on the list by a posted call, which
  // ends the hold; anything else is on the list by now.
  if (!dispatcher_->HasPendingURL()) release_start_hold();
  return handled;
}

void FerrowynApp::release_start_hold() {
  if (!start_hold_) return;
  start_hold_ = false;
  if (queue_) queue_->document().ReleaseRunAtStartup();
}

void FerrowynApp::OpenStartupExplorer() {
  const std::string name = options_.value(fwc::kSwitchExplore);
  options_.values[fwc::kSwitchExplore].clear();
  // A start without any words may begin with the explore profiles, as the
  // Explorer preferences say.
  const bool profiles =
      arguments_.empty() &&
      fwc::GetProfileIntById(fwc::kIdsSectionExplorer, fwc::kIdsEntryShowProfilesOnStartup, 0) != 0;
  if (!profiles && name.empty()) return;
  // The Manager shown a moment ago is mapped and focused by the window
  // manager only later; an Explore window opened before that would end up
  // behind it.
  fwexplore::RunAfterFirstActivation(made_frame(), [this, name, profiles] {
    if (profiles) {
      if (windows_) windows_->Explore();
      return;
    }
    OpenExploreProfile(name);
  });
}

void FerrowynApp::ActivateMainWindow(bool bring_progress, bool show_progress_if_none) {
  if (windows_ == nullptr || !windows_->frame_available()) return;
  // What the user saw of the program before: with nothing on the screen
  // (the Manager in the tray or put away by -hidden, the progress window
  // closed) the progress window may be asked for as well.
  const bool progress_shown = windows_ && windows_->ProgressWindowExists();
  const bool any_shown = progress_shown || shown_frame() != nullptr;
  // A program told to run hidden keeps the Manager away; the progress
  // window still comes when it is asked for.
  if (!options_.has(fwc::kSwitchHidden)) windows_->ShowManager();
  if (!windows_) return;
  // Raised after the Manager, so that it stands in front of it.
  if (bring_progress && progress_shown)
    windows_->BringProgressToFront();
  else if (show_progress_if_none && !any_shown)
    windows_->ShowProgress(false);
}

void FerrowynApp::ShowProgressWindow() {
  if (windows_) windows_->ShowProgress(false);
}

ManagerFrame *FerrowynApp::made_frame() { return windows_ ? windows_->made_frame() : nullptr; }

ManagerFrame *FerrowynApp::shown_frame() {
  ManagerFrame *frame = made_frame();
  return frame != nullptr && frame->IsShown() ? frame : nullptr;
}

void FerrowynApp::HideMainWindow() {
  if (ManagerFrame *shown = shown_frame()) shown->Hide();
}

void FerrowynApp::ShowMainWindowIfHidden() {
  if (windows_ != nullptr && shown_frame() == nullptr) ActivateMainWindow(false, false);
}

bool FerrowynApp::RunSendFilesDialog(const std::string &, std::string *destination) {
  if (!windows_) return false;
  std::optional<std::string> chosen = windows_->AskSendDestination();
  if (!chosen) return false;
  *destination = *chosen;
  return true;
}

Err FerrowynApp::CreateTransfer(const fwc::TransferPlan &plan,
                                const fwc::CommandLineOptions &options, struct Schedule *schedule,
                                int schedule_mode) {
  std::string shown = fwc::MaskURLPassword(plan.url);
  // The plan's local path is the SDK's; the log names it as the system does.
  const std::string local = fwc::NativeOfSdkPath(plan.local_path);
  std::string text =
      plan.upload ? "Send " + local + " to " + shown
                  : "Receive " + shown + " into " + (local.empty() ? "the download folder" : local);
  Error("Transfer request: %s", text.c_str());
  if (!queue_) {
    Error("Transfer request without a transfer list: %s", text.c_str());
    return Err_NotInited;
  }
  // A destination without a file to send: the user chooses the files.
  if (plan.upload && plan.local_path.empty()) return windows_->SendFilesTo(plan.url);
  return fwc::AddPlannedTransfer(*queue_, plan, options, schedule,
                                 fwc::AsksForSchedule(schedule_mode));
}

void FerrowynApp::ShowWarning(const std::string &text) {
  ShowMessageBox(wxString::FromUTF8(text),
                 wxString::FromUTF8(fwc::LoadResString(fwc::kIdsAppTitle)), wxOK | wxICON_WARNING,
                 windows_ ? windows_->frame() : nullptr);
}

void FerrowynApp::OpenExploreProfile(const std::string &name) {
  if (!queue_ || !windows_) {
    Error("Explore profile %s: no transfer list to explore with", name.c_str());
    return;
  }
  fwc::CExploreProfile *profile = fwc::GetExploreProfiles().FindByName(name);
  if (profile == nullptr) {
    // The profiles dialog offers the profiles there are.
    fwexplore::RunExploreProfiles(windows_->frame(), *queue_, windows_->ExplorerLinks(), nullptr);
    return;
  }
  fwexplore::OpenExploreWindow(*queue_, profile, windows_->ExplorerLinks());
}

void FerrowynApp::OpenUrlShortcut(const std::string &path) {
  // The document first, in its empty view (not for a run without windows).
  if (!options_.has(fwc::kSwitchHidden)) {
    if (!shortcuts_) shortcuts_ = std::make_unique<UrlShortcutDocuments>();
    if (!shortcuts_->Open(path)) Error("The shortcut %s does not open", path.c_str());
  }
  std::optional<std::string> url = fwc::ReadUrlShortcut(path);
  if (!url) {
    ShowWarning(fwc::LoadResString(fwc::kIdsOpenURLInvalid));
    return;
  }
  if (windows_) windows_->OpenGivenURL(*url);
}

void FerrowynApp::DeleteCompletedEntries(bool received, int days) {
  if (queue_) queue_->DeleteCompleted(received ? fwc::kKindReceived : fwc::kKindSent, days);
}

void FerrowynApp::Quit() {
  // A modal dialog still open (a prompt, a request dialog) is cancelled
  // first: its loop unwinds before the windows it belongs to go.
  bool modal = false;
  for (wxWindow *window : wxTopLevelWindows) {
    if (window->IsBeingDeleted()) continue;
    auto *dialog = dynamic_cast<wxDialog *>(window);
    if (dialog != nullptr && dialog->IsModal()) {
      dialog->EndModal(wxID_CANCEL);
      modal = true;
    }
  }
  // A dialog ended here unwinds its own loop first; the windows go from
  // the main loop only, never under a dialog still on the stack.
  // (A timer, not CallAfter: the loop of a dialog handles events posted
  // meanwhile before it can end.)
  // A clipboard read waiting in the toolkit's own loop holds a window that
  // the quit would delete under it: the quit waits for the read too.
  if (modal || wxEventLoopBase::GetActive() != GetMainLoop() || fwexp::ClipboardReading()) {
    quit_retry_.StartOnce(50);
    return;
  }
  // The Explore windows go first: they work with the transfer list.
  if (queue_) {
    for (fwexplore::CFtpBrowser *window : fwexplore::OpenExploreWindows()) window->Close(true);
    // They are gone before the SDK and the transfer list they used.
    DeletePendingObjects();
  }
  if (windows_) windows_->DestroyFrame();
  ExitMainLoop();
}

void FerrowynApp::Uninstall() {
  browser_.UnSetUpWebBrowsers();
  Quit();
}

void FerrowynApp::RunSoftwareUpdate() { sdk_->RunSoftwareUpdate(); }

void FerrowynApp::PostPendingURL() {
  // Until the request is handled, a queue pass that comes first must not
  // take the list without it for a finished run.
  const bool counted = queue_ != nullptr;
  if (counted) queue_->driver().NoteRequestUnderway(1);
  CallAfter([this, counted] {
    dispatcher_->HandlePendingURL();
    if (!dispatcher_->HasPendingURL()) release_start_hold();
    if (counted && queue_) queue_->driver().NoteRequestUnderway(-1);
  });
}

void FerrowynApp::RequestSettled(bool refused) {
  // A script learns of a refused request from its status file too.
  if (refused && !options_.value(fwc::kSwitchStatusBAT).empty()) {
    fwc::WriteStatusFile(options_.value(fwc::kSwitchStatusBAT), fwc::kStateNone);
    options_.given[fwc::kSwitchStatusBAT] = false;
    options_.values[fwc::kSwitchStatusBAT].clear();
  }
  if (queue_) queue_->driver().NoteRequestSettled(refused);
}
