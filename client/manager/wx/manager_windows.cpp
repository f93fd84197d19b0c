#include "manager/wx/manager_windows.h"

#include <wx/aboutdlg.h>
#include <wx/textdlg.h>
#include <wx/time.h>

#include <filesystem>

#include "core/product_texts.h"
#include "manager/tray_icon_model.h"
#include "manager/wx/file_info_window.h"
#include "res/string_ids.h"
#include "res/string_table.h"

namespace {

wxString text_of(const std::string &text) { return wxString::FromUTF8(text); }

}  // namespace

ManagerWindows::ManagerWindows(fwc::CMorvexDoc &document, fwc::TransferQueueDriver &driver,
                               bool hidden, std::function<void()> exit)
    : document_(document), driver_(driver), exit_(std::move(exit)) {
  // Without a tray host the program must stay reachable: closing the
  // Manager window then minimises it (ManagerFrame asks HasTrayIcon).
  if (wxTaskBarIcon::IsAvailable()) tray_ = std::make_unique<TrayIcon>(*this);
  frame_ = new ManagerFrame(*this, hidden);
  progress_ = new ProgressWindow(*this);
  progress_->SetDropTarget(new EntryDropTarget(*this));
  document_.AddObserver(this);
  frame_->view()->SetDropTarget(new EntryDropTarget(*this));
  frame_->Bind(wxEVT_DESTROY, &ManagerWindows::on_frame_destroyed, this);
}

void ManagerWindows::on_frame_destroyed(wxWindowDestroyEvent &event) {
  event.Skip();
  if (event.GetEventObject() == frame_) frame_ = nullptr;
}

ManagerWindows::~ManagerWindows() {
  document_.RemoveObserver(this);
  if (frame_) {
    frame_->Unbind(wxEVT_DESTROY, &ManagerWindows::on_frame_destroyed, this);
    frame_->Detach();
  }
  if (progress_) progress_->SetEntry(nullptr);
  ::CloseAllFileInfo();
  if (tray_) tray_->RemoveIcon();
  if (progress_) progress_->Destroy();
}

void ManagerWindows::ShowProgressWindow() { ShowProgress(true); }

void ManagerWindows::ShowProgress(bool focus) {
  progress_->ShowPlaced();
  if (focus) progress_->Raise();
  progress_->UpdateCounts();
}

void ManagerWindows::UpdateEntryRow(fwc::CTransferEntry &entry) {
  if (frame_) frame_->view()->UpdateEntryRow(&entry);
}

void ManagerWindows::ResetTrayTip() {
  const std::string empty;
  if (tray_) tray_->SetIconAndTip(-1, &empty);
}

void ManagerWindows::OnEntryChanged(fwc::CTransferEntry &entry, int bits) {
  // The counts follow every entry's change (one that finished leaves them).
  if (progress_->IsShown())
    progress_->UpdateCounts();
  else if (&entry == progress_->entry())
    progress_->UpdateDisplay();
  if (bits & fwc::kStagedInfo) ::RefreshFileInfo(&entry);
  if (tray_ && &entry == progress_->entry() && (bits & fwc::kStagedMessage)) {
    const std::string tip = fwc::EntryTrayTip(entry.GetDisplayName(false), entry.GetStatusText(true));
    tray_->SetIconAndTip(-1, &tip);
  }
}

fwc::CTransferEntry *ManagerWindows::ProgressEntry() {
  return progress_ ? progress_->entry() : nullptr;
}

bool ManagerWindows::CancelProgressEntry(bool no_prompt) {
  return progress_ && progress_->CancelEntry(no_prompt);
}

void ManagerWindows::ShowFileInfo(fwc::CTransferEntry *entry) { ::ShowFileInfo(entry); }

void ManagerWindows::CloseAllFileInfo() { ::CloseAllFileInfo(); }

void ManagerWindows::CloseFileInfo(fwc::CTransferEntry &entry) { ::CloseFileInfo(&entry); }

void ManagerWindows::SelectList(int kind) {
  if (frame_ == nullptr || frame_->GetSelectedListKind() == static_cast<uint32_t>(kind)) return;
  frame_->SelectListInCombo(static_cast<uint32_t>(kind));
  frame_->view()->ShowList(static_cast<uint32_t>(kind));
}

void ManagerWindows::ShowAbout() {
  wxAboutDialogInfo info;
  info.SetName(text_of(fwc::GetProductTitle()));
  info.SetVersion(text_of(fwc::GetVersionString()));
  wxAboutBox(info, frame_);
}

void ManagerWindows::ShowManager() {
  if (frame_) frame_->ShowManager();
}

void ManagerWindows::AnimateTray(bool running) {
  if (!tray_) return;
  if (running) {
    tray_->AnimateIcon(static_cast<uint64_t>(wxGetLocalTimeMillis().GetValue()));
  } else {
    tray_->SetIconAndTip(0, nullptr);
  }
}

void ManagerWindows::RunManagerCommand(int command) {
  if (frame_ == nullptr) return;
  wxCommandEvent event(wxEVT_MENU, MenuIdOfCommand(command));
  frame_->GetEventHandler()->ProcessEvent(event);
}

void ManagerWindows::ReceiveDropped(const std::vector<std::string> &urls, bool) {
  if (urls.empty()) return;
  std::string names;
  for (const std::string &url : urls) {
    names += url;
    names += '\0';
  }
  const bool multi = urls.size() > 1;
  fwc::ReceiveRequest request;
  request.source = multi ? names.c_str() : urls.front().c_str();
  request.multi = multi;
  request.refuse_duplicate = true;
  document_.CreateReceiveEntry(request);
}

void ManagerWindows::SendDropped(const std::vector<std::string> &paths) {
  if (paths.empty()) return;
  wxTextEntryDialog ask(frame_, "Destination URL:", text_of(fwc::LoadResString(fwc::kIdsSendFiles)),
                        "ftp://");
  if (ask.ShowModal() != wxID_OK) return;
  const std::string destination = ask.GetValue().utf8_string();
  for (const std::string &path : paths) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) continue;  // gone since the drag
    std::string url = destination;
    if (!url.empty() && url.back() == '/') url += std::filesystem::path(path).filename().string();
    fwc::SendRequest request;
    request.destination_url = url.c_str();
    request.local = path.c_str();
    document_.CreateSendEntry(request);
  }
}
