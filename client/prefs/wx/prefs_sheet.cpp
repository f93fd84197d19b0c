/*
 * Builds the wxWidgets Preferences dialog and ties its controls to one PrefsSheetModel that the
 * pages share. A control's event writes the model member it was bound to, and Fill runs a list of
 * fillers that carry the members back to the controls. The first showing of a page calls the
 * model's Show and then the page's Fill. OK and Apply both go through ApplyAll, which reads the
 * integer edits of the shown pages before the model saves anything. RunPreferencesSheet runs the
 * dialog modally and turns its outcome into the page number it returns.
 */
#include "prefs/wx/prefs_sheet.h"

// The generic message box's header needs the message box base first.
#include <wx/msgdlg.h>

#include <fwsdk/SSLStream.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>
#include <wx/valtext.h>

#include <vector>

#include "core/product_texts.h"
#include "core/wx/message_box.h"
#include "dialogs/folder_choice.h"
#include "dialogs/prompt_forms.h"
#include "dialogs/wx/folder_dialogs.h"
#include "dialogs/wx/prompt_dialogs.h"
#include "res/string_ids.h"
#include "res/string_table.h"

namespace {

// String-table ids, read with LoadResString. kIdsPreferencesCaption goes through FormatResString
// instead, because its text takes the product title as an argument.
constexpr int kIdsMissingDownloadFolder = 10008;
constexpr int kIdsEnterInteger = 61712;
constexpr int kIdsImportFailedMessage = 327;
constexpr int kIdsImportFailedLine = 328;
constexpr int kIdsImportDone = 329;
constexpr int kIdsImportTip = 330;
constexpr int kIdsFtpProxyPrompt = 10039;
constexpr int kIdsHttpProxyPrompt = 10040;
constexpr int kIdsSocksProxyPrompt = 10035;
constexpr int kIdsCertificateFilter = 604;
constexpr int kIdsPreferencesCaption = 203;

// The model keeps its text as UTF-8 in std::string and the controls keep theirs as wxString. Text
// crosses between the two through this pair of functions.
wxString wx_text(const std::string &text) { return wxString::FromUTF8(text); }
std::string utf8_of(const wxString &text) { return text.utf8_string(); }
wxString res_text(int id) { return wx_text(fwc::LoadResString(id)); }

// A message of the sheet with the program's caption; the button pressed.
int ShowMessage(wxWindow *parent, const std::string &text, long style) {
  // The result is compared with ids such as wxID_OK, not with style flags such as wxOK.
  ProgramMessageDialog message(parent, wx_text(text), res_text(fwc::kIdsAppTitle), style);
  return message.ShowModal();
}

// The file filter of a string-table text in the "a|b|c|d||" form.
wxString FilterOf(const std::string &text) {
  // wxFileDialog takes pairs of description and pattern with bars only between them, so the
  // closing bars are cut: "a|b|c|d||" becomes "a|b|c|d", which is two pairs. An empty text stays
  // empty.
  std::string filter = text;
  while (!filter.empty() && filter.back() == '|') filter.pop_back();
  return wx_text(filter);
}

}  // namespace

// One page: its controls bound to the members of its model, a filler per
// control that shows the member, and the integer edits checked on apply.
class PrefsPageWindow : public wxPanel {
 public:
  // The page is a child of the book control, so the sheet must have created its book before any
  // page is made.
  PrefsPageWindow(PrefsSheet *sheet, fwc::PrefsPageIndex index)
      : wxPanel(sheet->GetBookCtrl()), sheet_(sheet), index_(index) {}

  // Shows the members in the controls.
  void Fill() {
    // While this flag is set, Changed returns at once, so a control event raised by a filler can't
    // enable Apply. UpdateEnabled then runs once, when every control already shows its member.
    filling_ = true;
    for (auto &fill : fillers_) fill();
    filling_ = false;
    UpdateEnabled();
  }
  // Reads the integer edits into the members; false (after telling the
  // user, the field focused) when one holds no integer.
  bool ReadIntegers() {
    // Edits are taken in the order they were made, and each value is stored before the next edit
    // is looked at. When the second of two edits is bad, the first has already reached its member,
    // but nothing has been saved, because ApplyAll calls this before the model's Apply.
    for (auto &[edit, store] : integers_) {
      int value = 0;
      if (!fwc::ParseDialogInteger(utf8_of(edit->GetValue()), &value)) {
        ShowMessage(this, fwc::LoadResString(kIdsEnterInteger), wxOK | wxICON_EXCLAMATION);
        edit->SetFocus();
        edit->SelectAll();
        return false;
      }
      store(value);
    }
    return true;
  }
  fwc::PrefsPageIndex index() const { return index_; }

 protected:
  // Called after each Fill and after each change by the user, never from a constructor, so an
  // override can rely on all its controls having been made. The General page has no dependent
  // controls and keeps this empty version.
  virtual void UpdateEnabled() {}

  // A control changed: a watched one marks the page modified; the enabled
  // state follows.
  void Changed(bool watched) {
    // The handlers write the member before they call this, so UpdateEnabled sees the new value. An
    // unwatched control still updates the enabled state; it only leaves the Apply button as it
    // was.
    if (filling_) return;
    if (watched && marks_modified_) sheet_->SetModified();
    UpdateEnabled();
  }

  wxCheckBox *Check(int id, const char *label, bool &value, bool watched = true) {
    auto *box = new wxCheckBox(this, id, label);
    // The handler is bound on the box itself, not by id on the sheet, so an id used on two pages
    // does no harm: 1093 is a check box on General and a text on Proxy. value is held by reference
    // and must be a member of the sheet's model, not a local of the page's constructor.
    box->Bind(wxEVT_CHECKBOX, [this, box, &value, watched](wxCommandEvent &) {
      value = box->GetValue();
      Changed(watched);
    });
    fillers_.push_back([box, &value] { box->SetValue(value); });
    return box;
  }

  // A radio button of a group: choice is its value; the first starts the
  // group.
  wxRadioButton *Radio(int id, const char *label, int &value, int choice, bool watched = true) {
    // wxRB_GROUP starts a new group, and the radio buttons made after it join that group. The
    // buttons of one group must therefore be made in sequence, starting with choice 0, before
    // another group begins.
    auto *button = new wxRadioButton(this, id, label, wxDefaultPosition, wxDefaultSize,
                                     choice == 0 ? wxRB_GROUP : 0);
    // wx sends this event for the button that was turned on, so the handler can store its choice
    // without asking the button for its state.
    button->Bind(wxEVT_RADIOBUTTON, [this, &value, choice, watched](wxCommandEvent &) {
      value = choice;
      Changed(watched);
    });
    fillers_.push_back([button, &value, choice] { button->SetValue(value == choice); });
    return button;
  }

  wxTextCtrl *Edit(int id, std::string &value, size_t max_chars, bool watched = true,
                   long style = 0) {
    auto *edit = new wxTextCtrl(this, id, "", wxDefaultPosition, wxDefaultSize, style);
    edit->SetMaxLength(static_cast<unsigned long>(max_chars));
    // The member follows each keystroke, so the model is up to date when ApplyAll runs and plain
    // text edits need no reading step of their own.
    edit->Bind(wxEVT_TEXT, [this, edit, &value, watched](wxCommandEvent &) {
      value = utf8_of(edit->GetValue());
      Changed(watched);
    });
    fillers_.push_back([edit, &value] {
      // ChangeValue, unlike SetValue, raises no wxEVT_TEXT, so filling doesn't run the handler
      // above. An edit that already shows the right text is left alone, which keeps its caret and
      // selection.
      if (edit->GetValue() != wx_text(value)) edit->ChangeValue(wx_text(value));
    });
    return edit;
  }

  // An integer edit: shown from the member, read on apply (or, through
  // typed, whenever it holds an integer).
  wxTextCtrl *IntegerEdit(int id, const std::function<int()> &shown,
                          const std::function<void(int)> &store,
                          const std::function<void(int)> &typed, bool watched, bool digits_only) {
    // The width is 28 dialog units turned into pixels, so it scales with the dialog font; -1
    // leaves the height at its default.
    auto *edit = new wxTextCtrl(this, id, "", wxDefaultPosition,
                                wxSize(ConvertDialogToPixels(wxSize(28, 0)).x, -1));
    if (digits_only) edit->SetValidator(wxTextValidator(wxFILTER_DIGITS));
    edit->Bind(wxEVT_TEXT, [this, edit, typed, watched](wxCommandEvent &) {
      int value = 0;
      // typed may be empty, in which case the member waits for ReadIntegers. When it is given,
      // text that isn't an integer leaves the member at its last good value, and the page still
      // counts as changed.
      if (typed && fwc::ParseDialogInteger(utf8_of(edit->GetValue()), &value)) typed(value);
      Changed(watched);
    });
    fillers_.push_back([edit, shown] {
      wxString text = wxString::Format("%d", shown());
      if (edit->GetValue() != text) edit->ChangeValue(text);
    });
    // Registers the edit for ReadIntegers. An integer edit made without this would never be
    // checked on apply.
    integers_.emplace_back(edit, store);
    return edit;
  }

  // A list whose entries and selection come from the model.
  wxChoice *List(int id, const std::vector<std::string> &entries, int &selection,
                 bool watched = true) {
    auto *list = new wxChoice(this, id);
    list->SetMinSize(wxSize(ConvertDialogToPixels(wxSize(110, 0)).x, -1));
    list->Bind(wxEVT_CHOICE, [this, list, &selection, watched](wxCommandEvent &) {
      selection = list->GetSelection();
      Changed(watched);
    });
    // entries is held by reference and read only when the filler runs, so the vector may still be
    // empty when the list is made. It must be a member that outlives this call.
    fillers_.push_back([list, &entries, &selection] {
      // Only the counts are compared. That is enough here because each vector is filled once,
      // before its page's first Fill, so later fills change the selection alone.
      if (list->GetCount() != entries.size()) {
        list->Clear();
        for (const std::string &entry : entries) list->Append(wx_text(entry));
      }
      // A selection outside the entries shows as no selection, and the member keeps its value.
      // With 3 entries, 0 to 2 are shown as they are, while -1 and 3 give wxNOT_FOUND.
      list->SetSelection(
          selection >= 0 && selection < static_cast<int>(entries.size()) ? selection : wxNOT_FOUND);
    });
    return list;
  }

  wxStaticText *Text(const std::string &text, int id = wxID_ANY) {
    return new wxStaticText(this, id, wx_text(text));
  }

  // A row of controls, vertically centred, with gaps between them.
  wxBoxSizer *Row(std::initializer_list<wxWindow *> windows, int gap = 6) {
    auto *row = new wxBoxSizer(wxHORIZONTAL);
    bool first = true;
    for (wxWindow *window : windows) {
      // The gap goes to the left of every window but the first, so the row starts flush with its
      // column. Three windows with a gap of 6 have two gaps, 12 pixels in all.
      row->Add(window, 0, wxALIGN_CENTER_VERTICAL | (first ? 0 : wxLEFT), first ? 0 : gap);
      first = false;
    }
    return row;
  }

  // The page's column, with the outer margin.
  void SetColumn(wxBoxSizer *column) {
    auto *outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(column, 1, wxEXPAND | wxALL, 10);
    SetSizer(outer);
  }

  // The sheet owns the model and the Apply button, and this pointer is how a page reaches both.
  // The pages are children of its book, so the sheet outlives them in use.
  PrefsSheet *sheet_;
  fwc::PrefsPageIndex index_;
  // When false, no control of the page enables Apply through Changed, whatever its own watched
  // flag says.
  bool marks_modified_ = true;
  bool filling_ = false;
  // Run in the order they were added. The helpers above add one for each bound control, and
  // derived pages add their own for labels and read-only fields.
  std::vector<std::function<void()>> fillers_;
  // Each integer edit with the function that stores its value on apply. The edit belongs to the
  // page window as its parent, so the pointer here doesn't own it.
  std::vector<std::pair<wxTextCtrl *, std::function<void(int)>>> integers_;
};

namespace {

// The basic distance in pixels. Twice this, 12, sets groups apart and indents controls that depend
// on the one above them.
constexpr int kGap = 6;

class GeneralPageWindow : public PrefsPageWindow {
 public:
  explicit GeneralPageWindow(PrefsSheet *sheet) : PrefsPageWindow(sheet, fwc::kPrefsPageGeneral) {
    fwc::GeneralPage &page = sheet->model().general;
    auto *column = new wxBoxSizer(wxVERTICAL);
    column->Add(Text("&Email Address"), 0, wxBOTTOM, 2);
    column->Add(Edit(20503, page.email, 255), 0, wxEXPAND | wxBOTTOM, 2 * kGap);

    column->Add(Check(20504, "Before &deleting queued items", page.before_delete), 0, wxBOTTOM,
                kGap);

    column->Add(Check(1093, "&Intercept Netscape Navigator FTP links", page.netscape_automation), 0,
                wxBOTTOM, 2 * kGap);
    column->Add(Text("Launch Ferrowyn at system startup ..."), 0, wxBOTTOM, kGap);
    auto *startup = new wxBoxSizer(wxVERTICAL);
    // The third argument is the member and the last is the value this button stands for, so
    // page.startup is 0, 1 or 2 once the user has picked a button.
    startup->Add(Radio(1124, "Ne&ver", page.startup, 0), 0, wxBOTTOM, kGap);
    startup->Add(Radio(1125, "&Only when items are pending", page.startup, 1), 0, wxBOTTOM, kGap);
    startup->Add(Radio(1126, "Al&ways", page.startup, 2), 0);
    column->Add(startup, 0, wxLEFT | wxBOTTOM, 2 * kGap);

    // This box and the next pass false for watched: a click changes the member but doesn't enable
    // Apply. The change is still saved by OK, which saves every shown page whether or not it was
    // marked modified.
    column->Add(Check(1207, "Use &PASV mode", page.passive_mode, false), 0, wxBOTTOM, kGap);
    column->Add(Check(1209, "S&hare connection between Explorer and Manager",
                      page.single_connection, false),
                0);
    SetColumn(column);
  }
};

class TransferringPageWindow : public PrefsPageWindow {
 public:
  explicit TransferringPageWindow(PrefsSheet *sheet)
      : PrefsPageWindow(sheet, fwc::kPrefsPageTransferring), page_(sheet->model().transferring) {
    auto *column = new wxBoxSizer(wxVERTICAL);
    // The page has three radio groups, each opened by its choice 0: location with 0 and 1,
    // transfer_mode with 0 to 2, and existing with 0 and 1. A button moved between groups would
    // join the wrong one.
    column->Add(Radio(1023, "As&k for file location when saving files", page_.location, 0), 0,
                wxBOTTOM, kGap);
    column->Add(Radio(1024, "Automatically &save files in:", page_.location, 1), 0, wxBOTTOM, kGap);
    folder_ = Edit(1025, page_.folder, 1023);
    browse_ = new wxButton(this, 1026, "Browse...");
    browse_->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { Browse(); });
    auto *folder_row = new wxBoxSizer(wxHORIZONTAL);
    folder_row->Add(folder_, 1, wxALIGN_CENTER_VERTICAL);
    folder_row->Add(browse_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, kGap);
    column->Add(folder_row, 0, wxEXPAND | wxLEFT | wxBOTTOM, 2 * kGap);

    column->Add(Radio(1214, "Transfer files using &binary mode", page_.transfer_mode, 0), 0,
                wxBOTTOM, kGap);
    column->Add(Radio(1215, "Transfer files using &text mode", page_.transfer_mode, 1), 0, wxBOTTOM,
                kGap);
    column->Add(
        Radio(1216, "Perform text mode transfers for files ending &with:", page_.transfer_mode, 2),
        0, wxBOTTOM, kGap);
    // Unwatched, so typing extensions doesn't enable Apply by itself, though choosing the radio
    // button above it does.
    extensions_ = Edit(1060, page_.extensions, 1023, false);
    column->Add(extensions_, 0, wxEXPAND | wxLEFT, 2 * kGap);
    column->Add(Text("(Separate extensions with commas; blanks are ignored.)"), 0,
                wxLEFT | wxTOP | wxBOTTOM, 2 * kGap);

    column->Add(Radio(1217, "&Overwrite existing files", page_.existing, 0), 0, wxBOTTOM, kGap);
    column->Add(Radio(1218, "Create &unique names for existing files", page_.existing, 1), 0,
                wxBOTTOM, 2 * kGap);
    column->Add(Check(1018, "&Expand compressed files after downloading", page_.expand_compressed),
                0, wxBOTTOM, kGap);
    compress_ = Check(1043, "Comp&ress upload files using:", page_.compress_uploads);
    // page_.agents is filled by the model's Show just before the page's first Fill, so the list is
    // still empty here.
    agents_ = List(1044, page_.agents, page_.agent);
    column->Add(Row({compress_, agents_}), 0, wxBOTTOM, kGap);
    column->Add(Check(1078, "&Launch installer programs automatically", page_.launch_installers),
                0);
    SetColumn(column);
  }

  // Lets ApplyAll put the focus on the folder edit after the model has refused the folder.
  wxTextCtrl *folder_edit() const { return folder_; }

 protected:
  void UpdateEnabled() override {
    // The model decides from its members what is usable, and this only passes the answer on. The
    // edit and its Browse button share one flag, so they can't differ.
    fwc::TransferringPage::Enabled on = page_.enabled();
    folder_->Enable(on.folder);
    browse_->Enable(on.folder);
    extensions_->Enable(on.extensions);
    compress_->Enable(on.compress);
    agents_->Enable(on.agents);
  }

 private:
  void Browse() {
    fwc::FolderChooserRequest request;
    // Starts from the member, which follows the typing, so the chooser gets the folder now shown
    // in the edit, saved or not.
    request.folder = page_.folder;
    fwc::FolderChooserAnswer answer = fwdlg::ChooseFolder(this, request);
    if (!answer.ok) return;
    // Trailing slashes are dropped, so "/home/a//" becomes "/home/a". The size test keeps the root
    // folder "/" from becoming empty.
    std::string folder = answer.folder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // SetValue raises wxEVT_TEXT, and it is the handler made by Edit that stores the folder in the
    // model. With ChangeValue the member would keep the old folder.
    folder_->SetValue(wx_text(folder));
    sheet_->SetModified();
  }

  fwc::TransferringPage &page_;
  wxTextCtrl *folder_;
  wxButton *browse_;
  wxTextCtrl *extensions_;
  wxCheckBox *compress_;
  wxChoice *agents_;
};

class SchedulingPageWindow : public PrefsPageWindow {
 public:
  explicit SchedulingPageWindow(PrefsSheet *sheet)
      : PrefsPageWindow(sheet, fwc::kPrefsPageScheduling), page_(sheet->model().scheduling) {
    auto *column = new wxBoxSizer(wxVERTICAL);
    auto *grid = new wxFlexGridSizer(3, kGap, kGap);
    // value refers to the model member passed in, not to a local, so the lambdas that capture it
    // stay valid after this helper returns.
    auto add_integer = [&](const char *label, int id, int &value, const char *unit) {
      grid->Add(Text(label), 0, wxALIGN_CENTER_VERTICAL);
      grid->Add(IntegerEdit(
                    id, [&value] { return value; }, [&value](int v) { value = v; },
                    [&value](int v) { value = v; }, true, false),
                0, wxALIGN_CENTER_VERTICAL);
      grid->Add(Text(unit), 0, wxALIGN_CENTER_VERTICAL);
    };
    add_integer("&Retry transferring file", 1029, page_.retry_count, "time(s)");
    add_integer("&Delay between retry", 1030, page_.retry_delay, "minute(s)");
    column->Add(grid, 0, wxBOTTOM, 2 * kGap);

    dial_up_ = Check(20506, "&Enable Dial-Up Networking", page_.dial_up);
    column->Add(dial_up_, 0, wxBOTTOM, kGap);
    // page_.connections is filled by the model's Show before the page's first Fill, as with the
    // agents on the Transferring page.
    connections_ = List(20507, page_.connections, page_.connection);
    column->Add(Row({Text("&Use connection:"), connections_}), 0, wxLEFT | wxBOTTOM, 2 * kGap);
    hang_up_ = Check(1039, "D&isconnect after transferring scheduled files", page_.hang_up_after);
    column->Add(hang_up_, 0, wxLEFT | wxBOTTOM, 2 * kGap);
    column->Add(Check(1054, "Ask for schedule &when transferring files", page_.ask_schedule), 0);
    SetColumn(column);
  }

 protected:
  void UpdateEnabled() override {
    // Each control has its own flag, so the dial-up box itself can be disabled as well as the two
    // controls that go with it.
    fwc::SchedulingPage::Enabled on = page_.enabled();
    dial_up_->Enable(on.dial_up);
    connections_->Enable(on.connections);
    hang_up_->Enable(on.hang_up);
  }

 private:
  fwc::SchedulingPage &page_;
  wxCheckBox *dial_up_;
  wxChoice *connections_;
  wxCheckBox *hang_up_;
};

class SecurityPageWindow : public PrefsPageWindow {
 public:
  explicit SecurityPageWindow(PrefsSheet *sheet)
      : PrefsPageWindow(sheet, fwc::kPrefsPageSecurity), page_(sheet->model().security) {
    auto *column = new wxBoxSizer(wxVERTICAL);
    column->Add(Check(1062, "Enable &security", page_.security), 0, wxBOTTOM, kGap);
    auto *inner = new wxBoxSizer(wxVERTICAL);
    secure_only_ = Check(1063, "&Use only secure connections", page_.secure_only);
    tunnel_ =
        Check(1020, "Al&ways use firewall-friendly secure connections (tunnel mode)", page_.tunnel);
    prompt_ = Check(1199, "&Prompt user when not recognizing the authority of a certificate",
                    page_.prompt_unknown_ca);
    // The one unwatched box on this page: it changes its member without enabling Apply.
    reject_ = Check(1200, "Do &not accept certificates with unrecognized authorities",
                    page_.reject_unknown_ca, false);
    for (wxWindow *box : {static_cast<wxWindow *>(secure_only_), static_cast<wxWindow *>(tunnel_),
                          static_cast<wxWindow *>(prompt_), static_cast<wxWindow *>(reject_)})
      inner->Add(box, 0, wxBOTTOM, kGap);
    column->Add(inner, 0, wxLEFT | wxBOTTOM, 2 * kGap);

    auto *files = new wxFlexGridSizer(3, kGap, kGap);
    // Column 1 holds the path edits, so they take the extra width while the labels and buttons
    // keep theirs.
    files->AddGrowableCol(1);
    certificate_ = Edit(1064, page_.certificate_file, 1023);
    key_ = Edit(1027, page_.key_file, 1023);
    browse_certificate_ = new wxButton(this, 1065, "Browse...");
    browse_key_ = new wxButton(this, 1028, "Browse...");
    certificate_label_ = Text("&Certificate file");
    key_label_ = Text("&Key file");
    files->Add(certificate_label_, 0, wxALIGN_CENTER_VERTICAL);
    files->Add(certificate_, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
    files->Add(browse_certificate_, 0, wxALIGN_CENTER_VERTICAL);
    files->Add(key_label_, 0, wxALIGN_CENTER_VERTICAL);
    files->Add(key_, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
    files->Add(browse_key_, 0, wxALIGN_CENTER_VERTICAL);
    column->Add(files, 0, wxEXPAND | wxBOTTOM, 2 * kGap);
    import_ = new wxButton(this, 1202, "&Import authority certificate to storage...");
    column->Add(import_, 0);
    SetColumn(column);

    browse_certificate_->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { Browse(certificate_); });
    browse_key_->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { Browse(key_); });
    import_->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { ImportCertificate(); });
  }

 protected:
  void UpdateEnabled() override {
    fwc::SecurityPage::Enabled on = page_.enabled();
    // The casts give the braced list a single element type; a range-for can't deduce one from a
    // mix of check boxes, edits and buttons.
    for (wxWindow *window :
         {static_cast<wxWindow *>(secure_only_), static_cast<wxWindow *>(tunnel_),
          static_cast<wxWindow *>(prompt_), static_cast<wxWindow *>(certificate_),
          static_cast<wxWindow *>(key_), static_cast<wxWindow *>(browse_certificate_),
          static_cast<wxWindow *>(browse_key_), static_cast<wxWindow *>(import_)})
      window->Enable(on.options);
    // This box has its own flag because the model may disable it while the other options stay
    // enabled.
    reject_->Enable(on.reject);
  }

 private:
  // The certificate file dialog; the chosen path or empty.
  std::string AskFile(const std::string &initial) {
    // The current path is passed as the default file name, with the default folder left empty.
    wxFileDialog dialog(this, wxFileSelectorPromptStr, "", wx_text(initial),
                        FilterOf(fwc::LoadResString(kIdsCertificateFilter)),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return dialog.ShowModal() == wxID_OK ? utf8_of(dialog.GetPath()) : std::string();
  }
  void Browse(wxTextCtrl *edit) {
    // An empty answer means the dialog was cancelled, and the edit stays as it was. Otherwise
    // SetValue raises wxEVT_TEXT, so the handler made by Edit stores the path in the certificate
    // or key member.
    std::string path = AskFile(utf8_of(edit->GetValue()));
    if (path.empty()) return;
    edit->SetValue(wx_text(path));
    sheet_->SetModified();
  }
  void ImportCertificate() {
    std::string path = AskFile("");
    if (path.empty()) return;
    bool error = false;
    // The import happens at once, not on OK. It touches no member of the page and doesn't enable
    // Apply, so Cancel on the sheet doesn't undo it. ImportResultText turns the result code into
    // the message and sets error, which picks the icon.
    std::string text = fwc::SecurityPage::ImportResultText(
        path, SSLStream_ImportCertFileToStore(path.c_str()), &error);
    ShowMessage(this, text, wxOK | (error ? wxICON_ERROR : wxICON_INFORMATION));
  }

  fwc::SecurityPage &page_;
  wxCheckBox *secure_only_, *tunnel_, *prompt_, *reject_;
  wxTextCtrl *certificate_, *key_;
  wxStaticText *certificate_label_, *key_label_;
  wxButton *browse_certificate_, *browse_key_, *import_;
};

class ProxyPageWindow : public PrefsPageWindow {
 public:
  explicit ProxyPageWindow(PrefsSheet *sheet)
      : PrefsPageWindow(sheet, fwc::kPrefsPageProxy), page_(sheet->model().proxy) {
    auto *column = new wxBoxSizer(wxVERTICAL);
    column->Add(Check(1005, "Connect through a &proxy server or a firewall", page_.use_proxy), 0,
                wxBOTTOM, 2 * kGap);
    auto *grid = new wxFlexGridSizer(4, kGap, kGap);
    grid->AddGrowableCol(1);
    // Makes one row of the grid for one kind of proxy. The string parameters are references to
    // model members, which the edits and the button's handler go on using after this helper
    // returns.
    auto add_proxy = [&](const char *label, int host_id, std::string &host, int port_id,
                         std::string &port, int user_id, int prompt_id, std::string &user,
                         std::string &password) {
      grid->Add(Text(label), 0, wxALIGN_CENTER_VERTICAL);
      wxTextCtrl *host_edit = Edit(host_id, host, 255);
      host_edit->SetMinSize(wxSize(ConvertDialogToPixels(wxSize(120, 0)).x, -1));
      // The port is kept as text and isn't among the edits that ReadIntegers checks. Five
      // characters are enough for the highest port number, 65535.
      wxTextCtrl *port_edit = Edit(port_id, port, 5);
      port_edit->SetMinSize(wxSize(ConvertDialogToPixels(wxSize(30, 0)).x, -1));
      auto *user_button = new wxButton(this, user_id, "User...");
      // The user name and password have no controls on the page, so the handler writes the members
      // and enables Apply itself. If the prompt is cancelled, both stay as they were.
      user_button->Bind(wxEVT_BUTTON, [this, prompt_id, &user, &password](wxCommandEvent &) {
        fwc::CredentialsAnswer answer =
            fwdlg::AskCredentials(this, {user, password, fwc::LoadResString(prompt_id)});
        if (!answer.ok) return;
        user = answer.user;
        password = answer.password;
        sheet_->SetModified();
      });
      grid->Add(host_edit, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
      grid->Add(port_edit, 0, wxALIGN_CENTER_VERTICAL);
      grid->Add(user_button, 0, wxALIGN_CENTER_VERTICAL);
      // Collected here so that UpdateEnabled can switch the whole row with the proxy box.
      enabled_by_proxy_.insert(enabled_by_proxy_.end(), {host_edit, port_edit, user_button});
    };
    add_proxy("&FTP", 1001, page_.ftp_host, 1002, page_.ftp_port, 1101, kIdsFtpProxyPrompt,
              page_.ftp_user, page_.ftp_password);
    add_proxy("&HTTP", 1003, page_.http_host, 1004, page_.http_port, 1102, kIdsHttpProxyPrompt,
              page_.http_user, page_.http_password);
    add_proxy("&SOCKS", 1007, page_.socks_host, 1008, page_.socks_port, 1100, kIdsSocksProxyPrompt,
              page_.socks_user, page_.socks_password);
    column->Add(grid, 0, wxEXPAND | wxBOTTOM, 2 * kGap);

    column->Add(Text("Do &not use a proxy server for addresses containing:"), 0, wxBOTTOM, 2);
    wxTextCtrl *exceptions = Edit(1006, page_.exceptions, 1023);
    column->Add(exceptions, 0, wxEXPAND);
    column->Add(Text("(Separate addresses with commas.)"), 0, wxTOP | wxBOTTOM, kGap);

    // The vector is still empty when the list is made. This works because the filler holds a
    // reference to the vector and reads it at the first Fill, after the loop below has run.
    wxChoice *firewall = List(1208, firewall_texts_, page_.firewall_type, false);
    for (const char *text : fwc::kFirewallTypeTexts) firewall_texts_.emplace_back(text);
    column->Add(Row({Text("FTP Fire&wall Type:"), firewall}), 0, wxBOTTOM, 2 * kGap);

    auto *import = new wxButton(this, 1000, "&Import");
    browser_format_ = "from default web browser: %s";
    // Shows the raw format only until the first Fill, when the filler added at the end of the
    // constructor replaces it with the model's line.
    browser_line_ = Text(browser_format_, 1093);
    column->Add(Row({import, browser_line_}), 0, wxBOTTOM, kGap);
    status_ = Text(fwc::LoadResString(kIdsImportFailedLine), 1094);
    // Hidden until the first import has given a result; a hidden window takes no room in the
    // sizer.
    status_->Hide();
    column->Add(status_, 0);
    SetColumn(column);

    // The tip over the Import button; the page works without it.
    import->SetToolTip(res_text(kIdsImportTip));
    import->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { Import();
  });
  // The proxy check box is left out of this list on purpose of use: if it were disabled along with
  // the rest, the user couldn't turn the proxy back on.
  enabled_by_proxy_.insert(enabled_by_proxy_.end(), {exceptions, firewall, import, browser_line_});
  fillers_.push_back([this] {
    browser_line_->SetLabel(wx_text(page_.BrowserLine(browser_format_)));
  });
}

protected : void
            UpdateEnabled() override {
  for (wxWindow *window : enabled_by_proxy_) window->Enable(page_.use_proxy);
}

private:
void Import() {
  // The model changes its own members, so after a success Fill must bring them to the controls.
  // Filling never counts as a change, so Apply is enabled explicitly. After a failure the controls
  // are left alone and the user gets a message.
  bool ok = page_.Import();
  if (ok) {
    Fill();
    sheet_->SetModified();
  } else {
    ShowMessage(this, fwc::LoadResString(kIdsImportFailedMessage), wxOK);
  }
  status_->SetLabel(res_text(ok ? kIdsImportDone : kIdsImportFailedLine));
  status_->Show();
  // The status line may just have appeared or changed its length, so the sizers have to place the
  // controls again.
  Layout();
}

fwc::ProxyPage &page_;
// The list's filler refers to this vector, so it must be a member and not a local of the
// constructor.
std::vector<std::string> firewall_texts_;
std::vector<wxWindow *> enabled_by_proxy_;
std::string browser_format_;
wxStaticText *browser_line_;
wxStaticText *status_;
};  // namespace

class ExplorerPageWindow : public PrefsPageWindow {
 public:
  explicit ExplorerPageWindow(PrefsSheet *sheet)
      : PrefsPageWindow(sheet, fwc::kPrefsPageExplorer), page_(sheet->model().explorer) {
    // Its values are saved on OK; no change here enables Apply.
    marks_modified_ = false;
    auto *column = new wxBoxSizer(wxVERTICAL);
    column->Add(Check(1171, "&Show Explore Profiles upon startup", page_.show_profiles), 0,
                wxBOTTOM, 2 * kGap);
    wxCheckBox *refresh =
        Check(1169, "Automatically &refresh current view every", page_.auto_refresh);
    // The digit filter keeps other characters from being typed, and the member follows the edit
    // while it holds an integer.
    refresh_minutes_ = IntegerEdit(
        1176, [this] { return page_.refresh_minutes; },
        [this](int v) { page_.refresh_minutes = v; }, [this](int v) { page_.refresh_minutes = v; },
        true, true);
    column->Add(Row({refresh, refresh_minutes_, Text("minute(s)")}), 0, wxBOTTOM, 2 * kGap);

    auto *cache = new wxBoxSizer(wxVERTICAL);
    number_ = IntegerEdit(
        1166, [this] { return static_cast<int>(page_.number); },
        [this](int v) { page_.SetNumber(static_cast<uint32_t>(std::max(0, v))); },
        [this](int v) { page_.SetNumber(static_cast<uint32_t>(std::max(0, v))); }, true, true);
    // As with the firewall types, the entries are added after the list is made and are read at the
    // first Fill.
    unit_ = List(1168, units_, page_.unit);
    for (int id : {139, 140, 141}) units_.push_back(fwc::LoadResString(id));
    // This is a second handler on the same list, and wx calls the one bound last first. SetUnit
    // therefore runs while page_.unit still holds the old unit, before the handler made by List
    // assigns to it.
    unit_->Bind(wxEVT_CHOICE, [this](wxCommandEvent &event) {
      page_.SetUnit(unit_->GetSelection());
      // Shows the number and the unit as SetUnit left them. It also sets the list to page_.unit,
      // which the handler made by List then reads back.
      Fill();
      // Lets the handler made by List run as well; it updates the enabled state through Changed.
      event.Skip();
    });
    auto *duration = Row({Text("&Duration before cache data expired:"), number_, unit_});
    files_ = Text("", 1163);
    bytes_ = Text("", 1164);
    auto *statistics = new wxFlexGridSizer(2, kGap, 2 * kGap);
    statistics->Add(Text("Current number of cached files:"));
    statistics->Add(files_);
    statistics->Add(Text("Disk used by cached files:"));
    statistics->Add(bytes_);
    path_ = new wxTextCtrl(this, 1060, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    // The path is for display only, so it has a filler but no handler that writes to the model.
    fillers_.push_back([this] { path_->ChangeValue(wx_text(page_.cache_path)); });
    clear_ = new wxButton(this, 1162, "Clear All Cached &Files");
    clear_->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) {
      // Clears at once, without waiting for OK, so Cancel doesn't bring the files back. Fill then
      // renews the statistics and the enabled state.
      page_.ClearCache();
      Fill();
    });
    fillers_.push_back([this] {
      files_->SetLabel(wx_text(fwc::CacheFilesLine(page_.cache)));
      bytes_->SetLabel(wx_text(fwc::CacheBytesLine(page_.cache)));
      // The labels start empty and change width with the figures, so they are laid out again after
      // each fill.
      Layout();
    });
    auto *path_row = new wxBoxSizer(wxHORIZONTAL);
    path_row->Add(Text("Cache &Path:"), 0, wxALIGN_CENTER_VERTICAL);
    path_row->Add(path_, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, kGap);
    cache->Add(duration, 0, wxBOTTOM, kGap);
    cache->Add(statistics, 0, wxBOTTOM, kGap);
    cache->Add(path_row, 0, wxEXPAND | wxBOTTOM, kGap);
    cache->Add(clear_, 0);
    column->Add(cache, 0, wxEXPAND | wxBOTTOM, 2 * kGap);
    column->Add(Check(1204, "Show any available &message for current folder", page_.show_message),
                0, wxBOTTOM, kGap);
    column->Add(Check(1205, "Show &greeting when first connected to a site", page_.show_greeting),
                0);
    SetColumn(column);
  }

 protected:
  void UpdateEnabled() override {
    fwc::ExplorerPage::Enabled on = page_.enabled();
    refresh_minutes_->Enable(on.refresh_minutes);
    clear_->Enable(on.clear);
  }

 private:
  fwc::ExplorerPage &page_;
  std::vector<std::string> units_;
  wxTextCtrl *refresh_minutes_, *number_, *path_;
  wxChoice *unit_;
  wxStaticText *files_, *bytes_;
  wxButton *clear_;
};

}  // namespace

PrefsSheet::PrefsSheet(wxWindow *parent, fwc::PrefsHost &host, fwc::PrefsBrowserHooks &browser,
                       int first_page, std::function<void()> help)
    : model_(host, browser), help_(std::move(help)) {
  // Must come before the pages are made: it creates the book control that GetBookCtrl returns and
  // that the pages take as their parent.
  Create(parent, wxID_ANY,
         wx_text(fwc::FormatResString(kIdsPreferencesCaption, fwc::GetProductTitle().c_str())));
  wxBookCtrlBase *book = GetBookCtrl();
  // The order must match PrefsPageIndex and kCaptions. A tab's position is used as the page index,
  // both for this array and for the model, so a swap would load one page and fill another.
  pages_ = {new GeneralPageWindow(this),    new TransferringPageWindow(this),
            new SchedulingPageWindow(this), new SecurityPageWindow(this),
            new ProxyPageWindow(this),      new ExplorerPageWindow(this)};
  static const char *const kCaptions[fwc::kPrefsPageCount] = {
      "General", "Transferring", "Scheduling", "Security", "Proxy/Firewall", "Explorer"};
  // Wide enough for every tab to show without scrolling.
  int tabs_width = 0;
  for (int i = 0; i < fwc::kPrefsPageCount; ++i) {
    book->AddPage(pages_[i], kCaptions[i]);
    // Each tab is counted as its caption's width plus 40 DIP for its borders and padding. For the
    // six captions the padding alone comes to 240 DIP.
    tabs_width += book->GetTextExtent(kCaptions[i]).x + book->FromDIP(40);
  }
  book->SetMinSize(wxSize(tabs_width, -1));

  auto *buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  ok_ = new wxButton(this, wxID_OK, "OK");
  cancel_ = new wxButton(this, wxID_CANCEL, "Cancel");
  apply_ = new wxButton(this, wxID_APPLY, "&Apply");
  help_button_ = new wxButton(this, wxID_HELP, "Help");
  for (wxButton *button : {ok_, cancel_, apply_, help_button_}) buttons->Add(button, 0, wxLEFT, 6);
  ok_->SetDefault();
  // Nothing has changed yet. SetModified enables the button, and a successful ApplyAll disables it
  // again.
  apply_->Disable();
  // help may be an empty function, and calling an empty std::function throws. The button is then
  // disabled, and its handler tests again before the call.
  help_button_->Enable(static_cast<bool>(help_));
  SetEscapeId(wxID_CANCEL);
  GetInnerSizer()->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);

  // The active page is recorded before every command, so the page on which
  // OK was pressed is the last active one. Bound on the sheet, so that the
  // close box's cancel reaches OnCancel too.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent &event) {
    last_active_ = GetBookCtrl()->GetSelection();
    event.Skip();
  });
  Bind(wxEVT_BUTTON, &PrefsSheet::OnOk, this, wxID_OK);
  Bind(wxEVT_BUTTON, &PrefsSheet::OnCancel, this, wxID_CANCEL);
  Bind(wxEVT_BUTTON, &PrefsSheet::OnApply, this, wxID_APPLY);
  Bind(
      wxEVT_BUTTON,
      [this](wxCommandEvent &) {
        if (help_) help_();
      },
      wxID_HELP);
  // Bound after the pages were added, so adding them doesn't load any. Skip lets the book's own
  // handling of the event go on.
  book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, [this](wxBookCtrlEvent &event) {
    event.Skip();
    PageShown();
  });

  fwc::PrefsPageIndex start = fwc::PrefsStartPage(first_page);
  last_active_ = start;
  book->SetSelection(static_cast<size_t>(start));
  // Called directly because selecting the page that is already current, such as the first, raises
  // no change event. If the event did come, this second call finds the page shown and does nothing
  // more.
  PageShown();
  LayoutDialog();
}

PrefsSheet::~PrefsSheet() = default;

void PrefsSheet::PageShown() {
  int selection = GetBookCtrl()->GetSelection();
  // The book reports -1 when no page is selected, which must not be used as an index.
  if (selection < 0 || selection >= fwc::kPrefsPageCount) return;
  auto index = static_cast<fwc::PrefsPageIndex>(selection);
  last_active_ = selection;
  // Only the first showing loads a page. Coming back to a tab must not load it again, or the edits
  // made there and not yet applied would be lost.
  if (model_.shown(index)) return;
  // Show comes before Fill because it fills the lists and loads the members that the fillers then
  // copy to the controls.
  model_.Show(index);
  pages_[static_cast<size_t>(selection)]->Fill();
}

void PrefsSheet::SetModified() { apply_->Enable(); }

bool PrefsSheet::ApplyAll() {
  // All shown pages are checked before the model saves any, so a bad integer on the last page
  // leaves the earlier pages unsaved. Pages never shown have no loaded values and are skipped.
  for (PrefsPageWindow *page : pages_) {
    if (!model_.shown(page->index())) continue;
    if (!page->ReadIntegers()) {
      GetBookCtrl()->SetSelection(static_cast<size_t>(page->index()));
      return false;
    }
  }
  fwc::PrefsPageIndex refused = model_.Apply();
  // Transferring is the one page the model's Apply refuses; kPrefsPageCount means that all shown
  // pages were saved. After a refusal the General page, if shown, has already been saved, but
  // Apply stays enabled because the rest has not.
  if (refused == fwc::kPrefsPageTransferring) {
    GetBookCtrl()->SetSelection(static_cast<size_t>(refused));
    // The cast relies on the order in which the constructor fills pages_.
    auto *page = static_cast<TransferringPageWindow *>(pages_[fwc::kPrefsPageTransferring]);
    int answer = ShowMessage(this, fwc::LoadResString(kIdsMissingDownloadFolder),
                             wxOK | wxCANCEL | wxICON_WARNING);
    // OK keeps the typed folder so that the user can correct it, and any other answer puts the
    // stored folder back. Either way the sheet stays open, and the user has to press OK or Apply
    // again.
    if (answer != wxID_OK) {
      model_.transferring.folder = fwc::TransferringPage::StoredFolder();
      page->Fill();
    }
    page->folder_edit()->SetFocus();
    return false;
  }
  apply_->Disable();
  return true;
}

void PrefsSheet::OnOk(wxCommandEvent &) {
  last_active_ = GetBookCtrl()->GetSelection();
  // After a refusal the sheet stays open, turned to the page that has to be corrected.
  if (ApplyAll()) EndModal(wxID_OK);
}

void PrefsSheet::OnCancel(wxCommandEvent &) {
  // Changes already saved with Apply are not rolled back; only what the model holds unsaved is
  // replaced by loading.
  model_.Cancel();
  EndModal(wxID_CANCEL);
}

// The result can be dropped: ApplyAll has already told the user about a refusal, and the sheet
// stays open either way.
void PrefsSheet::OnApply(wxCommandEvent &) { ApplyAll(); }

int RunPreferencesSheet(wxWindow *parent, fwc::PrefsHost &host, fwc::PrefsBrowserHooks &browser,
                        int page, std::function<void()> help) {
  PrefsSheet sheet(parent, host, browser, page, std::move(help));
  int code = sheet.ShowModal();
  // The page is read while the sheet still exists, after its modal loop has ended. Apply followed
  // by Cancel counts as cancelled here, although the applied values have been saved.
  return fwc::PrefsResultPage(code == wxID_OK, page, sheet.last_active_page());
}
