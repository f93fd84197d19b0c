/*
 * Edits a time of day through separate text parts, with time_ as the value behind them. display
 * writes time_ into the parts; read_back parses the parts against time_ but stores nothing,
 * leaving that to its callers. Typed digits reach time_ when a part is left or the hour is entered
 * with valid contents, when a part is stepped, or when Validate runs, so GetTime does not see
 * digits still being typed. Only stepping notifies the notify window.
 */
#include "controls/wx/time_edit.h"

#include <fwsdk/Time.h>
#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <algorithm>

#include "controls/wx/ctrl_notify.h"
#include "core/formatting.h"
#include "core/wx/message_box.h"
#include "res/string_ids.h"
#include "res/string_table.h"

namespace {

wxString wx_text(const std::string &text) { return wxString::FromUTF8(text); }

}  // namespace

CTimeEdit::CTimeEdit(wxWindow *parent, wxWindowID id, long style, const wxPoint &pos,
                     const fwc::TimeEditLocale &locale)
    : locale_(locale) {
  Create(parent, id, pos, wxDefaultSize, style | wxCLIP_CHILDREN | wxTAB_TRAVERSAL);
  Time_Get(&time_);
  wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
  SetBackgroundColour(window);
  // The parts are created in reading order, because Tab moves through child windows in the order
  // of their creation.
  hour_ = make_edit(kIdHour, wxTE_RIGHT);
  separator1_ = new wxStaticText(this, kIdSeparator1, wx_text(locale_.separator), wxDefaultPosition,
                                 wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
  minute_ = make_edit(kIdMinute, wxTE_RIGHT);
  separator2_ = new wxStaticText(this, kIdSeparator2, wx_text(locale_.separator), wxDefaultPosition,
                                 wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
  second_ = make_edit(kIdSecond, wxTE_RIGHT);
  ampm_ = make_edit(kIdAmPm, wxTE_READONLY);
  for (wxTextCtrl *edit : {hour_, minute_, second_}) edit->SetMaxLength(2);
  for (wxStaticText *separator : {separator1_, separator2_}) separator->SetBackgroundColour(window);
  display();
  lay_out();
}

// The parts share one set of handlers, which tell them apart by the event's object or by the
// focus. They are bound on each part because key, focus and mouse events do not travel up to the
// parent.
wxTextCtrl *CTimeEdit::make_edit(int id, long style) {
  auto *edit =
      new wxTextCtrl(this, id, wxString(), wxDefaultPosition, wxDefaultSize, style | wxBORDER_NONE);
  edit->SetBackgroundColour(GetBackgroundColour());
  edit->Bind(wxEVT_KEY_DOWN, &CTimeEdit::on_key_down, this);
  edit->Bind(wxEVT_CHAR, &CTimeEdit::on_char, this);
  edit->Bind(wxEVT_SET_FOCUS, &CTimeEdit::on_part_focus, this);
  edit->Bind(wxEVT_KILL_FOCUS, &CTimeEdit::on_part_blur, this);
  edit->Bind(wxEVT_LEFT_DOWN, &CTimeEdit::on_part_click, this);
  edit->Bind(wxEVT_LEFT_UP, &CTimeEdit::on_part_click_end, this);
  return edit;
}

wxTextCtrl *CTimeEdit::part(int id) const {
  switch (id) {
    case kIdHour:
      return hour_;
    case kIdMinute:
      return minute_;
    case kIdSecond:
      return second_;
    case kIdAmPm:
      return ampm_;
    default:
      return nullptr;
  }
}

void CTimeEdit::lay_out() {
  // Two digits, the separator and the longer of AM and PM, each with room
  // for the field's own frame and padding.
  int digits = GetTextExtent("00").x + 2;
  int separator = GetTextExtent(wx_text(locale_.separator)).x + 2;
  int ampm = std::max(GetTextExtent(wx_text(locale_.am_text)).x,
                      GetTextExtent(wx_text(locale_.pm_text)).x) +
             2;
  auto *sizer = new wxBoxSizer(wxHORIZONTAL);
  auto add_edit = [&](wxTextCtrl *edit, int width) {
    edit->SetMinSize(edit->GetSizeFromTextSize(width));
    sizer->Add(edit, 0, wxEXPAND);
  };
  auto add_separator = [&](wxStaticText *text) {
    text->SetMinSize(wxSize(separator, -1));
    sizer->Add(text, 0, wxALIGN_CENTRE_VERTICAL);
  };
  add_edit(hour_, digits);
  add_separator(separator1_);
  add_edit(minute_, digits);
  add_separator(separator2_);
  add_edit(second_, digits);
  sizer->AddSpacer(2);
  add_edit(ampm_, ampm);
  // Parts that are not wanted are hidden, not left out, so display and typed can use all four
  // without a null test.
  bool seconds = show_seconds();
  separator2_->Show(seconds);
  second_->Show(seconds);
  ampm_->Show(!locale_.twenty_four_hour);
  // The index counts the sizer's items from 0: hour, separator, minute, separator, second, then
  // this gap at 5 and AM/PM at 6. Adding an item before the gap shifts it.
  sizer->Show(size_t{5}, !locale_.twenty_four_hour);  // the gap before AM/PM
  SetSizer(sizer);
  // The sizer measures the client area only, so the frame is added: 2 pixels on each side would
  // add 4 to the width and 4 to the height.
  SetInitialSize(sizer->GetMinSize() + (GetSize() - GetClientSize()));
}

void CTimeEdit::SetTime(const Time &time) {
  time_ = time;
  display();
}

void CTimeEdit::display() {
  // The last argument tells whether the hour has the focus, as its text can take another form
  // while it is edited.
  fwc::TimeEditTexts texts = fwc::TimeEditDisplay(time_, locale_, FindFocus() == hour_);
  // ChangeValue, unlike SetValue, sends no text event, so filling the parts does not look like
  // typing.
  hour_->ChangeValue(wx_text(texts.hour));
  minute_->ChangeValue(wx_text(texts.minute));
  second_->ChangeValue(wx_text(texts.second));
  ampm_->ChangeValue(wx_text(texts.ampm));
}

fwc::TimeEditTexts CTimeEdit::typed() const {
  return {hour_->GetValue().ToStdString(wxConvUTF8), minute_->GetValue().ToStdString(wxConvUTF8),
          second_->GetValue().ToStdString(wxConvUTF8), ampm_->GetValue().ToStdString(wxConvUTF8)};
}

fwc::TimeEditReading CTimeEdit::read_back() const {
  return fwc::TimeEditRead(time_, typed(), show_seconds(), locale_);
}

bool CTimeEdit::Validate() {
  fwc::TimeEditReading reading = read_back();
  // Stored even when the reading is invalid: the message below names this converted time, and the
  // parts keep the typed text until the message is closed and display overwrites it.
  time_ = reading.time;
  if (reading.valid) return true;
  std::string converted = fwc::FormatDateTime(time_, nullptr, nullptr, show_seconds());
  ShowMessageBox(wx_text(fwc::FormatResString(fwc::kIdsTimeInvalid, converted.c_str())),
                 wx_text(fwc::LoadResString(fwc::kIdsAppTitle)), wxOK | wxICON_WARNING, this);
  display();
  return false;
}

// Any other focus counts as the hour, in line with StepField, which moves the focus there.
fwc::TimeEditPart CTimeEdit::focused_part() const {
  wxWindow *focus = FindFocus();
  if (focus == minute_) return fwc::TimeEditPart::kMinute;
  if (focus == second_) return fwc::TimeEditPart::kSecond;
  if (focus == ampm_) return fwc::TimeEditPart::kAmPm;
  return fwc::TimeEditPart::kHour;
}

void CTimeEdit::StepField(bool up) {
  // Takes in what is typed before the focus can move, so the step starts from the digits on
  // screen: with 15 just typed over 10 in the minute, Up starts from 15. Invalid contents are
  // taken in their converted form, without a message.
  time_ = read_back().time;
  wxWindow *focus = FindFocus();
  if (focus == nullptr ||
      (focus != hour_ && focus != minute_ && focus != second_ && focus != ampm_))
    hour_->SetFocus();
  time_ = fwc::TimeEditStep(time_, focused_part(), up);
  display();
  // Rewriting the text lost the selection; with the whole part selected again, the next digit
  // typed replaces it.
  if (auto *edit = dynamic_cast<wxTextCtrl *>(FindFocus())) edit->SelectAll();
  // Sent last, so a handler that calls GetTime gets the stepped time.
  SendCtrlNotify(notify_, this, kCtrlNotifyValueChanged);
}

void CTimeEdit::on_key_down(wxKeyEvent &event) {
  // Keys handled here are not skipped, so the text control does not see them and Up or Down cannot
  // move its caret as well.
  int key = event.GetKeyCode();
  if (key == WXK_UP || key == WXK_NUMPAD_UP) {
    StepField(true);
  } else if (key == WXK_DOWN || key == WXK_NUMPAD_DOWN) {
    StepField(false);
  } else if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
    press_default_button();
  } else {
    event.Skip();
  }
}

void CTimeEdit::on_char(wxKeyEvent &event) {
  // A character that is not skipped never reaches the text control: 7 goes through, a letter is
  // swallowed.
  wxChar typed = event.GetUnicodeKey();
  // Keys without a character (arrows, Delete, Home) and the navigation
  // keys go on; of the characters only digits are typed, so Backspace and
  // pasting with Ctrl+V do nothing, as in the part's own number rules.
  if (typed == WXK_NONE || typed == WXK_TAB || typed == WXK_ESCAPE ||
      (typed >= '0' && typed <= '9' && !event.HasAnyModifiers()))
    event.Skip();
}

void CTimeEdit::press_default_button() {
  auto *top = dynamic_cast<wxTopLevelWindow *>(wxGetTopLevelParent(this));
  if (top == nullptr) return;
  wxWindow *button = top->GetDefaultItem();
  if (button == nullptr || !button->IsEnabled()) return;
  auto *command = new wxCommandEvent(wxEVT_BUTTON, button->GetId());
  command->SetEventObject(button);
  // Queued, not processed at once, so that a dialog closing on its default button does not do so
  // inside this part's key event. The queue takes ownership of the event, which is why it is made
  // with new.
  top->GetEventHandler()->QueueEvent(command);
}

void CTimeEdit::on_part_focus(wxFocusEvent &event) {
  event.Skip();
  auto *edit = static_cast<wxTextCtrl *>(event.GetEventObject());
  if (edit == hour_) {
    fwc::TimeEditReading reading = read_back();
    if (reading.valid) {
      time_ = reading.time;
      // The focused form is asked for outright, without the FindFocus test that display makes. An
      // invalid entry in any shown part skips this and leaves the hour as it stands.
      hour_->ChangeValue(wx_text(fwc::TimeEditDisplay(time_, locale_, true).hour));
    }
  }
  // The toolkit places the caret after the focus change, and a click that
  // brought the focus places it again when the button is released: select
  // after both.
  CallAfter([edit] { edit->SelectAll(); });
}

void CTimeEdit::on_part_click(wxMouseEvent &event) {
  event.Skip();
  auto *edit = static_cast<wxTextCtrl *>(event.GetEventObject());
  // Remembers the part only when this press is what brings the focus. The test works because the
  // text control takes the focus after this handler; in a part already focused, a click just
  // places the caret.
  clicked_into_ = FindFocus() == edit ? nullptr : edit;
}

void CTimeEdit::on_part_click_end(wxMouseEvent &event) {
  event.Skip();
  auto *edit = static_cast<wxTextCtrl *>(event.GetEventObject());
  if (edit != clicked_into_) return;
  clicked_into_ = nullptr;
  long from = 0, to = 0;
  // An empty selection, from equal to to, means a plain click; CallAfter then selects the whole
  // part once the release has been dealt with.
  edit->GetSelection(&from, &to);
  // A drag over part of the digits keeps what it selected.
  if (from == to) CallAfter([edit] { edit->SelectAll(); });
}

void CTimeEdit::on_part_blur(wxFocusEvent &event) {
  event.Skip();
  // A part left with a valid number shows it in its full form (7 becomes
  // 07); an invalid one stays as typed until Validate converts it.
  fwc::TimeEditReading reading = read_back();
  if (!reading.valid) return;
  time_ = reading.time;
  // Put off until the focus change is complete, because display asks FindFocus whether the hour is
  // being edited.
  CallAfter([this] { display(); });
}
