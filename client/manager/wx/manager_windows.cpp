#include "manager/wx/manager_windows.h"
#include "core/client_paths.h"
#include "core/wx/menu_ids.h"
#include "core/wx/message_box.h"

#include <fwsdk/Error.h>
#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/time.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <filesystem>

#include "core/drop_list.h"
#include "core/product_texts.h"
#include "dialogs/add_url_form.h"
#include "dialogs/folder_choice.h"
#include "dialogs/prompt_forms.h"
#include "dialogs/send_files_list.h"
#include "dialogs/small_forms.h"
#include "dialogs/wx/add_url_dialog.h"
#include "dialogs/wx/folder_dialogs.h"
#include "dialogs/wx/prompt_dialogs.h"
#include "dialogs/wx/send_files_dialog.h"
#include "dialogs/wx/small_dialogs.h"
#include "explorer/explore_profile.h"
#include "explorer/explore_queue.h"
#include "explorer/manager_explore_queue.h"
#include "manager/tray_icon_model.h"
#include "manager/wx/file_info_window.h"
#include "prefs/prefs_pages.h"
#include "prefs/wx/prefs_sheet.h"
#include "prefs/wx/program_prefs_host.h"
#include "res/string_ids.h"
#include "res/string_table.h"
#include "res/wx/icons.h"
#include "schedule/wx/edit_schedule.h"

namespace {

wxString text_of(const std::string &text) { return wxString::FromUTF8(text); }
wxString title() { return text_of(fwc::LoadResString(fwc::kIdsAppTitle)); }

}  // namespace

ManagerWindows::ManagerWindows(bool hidden, std::function<void()> exit)
    : hidden_(hidden), exit_(std::move(exit)), timer_(this, fwc::TransferQueueDriver::kTimerId) {
  Bind(wxEVT_TIMER, &ManagerWindows::on_timer, this, fwc::TransferQueueDriver::kTimerId);
}

void ManagerWindows::Open(fwc::TransferQueue &queue, fwc::ManagerExploreQueue &folders) {
  queue_ = &queue;
  folders_ = &folders;
  // Without a tray host the program must stay reachable: closing the
  // Manager window then minimises it (ManagerFrame asks HasTrayIcon).
  if (wxTaskBarIcon::IsAvailable()) tray_ = std::make_unique<TrayIcon>(*this);
  // The progress window is made when it is first shown; so is the Manager
  // window of a run without windows: made hidden it would cost the toolkit's
  // theme and fonts, the better part of a one-file call's start.
  opened_ = true;
  queue.AddObserver(this);
  explore_window_ = std::make_unique<fwexplore::ExploreStatusWindowWx>();
  explore_window_->set_queue(&folders.queue());
  folders.set_window(explore_window_.get());
  if (!hidden_) make_frame();
  // A progress window left shown comes back with the program (not when it
  // runs hidden).
  if (!hidden_ && ProgressWindow::VisibleSetting()) ShowProgress(false);
}

ManagerFrame *ManagerWindows::frame() {
  if (frame_gone_) return nullptr;
  if (frame_ == nullptr && shows()) make_frame();
  return frame_;
}

void ManagerWindows::DestroyFrame() {
  // Destroyed once the event loop gets to it: until then its settings are
  // still saved from it (Detach), but nothing shows or asks through it.
  if (frame_ != nullptr && !frame_gone_) frame_->Destroy();
  frame_gone_ = true;
}

void ManagerWindows::make_frame() {
  frame_made_ = true;
  frame_ = new ManagerFrame(*this, hidden_);
  frame_->view()->SetDropTarget(new EntryDropTarget(*this));
  frame_->Bind(wxEVT_DESTROY, &ManagerWindows::on_frame_destroyed, this);
  frame_->Bind(wxEVT_ACTIVATE, &ManagerWindows::on_frame_activated, this);
  explore_window_->set_owner(frame_);
  if (wxTheApp != nullptr) wxTheApp->SetTopWindow(frame_);
}

void ManagerWindows::on_frame_activated(wxActivateEvent &event) {
  event.Skip();
  if (event.GetActive()) frame_activated_ = true;
}

void ManagerWindows::on_frame_destroyed(wxWindowDestroyEvent &event) {
  event.Skip();
  if (event.GetEventObject() != frame_) return;
  frame_ = nullptr;
  frame_gone_ = true;
}

void ManagerWindows::Detach() {
  if (detached_) return;
  detached_ = true;
  timer_.Stop();
  if (queue_) {
    queue_->RemoveObserver(this);
    folders_->set_window(nullptr);
  }
  explore_window_.reset();
  if (frame_) {
    frame_->Unbind(wxEVT_DESTROY, &ManagerWindows::on_frame_destroyed, this);
    // The frame may outlive these windows (it goes once the event loop
    // gets to it): nothing of it calls back here.
    frame_->Unbind(wxEVT_ACTIVATE, &ManagerWindows::on_frame_activated, this);
    frame_->Detach();
  } else if (opened_ && !frame_made_) {
    ManagerFrame::SaveUnmadeSettings();
  }
  if (progress_)
    progress_->SetEntry(nullptr);
  else
    progress_follow_.SetEntry(nullptr);
  ::CloseAllFileInfo();
  if (tray_) tray_->RemoveIcon();
}

ManagerWindows::~ManagerWindows() {
  Detach();
  if (progress_) progress_->Destroy();
}

void ManagerWindows::on_timer(wxTimerEvent &) {
  if (queue_ && !detached_) queue_->OnTimer();
}

void ManagerWindows::PostWorkerMessage(int message, fwc::TransferEntryRef entry) {
  // Runs on the worker: the request and its reference travel to the
  // user-interface thread, where the driver answers it.
  CallAfter([this, message, entry] {
    if (queue_ && !detached_) queue_->OnWorkerMessage(message, entry);
  });
}

void ManagerWindows::RequestQueuePass() {
  // The pass itself keeps out of a running pass and of a paused queue.
  // A queue of many small files asks for passes far more often than the
  // event loop turns; a pass looks at every entry, so one serves them all.
  if (pass_posted_) return;
  pass_posted_ = true;
  CallAfter([this] {
    pass_posted_ = false;
    if (queue_ && !detached_) queue_->OnTimer();
  });
}

bool ManagerWindows::PumpEvents() {
  if (wxTheApp == nullptr) return false;
  wxTheApp->Yield(true);
  return !exit_posted_;
}

void ManagerWindows::ArmQueueTimer() {
  timer_.Start(static_cast<int>(fwc::TransferQueueDriver::kIntervalMs), wxTIMER_CONTINUOUS);
}

uint64_t ManagerWindows::TickCount() {
  return static_cast<uint64_t>(wxGetLocalTimeMillis().GetValue());
}

void ManagerWindows::PostExit() {
  if (exit_posted_) return;
  exit_posted_ = true;
  CallAfter([this] { exit_(); });
}

ProgressWindow *ManagerWindows::progress_window() {
  if (progress_ == nullptr) {
    progress_ = new ProgressWindow(*this, progress_follow_);
    progress_->SetDropTarget(new EntryDropTarget(*this));
  }
  return progress_;
}

void ManagerWindows::SetProgressEntry(fwc::CTransferEntry *entry) {
  if (!shows()) return;
  if (progress_)
    progress_->SetEntry(entry);
  else
    progress_follow_.SetEntry(entry);
}

void ManagerWindows::ShowProgressWindow() { ShowProgress(true); }

void ManagerWindows::ShowProgress(bool focus) {
  if (!shows()) return;
  ProgressWindow *progress = progress_window();
  const bool was_shown = progress->IsShown();
  progress->ShowPlaced();
  if (focus) {
    progress->Raise();
  } else if (!was_shown && frame_ != nullptr && frame_->IsShown() && !frame_activated_) {
    // The Manager shown at the start comes up only once the window manager
    // has told the size of its frame, which may be after this window: it
    // takes the focus then and stands in front of this window. This window
    // is brought in front again once the Manager has come up. (A window
    // shown already keeps its place among the others.)
    wxWeakRef<ProgressWindow> shown(progress);
    fwexplore::RunAfterFirstActivation(frame_, [shown] {
      if (shown) shown->BringToFront();
    });
  }
  progress->UpdateCounts();
}

void ManagerWindows::HideProgress() {
  if (!shows()) return;
  // A window never made is not shown either; the profile learns the same.
  if (progress_)
    progress_->HideWindow();
  else
    ProgressWindow::StoreVisible(false);
}

void ManagerWindows::UpdateProgressCounts() {
  if (shows() && progress_) progress_->UpdateCounts();
}

void ManagerWindows::ClearProgressFinalTexts() {
  if (shows()) progress_follow_.ClearKeptTexts();
}

void ManagerWindows::UpdateEntryRow(fwc::CTransferEntry &entry) {
  if (frame_ && !detached_) frame_->view()->UpdateEntryRow(&entry);
}

void ManagerWindows::ResetTrayTip() {
  const std::string empty;
  if (tray_ && !detached_) tray_->SetIconAndTip(-1, &empty);
}

void ManagerWindows::ShowWarning(const std::string &text) {
  ShowMessageBox(text_of(text), title(), wxOK | wxICON_WARNING, frame());
}

void ManagerWindows::ShowError(const std::string &text) {
  ShowMessageBox(text_of(text), title(), wxOK | wxICON_ERROR, frame());
}

bool ManagerWindows::AskYesNo(const std::string &text) {
  return ShowMessageBox(text_of(text), title(), wxYES_NO | wxICON_QUESTION, frame()) == wxYES;
}

bool ManagerWindows::AskExitWarning(const std::string &text) {
  fwc::ShutdownWarningTexts texts;
  texts.caption = fwc::LoadResString(fwc::kIdsExitWarning);
  texts.message = text;
  texts.ok_text = fwc::LoadResString(fwc::kIdsExitButton);
  return fwdlg::ConfirmShutdown(frame(), texts).go_ahead;
}

void ManagerWindows::ShowInformation(const std::string &text, const std::string &box_title) {
  ShowMessageBox(text_of(text), text_of(box_title), wxOK | wxICON_INFORMATION, frame());
}

void ManagerWindows::OpenWebPage(const std::string &url) { wxLaunchDefaultBrowser(text_of(url)); }

bool ManagerWindows::AskCredentials(const std::string &text, std::string *user,
                                    std::string *password) {
  fwc::CredentialsRequest request;
  request.user = *user;
  request.prompt = text;
  fwc::CredentialsAnswer answer = fwdlg::AskCredentials(frame(), request);
  if (!answer.ok) return false;
  *user = answer.user;
  *password = answer.password;
  return true;
}

bool ManagerWindows::AskNewPassword(const std::string &text, std::string *user,
                                    std::string *old_password, std::string *new_password) {
  fwc::ChangePasswordRequest request;
  request.user = *user;
  request.prompt = text;
  fwc::ChangePasswordAnswer answer = fwdlg::AskChangePassword(frame(), request);
  if (!answer.ok) return false;
  *user = answer.user;
  *old_password = answer.old_password;
  *new_password = answer.new_password;
  return true;
}

bool ManagerWindows::EditSchedule(Schedule **schedule) {
  if (frame() != nullptr && !detached_) ShowManager();
  return ::EditSchedule(frame(), schedule);
}

bool ManagerWindows::AskMissingFolder(const std::string &folder, const std::string &name) {
  return fwdlg::AskDestDirNotFound(frame(), {folder, name}).change_destination;
}

bool ManagerWindows::ChooseReceiveDestination(const std::string &name, const std::string &folder,
                                              bool folder_mode, std::string *chosen_name,
                                              std::string *chosen_folder) {
  fwc::ReceiveDestinationRequest request;
  request.file_name = name;
  request.folder = folder;
  request.folder_mode = folder_mode;
  fwc::ReceiveDestinationAnswer answer = fwdlg::ChooseReceiveDestination(frame(), request);
  if (!answer.ok) return false;
  *chosen_name = answer.file_name;
  *chosen_folder = answer.folder;
  return true;
}

void ManagerWindows::OnEntryChanged(fwc::CTransferEntry *changed, int bits) {
  if (changed == nullptr) {
    UpdateProgressCounts();
    return;
  }
  fwc::CTransferEntry &entry = *changed;
  // The counts follow every entry's change (one that finished leaves them),
  // once per turn of the event loop however many entries changed.
  if (ProgressWindowExists())
    post_progress_update(true);
  else if (progress_ && &entry == progress_follow_.entry())
    post_progress_update(false);
  if (bits & fwc::kStagedInfo) ::RefreshFileInfo(&entry);
  if (tray_ && &entry == progress_follow_.entry() && (bits & fwc::kStagedMessage)) {
    const std::string tip =
        fwc::EntryTrayTip(entry.GetDisplayName(false), entry.GetStatusText(true));
    tray_->SetIconAndTip(-1, &tip);
  }
}

void ManagerWindows::post_progress_update(bool counts) {
  progress_counts_due_ = progress_counts_due_ || counts;
  if (progress_update_posted_) return;
  progress_update_posted_ = true;
  CallAfter([this] {
    progress_update_posted_ = false;
    const bool counts = progress_counts_due_;
    progress_counts_due_ = false;
    if (!shows() || !progress_) return;
    if (counts)
      progress_->UpdateCounts();
    else
      progress_->UpdateDisplay();
  });
}

fwc::CTransferEntry *ManagerWindows::ProgressEntry() { return progress_follow_.entry(); }

bool ManagerWindows::CancelProgressEntry(bool no_prompt) {
  // The window carries out the cancel (it may ask first), made for it if
  // it was never shown.
  return shows() && progress_follow_.entry() != nullptr &&
         progress_window()->CancelEntry(no_prompt);
}

void ManagerWindows::ShowFileInfo(fwc::CTransferEntry *entry) { ::ShowFileInfo(entry); }

void ManagerWindows::CloseAllFileInfo() { ::CloseAllFileInfo(); }

void ManagerWindows::CloseFileInfo(fwc::CTransferEntry &entry) { ::CloseFileInfo(&entry); }

void ManagerWindows::SelectList(int kind) {
  if (detached_) return;
  if (frame_ == nullptr) {
    // The window not made yet shows the stored list when it is.
    if (shows() && !frame_made_ && ManagerListView::StoredList() != static_cast<uint32_t>(kind))
      ManagerListView::StoreShownList(static_cast<uint32_t>(kind));
    return;
  }
  if (frame_->GetSelectedListKind() == static_cast<uint32_t>(kind)) return;
  frame_->SelectListInCombo(static_cast<uint32_t>(kind));
  frame_->view()->ShowList(static_cast<uint32_t>(kind));
}

void ManagerWindows::ShowAbout() {
  if (fwdlg::ShowAbout(frame()).open_maker_page) {
    // The maker's page is a setting of the installation; none is set by
    // default.
    const std::string page = fwc::LoadResString(fwc::kIdsMakerPage);
    if (!page.empty()) OpenWebPage(page);
  }
}

void ManagerWindows::OpenURL() {
  if (queue_ == nullptr) return;
  fwc::OpenUrlAnswer answer = fwdlg::AskOpenUrl(frame());
  if (!answer.ok) return;
  OpenGivenURL(answer.url);
}

void ManagerWindows::OpenGivenURL(const std::string &url) {
  if (queue_ == nullptr) return;
  switch (queue_->OpenURL(url)) {
    case fwc::TransferQueue::OpenedURL::kInvalid:
      ShowWarning(fwc::LoadResString(fwc::kIdsOpenURLInvalid));
      break;
    case fwc::TransferQueue::OpenedURL::kSend:
      SendFilesTo(url);
      break;
    case fwc::TransferQueue::OpenedURL::kQueued:
    case fwc::TransferQueue::OpenedURL::kNotQueued:
    case fwc::TransferQueue::OpenedURL::kExplored:
      break;
  }
}

void ManagerWindows::ShowManager() {
  if (ManagerFrame *shown = frame()) shown->ShowManager();
}

void ManagerWindows::AnimateTray(bool running) {
  if (!tray_) return;
  if (running) {
    tray_->AnimateIcon(static_cast<uint64_t>(wxGetLocalTimeMillis().GetValue()));
  } else {
    tray_->SetIconAndTip(0, nullptr);
  }
}

void ManagerWindows::Explore() {
  if (queue_ == nullptr) return;
  fwexplore::RunExploreProfiles(frame(), *queue_, ExplorerLinks(), nullptr);
}

fwexplore::ManagerLinks ManagerWindows::ExplorerLinks() {
  fwexplore::ManagerLinks links;
  links.show_manager = [this] { ShowManager(); };
  links.manager_command = [this](int command) {
    if (command == fwc::kCmdPreferences) {
      // From an explore window: the Explorer page, nothing stored.
      ShowPreferences(fwc::kPrefsPageExplorer, wxGetActiveWindow());
      return;
    }
    if (frame() == nullptr) return;
    wxCommandEvent event(wxEVT_MENU, MenuIdOfCommand(command));
    wxPostEvent(frame(), event);
  };
  return links;
}

bool ManagerWindows::OpenURLInExplorer(const std::string &url) {
  return queue_ != nullptr && fwexplore::OpenURLInExplorer(*queue_, url, ExplorerLinks());
}

int ManagerWindows::ShowPreferences(int page, wxWindow *parent) {
  if (preferences_open_) return page;
  preferences_open_ = true;
  ProgramPrefsHost host(parent != nullptr ? parent : frame(),
                        queue_ != nullptr ? &queue_->document() : nullptr);
  int result = RunPreferencesSheet(
      parent != nullptr ? parent : frame(), host, *prefs_browser_, page, [this] {
        if (frame() == nullptr) return;
        wxCommandEvent event(wxEVT_MENU, MenuIdOfCommand(fwc::kCmdQuickHelp));
        wxPostEvent(frame(), event);
      });
  preferences_open_ = false;
  return result;
}

void ManagerWindows::RunManagerCommand(int command) {
  if (frame() == nullptr) return;
  wxCommandEvent event(wxEVT_MENU, MenuIdOfCommand(command));
  frame()->GetEventHandler()->ProcessEvent(event);
}

namespace {

// The explore profiles as the request dialog's Connection Profiles list
// offers them.
std::vector<fwc::ExploreProfileChoice> explore_profile_choices() {
  std::vector<fwc::ExploreProfileChoice> choices;
  const fwc::CExploreProfileList &list = fwc::GetExploreProfiles();
  for (size_t i = 0; i < list.GetCount(); ++i) {
    const fwc::CExploreProfile *profile = list.GetAt(i);
    if (profile == nullptr || !profile->IsValid()) continue;
    choices.push_back({profile->id(), profile->name(), profile->url(), profile->down_path(),
                       profile->anonymous()});
  }
  return choices;
}

// What the request and Send Files dialogs use of the rest of the program.
fwdlg::AddUrlServices add_url_services() {
  fwdlg::AddUrlServices services;
  services.explore_profiles = explore_profile_choices;
  services.edit_schedule = [](wxWindow *parent, Schedule **schedule) {
    return EditSchedule(parent, schedule);
  };
  services.choose_folder = [](wxWindow *parent,
                              const std::string &folder) -> std::optional<std::string> {
    fwc::FolderChooserRequest request;
    request.folder = folder;
    fwc::FolderChooserAnswer answer = fwdlg::ChooseFolder(parent, request);
    if (!answer.ok) return std::nullopt;
    return answer.folder;
  };
  return services;
}

fwdlg::SendFilesServices send_files_services() {
  fwdlg::SendFilesServices services;
  services.edit_schedule = [](wxWindow *parent, Schedule **schedule) {
    return EditSchedule(parent, schedule);
  };
  services.choose_folder = [](wxWindow *parent, const std::string &folder,
                              bool wildcard_required) -> std::optional<std::string> {
    fwc::FolderChooserRequest request;
    request.folder = folder;
    request.template_id = fwc::kSelectFolderWildcardTemplate;
    request.wildcard_required = wildcard_required;
    fwc::FolderChooserAnswer answer = fwdlg::ChooseFolder(parent, request);
    if (!answer.ok) return std::nullopt;
    return answer.folder;
  };
  return services;
}

}  // namespace

void ManagerWindows::ReceiveFiles() {
  if (queue_ == nullptr) return;
  fwdlg::AddUrlRequest request;
  request.template_id = fwc::kReceiveFilesTemplate;
  request.caption_id = fwc::kIdsReceiveFilesCaption;
  fwdlg::AddUrlAnswer answer = fwdlg::AskAddUrl(frame(), request, add_url_services());
  if (!answer.ok) return;
  const std::string folder =
      answer.download_folder.empty() ? "" : fwc::NativeOfSdkPath(answer.download_folder);
  for (const std::string &url : answer.receive_urls) {
    fwc::ReceiveRequest receive;
    receive.source = url.c_str();
    receive.local_destination = folder.empty() ? nullptr : folder.c_str();
    receive.schedule = answer.schedule.get();
    receive.move = answer.move;
    receive.refuse_duplicate = true;
    queue_->Add(receive);
  }
}

std::optional<std::string> ManagerWindows::AskSendDestination() {
  fwdlg::AddUrlRequest request;
  request.template_id = fwc::kSendFilesTemplate;
  request.caption_id = fwc::kIdsSendFiles;
  request.upload = true;
  fwdlg::AddUrlAnswer answer = fwdlg::AskAddUrl(frame(), request, add_url_services());
  if (!answer.ok) return std::nullopt;
  return answer.url;
}

void ManagerWindows::SendFiles() {
  if (queue_ == nullptr) return;
  if (std::optional<std::string> destination = AskSendDestination()) SendFilesTo(*destination);
}

Err ManagerWindows::SendFilesTo(const std::string &destination) {
  if (queue_ == nullptr) return Err_NotInited;
  if (!queue_->options().hidden || queue_->options().show_progress) ShowProgress(false);
  fwc::SendFilesAnswer answer = fwdlg::AskSendFiles(frame(), destination, send_files_services());
  if (!answer.ok) return Err_Cancel;
  // Each batch (files in a row with the same move flag and schedule) is
  // one entry; a folder with a wildcard goes as the rows named it.
  for (fwc::SendBatch &batch : fwc::SendBatches(answer)) {
    fwc::DropSubmission submission;
    for (const std::string &file : batch.files)
      if (!file.empty()) submission.names.push_back(file);
    submission.send = true;
    submission.destination = destination;
    submission.schedule = batch.schedule.get();
    submission.move = batch.move;
    if (fwc::SubmitNames(*queue_, submission) == Err_Cancel) break;
  }
  return 0;
}

void ManagerWindows::send_paths(const std::vector<std::string> &paths,
                                const std::string &destination, const Schedule *schedule, bool move,
                                bool ask_schedule) {
  for (const std::string &path : paths) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) continue;  // gone since it was chosen
    std::string url = destination;
    if (!url.empty() && url.back() == '/') url += std::filesystem::path(path).filename().string();
    fwc::SendRequest request;
    request.destination_url = url.c_str();
    request.local = path.c_str();
    request.schedule = schedule;
    request.move = move;
    request.ask_schedule = ask_schedule;
    if (queue_->Add(request) == Err_Cancel) return;  // the schedule was not given
    ask_schedule = false;
  }
}

void ManagerWindows::ReceiveDropped(const std::vector<std::string> &urls, bool) {
  if (urls.empty()) return;
  fwc::ReceiveRequest request;
  request.source = urls.front().c_str();
  if (urls.size() > 1) request.files = urls;
  request.refuse_duplicate = true;
  request.ask_schedule = fwc::AsksForSchedule(2);
  queue_->Add(request);
}

void ManagerWindows::SendDropped(const std::vector<std::string> &paths) {
  if (paths.empty() || queue_ == nullptr) return;
  // The destination comes from the Send Files request dialog; the
  // ask-for-schedule preference asks once for the whole drop.
  std::optional<std::string> destination = AskSendDestination();
  if (!destination) return;
  send_paths(paths, *destination, nullptr, false, fwc::AsksForSchedule(2));
}
