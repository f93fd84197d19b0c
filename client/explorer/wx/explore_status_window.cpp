#include "explorer/wx/explore_status_window.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cmath>

#include "core/wx/message_box.h"
#include "dialogs/wx/dialog_layout.h"
#include "dialogs/wx/prompt_dialogs.h"
#include "explorer/wx/drop_data.h"

namespace fwexplore {

namespace {

constexpr int kAnimationSize = 32;
constexpr int kAnimationDots = 8;
constexpr int kLineWidth = 380;

}  // namespace

ExploreStatusWindowWx::ExploreStatusWindowWx() {
  timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent &) {
    if (queue_ != nullptr) queue_->OnTimer();
  });
}

ExploreStatusWindowWx::~ExploreStatusWindowWx() {
  timer_.Stop();
  // The dialog goes later, with the toolkit's pending deletions: its
  // handlers must not reach this object any more.
  *alive_ = false;
  if (dialog_ != nullptr) dialog_->Destroy();
}

wxWindow *ExploreStatusWindowWx::parent() const {
  return owner_ != nullptr ? owner_ : static_cast<wxWindow *>(dialog_);
}

bool ExploreStatusWindowWx::Create() {
  // The dialog itself is made when it first shows: a quiet queue (a run
  // without windows) and one that only lists never need it.
  made_ = true;
  return true;
}

void ExploreStatusWindowWx::build() {
  if (dialog_ != nullptr) return;
  dialog_ = new wxDialog(owner_, wxID_ANY, "Transferring Status", wxDefaultPosition, wxDefaultSize,
                         wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
  std::shared_ptr<bool> alive = alive_;
  auto *content = new wxBoxSizer(wxVERTICAL);
  auto *row = new wxBoxSizer(wxHORIZONTAL);
  animation_ = new wxPanel(dialog_, wxID_ANY, wxDefaultPosition,
                           dialog_->FromDIP(wxSize(kAnimationSize, kAnimationSize)));
  animation_->Bind(wxEVT_PAINT, [this, alive](wxPaintEvent &event) {
    // The busy animation: a ring of dots, one of them lit per frame.
    wxPaintDC dc(static_cast<wxWindow *>(event.GetEventObject()));
    if (!*alive) return;
    const wxSize size = animation_->GetClientSize();
    const double r = std::min(size.x, size.y) / 2.0 - 4, cx = size.x / 2.0, cy = size.y / 2.0;
    for (int i = 0; i < kAnimationDots; ++i) {
      const double angle = 2 * M_PI * i / kAnimationDots;
      const bool lit = i == frame_ % kAnimationDots;
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(wxBrush(lit ? wxColour(29, 79, 148) : wxColour(190, 200, 212)));
      dc.DrawCircle(wxPoint(static_cast<int>(cx + r * std::cos(angle)),
                            static_cast<int>(cy + r * std::sin(angle))),
                    animation_->FromDIP(lit ? 3 : 2));
    }
  });
  row->Add(animation_, 0, wxALIGN_TOP | wxRIGHT, dialog_->FromDIP(10));
  auto *texts = new wxBoxSizer(wxVERTICAL);
  const int ids[3] = {kIdStatusLine1, kIdStatusLine2, kIdStatusLine3};
  for (int i = 0; i < 3; ++i) {
    lines_[i] = new wxStaticText(dialog_, ids[i], "", wxDefaultPosition,
                                 wxSize(dialog_->FromDIP(kLineWidth), -1),
                                 wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
    texts->Add(lines_[i], 0, wxEXPAND | wxBOTTOM, dialog_->FromDIP(4));
  }
  row->Add(texts, 1, wxEXPAND);
  content->Add(row, 1, wxEXPAND);
  cancel_ = new wxButton(dialog_, wxID_CANCEL, "Cancel");
  content->Add(cancel_, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, dialog_->FromDIP(8));
  fwdlg::FitDialog(dialog_, content);
  dialog_->SetEscapeId(wxID_CANCEL);
  cancel_->Bind(wxEVT_BUTTON, [this, alive](wxCommandEvent &) {
    if (*alive && queue_ != nullptr) queue_->Cancel();
  });
  dialog_->Bind(wxEVT_CLOSE_WINDOW, [this, alive](wxCloseEvent &) {
    if (!*alive) return;
    // Closing the window stops the queue; the window stays for the next
    // start.
    if (queue_ != nullptr)
      queue_->OnWindowDestroyed();
    else
      Hide();
  });
  dialog_->Bind(wxEVT_DESTROY, [this, alive](wxWindowDestroyEvent &event) {
    event.Skip();
    if (!*alive) return;
    // Destroyed with its owner: the next start makes a new one, parented
    // to nothing.
    if (event.GetEventObject() != dialog_) return;
    dialog_ = nullptr;
    owner_ = nullptr;
    lines_[0] = lines_[1] = lines_[2] = nullptr;
    cancel_ = nullptr;
    animation_ = nullptr;
  });
  dialog_->CentreOnParent();
  // What the queue set before the dialog was there.
  for (int i = 0; i < 3; ++i) show_line(i);
  cancel_->Enable(cancel_enabled_);
}

void ExploreStatusWindowWx::show_line(int i) {
  lines_[i]->SetLabel(fwdlg::wx_text(line_texts_[i]));
  lines_[i]->SetToolTip(fwdlg::wx_text(line_texts_[i]));
}

void ExploreStatusWindowWx::Show() {
  if (!made_) return;
  build();
  if (dialog_->IsIconized()) dialog_->Iconize(false);
  dialog_->Show();
  dialog_->Raise();
}

void ExploreStatusWindowWx::Hide() {
  if (dialog_ != nullptr) dialog_->Hide();
}

bool ExploreStatusWindowWx::IsShown() { return dialog_ != nullptr && dialog_->IsShown(); }

void ExploreStatusWindowWx::SetLines(const std::string &line1, const std::string &line2,
                                     const std::string &line3) {
  if (!made_) return;
  const std::string *texts[3] = {&line1, &line2, &line3};
  for (int i = 0; i < 3; ++i) {
    line_texts_[i] = *texts[i];
    if (dialog_ != nullptr) show_line(i);
  }
}

void ExploreStatusWindowWx::EnableCancel(bool on) {
  cancel_enabled_ = on;
  if (cancel_ != nullptr) cancel_->Enable(on);
}

void ExploreStatusWindowWx::StartTimer(int milliseconds) { timer_.Start(milliseconds, true); }

void ExploreStatusWindowWx::StopTimer() { timer_.Stop(); }

void ExploreStatusWindowWx::DrawAnimationFrame(int frame) {
  frame_ = frame;
  if (animation_ != nullptr) animation_->Refresh();
}

bool ExploreStatusWindowWx::PumpOneEvent() {
  // A quit request is left to the event loop that runs the program: the
  // listing goes on and the loop ends after it.
  wxEventLoopBase *loop = wxEventLoopBase::GetActive();
  if (loop != nullptr && loop->Pending()) loop->Dispatch();
  return true;
}

void ExploreStatusWindowWx::SetStatusText(const std::string &text) {
  if (status_text_) status_text_(text);
}

void ExploreStatusWindowWx::ShowMessage(const std::string &text, const std::string &title,
                                        Icon icon) {
  // The toolkit's own box, as the window's questions: it behaves the same
  // on every desktop, with or without a window manager.
  ProgramMessageDialog box(parent(), fwdlg::wx_text(text), fwdlg::wx_text(title),
                           wxOK | (icon == Icon::kError ? wxICON_ERROR : 0));
  box.ShowModal();
}

fwc::CredentialsAnswer ExploreStatusWindowWx::AskCredentials(
    const fwc::CredentialsRequest &request) {
  return fwdlg::AskCredentials(parent(), request);
}

fwc::ChangePasswordAnswer ExploreStatusWindowWx::AskChangePassword(
    const fwc::ChangePasswordRequest &request) {
  return fwdlg::AskChangePassword(parent(), request);
}

ProgramImage ExploreIconImage(const fwc::ExploreIcon &icon) {
  using Role = fwc::ExploreIconRole;
  switch (icon.role) {
    case Role::kFolderLoaded:
      return ProgramImage::kExploreFolder;
    case Role::kFolderLoadedOpen:
      return ProgramImage::kExploreFolderOpen;
    case Role::kLocalComputer:
      return ProgramImage::kExploreLocalComputer;
    case Role::kFolderNotLoaded:
      return ProgramImage::kExploreFolderUnlisted;
    case Role::kFolderNotLoadedOpen:
      return ProgramImage::kExploreFolderUnlistedOpen;
    case Role::kFolderCancelled:
      return ProgramImage::kExploreFolderCancelled;
    case Role::kFolderCancelledOpen:
      return ProgramImage::kExploreFolderCancelledOpen;
    case Role::kFtpServer:
      return ProgramImage::kExploreFtpServer;
    case Role::kFtpServerSecured:
      return ProgramImage::kExploreFtpServerSecured;
    case Role::kHttpServer:
      return ProgramImage::kExploreHttpServer;
    case Role::kHttpsServer:
      return ProgramImage::kExploreHttpsServer;
    case Role::kDrive:
      return ProgramImage::kExploreDrive;
    case Role::kGenericFile:
    case Role::kFileType:
      break;
  }
  return ProgramImage::kExploreFile;
}

bool ClipboardHasDropData() {
  // Asked while a read of the clipboard waits for its owner, it finds
  // nothing rather than open the clipboard a second time.
  if (fwexp::ClipboardReading() || wxTheClipboard->IsOpened() || !wxTheClipboard->Open())
    return false;
  const bool offered = wxTheClipboard->IsSupported(wxDataFormat(wxDF_FILENAME)) ||
                       wxTheClipboard->IsSupported(wxDataFormat(fwc::kExplorerDropFormat));
  wxTheClipboard->Close();
  return offered;
}

}  // namespace fwexplore
