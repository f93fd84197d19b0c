/*
 * Implements the sheet and its pages. Each page reads the sheet's event when it is built, keeps
 * its own working values while the user types, and writes an event only when Store accepts them.
 * OK and "&Advance..." both store the active page alone, so edits left on another page are
 * dropped, while "&Now" skips the pages. The pages call back into the sheet to enable OK, which
 * can happen before that button exists.
 */
#include "schedule/wx/schedule_sheet.h"

#include <fwsdk/Time.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <array>
#include <memory>

#include "controls/wx/bitmap_text_button.h"
#include "core/wx/message_box.h"
#include "res/string_ids.h"
#include "res/string_table.h"
#include "schedule/schedule_editor.h"
#include "schedule/schedule_pages.h"
#include "schedule/wx/date_time_fields.h"

namespace {

wxString text_of(const std::string &text) { return wxString::FromUTF8(text); }

Time Now() {
  Time now;
  Time_Get(&now);
  return now;
}

// A refused value: the message, and the field keeps the focus.
void Refuse(wxWindow *field, const std::string &refusal) {
  ShowMessageBox(text_of(refusal), text_of(fwc::LoadResString(fwc::kIdsAppTitle)),
                 wxOK | wxICON_EXCLAMATION, wxGetTopLevelParent(field));
  field->SetFocus();
  // Only a text field has a selection to set; a refused list just takes the focus.
  if (auto *text = dynamic_cast<wxTextCtrl *>(field)) text->SelectAll();
}

}  // namespace

// What the sheet asks of its pages.
class ScheduleSheetPage : public wxPanel {
 public:
  // The page is a child of the book control, so the sheet must have been created before a page is
  // built.
  ScheduleSheetPage(ScheduleSheet *sheet) : wxPanel(sheet->GetBookCtrl()), sheet_(sheet) {}
  // The page has been shown.
  virtual void Shown() { sheet_->EnableOk(true); }
  // The page's event on OK; false when the page refuses (it has told the
  // user and stays open).
  virtual bool Store(ScheduleEvent &event) = 0;

 protected:
  ScheduleSheet *sheet_;
};

namespace {

class AbsolutePage : public ScheduleSheetPage {
 public:
  AbsolutePage(ScheduleSheet *sheet, const ScheduleEvent &event) : ScheduleSheetPage(sheet) {
    fields_ = std::make_unique<DateTimeFields>(this, "&Date", "&Time",
                                               fwc::AbsolutePageTime(event, Now()));
    auto *column = new wxBoxSizer(wxVERTICAL);
    column->Add(fields_->sizer(), 0, wxALL, 12);
    SetSizer(column);
  }
  bool Store(ScheduleEvent &event) override {
    // Validate comes first because it reads the typed time back; TimeOfDay is asked only once that
    // time stands.
    if (!fields_->Validate()) return false;
    event = fwc::AbsolutePageEvent(fields_->Date(), fields_->TimeOfDay());
    return true;
  }

 private:
  std::unique_ptr<DateTimeFields> fields_;
};

class RepeatPage : public ScheduleSheetPage {
 public:
  RepeatPage(ScheduleSheet *sheet, const ScheduleEvent &event) : ScheduleSheetPage(sheet) {
    fwc::RepeatPageValues values = fwc::RepeatPageStart(event, Now());
    fields_ = std::make_unique<DateTimeFields>(this, "Start &Date", "Start &Time", values.start);
    fwc::RepeatNumber shown = fwc::ShowRepeatPeriod(values.period);
    // Taken from the number and unit on display, not from values.period, so that the stored period
    // is what the user sees.
    period_ = fwc::RepeatPeriod(shown);

    number_ = new wxTextCtrl(this, 1166, std::to_string(shown.number));
    spin_ = StepSpin(this, 1167);
    unit_ = new wxChoice(this, 1168);
    // The units are appended in enum order, so a list position is the RepeatUnit itself; Unit()
    // and SetSelection rely on this.
    for (int i = 0; i < fwc::kRepeatUnitCount; ++i)
      unit_->Append(text_of(fwc::RepeatUnitText(static_cast<fwc::RepeatUnit>(i))));
    unit_->SetSelection(static_cast<int>(shown.unit));

    auto *every = new wxBoxSizer(wxHORIZONTAL);
    every->Add(new wxStaticText(this, wxID_ANY, "&Repeat every:"), 0,
               wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    every->Add(number_, 0, wxALIGN_CENTER_VERTICAL);
    every->Add(spin_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 2);
    every->Add(unit_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    auto *column = new wxBoxSizer(wxVERTICAL);
    column->Add(fields_->sizer(), 0, wxALL, 12);
    column->Add(every, 0, wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizer(column);

    // Bound last, since the handlers read number_ and unit_ and set period_, which must all be
    // ready.
    number_->Bind(wxEVT_TEXT, [this](wxCommandEvent &) { NumberTyped(); });
    spin_->Bind(wxEVT_SPIN_UP, &RepeatPage::OnSpin, this);
    spin_->Bind(wxEVT_SPIN_DOWN, &RepeatPage::OnSpin, this);
    unit_->Bind(wxEVT_CHOICE, [this](wxCommandEvent &) { UnitChanged(); });
  }

  bool Store(ScheduleEvent &event) override {
    // The number is checked before the time, so one message at most comes from the number. Once it
    // passes, period_ already matches it, because every change to the number or unit updates
    // period_.
    if (!CheckNumber() || !fields_->Validate()) return false;
    event = fwc::RepeatPageEvent(fields_->Date(), fields_->TimeOfDay(), period_);
    return true;
  }

 private:
  fwc::RepeatUnit Unit() const { return static_cast<fwc::RepeatUnit>(unit_->GetSelection()); }
  fwc::IntegerField Number() const {
    return fwc::ReadIntegerField(number_->GetValue().ToStdString(), fwc::kRepeatNumberMin,
                                 fwc::kRepeatNumberMax);
  }
  void ShowNumber(uint32_t number) {
    // ChangeValue sends no text event, so NumberTyped does not run again from here.
    number_->ChangeValue(std::to_string(number));
    period_ = fwc::RepeatPeriod({number, Unit()});
  }
  // The period follows the number while it is one; an out-of-range number
  // is refused on OK, not while it is typed (a number is typed through
  // values outside the range, such as the 2 of 20).
  void NumberTyped() {
    fwc::IntegerField number = Number();
    if (number.ok) period_ = fwc::RepeatPeriod({static_cast<uint32_t>(number.value), Unit()});
  }
  bool CheckNumber() {
    fwc::IntegerField number = Number();
    if (number.ok) return true;
    Refuse(number_, number.refusal);
    return false;
  }
  void OnSpin(wxSpinEvent &event) {
    int step = StepOf(event);
    // Read with a wider range than on OK, from 0 to one above the maximum, so that a number just
    // past the limit can still be stepped back. Text that is not such a number counts as 0.
    fwc::IntegerField number =
        fwc::ReadIntegerField(number_->GetValue().ToStdString(), 0, fwc::kRepeatNumberMax + 1);
    ShowNumber(fwc::StepRepeatNumber(number.ok ? static_cast<uint32_t>(number.value) : 0, step));
  }
  // Converts the kept period rather than the text, so a field that is empty or out of range at
  // that moment falls back on the last good number.
  void UnitChanged() { ShowNumber(fwc::ChangeRepeatUnit(period_, Unit()).number); }

  std::unique_ptr<DateTimeFields> fields_;
  wxTextCtrl *number_;
  wxSpinButton *spin_;
  wxChoice *unit_;
  // The constructor replaces this before any handler can read it.
  uint32_t period_ = 86400;
};

class LimitPageWindow : public ScheduleSheetPage {
 public:
  // page_ holds the limit being edited; the controls are only a view of it. Typing goes through
  // Changed (read, then show the view), a spin through Step, which also writes the data back into
  // the controls.
  LimitPageWindow(ScheduleSheet *sheet, const ScheduleEvent &event)
      : ScheduleSheetPage(sheet), page_(event, NowData()) {
    struct Row {
      int check_id;
      const char *label;
      int value_id;
      int spin_id;  // 0: the value is a list
    };
    // The row order must follow LimitField: the row index is cast to it for steps and refusals,
    // and it indexes the arrays below. A spin_id of 0 selects a list instead of an edit with a
    // spin.
    static const Row kRows[fwc::kLimitFieldCount] = {
        {1108, "&Year", 1060, 1128}, {1079, "M&onth", 1115, 0},   {1109, "&Weekday", 1116, 0},
        {1110, "&Day", 1117, 1127},  {1111, "&Hour", 1118, 1123}, {1112, "&Minute", 1119, 1124},
    };
    auto *grid = new wxFlexGridSizer(2, 6, 12);
    for (int i = 0; i < fwc::kLimitFieldCount; ++i) {
      const Row &row = kRows[i];
      checks_[i] = new wxCheckBox(this, row.check_id, row.label);
      checks_[i]->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent &) { Changed(); });
      grid->Add(checks_[i], 0, wxALIGN_CENTER_VERTICAL);
      if (row.spin_id == 0) {
        auto *list = new wxChoice(this, row.value_id);
        // Month names are asked for by 1 to 12, weekday names by 0 to 6. The third entry, n = 3 at
        // list position 2, is thus Time_MonthName(3) in one list and Time_WeekdayName(2) in the
        // other.
        for (uint32_t n = 1; n <= (i == static_cast<int>(fwc::LimitField::kMonth) ? 12u : 7u); ++n)
          list->Append(i == static_cast<int>(fwc::LimitField::kMonth) ? Time_MonthName(n)
                                                                      : Time_WeekdayName(n - 1));
        list->Bind(wxEVT_CHOICE, [this](wxCommandEvent &) { Changed(); });
        lists_[i] = list;
        values_[i] = list;
        grid->Add(list, 0, wxALIGN_CENTER_VERTICAL);
      } else {
        auto *edit = new wxTextCtrl(this, row.value_id);
        edit->Bind(wxEVT_TEXT, [this](wxCommandEvent &) { Changed(); });
        spins_[i] = StepSpin(this, row.spin_id);
        // A copy of the index for the handlers to capture by value; i itself changes and is gone
        // when they run.
        auto field = static_cast<fwc::LimitField>(i);
        spins_[i]->Bind(wxEVT_SPIN_UP, [this, field](wxSpinEvent &e) { Step(field, e); });
        spins_[i]->Bind(wxEVT_SPIN_DOWN, [this, field](wxSpinEvent &e) { Step(field, e); });
        edits_[i] = edit;
        // values_ holds the edit or the list of a row as a plain window, so enabling it and giving
        // it the focus need no case split.
        values_[i] = edit;
        auto *value_row = new wxBoxSizer(wxHORIZONTAL);
        value_row->Add(edit, 0, wxALIGN_CENTER_VERTICAL);
        value_row->Add(spins_[i], 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 2);
        grid->Add(value_row, 0, wxALIGN_CENTER_VERTICAL);
      }
    }
    // The width is fixed at 160 dialog units and the label may not resize itself, which gives
    // ShowView a steady width to wrap to.
    description_ =
        new wxStaticText(this, 1122, "", wxDefaultPosition,
                         wxSize(ConvertDialogToPixels(wxSize(160, 0)).x, -1), wxST_NO_AUTORESIZE);
    auto *column = new wxBoxSizer(wxVERTICAL);
    column->Add(grid, 0, wxALL, 12);
    column->Add(description_, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizer(column);
    // The data goes into the controls first; ShowView then sets the description and what is
    // enabled.
    ShowData();
    ShowView();
  }

  // Does not just enable OK as the other pages do: the limit's own view decides, so coming back to
  // this page works it out afresh.
  void Shown() override { Changed(); }

  bool Store(ScheduleEvent &event) override {
    if (!Read(true)) return false;
    event = page_.Event();
    return true;
  }

 private:
  static TimeData NowData() {
    TimeData now;
    Time_GetData(&now);
    return now;
  }

  // Gathers the raw control state for ReadLimitControls. A row fills either index or text,
  // depending on whether it has a list; the other keeps its initial value.
  fwc::LimitControls Controls() const {
    fwc::LimitControls controls;
    for (int i = 0; i < fwc::kLimitFieldCount; ++i) {
      controls.checked[i] = checks_[i]->GetValue();
      if (lists_[i] != nullptr)
        controls.index[i] = lists_[i]->GetSelection();
      else
        controls.text[i] = edits_[i]->GetValue().ToStdString();
    }
    return controls;
  }

  void ShowData() {
    fwc::LimitControls controls = fwc::ShowLimitData(page_.limit());
    for (int i = 0; i < fwc::kLimitFieldCount; ++i) {
      checks_[i]->SetValue(controls.checked[i]);
      // An edit is rewritten only when its text differs, which leaves the caret alone in the other
      // fields. Neither ChangeValue nor SetSelection sends an event, so this does not lead back
      // into Changed.
      if (lists_[i] != nullptr)
        lists_[i]->SetSelection(controls.index[i]);
      else if (edits_[i]->GetValue() != controls.text[i])
        edits_[i]->ChangeValue(controls.text[i]);
    }
  }

  void ShowView() {
    fwc::LimitView view = page_.View();
    wxString description = text_of(view.description);
    if (description_->GetLabel() != description) {
      description_->SetLabel(description);
      // Must follow SetLabel, which replaces the whole text along with any earlier line breaks.
      description_->Wrap(description_->GetSize().x);
    }
    for (int i = 0; i < fwc::kLimitFieldCount; ++i) {
      values_[i]->Enable(view.field_enabled[i]);
      // A row with a list has no spin.
      if (spins_[i] != nullptr) spins_[i]->Enable(view.field_enabled[i]);
    }
    sheet_->EnableOk(view.ok_enabled);
  }

  // Reads the controls into the data. A value outside its range is refused
  // with a message when report is set (OK, a spin step); while it is being
  // typed (the 2 of 2031) the last good data stays.
  bool Read(bool report) {
    // The current limit is passed in along with the controls, and the result is put back even
    // after a refusal.
    fwc::LimitReading reading = fwc::ReadLimitControls(Controls(), page_.limit());
    page_.set_limit(reading.limit);
    if (!reading.ok && report) Refuse(values_[static_cast<int>(reading.refused)], reading.refusal);
    return reading.ok;
  }

  void Changed() {
    Read(false);
    ShowView();
  }

  void Step(fwc::LimitField field, wxSpinEvent &event) {
    // Taken before the check below, so that the spin's own move is vetoed even when the typed
    // values are refused.
    int step = StepOf(event);
    // The typed values are read in first; otherwise the step would start from older data and
    // ShowData would overwrite what was typed.
    if (!Read(true)) return;
    fwc::LimitData limit = page_.limit();
    limit.data = fwc::StepLimitField(limit.data, field, step);
    page_.set_limit(limit);
    ShowData();
    ShowView();
  }

  fwc::LimitPage page_;
  // These arrays share the LimitField index. For each row one of edits_ and lists_ is null, and
  // spins_ is null where lists_ is set. The windows belong to the page as its children.
  std::array<wxCheckBox *, fwc::kLimitFieldCount> checks_{};
  std::array<wxWindow *, fwc::kLimitFieldCount> values_{};
  std::array<wxTextCtrl *, fwc::kLimitFieldCount> edits_{};
  std::array<wxChoice *, fwc::kLimitFieldCount> lists_{};
  std::array<wxSpinButton *, fwc::kLimitFieldCount> spins_{};
  wxStaticText *description_;
};

}  // namespace

ScheduleSheet::ScheduleSheet(wxWindow *parent, const ScheduleEvent *event, bool show_advance)
    : event_(event != nullptr ? *event : fwc::ZeroScheduleEvent()) {
  // Create makes the book control, so it has to come before GetBookCtrl and the pages.
  Create(parent, wxID_ANY, "Schedule");
  wxBookCtrlBase *book = GetBookCtrl();
  // The pages are added in the order of PageOfEvent's values, which serve as page indexes below.
  book->AddPage(new AbsolutePage(this, event_), "Absolute");
  book->AddPage(new RepeatPage(this, event_), "Repeat");
  book->AddPage(new LimitPageWindow(this, event_), "Limit");

  // OK, Cancel and "&Now" at the right, "&Advance..." at the left edge.
  auto *buttons = new wxBoxSizer(wxHORIZONTAL);
  if (show_advance) {
    auto *advance = new CBitmapTextButton(this, fwc::kScheduleAdvanceCommand, "&Advance...");
    advance->LoadBitmap(ProgramImage::kToolSchedule);
    advance_ = advance;
    buttons->Add(advance_, 0);
  }
  buttons->AddStretchSpacer();
  ok_ = new wxButton(this, wxID_OK, "OK");
  cancel_ = new wxButton(this, wxID_CANCEL, "Cancel");
  auto *now = new CBitmapTextButton(this, fwc::kScheduleNowCommand, "&Now");
  now->LoadBitmap(ProgramImage::kToolTransferNow);
  now_ = now;
  buttons->Add(ok_, 0, wxLEFT, 6);
  buttons->Add(cancel_, 0, wxLEFT, 6);
  buttons->Add(now_, 0, wxLEFT, 6);
  ok_->SetDefault();
  // Escape acts as Cancel. Cancel needs no handler here: wxDialog itself ends the modal loop with
  // wxID_CANCEL, and event_ stays as it was.
  SetEscapeId(wxID_CANCEL);
  GetInnerSizer()->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);

  ok_->Bind(wxEVT_BUTTON, &ScheduleSheet::OnOk, this);
  now_->Bind(wxEVT_BUTTON, &ScheduleSheet::OnNow, this);
  if (advance_ != nullptr) advance_->Bind(wxEVT_BUTTON, &ScheduleSheet::OnAdvance, this);
  // Bound after the pages are added and OK exists, so the selection the book makes while it is
  // filled does not call Shown. Skip lets the book's own handling go on.
  book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, [this](wxBookCtrlEvent &e) {
    e.Skip();
    if (ScheduleSheetPage *page = ActivePage()) page->Shown();
  });

  book->SetSelection(static_cast<size_t>(fwc::PageOfEvent(event_)));
  // Called directly because selecting a page that is already current, as the first one is after
  // AddPage, sends no change event.
  if (ScheduleSheetPage *page = ActivePage()) page->Shown();
  LayoutDialog();
}

ScheduleSheet::~ScheduleSheet() = default;

void ScheduleSheet::EnableOk(bool enable) {
  // ok_ is still null while the pages are built, and the Limit page already calls this from its
  // constructor. The later call to Shown sets the button's real state.
  if (ok_ != nullptr) ok_->Enable(enable);
}

ScheduleSheetPage *ScheduleSheet::ActivePage() const {
  return dynamic_cast<ScheduleSheetPage *>(GetBookCtrl()->GetCurrentPage());
}

// Pages assign the event only after their checks pass, so a refusal leaves event_ unchanged.
bool ScheduleSheet::StoreActivePage() {
  ScheduleSheetPage *page = ActivePage();
  return page != nullptr && page->Store(event_);
}

void ScheduleSheet::OnOk(wxCommandEvent &) {
  if (StoreActivePage()) EndModal(wxID_OK);
}

void ScheduleSheet::OnNow(wxCommandEvent &) {
  // At once, without asking the pages.
  event_ = fwc::NowScheduleEvent(Now());
  EndModal(wxID_OK);
}

void ScheduleSheet::OnAdvance(wxCommandEvent &) {
  // The page is stored just as on OK, so the caller receives the edited event together with the
  // request for the other dialog.
  if (StoreActivePage()) EndModal(fwc::kScheduleAdvanceCommand);
}
