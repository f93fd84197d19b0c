/*
 * Runs the modal form in which the user describes one server location, and turns it into a URL
 * with its files, folder and schedule. The controls and fields_ mirror each other: ShowFields
 * writes fields_ out, ReadFields takes the controls back, and Refresh reads them and then updates
 * the composed URL, the schedule text and the enabled controls. Because Refresh reads first, a
 * change made in fields_ must be shown before Refresh runs or it is lost. Code writes texts with
 * ChangeValue, which sends no text event, so only the user's typing reaches FieldEdited and clears
 * the chosen profile. OnOk checks the values again, remembers them and fills answer_, which
 * AskAddUrl hands to the caller.
 */
#include "dialogs/wx/add_url_dialog.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include <strings.h>

#include <cerrno>
#include <cstdlib>

#include "controls/wx/bitmap_text_button.h"
#include "core/client_paths.h"
#include "core/formatting.h"
#include "core/wx/message_box.h"
#include "dialogs/wx/fit_to_text.h"
#include "res/string_ids.h"
#include "res/string_table.h"

namespace fwdlg {

namespace {

wxString text_of(const std::string &text) { return wxString::FromUTF8(text); }
std::string utf8_of(const wxString &text) { return text.utf8_string(); }

// Any template other than the send one gets the receive title; Open replaces it when the request
// names a caption.
const char *template_title(int template_id) {
  return template_id == fwc::kSendFilesTemplate ? "Send File(s)" : "Receive File(s)";
}

// The port text as a number; false when it is no integer of 0 to 65535.
bool parse_port(const wxString &text, int *port) {
  // Only spaces around the number are dropped: " 21 " gives 21, while "21a" fails because the
  // conversion stops at the "a", and "70000" fails the range check. On failure *port is left
  // untouched.
  std::string digits = utf8_of(text);
  size_t first = digits.find_first_not_of(' ');
  size_t last = digits.find_last_not_of(' ');
  if (first == std::string::npos) return false;
  digits = digits.substr(first, last - first + 1);
  // strtol sets errno on overflow but does not clear it on success, so an old error would
  // otherwise reject a good port.
  errno = 0;
  char *end = nullptr;
  long value = std::strtol(digits.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < 0 || value > 65535) return false;
  *port = static_cast<int>(value);
  return true;
}

wxStaticText *label(wxWindow *parent, const char *text) {
  return new wxStaticText(parent, wxID_ANY, text);
}

}  // namespace

// Build must come before Open, which fills the controls that Build makes.
AddUrlDialog::AddUrlDialog(wxWindow *parent, const AddUrlRequest &request, AddUrlServices services)
    : wxDialog(parent, request.template_id, template_title(request.template_id)),
      request_(request),
      services_(std::move(services)) {
  Build();
  Open();
}

void AddUrlDialog::Build() {
  // The direction comes from the upload flag, not from the template number. For an upload files_,
  // move_, download_folder_ and date_time_ stay null, which is why the other methods test them
  // before use.
  const bool receive = !request_.upload;
  auto *grid = new wxFlexGridSizer(2, FromDIP(wxSize(8, 6)));
  grid->AddGrowableCol(1, 1);
  // A line holds either one control or a sizer of several; when a sizer is given, the control
  // argument is ignored and may be null.
  auto add_row = [&](const char *text, wxWindow *control, wxSizer *row = nullptr) {
    grid->Add(label(this, text), 0, wxALIGN_CENTER_VERTICAL);
    if (row)
      grid->Add(row, 1, wxEXPAND);
    else
      grid->Add(control, 1, wxEXPAND);
  };

  add_row("Co&nnection Profiles:", profile_list_ = new wxChoice(this, fwc::kIdAddUrlProfiles));
  protocol_list_ = new wxChoice(this, fwc::kIdAddUrlProtocol);
  // The entries are added in the order of ProtocolRows, since a list position is later used as a
  // row index by SelectedRow.
  for (const fwc::ProtocolRow &row : fwc::ProtocolRows()) protocol_list_->Append(row.name);
  add_row("Proto&col:", protocol_list_);

  auto *address_row = new wxBoxSizer(wxHORIZONTAL);
  address_ = new wxTextCtrl(this, fwc::kIdAddUrlAddress);
  address_->SetMinSize(FromDIP(wxSize(240, -1)));
  address_row->Add(address_, 1, wxALIGN_CENTER_VERTICAL);
  address_row->Add(label(this, "Po&rt:"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(8));
  port_ = new wxTextCtrl(this, fwc::kIdAddUrlPort);
  // Wide enough for six digits, one more than the largest port, 65535, needs.
  port_->SetMinSize(wxSize(GetTextExtent("000000").x + FromDIP(24), -1));
  address_row->Add(port_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(4));
  add_row("&Address:", nullptr, address_row);

  add_row("&User:", user_ = new wxTextCtrl(this, fwc::kIdAddUrlUser));

  // Kept as a member because SetPasswordField later swaps the field inside this sizer.
  password_sizer_ = new wxBoxSizer(wxHORIZONTAL);
  password_ = new wxTextCtrl(this, fwc::kIdAddUrlPassword, "", wxDefaultPosition, wxDefaultSize,
                             wxTE_PASSWORD);
  password_sizer_->Add(password_, 1, wxALIGN_CENTER_VERTICAL);
  anonymous_ = new wxCheckBox(this, fwc::kIdAddUrlAnonymous, "Anon&ymous");
  password_sizer_->Add(anonymous_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(8));
  add_row("&Password:", nullptr, password_sizer_);

  add_row(receive ? "Host Pa&th:" : "Pa&th:", path_ = new wxTextCtrl(this, fwc::kIdAddUrlPath));

  if (receive) {
    auto *files_row = new wxBoxSizer(wxHORIZONTAL);
    files_ = new wxTextCtrl(this, fwc::kIdAddUrlFiles, "", wxDefaultPosition,
                            FromDIP(wxSize(-1, 64)), wxTE_MULTILINE);
    files_row->Add(files_, 1, wxEXPAND);
    move_ = new wxCheckBox(this, fwc::kIdAddUrlMove, "M&ove");
    files_row->Add(move_, 0, wxALIGN_TOP | wxLEFT, FromDIP(8));
    grid->Add(label(this, "F&ile(s):"), 0, wxALIGN_TOP | wxTOP, FromDIP(4));
    grid->Add(files_row, 1, wxEXPAND);

    auto *folder_row = new wxBoxSizer(wxHORIZONTAL);
    download_folder_ = new wxTextCtrl(this, fwc::kIdAddUrlDownloadPath);
    folder_row->Add(download_folder_, 1, wxALIGN_CENTER_VERTICAL);
    auto *choose = new wxButton(this, fwc::kIdAddUrlChooseFolder, "&...", wxDefaultPosition,
                                wxDefaultSize, wxBU_EXACTFIT);
    folder_row->Add(choose, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(4));
    add_row("&Download Path:", nullptr, folder_row);

    auto *schedule_row = new wxBoxSizer(wxHORIZONTAL);
    date_time_ = new wxTextCtrl(this, fwc::kIdAddUrlDateTime, "", wxDefaultPosition, wxDefaultSize,
                                wxTE_READONLY);
    schedule_row->Add(date_time_, 1, wxALIGN_CENTER_VERTICAL);
    auto *schedule = new CBitmapTextButton(this, fwc::kIdAddUrlSchedule, "Sch&edule...");
    schedule->LoadBitmap(ProgramImage::kToolSchedule);
    schedule_row->Add(schedule, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(4));
    add_row("Date/Ti&me:", nullptr, schedule_row);
  }

  add_row("UR&L:", url_ = new wxTextCtrl(this, fwc::kIdAddUrlUrl, "", wxDefaultPosition,
                                         wxDefaultSize, wxTE_READONLY));

  auto *buttons = new wxStdDialogButtonSizer;
  auto *ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  buttons->AddButton(ok);
  buttons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
  buttons->Realize();

  auto *content = new wxBoxSizer(wxVERTICAL);
  content->Add(grid, 1, wxEXPAND | wxALL, FromDIP(10));
  content->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(10));
  SetSizerAndFit(content);
  Centre();

  // Values typed by the user no longer come from a profile.
  for (wxTextCtrl *edited : {address_, port_, user_, path_, download_folder_})
    if (edited) edited->Bind(wxEVT_TEXT, [this](wxCommandEvent &) { FieldEdited(); });
  // This binding belongs to the present control only; SetPasswordField binds the same handler to
  // each field it makes.
  password_->Bind(wxEVT_TEXT, [this](wxCommandEvent &) { FieldEdited(); });
  // Editing the file names or the move flag updates the form but leaves the chosen profile
  // selected.
  if (files_) files_->Bind(wxEVT_TEXT, [this](wxCommandEvent &) { Refresh(); });
  if (move_) move_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent &) { Refresh(); });
  // The fields are read before the rule is applied: when the box is being ticked the password
  // field is still masked, so this is the moment its text is saved in typed_password_.
  anonymous_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent &) {
    ReadFields();
    ApplyAnonymousRule();
  });
  protocol_list_->Bind(wxEVT_CHOICE, [this](wxCommandEvent &) { OnProtocol(); });
  profile_list_->Bind(wxEVT_CHOICE, [this](wxCommandEvent &) { ApplySelectedProfile(); });
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent &) { OnChooseFolder(); }, fwc::kIdAddUrlChooseFolder);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent &) { OnSchedule(); }, fwc::kIdAddUrlSchedule);
  // The handler does not skip the event, so the toolkit's own OK handling does not close the
  // dialog; it stays open until OnOk ends it.
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent &) { OnOk(); }, wxID_OK);
}

// Starts from the remembered values of this direction, then lets the remembered profile, if it is
// still offered, apply itself over them. The order matters: the lists are filled before anything
// is selected in them, and the fields are shown before Refresh reads them back.
void AddUrlDialog::Open() {
  fwc::RememberedAddUrl remembered = fwc::LoadRememberedAddUrl(request_.upload);
  fields_ = remembered.fields;
  if (request_.caption_id != 0) SetTitle(text_of(fwc::LoadResString(request_.caption_id)));
  preferences_ = services_.preferences ? services_.preferences() : fwc::ReadAddUrlPreferences();

  // Without this call profiles_ stays empty and the profile list is disabled.
  if (services_.explore_profiles) profiles_ = fwc::OfferedProfiles(services_.explore_profiles());
  for (const fwc::ExploreProfileChoice &profile : profiles_)
    profile_list_->Append(text_of(profile.name));
  profile_list_->Enable(!profiles_.empty());

  // A remembered folder wins; the one from the preferences only fills an empty value.
  if (!request_.upload && fields_.download_folder.empty())
    fields_.download_folder = preferences_.download_folder;
  // A remembered protocol that has no row in the list falls back to FTP, so that a row is selected
  // from the start.
  if (fwc::ProtocolRowOfType(fields_.protocol) < 0) fields_.protocol = ProtocolType_FTP;
  protocol_list_->SetSelection(fwc::ProtocolRowOfType(fields_.protocol));
  ShowFields();
  Refresh();
  ApplyAnonymousRule();
  // Selecting by code sends no choice event, so the profile is applied by hand. With nothing
  // selected ApplySelectedProfile returns at once and the remembered values stand.
  profile_list_->SetSelection(fwc::ProfileMatchingName(profiles_, remembered.profile_name));
  ApplySelectedProfile();
  address_->SetFocus();
}

// Were these writes to send text events, the first one would run FieldEdited, which clears the
// profile and reads the controls not yet written back over fields_.
void AddUrlDialog::ShowFields() {
  address_->ChangeValue(text_of(fields_.address));
  port_->ChangeValue(wxString::Format("%d", fields_.port));
  user_->ChangeValue(text_of(fields_.user));
  // The password comes from typed_password_, not from fields_. A plain field is left alone, as it
  // shows the e-mail address; ApplyAnonymousRule decides what it holds.
  if (password_->HasFlag(wxTE_PASSWORD)) password_->ChangeValue(text_of(typed_password_));
  anonymous_->SetValue(fields_.anonymous);
  path_->ChangeValue(text_of(fields_.path));
  if (files_) files_->ChangeValue(text_of(fields_.files));
  if (move_) move_->SetValue(fields_.move);
  if (download_folder_) download_folder_->ChangeValue(text_of(fields_.download_folder));
}

// The protocol is not read here: fields_.protocol changes only where a protocol or profile is
// chosen, in Open and in OnOk.
void AddUrlDialog::ReadFields() {
  fields_.address = utf8_of(address_->GetValue());
  // Text that is no valid port becomes 0 here without a message, because this runs on every
  // keystroke; OnOk parses the text again to report it.
  if (!parse_port(port_->GetValue(), &fields_.port)) fields_.port = 0;
  fields_.user = utf8_of(user_->GetValue());
  fields_.anonymous = anonymous_->GetValue();
  fields_.password = utf8_of(password_->GetValue());
  // Only the masked field holds what the user typed; the plain one shows
  // the e-mail address of Anonymous.
  if (password_->HasFlag(wxTE_PASSWORD)) typed_password_ = fields_.password;
  fields_.path = utf8_of(path_->GetValue());
  if (files_) fields_.files = utf8_of(files_->GetValue());
  if (move_) fields_.move = move_->GetValue();
  if (download_folder_) fields_.download_folder = utf8_of(download_folder_->GetValue());
}

fwc::ProtocolRow AddUrlDialog::SelectedRow() const {
  return fwc::ProtocolRowAt(protocol_list_->GetSelection());
}

// Run after every change. It may be called at any time once the fields are shown, since its own
// writes to the URL and date lines set off no further refresh.
void AddUrlDialog::Refresh() {
  ReadFields();
  // The line on screen is composed with true as the last argument; OnOk passes false for the
  // answer, whose URL includes the password.
  url_->ChangeValue(text_of(fwc::ComposeAddUrl(fields_, request_.upload, true)));
  if (date_time_) {
    // An empty schedule text is shown as the "immediate" string.
    std::string shown = fwc::FormatScheduleText(schedule_.get(), false);
    date_time_->ChangeValue(
        text_of(shown.empty() ? fwc::LoadResString(fwc::kIdsImmediate) : shown));
    FitFieldToText(date_time_);
  }
  fwc::ProtocolRow row = SelectedRow();
  FindWindow(wxID_OK)->Enable(
      fwc::AddUrlCanFinish(fields_, request_.upload, row, fwc::IsExistingFolder));
  anonymous_->Enable(row.anonymous_allowed);
  if (move_) move_->Enable(row.move_allowed);
}

// Shows a text in the password field, masked or plain. The control is replaced only when the
// masking changes, so password_ may point to a new window after this call and must not be kept
// elsewhere.
void AddUrlDialog::SetPasswordField(const std::string &text, bool masked) {
  if (password_->HasFlag(wxTE_PASSWORD) != masked) {
    // The toolkit fixes a text field's masking when it is made: the field is
    // made again in the other form, in the same place.
    wxTextCtrl *old = password_;
    // Made without the form's own id, which the old field still bears; the new one takes it over
    // once the old one is given up.
    password_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                               masked ? wxTE_PASSWORD : 0);
    // The sizer must point to the new field before the old one is destroyed.
    password_sizer_->Replace(old, password_);
    // A new window goes to the end of the tab order, so it is moved back to its place behind the
    // user name.
    password_->MoveAfterInTabOrder(user_);
    // Asked before the old field is destroyed, as the focus could not be traced to it afterwards.
    bool had_focus = FindFocus() == old;
    old->Destroy();
    password_->SetId(fwc::kIdAddUrlPassword);
    password_->Bind(wxEVT_TEXT, [this](wxCommandEvent &) { FieldEdited(); });
    if (had_focus) password_->SetFocus();
    // Gives the new field its position and size, which the sizer has not yet set.
    Layout();
  }
  password_->ChangeValue(text_of(text));
}

// Expects fields_.user and typed_password_ to be up to date, so callers read the fields first. As
// typed_password_ is not overwritten while the plain field is shown, the typed password is still
// there when Anonymous is unticked. The closing Refresh takes the shown user and password into
// fields_ and the URL.
void AddUrlDialog::ApplyAnonymousRule() {
  fwc::AnonymousView view =
      fwc::AnonymousRule(anonymous_->GetValue(), fields_.user, typed_password_, preferences_.email);
  SetPasswordField(view.password, view.password_masked);
  user_->ChangeValue(text_of(view.user));
  user_->Enable(view.user_enabled);
  Refresh();
}

void AddUrlDialog::ApplySelectedProfile() {
  int selected = profile_list_->GetSelection();
  if (selected == wxNOT_FOUND || static_cast<size_t>(selected) >= profiles_.size()) return;
  // Takes in what was typed so far, so that ApplyProfile works on the current values.
  ReadFields();
  fwc::ApplyProfile(profiles_[static_cast<size_t>(selected)], preferences_.download_folder,
                    &fields_);
  // Must be set before ShowFields and Refresh: the first writes typed_password_ into a masked
  // field and the second reads it back, so an old password would replace the profile's.
  typed_password_ = fields_.password;
  protocol_list_->SetSelection(fwc::ProtocolRowOfType(fields_.protocol));
  ShowFields();
  Refresh();
  // Comes last because the profile may change the Anonymous box; this switches the password field
  // to the matching form.
  ApplyAnonymousRule();
  profile_list_->SetSelection(selected);
}

// Drops the profile choice, because the values are no longer just those of the profile. OnOk then
// remembers an empty profile name.
void AddUrlDialog::FieldEdited() {
  profile_list_->SetSelection(wxNOT_FOUND);
  Refresh();
}

// Choosing a protocol replaces the port, even a typed one, by the default of that protocol.
void AddUrlDialog::OnProtocol() {
  fwc::ProtocolRow row = SelectedRow();
  // Reading must come before the two assignments, or the port still in the control would overwrite
  // the new default. ShowFields then puts the new port in the control before FieldEdited reads it
  // again.
  ReadFields();
  fields_.protocol = row.type;
  fields_.port = row.default_port;
  ShowFields();
  FieldEdited();
}

void AddUrlDialog::OnChooseFolder() {
  if (!services_.choose_folder || !download_folder_) return;
  std::optional<std::string> chosen =
      services_.choose_folder(this, utf8_of(download_folder_->GetValue()));
  // Choosing the same folder again, in whatever case, counts as no change and keeps the profile
  // selected.
  if (!chosen || strcasecmp(chosen->c_str(), utf8_of(download_folder_->GetValue()).c_str()) == 0)
    return;
  download_folder_->ChangeValue(text_of(*chosen));
  // Called by hand because ChangeValue sends no text event.
  FieldEdited();
}

void AddUrlDialog::OnSchedule() {
  if (!services_.edit_schedule) return;
  // The editor works on a copy of the pointer, so schedule_ keeps its value when the user cancels.
  Schedule *schedule = schedule_.get();
  if (services_.edit_schedule(this, &schedule)) {
    // The editor freed the old schedule and handed over the new one.
    (void)schedule_.release();
    // The release above is needed first: a reset alone would delete the old schedule a second
    // time.
    schedule_.reset(schedule);
    Refresh();
  }
}

void AddUrlDialog::OnOk() {
  int port = 0;
  // Checked on the text itself, since ReadFields would turn a bad port into 0. The dialog stays
  // open with the port selected for retyping.
  if (!parse_port(port_->GetValue(), &port)) {
    ShowMessageBox(text_of(fwc::FormatResString(fwc::kIdsIntegerRange, 0, 65535)), GetTitle(),
                   wxOK | wxICON_EXCLAMATION, this);
    port_->SetFocus();
    port_->SelectAll();
    return;
  }
  ReadFields();
  // The same test that enables the OK button, made again on the values just read; when it fails
  // the dialog simply stays open.
  if (!fwc::AddUrlCanFinish(fields_, request_.upload, SelectedRow(), fwc::IsExistingFolder)) return;
  int row = protocol_list_->GetSelection();
  fields_.protocol = row == wxNOT_FOUND ? ProtocolType_FTP : fwc::ProtocolRowAt(row).type;
  int profile = profile_list_->GetSelection();
  // Values are remembered only on this path, so a cancelled dialog leaves the earlier ones in
  // place.
  fwc::RememberAddUrl(request_.upload, fields_,
                      profile == wxNOT_FOUND ? "" : utf8_of(profile_list_->GetString(profile)));
  answer_.ok = true;
  answer_.url = fwc::ComposeAddUrl(fields_, request_.upload, false);
  if (!request_.upload) {
    answer_.files = fields_.files;
    // The answer carries the folder in SDK path form, while fields_ keeps it as typed.
    answer_.download_folder = fwc::DosPathToFileName(fields_.download_folder);
    answer_.move = fields_.move;
    answer_.receive_urls = fwc::ReceiveRequestUrls(answer_.url, fields_.files);
  }
  // Ownership passes to the answer and schedule_ is empty from here on, so this follows the last
  // use of the form.
  answer_.schedule = std::move(schedule_);
  EndModal(wxID_OK);
}

// When the dialog is cancelled the answer keeps its defaults, with ok false. It is moved out
// because its schedule has a single owner and cannot be copied, and because the dialog ends with
// this function.
AddUrlAnswer AskAddUrl(wxWindow *parent, const AddUrlRequest &request, AddUrlServices services) {
  AddUrlDialog dialog(parent, request, std::move(services));
  dialog.ShowModal();
  return std::move(dialog.answer());
}

}  // namespace fwdlg
