/*
 * Ties the transfer queue to the wxWidgets event loop: timer ticks, pass requests and worker
 * messages end in the queue driver on the user-interface thread, and the queue's questions and
 * notices become modal boxes. Requests are deferred with CallAfter, so they do not run inside
 * their caller. Open builds the document, then the driver on top of it, then starts the timer;
 * destruction stops the timer first, then polls until the workers have ended or the wait is over.
 */
#include "queue/wx/transfer_shell.h"

#include <fwsdk/Error.h>
#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>
#include <wx/time.h>
#include <wx/utils.h>

#include <chrono>
#include <thread>

#include "res/string_ids.h"
#include "res/string_table.h"

namespace {

// wxString::FromUTF8 returns an empty string for bytes that are not valid UTF-8, so such a text
// would show as a blank box.
wxString wx_text(const std::string &text) { return wxString::FromUTF8(text); }
wxString title() { return wx_text(fwc::LoadResString(fwc::kIdsAppTitle)); }

// How long the shutdown waits for transfers still running to see their
// stop; a worker still running then keeps what it uses.
constexpr auto kShutdownWait = std::chrono::seconds(5);

}  // namespace

TransferShell::TransferShell(const fwc::CommandLineOptions &options, int day_log,
                             std::function<void()> quit, std::function<wxWindow *()> owner)
    : options_(options), day_log_(day_log), quit_(std::move(quit)), owner_(std::move(owner)),
      timer_(this, fwc::TransferQueueDriver::kTimerId) {
  Bind(wxEVT_TIMER, &TransferShell::on_timer, this, fwc::TransferQueueDriver::kTimerId);
}

TransferShell::~TransferShell() {
  timer_.Stop();
  progress_ = fwc::TransferEntryRef();
  if (!document_) return;
  document_->StopQueuePassRequests();
  // Every worker is asked to stop before the loop below starts waiting, so all of them share the
  // one five-second wait.
  for (fwc::CTransferEntry *entry : document_->entries())
    if (entry->has_worker()) entry->Stop(false, false, fwc::kDeferNothing);
  auto end = std::chrono::steady_clock::now() + kShutdownWait;
  bool running = true;
  while (running && std::chrono::steady_clock::now() < end) {
    running = false;
    for (fwc::CTransferEntry *entry : document_->entries()) {
      entry->Poll();
      // Poll stands in its own statement above, so each entry is polled even once another is known
      // to be running. The loop ends on the first pass that finds no worker and no retiring entry.
      running = running || entry->has_worker();
    }
    document_->PollRetiringEntries();
    running = running || document_->retiring_count() != 0;
    if (running) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (running) {
    // A worker still steps its client: the document and its entries stay
    // alive for it rather than be freed under it.
    Error("A transfer did not stop in time; it is left to finish");
    // release() gives up ownership without deleting. Otherwise the members go in reverse order of
    // declaration, the driver before the document it was built on.
    driver_.release();
    document_.release();
  }
}

bool TransferShell::Open() {
  document_ = std::make_unique<fwc::CMorvexDoc>(*this);
  driver_ = std::make_unique<fwc::TransferQueueDriver>(*document_, *this);
  // On failure the timer stays off and no pass is requested, but document and driver exist
  // already, so the destructor still goes through its stop sequence.
  if (!document_->OnNewDocument(options_.delete_sent_days, options_.delete_received_days))
    return false;
  ArmQueueTimer();
  RequestQueuePass();
  return true;
}

bool TransferShell::IsHidden() { return options_.has(fwc::kSwitchHidden); }
bool TransferShell::ShowProgressOption() { return options_.has(fwc::kSwitchProgress); }
bool TransferShell::QuitWhenDone() { return options_.has(fwc::kSwitchQuitWhenDone); }

void TransferShell::PostWorkerMessage(int message, fwc::TransferEntryRef entry) {
  // Runs on the worker: the request and its reference travel to the
  // user-interface thread, where the driver answers it.
  CallAfter([this, message, entry] {
    if (driver_) driver_->OnWorkerMessage(message, entry);
  });
}

bool TransferShell::PumpEvents() {
  if (wxTheApp == nullptr) return false;
  // With true, a call made while a Yield is already running returns quietly instead of raising an
  // assertion.
  wxTheApp->Yield(true);
  // Read after the yield, so an exit posted by one of the events just handled ends the caller's
  // wait at once.
  return !exit_posted_;
}

void TransferShell::ShowMessage(const std::string &text) {
  if (IsHidden()) {
    Error("%s", text.c_str());
    return;
  }
  wxMessageBox(wx_text(text), title(), wxOK | wxICON_WARNING, owner_());
}

void TransferShell::RequestQueuePass() {
  // The pass itself keeps out of a running pass and of a paused queue.
  CallAfter([this] {
    if (driver_) driver_->OnTimer();
  });
}

void TransferShell::ArmQueueTimer() {
  // Starting a wxTimer that already runs restarts it, so arming twice does not double the ticks.
  timer_.Start(static_cast<int>(fwc::TransferQueueDriver::kIntervalMs), wxTIMER_CONTINUOUS);
}

uint64_t TransferShell::TickCount() { return static_cast<uint64_t>(wxGetLocalTimeMillis().GetValue()); }

void TransferShell::ShowError(const std::string &text) {
  wxMessageBox(wx_text(text), title(), wxOK | wxICON_ERROR, owner_());
}

void TransferShell::PostExit() {
  if (exit_posted_) return;
  // Set before quit_ is queued: a second call then queues nothing, and PumpEvents reports the exit
  // even before quit_ has run.
  exit_posted_ = true;
  CallAfter([this] { quit_(); });
}

bool TransferShell::AskYesNo(const std::string &text) {
  return wxMessageBox(wx_text(text), title(), wxYES_NO | wxICON_QUESTION, owner_()) == wxYES;
}

void TransferShell::ShowInformation(const std::string &text, const std::string &box_title) {
  wxMessageBox(wx_text(text), wx_text(box_title), wxOK | wxICON_INFORMATION, owner_());
}

void TransferShell::OpenWebPage(const std::string &url) { wxLaunchDefaultBrowser(wx_text(url)); }

// The string in user is also the input that fills the name box. Both results are written only
// after the second box is confirmed, so cancelling either one leaves the caller's strings as they
// were.
bool TransferShell::AskCredentials(const std::string &text, std::string *user,
                                   std::string *password) {
  wxTextEntryDialog name(owner_(), wx_text(text), title(), wx_text(*user));
  if (name.ShowModal() != wxID_OK) return false;
  wxPasswordEntryDialog secret(owner_(), wx_text(text), title());
  if (secret.ShowModal() != wxID_OK) return false;
  *user = name.GetValue().utf8_string();
  *password = secret.GetValue().utf8_string();
  return true;
}

// Cancelling either box returns false with both passwords untouched; user is not changed in any
// case.
bool TransferShell::AskNewPassword(const std::string &text, std::string *user,
                                   std::string *old_password, std::string *new_password) {
  wxPasswordEntryDialog old_entry(owner_(), wx_text(text), title());
  if (old_entry.ShowModal() != wxID_OK) return false;
  wxPasswordEntryDialog new_entry(owner_(), wx_text(text), title());
  if (new_entry.ShowModal() != wxID_OK) return false;
  (void)user;
  *old_password = old_entry.GetValue().utf8_string();
  *new_password = new_entry.GetValue().utf8_string();
  return true;
}

void TransferShell::on_timer(wxTimerEvent &) {
  if (driver_) driver_->OnTimer();
}
