/*
 * Keeps a small frame in step with the transfer entry held in follow_. UpdateDisplay gathers the
 * entry's state and the document's counts into ProgressInputs, lets ComputeProgressDisplay decide
 * texts and button states, and writes these to the controls. It ends in SetLevel, which lays the
 * window out again when the level to show has changed. UpdateCounts adds the two pending counts
 * and runs UpdateDisplay, so the code that changes the queue here finishes with it. Position,
 * on-top choice and visibility go to the profile as they change, not at exit.
 */
#include "manager/wx/progress_window.h"
#include <fwsdk/Schedule.h>
#include "controls/wx/right_press.h"
#include "core/wx/message_box.h"
#include "dialogs/prompt_forms.h"
#include "dialogs/wx/prompt_dialogs.h"
#include "manager/wx/manager_windows.h"
#include "schedule/wx/edit_schedule.h"

#include <fwsdk/Time.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/generic/statbmpg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "controls/wx/ctrl_notify.h"
#include "controls/wx/static_text.h"
#include "core/command_ids.h"
#include "core/product_texts.h"
#include "core/profile_settings.h"
#include "core/wx/menu_ids.h"
#include "manager/progress_model.h"
#include "res/string_ids.h"
#include "res/string_table.h"
#include "res/wx/icons.h"

namespace {

wxString text_of(const std::string &text) { return wxString::FromUTF8(text); }
wxString res_text(int id) { return text_of(fwc::LoadResString(id)); }

// A control is written only when its text changes: the display updates
// many times a second, and an unchanged window then redraws nothing.
void set_label(wxWindow *control, const wxString &text) {
  if (control->GetLabel() != text) control->SetLabel(text);
}

}  // namespace

// The controls and their sizers come first, then the handlers, then the stored settings. The last
// steps depend on that order: placing needs the laid-out width, and UpdateCounts writes to the
// controls and asks the host for its document, which must exist by then.
ProgressWindow::ProgressWindow(ManagerWindows &host, fwc::ProgressFollow &follow)
    : wxFrame(nullptr, wxID_ANY,
              text_of(fwc::FormatString("Progress - %s", fwc::GetProductTitle().c_str())),
              wxDefaultPosition, wxDefaultSize,
              // Kept out of the task bar, but a plain window: a utility
              // window would be held above every other window of the program.
              wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxFRAME_NO_TASKBAR),
      host_(host),
      follow_(follow) {
  SetIcons(ApplicationIcons());
  auto *panel = new wxPanel(this);
  auto *column = new wxBoxSizer(wxVERTICAL);
  // The program's icon beside the counts; a click on it opens About (the
  // generic control has a window of its own, so it sees the click).
  auto *counts_row = new wxBoxSizer(wxHORIZONTAL);
  about_ =
      new wxGenericStaticBitmap(panel, 1017, ProgramImageBitmap(ProgramImage::kApplication, 32));
  counts_row->Add(about_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  auto *counts = new wxBoxSizer(wxVERTICAL);
  sends_ = new wxStaticText(panel, 1007, "");
  receives_ = new wxStaticText(panel, 1008, "");
  counts->Add(sends_, 0);
  counts->Add(receives_, 0, wxTOP, 8);
  counts_row->Add(counts, 0, wxALIGN_CENTER_VERTICAL);
  column->Add(counts_row, 0, wxLEFT | wxRIGHT | wxTOP, 8);
  line_details_ = new wxStaticLine(panel, 1011);
  column->Add(line_details_, 0, wxEXPAND | wxALL, 6);
  auto *status_row = new wxBoxSizer(wxHORIZONTAL);
  icon_ = new wxStaticBitmap(panel, 1016, ProgramImageBundle(ProgramImage::kProgressFile));
  // Without automatic resizing the text keeps its 300 pixels, so the window's width does not
  // follow each new status.
  status_ = new wxStaticText(panel, 107, res_text(fwc::kIdsStatusIdle), wxDefaultPosition,
                             wxSize(300, -1), wxST_NO_AUTORESIZE);
  status_row->Add(icon_, 0, wxRIGHT, 8);
  status_row->Add(status_, 1, wxALIGN_CENTER_VERTICAL);
  column->Add(status_row, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  file_ =
      new wxStaticText(panel, 103, "", wxDefaultPosition, wxSize(300, -1), wxST_ELLIPSIZE_MIDDLE);
  size_ = new wxStaticText(panel, 104, "");
  remaining_ = new wxStaticText(panel, 1013, "");
  column->Add(file_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
  column->Add(size_, 0, wxLEFT | wxRIGHT | wxTOP, 8);
  column->Add(remaining_, 0, wxLEFT | wxRIGHT | wxTOP, 8);
  line_bar_ = new wxStaticLine(panel, 1012);
  column->Add(line_bar_, 0, wxEXPAND | wxALL, 6);
  auto *bar_row = new wxBoxSizer(wxHORIZONTAL);
  // The sizer uses the given 40 pixels as the width of this text, so the bar starts at the same
  // place beside an empty text as beside "100%".
  percent_ = new wxStaticText(panel, 1009, "", wxDefaultPosition, wxSize(40, -1));
  bar_ = new wxGauge(panel, 106, 100);
  bar_row->Add(percent_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  bar_row->Add(bar_, 1, wxEXPAND);
  column->Add(bar_row, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  auto *buttons = new wxBoxSizer(wxHORIZONTAL);
  manager_ = new wxButton(panel, 1006, "&Manager");
  pause_ = new wxButton(panel, 1004, res_text(fwc::kIdsPause));
  cancel_ = new wxButton(panel, 1005, "&Cancel");
  manager_->SetDefault();
  manager_->SetToolTip(res_text(fwc::kIdsShowManagerTip));
  pause_->SetToolTip(res_text(fwc::kIdsPauseTip));
  cancel_->SetToolTip(res_text(fwc::kIdsCancelTip));
  // The product's name, the update button with its report link and the
  // help button are part of the window but stay hidden: nothing shows
  // them. What they do is wired all the same.
  product_ = new wxStaticText(panel, 20508, "Ferrowyn");
  product_->SetFont(wxFontInfo(wxSize(0, 8)).Underlined());
  update_ = new wxButton(panel, 20509, "HOMEBUTTON");
  update_->SetToolTip(res_text(fwc::kIdsUpdateTip));
  help_ = new wxButton(panel, 20510, "H&elp");
  report_link_ = new CHyperlink(panel, 1087, "Update Report");
  for (wxWindow *hidden :
       std::initializer_list<wxWindow *>{product_, update_, help_, report_link_}) {
    // A sizer gives hidden windows no room, border included, so Manager still comes first in the
    // row.
    hidden->Hide();
    buttons->Add(hidden, 0, wxRIGHT, 6);
  }
  buttons->Add(manager_, 0, wxRIGHT, 6);
  buttons->Add(pause_, 0, wxRIGHT, 6);
  buttons->Add(cancel_, 0);
  column->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
  panel->SetSizer(column);
  // The frame's own sizer gives each level its natural client size.
  auto *frame_sizer = new wxBoxSizer(wxVERTICAL);
  frame_sizer->Add(panel, 1, wxEXPAND);
  SetSizer(frame_sizer);

  manager_->Bind(wxEVT_BUTTON, &ProgressWindow::on_manager, this);
  about_->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent &) { CallAfter([this] { host_.ShowAbout(); }); });
  pause_->Bind(wxEVT_BUTTON, &ProgressWindow::on_pause, this);
  cancel_->Bind(wxEVT_BUTTON, &ProgressWindow::on_cancel, this);
  // The update button and the link open the report page, the help button
  // asks the Manager window for Quick Help; both go to the Manager window
  // as its own commands, once this event is done.
  auto manager_command = [this](int command) {
    // The command is captured by value because the handlers run long after the constructor has
    // returned.
    CallAfter([this, command] { host_.RunManagerCommand(command); });
  };
  update_->Bind(wxEVT_BUTTON,
                [manager_command](wxCommandEvent &) { manager_command(fwc::kCmdReport); });
  help_->Bind(wxEVT_BUTTON,
              [manager_command](wxCommandEvent &) { manager_command(fwc::kCmdQuickHelp); });
  panel->Bind(
      fwEVT_CTRL_NOTIFY,
      [manager_command](CtrlNotifyEvent &event) {
        if (event.code() == kCtrlNotifyLinkClicked) manager_command(fwc::kCmdReport);
      },
      report_link_->GetId());
  Bind(wxEVT_CLOSE_WINDOW, &ProgressWindow::on_close, this);
  Bind(wxEVT_MOVE, &ProgressWindow::on_move, this);
  // GTK frames have no system menu to add to: the "Always On Top" choice
  // is the window's context menu.
  TakeRightDoubleClicksAsPresses(panel);
  // The menu is built anew for each request, so its check mark shows the current on_top_.
  // Dismissing it returns an id that does not match, and the choice stays as it was.
  panel->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent &) {
    wxMenu menu;
    const int id = MenuIdOfCommand(fwc::kCmdAlwaysOnTop);
    menu.AppendCheckItem(id, res_text(fwc::kIdsAlwaysOnTop));
    menu.Check(id, on_top_);
    if (GetPopupMenuSelectionFromUser(menu) == id) SetOnTop(!on_top_);
  });

  using namespace fwc;
  on_top_ = GetProfileIntById(kIdsSectionPalette, kIdsEntryOnTop, 0) != 0;
  // A stored text that does not parse leaves position_ at kNoPalettePosition, which has the window
  // centred below.
  if (auto p =
          ParsePalettePosition(GetProfileStringById(kIdsSectionPalette, kIdsEntryPosition, "")))
    position_ = *p;
  // The stored level is read but every start asks for the full detail.
  desired_level_ = 2;
  // The layout is called directly because SetLevel returns early when the level is already the
  // shown one. It must run before GetSize is used below.
  level_ = 2;
  layout_level();
  wxRect screen = wxDisplay(0u).GetGeometry();
  // The centred place is written back to position_, so ShowPlaced later has real coordinates to
  // give to the placer.
  if (position_ == kNoPalettePosition) {
    Centre();
    position_ = {GetPosition().x, GetPosition().y};
  }
  position_ = KeepPaletteOnScreen(position_, GetSize().GetWidth(), screen.width, screen.height);
  Move(position_.x, position_.y);
  // Besides applying the loaded choice to the frame's style, this saves the settings, so the
  // position settled above reaches the profile too.
  SetOnTop(on_top_);
  UpdateCounts();
}

ProgressWindow::~ProgressWindow() = default;

// Writes the three values together, whichever of them changed. The level stored is the desired
// one, not one lowered because there was too little to show. Visibility is stored apart, by
// StoreVisible.
void ProgressWindow::save_settings() {
  using namespace fwc;
  WriteProfileIntById(kIdsSectionPalette, kIdsEntryOnTop, on_top_ ? 1 : 0);
  WriteProfileStringById(kIdsSectionPalette, kIdsEntryPosition, FormatPalettePosition(position_));
  WriteProfileIntById(kIdsSectionPalette, kIdsEntryLevel, desired_level_);
}

void ProgressWindow::SetOnTop(bool on) {
  on_top_ = on;
  long style = GetWindowStyleFlag();
  SetWindowStyleFlag(on ? (style | wxSTAY_ON_TOP) : (style & ~wxSTAY_ON_TOP));
  save_settings();
}

// Null is allowed and makes the window let go of its entry. The counts are not refreshed here; a
// caller that also changed the queue calls UpdateCounts.
void ProgressWindow::SetEntry(fwc::CTransferEntry *entry) {
  follow_.SetEntry(entry);
  UpdateDisplay();
}

void ProgressWindow::UpdateCounts() {
  fwc::CMorvexDoc &document = host_.Document();
  unsigned sends = document.CountPendingFiles(fwc::kKindSend, -1);
  unsigned receives = document.CountPendingFiles(fwc::kKindReceive, -1);
  set_label(sends_, text_of(fwc::FormatString("%u File(s) to Send", sends)));
  set_label(receives_, text_of(fwc::FormatString("%u File(s) to Receive", receives)));
  UpdateDisplay();
}

// Works with or without an entry: with none, the entry's fields keep the defaults of
// ProgressInputs. last_done_ and last_total_ carry the previous bar values from one call to the
// next.
void ProgressWindow::UpdateDisplay() {
  fwc::ProgressInputs in;
  fwc::CTransferEntry *entry = follow_.entry();
  in.has_entry = entry != nullptr;
  // The largest 64-bit value stands for a total that is not known. What goes in here is the total
  // of an earlier update, as the new one is stored only further down.
  in.last_total_known = last_total_ != ~0ull;
  in.last_total = last_total_;
  in.kept_status = follow_.kept_status();
  in.cancelling = cancelling_;
  fwc::CMorvexDoc &document = host_.Document();
  in.received_since_still = host_.ReceivedSinceStill();
  in.receives_pending = document.CountPendingFiles(fwc::kKindReceive, -1);
  in.sends_pending = document.CountPendingFiles(fwc::kKindSend, -1);
  in.receives_done = document.CountPendingFiles(fwc::kKindReceive, fwc::kStateDone);
  if (entry) {
    in.state = entry->state();
    in.attempts = entry->attempts();
    in.message_reported = !entry->shown_message().empty();
    in.server_resumes = entry->CanResume();
    std::string status = entry->GetStatusText(false);
    in.status_text = status;
    entry->GetProgress(&in.done, &in.total);
    in.size = entry->shown_size();
    in.seconds = static_cast<uint32_t>(entry->shown_seconds());
    in.throughput = entry->throughput();
    Time now;
    Time_Get(&now);
    // next_time counts in 1/1024 of a second, so the shift gives whole seconds. Both sides are
    // made signed before subtracting: a next_time of 1024000 is second 1000, and at second 1005
    // the result is -5 instead of a huge unsigned number.
    in.seconds_to_next = static_cast<int64_t>(entry->GetQueueKey().next_time >> 10) -
                         static_cast<int64_t>(now.seconds);
  }
  fwc::ProgressDisplay d = fwc::ComputeProgressDisplay(in);
  // An empty status means no change: the text already shown stays.
  if (!d.status.empty()) set_label(status_, text_of(d.status));
  const uint64_t total = d.bar_total, done = d.bar_done;
  host_.AnimateTray(d.animate_tray);
  // A total of 0 leaves the bar and percent as they are, and so does a pair equal to the last one
  // drawn.
  if (total != 0 && !(done == last_done_ && total == last_total_)) {
    last_done_ = done;
    last_total_ = total;
    // With an unknown total no percentage can be given, so the bar is emptied and greyed. The next
    // known total enables it again.
    if (total == ~0ull) {
      percent_->SetLabel("");
      bar_->SetRange(1);
      bar_->SetValue(0);
      bar_->Disable();
    } else {
      fwc::ProgressBar bar = fwc::ComputeProgressBar(done, total);
      set_label(percent_, text_of(fwc::FormatString("%u%%", bar.percent)));
      bar_->Enable();
      // The range is set before the value, since a gauge takes no value beyond its current range.
      bar_->SetRange(static_cast<int>(bar.range));
      bar_->SetValue(static_cast<int>(bar.position));
    }
  }
  set_label(file_, text_of(follow_.kept_file()));
  set_label(size_, text_of(d.size_text));
  set_label(remaining_, text_of(d.remaining_text));
  // When the buttons are not to be updated, they keep the state that on_pause or CancelEntry gave
  // them.
  if (d.update_buttons) {
    cancel_->Enable(d.cancel_enabled);
    set_label(pause_, res_text(d.pause_text_id));
    // set_label compares labels only, so the tip in use is remembered by its id. The member starts
    // with the id that the constructor has set.
    if (d.pause_tip_id != pause_tip_id_) {
      pause_tip_id_ = d.pause_tip_id;
      pause_->SetToolTip(res_text(pause_tip_id_));
    }
    pause_->Enable(d.pause_enabled);
  }
  // The highest level possible depends on the entry and on last_total_, both of which may have
  // changed since the last call.
  SetLevel(desired_level_);
}

// Keeps the wish apart from what can be shown now. If a wish of 2 yields a shown level of 1, the
// bar is hidden while desired_level_ stays 2, and a later update can bring the bar back.
void ProgressWindow::SetLevel(int level) {
  desired_level_ = level;
  fwc::CTransferEntry *entry = follow_.entry();
  int highest = fwc::HighestProgressLevel(entry != nullptr, entry ? entry->state() : 0,
                                          last_total_ != ~0ull, !follow_.kept_status().empty());
  int shown = fwc::ShownProgressLevel(level, highest);
  if (shown == level_) return;
  level_ = shown;
  layout_level();
}

// Level 0 leaves the counts and buttons, level 1 adds the file details and separator lines, and
// level 2 adds the percent and bar.
void ProgressWindow::layout_level() {
  const bool details = level_ >= 1, bar = level_ >= 2;
  for (wxWindow *w : std::initializer_list<wxWindow *>{icon_, status_, file_, size_, remaining_,
                                                       line_details_, line_bar_})
    w->Show(details);
  percent_->Show(bar);
  bar_->Show(bar);
  // The client area takes the size the shown controls need (the frame's
  // decorations are the window manager's, and not known before it shows).
  const wxSize client = GetSizer()->ComputeFittingClientSize(this);
  // The minimum goes first: the larger minimum of a higher level would otherwise keep the window
  // from shrinking.
  SetMinClientSize(client);
  SetClientSize(client);
  Layout();
}

void ProgressWindow::ShowPlaced() {
  // The user's wish to see the window outlives the program: a window still
  // shown at the end opens again at the next start.
  StoreVisible(true);
  if (IsShown()) return;
  // The placer gets the wanted position before the window appears. Moves it claims through
  // TakeMove in on_move are not stored as the user's.
  placer_.Begin(this, wxPoint(position_.x, position_.y));
  ShowWithoutActivating();
}

void ProgressWindow::BringToFront() {
  // A request to restack the frame, not to activate it (as Raise asks): the
  // focus stays with the window the user works in.
  GdkWindow *window = gtk_widget_get_window(GetHandle());
  // The GDK window is null until the frame has been realized, so there may be nothing to raise
  // yet.
  if (IsShown() && window != nullptr) gdk_window_raise(window);
}

void ProgressWindow::HideWindow() {
  StoreVisible(false);
  Hide();
}

void ProgressWindow::StoreVisible(bool shown) {
  fwc::WriteProfileIntById(fwc::kIdsSectionPalette, fwc::kIdsEntryVisible, shown ? 1 : 0);
}

bool ProgressWindow::VisibleSetting() {
  return fwc::GetProfileIntById(fwc::kIdsSectionPalette, fwc::kIdsEntryVisible, 0) != 0;
}

void ProgressWindow::on_manager(wxCommandEvent &) { host_.ShowManager(); }

void ProgressWindow::on_pause(wxCommandEvent &) {
  // The reference keeps the entry alive to the end of the handler, even if follow_ lets go of it
  // during the calls below.
  fwc::TransferEntryRef entry = follow_.entry_ref();
  if (!entry) return;
  const int state = entry->state();
  // A waiting, ready or transferring entry is stopped; in any other state the same button resumes
  // it.
  if (state == fwc::kStateWaiting || state == fwc::kStateReady ||
      state == fwc::kStateTransferring) {
    host_.SetQueuePaused(true);
    bool resumes = entry->CanResume();
    fwc::PauseLabels labels = fwc::PauseLabelsFor(resumes);
    pause_->SetLabel(res_text(labels.button_id));
    status_->SetLabel(res_text(labels.status_id));
    // Both buttons are off before Stop is called, so a click handled meanwhile cannot start a
    // second pause or a cancel. UpdateCounts below settles their final state.
    pause_->Disable();
    cancel_->Disable();
    host_.SetEditing(true);
    entry->Stop(true, true, fwc::kDeferNothing);
    host_.SetEditing(false);
    pause_->Enable();
    cancel_->Enable();
  } else {
    host_.SetQueuePaused(false);
    entry->Resume();
  }
  entry->MarkChanged();
  UpdateCounts();
  host_.Document().NotifyEntryChanged(nullptr, 0);
}

void ProgressWindow::on_cancel(wxCommandEvent &) {
  if (!follow_.entry()) return;
  // An entry the user has already stopped gets a plain yes or no question here, and CancelEntry
  // then skips its own prompt, so the user is asked once.
  if (follow_.entry()->state() == fwc::kStateStoppedByUser) {
    if (ShowMessageBox(res_text(fwc::kIdsRemoveEntry), res_text(fwc::kIdsAppTitle),
                       wxYES_NO | wxICON_QUESTION, this) == wxYES)
      CancelEntry(true);
    return;
  }
  CancelEntry(false);
}

// Removes the entry at once, or asks first unless no_prompt is set or the profile turns the
// question off. A dismissed question, or a schedule edit that is not accepted, changes nothing and
// returns false.
bool ProgressWindow::CancelEntry(bool no_prompt) {
  fwc::TransferEntryRef entry = follow_.entry_ref();
  if (!entry) return false;
  cancelling_ = true;
  // Remembered so that a cancel that comes to nothing does not enable a Pause button that was
  // disabled before.
  const bool pause_was = pause_->IsEnabled();
  pause_->Disable();
  cancel_->Disable();
  host_.SetEditing(true);
  bool removed = false;
  bool rescheduled = false;
  const bool ask = !no_prompt && fwc::GetProfileIntById(fwc::kIdsSectionPrompt,
                                                        fwc::kIdsEntryBeforeDelete, 1) != 0;
  fwc::CancelTransferAnswer answer;
  if (ask) answer = fwdlg::AskCancelTransfer(this);
  if (!ask || (answer.ok && answer.choice == fwc::kCancelChoiceDelete)) {
    status_->SetLabel("Cancelling transfer...");
    // The window lets go of the entry before the document removes it, so no update shows a removed
    // entry. The local reference keeps the pointer valid for RemoveEntry.
    SetEntry(nullptr);
    host_.Document().RemoveEntry(entry.get(), true);
    removed = true;
  } else if (answer.ok && answer.choice == fwc::kCancelChoiceTransferLater) {
    // Later: the user gives the entry a new schedule; the window lets go
    // of it.
    host_.ShowManager();
    Schedule *edited = entry->DuplicateSchedule();
    // The window may have moved on to another entry while the schedule was being edited; the edit
    // is then dropped.
    if (EditSchedule(host_.frame(), &edited) && follow_.entry() == entry.get()) {
      entry->SetSchedule(edited, true);
      entry->MarkChanged();
      host_.ClearProgressEntry();
      host_.Document().NotifyEntryChanged(nullptr, 0);
      rescheduled = true;
    }
    // The duplicate belongs to this function and is freed whether or not it was applied, so
    // nothing may hold on to the pointer. EditSchedule gets its address and can change it, hence
    // the null test.
    if (edited != nullptr) Schedule_Delete(edited);
  }
  if (!removed && !rescheduled) {
    pause_->Enable(pause_was);
    cancel_->Enable();
  }
  if (removed || rescheduled) host_.ResetTrayTip();
  host_.SetEditing(false);
  // Cleared before UpdateCounts, which would otherwise compute the display as if the cancel were
  // still going on.
  cancelling_ = false;
  UpdateCounts();
  return removed || rescheduled;
}

void ProgressWindow::on_close(wxCloseEvent &event) {
  // A close that can be refused only hides the window, so the object and its state live on for the
  // next ShowPlaced. Otherwise Skip passes the event to the default handling, which destroys the
  // frame.
  if (event.CanVeto()) {
    event.Veto();
    HideWindow();
    return;
  }
  fwc::WriteProfileIntById(fwc::kIdsSectionPalette, fwc::kIdsEntryVisible, 0);
  event.Skip();
}

void ProgressWindow::on_move(wxMoveEvent &event) {
  event.Skip();
  wxRect screen = wxDisplay(0u).GetGeometry();
  wxPoint p = GetPosition();
  // The placer sees each move before the range test, so its own moves never reach position_.
  if (placer_.TakeMove(this)) return;
  // Places off the screen are not stored: at x = -5 position_ keeps its last value. Moves of a
  // hidden window, such as the constructor's, are ignored as well.
  if (IsShown() && p.x >= 0 && p.y >= 0 && p.x <= screen.width && p.y <= screen.height) {
    position_ = {p.x, p.y};
    save_settings();
  }
}
