/*
 * Runs the dialog that manages the stored explore profiles and the tabbed sheet that edits one of
 * them. The sheet works on its own copy: a page's controls update that page's fields, the page
 * then tells the sheet, and the sheet rebuilds the copy from the page in front and enables OK
 * while the copy is valid. The list dialog loads a profile into the sheet, runs it modally, and
 * writes the result back to the shared profile list before refilling its rows. Rows are sorted by
 * name, so they are tied to profiles by id and not by position. Changes stay in memory until
 * Explore or Close saves the list.
 */
#include "explorer/wx/explore_profile_dialogs.h"

#include <fwsdk/File.h>
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/URL.h>
#include <wx/artprov.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "controls/wx/right_press.h"
#include "core/client_paths.h"
#include "core/profile_settings.h"
#include "core/wx/menu_ids.h"
#include "core/wx/message_box.h"
#include "dialogs/folder_choice.h"
#include "dialogs/wx/dialog_layout.h"
#include "dialogs/wx/folder_dialogs.h"
#include "explorer/profile_forms.h"
#include "res/string_ids.h"
#include "res/string_table.h"
#include "res/wx/icons.h"

namespace fwexplore {

using fwdlg::utf8_of;
using fwdlg::wx_text;

namespace {

// Space between controls in device-independent pixels; it goes through FromDIP wherever it is
// used.
constexpr int kGap = 6;

// The toolkit takes window and menu ids below 0x7fff; the commands above go
// by the Manager's shifted ids.
const int kDuplicateId = MenuIdOfCommand(fwc::kIdProfilesDuplicate);
// Menu-only command: it is bound separately from the button commands because it needs the row that
// was right-clicked.
const int kRenameId = MenuIdOfCommand(fwc::kIdProfilesRename);

// The address is copied while access to the preferences is open, since the pointer must not be
// used after EndAccess. When access cannot be had, the result is an empty password and there is
// nothing to end.
std::string anonymous_password() {
  QRTPrefs *prefs = QRTPrefs_BeginAccess();
  if (prefs == nullptr) return "";
  std::string email = prefs->email;
  QRTPrefs_EndAccess();
  return email;
}

// A folder the chooser gave, without its trailing separator (the root
// keeps it).
std::string chosen_folder(wxWindow *parent, const std::string &start) {
  // An empty result means that no folder was chosen, so callers leave their field alone on it.
  fwc::FolderChooserRequest request;
  request.folder = start;
  request.template_id = fwc::kSelectFolderTemplate;
  fwc::FolderChooserAnswer answer = fwdlg::ChooseFolder(parent, request);
  if (!answer.ok) return "";
  // With "/srv/data//" the loop below drops two separators and gives "/srv/data"; with "/" the
  // size test stops it at once.
  std::string folder = answer.folder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Places a window from two stored coordinates: both -1 centres it on its
// parent, anything else moves it there without resizing.
void place_from_settings(wxWindow *window, int x_entry, int y_entry) {
  // The fallback of -1 makes a window whose position was never stored take the centring branch.
  const int x = fwc::GetProfileIntById(fwc::kIdsSectionExplorer, x_entry, -1);
  const int y = fwc::GetProfileIntById(fwc::kIdsSectionExplorer, y_entry, -1);
  if (x == -1 && y == -1)
    window->CentreOnParent();
  else
    window->Move(x, y);
}

// Counterpart of place_from_settings: the dialogs call it from their destructors with the same
// pair of entries they were placed from.
void store_position(wxWindow *window, int x_entry, int y_entry) {
  const wxPoint at = window->GetPosition();
  fwc::WriteProfileIntById(fwc::kIdsSectionExplorer, x_entry, at.x);
  fwc::WriteProfileIntById(fwc::kIdsSectionExplorer, y_entry, at.y);
}

// The parent window owns the label, as usual for child windows, so callers just hand it to a
// sizer.
wxStaticText *label(wxWindow *parent, const char *text) {
  return new wxStaticText(parent, wxID_ANY, text);
}

}  // namespace

// A page of the sheet: it rebuilds the edited profile from its fields.
class ProfilePage : public wxPanel {
 public:
  // The page is a child of the sheet's book, so the sheet owns it and the back pointer stays
  // usable for the page's whole life.
  ProfilePage(ExploreSheetDialog *sheet) : wxPanel(sheet->GetBookCtrl()), sheet_(sheet) {}
  // Called by the sheet for the page in front. Implementations build from their stored fields and
  // not from the controls, so a change handler has to refresh the fields before it calls the
  // sheet.
  virtual void BuildInto(fwc::CExploreProfile &profile) = 0;
  // Locks what identifies the place being explored; the profile's name stays editable on both
  // kinds of page.
  virtual void SetReadOnly() = 0;

 protected:
  ExploreSheetDialog *sheet_;
};

namespace {

// The FTP, HTTP and HTTPS pages.
class RemotePage : public ProfilePage {
 public:
  RemotePage(ExploreSheetDialog *sheet, int protocol, const fwc::CExploreProfile &profile)
      : ProfilePage(sheet), fields_(fwc::RemoteFieldsOf(profile, protocol)) {
    // The page's own password is kept apart from the field, because the field takes on the
    // anonymous password while that box is ticked.
    stored_password_ = fields_.password;
    auto *grid = new wxFlexGridSizer(2, FromDIP(kGap), FromDIP(kGap));
    grid->AddGrowableCol(1);
    auto add_row = [&](const char *text, wxWindow *control) {
      grid->Add(label(this, text), 0, wxALIGN_CENTER_VERTICAL);
      grid->Add(control, 1, wxEXPAND);
    };
    auto edit = [&](int id, const std::string &value) {
      // The handler is bound after the control has its initial text, so filling the page cannot
      // run Changed while other controls are still unset.
      auto *control = new wxTextCtrl(this, id, wx_text(value));
      control->Bind(wxEVT_TEXT, [this](wxCommandEvent &) { Changed(); });
      return control;
    };
    name_ = edit(fwc::kIdProfileName, fields_.name);
    host_ = edit(fwc::kIdProfileHost, fields_.host);
    port_ = edit(fwc::kIdProfilePort, std::to_string(fields_.port));
    start_path_ = edit(fwc::kIdProfileStartPath, fields_.start_path);
    login_ = edit(fwc::kIdProfileLogin, fields_.login);
    password_ = new wxTextCtrl(this, fwc::kIdProfilePassword, wx_text(fields_.password),
                               wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    password_->Bind(wxEVT_TEXT, [this](wxCommandEvent &) { Changed(); });
    down_path_ = edit(fwc::kIdProfileDownPath, fields_.down_path);
    add_row("Profile &Name:", name_);
    add_row("&Host:", host_);
    add_row("&Port:", port_);
    add_row("&Startup Path:", start_path_);
    add_row("&Login:", login_);
    add_row("Pass&word:", password_);
    anonymous_ = new wxCheckBox(this, fwc::kIdProfileAnonymous, "Anon&ymous");
    anonymous_->SetValue(fields_.anonymous);
    grid->AddSpacer(0);
    grid->Add(anonymous_);
    auto *down_row = new wxBoxSizer(wxHORIZONTAL);
    down_row->Add(down_path_, 1, wxALIGN_CENTER_VERTICAL);
    auto *browse = new wxButton(this, fwc::kIdProfileBrowse, "&...", wxDefaultPosition,
                                wxDefaultSize, wxBU_EXACTFIT);
    down_row->Add(browse, 0, wxLEFT, FromDIP(kGap));
    grid->Add(label(this, "&Download Path:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(down_row, 1, wxEXPAND);
    cache_ = new wxCheckBox(this, fwc::kIdProfileCache, "C&ache data between sessions");
    cache_->SetValue(fields_.cache);
    grid->AddSpacer(0);
    grid->Add(cache_);
    // Kept for ApplyAnonymous: Replace looks in the sizer that directly holds the password box,
    // which is this grid.
    password_row_ = grid;
    host_->SetMinSize(wxSize(FromDIP(240), -1));

    auto *outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(grid, 1, wxEXPAND | wxALL, FromDIP(10));
    SetSizer(outer);

    anonymous_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent &) {
      // This must run before Changed. When the box is unticked, the page's own password has to be
      // back in the control first; otherwise Changed would read the anonymous password with the
      // flag off and overwrite stored_password_ with it.
      ApplyAnonymous();
      Changed();
    });
    cache_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent &) { Changed(); });
    browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) {
      const std::string folder = chosen_folder(this, utf8_of(down_path_->GetValue()));
      if (folder.empty()) return;
      // ChangeValue sends no text event, hence the explicit Changed after it.
      down_path_->ChangeValue(wx_text(folder));
      Changed();
    });
    // Setting the check box from code sends no event, so the masking and the login's state are
    // brought in line here. The texts are put in without events too, so the sheet is not called
    // back during construction; LoadProfile updates it at the end.
    ApplyAnonymous();
  }

  void BuildInto(fwc::CExploreProfile &profile) override { fwc::BuildProfile(fields_, profile); }

  void SetReadOnly() override {
    // The name, download path and cache setting are left out of this list and stay editable.
    for (wxWindow *control : std::initializer_list<wxWindow *>{host_, port_, start_path_,
                                                               anonymous_, login_, password_})
      control->Disable();
    // Remembered because ApplyAnonymous would otherwise enable the login, and a replaced password
    // box, again.
    read_only_ = true;
  }

 private:
  // With Anonymous the password is the anonymous password of the transfer
  // preferences, shown readable, and the login is "anonymous"; without it
  // the page's own password comes back, masked.
  void ApplyAnonymous() {
    const bool on = anonymous_->GetValue();
    // Masking is wanted exactly when Anonymous is off, so equal flags mean the wrong kind of box
    // is in place. Ticked and masked needs a readable box, unticked and readable needs a masked
    // one; ticked and readable is already right and is kept.
    const bool masked = (password_->GetWindowStyle() & wxTE_PASSWORD) != 0;
    if (on == masked) {
      // The masking of an edit is fixed when it is made: a new one takes
      // its place.
      auto *replacement = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                         on ? 0 : wxTE_PASSWORD);
      // A new window comes last in the tab order, so it is moved to the old box's place while that
      // box still exists.
      replacement->MoveAfterInTabOrder(password_);
      // The sizer has to let go of the old box before it is destroyed. The new one gets the id
      // only afterwards, so two siblings do not carry the same id.
      password_row_->Replace(password_, replacement);
      password_->Destroy();
      password_ = replacement;
      password_->SetId(fwc::kIdProfilePassword);
      // Handlers and the enabled state belong to the control and not to its id, so both are set
      // again on the new box.
      password_->Bind(wxEVT_TEXT, [this](wxCommandEvent &) { Changed(); });
      password_->Enable(!read_only_);
      Layout();
    }
    if (on) {
      // Put in without a text event: the caller runs Changed once, after the password and the
      // login are both in place.
      password_->ChangeValue(wx_text(anonymous_password()));
      login_->ChangeValue("anonymous");
      login_->Disable();
    } else {
      password_->ChangeValue(wx_text(stored_password_));
      login_->Enable(!read_only_);
    }
  }

  // The fields are read; the name follows the automatic name while the
  // user has not given one of their own.
  void Changed() {
    // The old name and the old automatic name are taken before the fields are overwritten;
    // comparing the two is what shows whether the user had given a name of their own.
    const std::string old_name = fields_.name;
    const std::string old_automatic = fwc::AutomaticRemoteName(fields_.host, fields_.login);
    fields_.name = utf8_of(name_->GetValue());
    fields_.host = utf8_of(host_->GetValue());
    // Text that does not start with a number gives 0, and whatever follows the digits is dropped:
    // "21x" gives 21.
    fields_.port = static_cast<int>(std::strtol(utf8_of(port_->GetValue()).c_str(), nullptr, 10));
    fields_.start_path = utf8_of(start_path_->GetValue());
    fields_.login = utf8_of(login_->GetValue());
    fields_.password = utf8_of(password_->GetValue());
    fields_.down_path = utf8_of(down_path_->GetValue());
    fields_.anonymous = anonymous_->GetValue();
    fields_.cache = cache_->GetValue();
    // Skipped while Anonymous is ticked, so the page's own password survives until the box is
    // unticked.
    if (!fields_.anonymous) stored_password_ = fields_.password;
    const std::string name =
        fwc::FollowAutomaticName(old_name, fields_.name, old_automatic,
                                 fwc::AutomaticRemoteName(fields_.host, fields_.login));
    if (name != fields_.name) {
      fields_.name = name;
      // SetValue would send a text event and enter Changed again from within itself.
      name_->ChangeValue(wx_text(name));
    }
    // The sheet answers by calling BuildInto on the page in front, so the fields must be complete
    // by now.
    sheet_->UpdateProfile();
  }

  fwc::RemotePageFields fields_;
  std::string stored_password_;
  wxTextCtrl *name_, *host_, *port_, *start_path_, *login_, *password_, *down_path_;
  wxCheckBox *anonymous_, *cache_;
  wxSizer *password_row_;
  bool read_only_ = false;
};

// The Local Computer page.
class LocalPage : public ProfilePage {
 public:
  LocalPage(ExploreSheetDialog *sheet, const fwc::CExploreProfile &profile)
      : ProfilePage(sheet), fields_(fwc::LocalFieldsOf(profile)) {
    auto *grid = new wxFlexGridSizer(2, FromDIP(kGap), FromDIP(kGap));
    grid->AddGrowableCol(1);
    name_ = new wxTextCtrl(this, fwc::kIdProfileLocalName, wx_text(fields_.name));
    path_ = new wxTextCtrl(this, fwc::kIdProfileName, wx_text(fields_.path));
    path_->SetMinSize(wxSize(FromDIP(240), -1));
    browse_ = new wxButton(this, fwc::kIdProfileBrowse, "&...", wxDefaultPosition, wxDefaultSize,
                           wxBU_EXACTFIT);
    all_drives_ = new wxCheckBox(this, fwc::kIdProfileAllDrives, "&All drives on local machine");
    all_drives_->SetValue(fields_.all_drives);
    grid->Add(label(this, "Profile &Name:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(name_, 1, wxEXPAND);
    auto *path_row = new wxBoxSizer(wxHORIZONTAL);
    path_row->Add(path_, 1, wxALIGN_CENTER_VERTICAL);
    path_row->Add(browse_, 0, wxLEFT, FromDIP(kGap));
    grid->Add(label(this, "&Path:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(path_row, 1, wxEXPAND);
    grid->AddSpacer(0);
    grid->Add(all_drives_);
    auto *outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(grid, 0, wxEXPAND | wxALL, FromDIP(10));
    SetSizer(outer);

    name_->Bind(wxEVT_TEXT, [this](wxCommandEvent &) { Changed(); });
    path_->Bind(wxEVT_TEXT, [this](wxCommandEvent &) { Changed(); });
    all_drives_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent &) {
      // Cleared without an event, so Changed runs once, after the flag and the path both have
      // their new values. Unticking does not bring the old path back.
      if (all_drives_->GetValue()) path_->ChangeValue("");
      ApplyAllDrives();
      Changed();
    });
    browse_->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) {
      const std::string folder = chosen_folder(this, utf8_of(path_->GetValue()));
      if (folder.empty()) return;
      // Unlike ChangeValue, SetValue sends the text event, and that runs Changed; no explicit call
      // is needed.
      path_->SetValue(wx_text(folder));
    });
    ApplyAllDrives();
  }

  void BuildInto(fwc::CExploreProfile &profile) override { fwc::BuildProfile(fields_, profile); }

  void SetReadOnly() override {
    // Set before ApplyAllDrives, which reads it to keep the path and its button disabled.
    read_only_ = true;
    all_drives_->Disable();
    ApplyAllDrives();
  }

 private:
  void ApplyAllDrives() {
    // The path counts only when single folders are explored, so it is open when the page is
    // editable and the all-drives box is not ticked.
    const bool enabled = !read_only_ && !all_drives_->GetValue();
    path_->Enable(enabled);
    browse_->Enable(enabled);
  }

  void Changed() {
    const std::string old_name = fields_.name;
    // A local profile's automatic name is its path. With name and path both "/srv", changing the
    // path to "/srv/a" passes old name, new name and old path as "/srv" and the new path as
    // "/srv/a", so the name can follow.
    const std::string old_automatic = fields_.path;
    fields_.name = utf8_of(name_->GetValue());
    fields_.path = utf8_of(path_->GetValue());
    fields_.all_drives = all_drives_->GetValue();
    const std::string name =
        fwc::FollowAutomaticName(old_name, fields_.name, old_automatic, fields_.path);
    if (name != fields_.name) {
      fields_.name = name;
      name_->ChangeValue(wx_text(name));
    }
    sheet_->UpdateProfile();
  }

  fwc::LocalPageFields fields_;
  wxTextCtrl *name_, *path_;
  wxButton *browse_;
  wxCheckBox *all_drives_;
  bool read_only_ = false;
};

}  // namespace

// ---- The sheet ----

ExploreSheetDialog::ExploreSheetDialog(wxWindow *parent) {
  Create(parent, wxID_ANY, "Explore Profile");
  auto *buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  ok_ = new wxButton(this, wxID_OK, "OK");
  auto *cancel = new wxButton(this, wxID_CANCEL, "Cancel");
  buttons->Add(ok_, 0, wxLEFT, FromDIP(kGap));
  buttons->Add(cancel, 0, wxLEFT, FromDIP(kGap));
  ok_->SetDefault();
  SetEscapeId(wxID_CANCEL);
  GetInnerSizer()->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(8));
  // The event is not skipped, so the dialog's own OK handling does not run and an invalid profile
  // keeps the sheet open. The update first takes in the latest fields of the page in front.
  ok_->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) {
    UpdateProfile();
    if (edited_.IsValid()) EndModal(wxID_OK);
  });
  // Turning to another page rebuilds the edited profile from that page, so the page in front when
  // OK is pressed decides the kind of profile.
  GetBookCtrl()->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, [this](wxBookCtrlEvent &event) {
    event.Skip();
    UpdateProfile();
  });
  // Placed when the sheet is about to be shown, by which time LoadProfile has laid it out and its
  // final size is known for centring.
  Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent &event) {
    event.Skip();
    place_from_settings(this, fwc::kIdsEntryProfileX, fwc::kIdsEntryProfileY);
  });
}

ExploreSheetDialog::~ExploreSheetDialog() {
  store_position(this, fwc::kIdsEntryProfileX, fwc::kIdsEntryProfileY);
}

// Prepares the sheet for one run. The profile is copied, so the caller's object is untouched, and
// null starts a new one. The copy has to be complete before the pages are made, because they read
// their fields from it once, in their constructors.
void ExploreSheetDialog::LoadProfile(const fwc::CExploreProfile *profile) {
  wxBookCtrlBase *book = GetBookCtrl();
  book->DeleteAllPages();
  edited_.Clear();
  if (profile != nullptr) edited_.CopyFrom(*profile);
  // A new profile starts from the default download folder.
  if (!edited_.IsValid()) edited_.Clear();
  struct PageKind {
    int protocol;
    const char *caption;
  };
  static const PageKind kRemote[] = {
      {ProtocolType_FTP, "FTP"}, {ProtocolType_HTTP, "HTTP"}, {ProtocolType_HTTPS, "HTTPS"}};
  const int protocol = edited_.GetProtocol();
  // A new profile gets all four pages to choose from; an existing one gets just the page of its
  // own protocol.
  const bool is_new = !edited_.IsValid();
  for (const PageKind &kind : kRemote) {
    // Upload variants share the page of their download protocol: an FTPUpload profile matches the
    // FTP entry and gets that one page.
    const bool matches = (kind.protocol == ProtocolType_FTP &&
                          (protocol == ProtocolType_FTP || protocol == ProtocolType_FTPUpload)) ||
                         (kind.protocol == ProtocolType_HTTP &&
                          (protocol == ProtocolType_HTTP || protocol == ProtocolType_HTTPUpload)) ||
                         (kind.protocol == ProtocolType_HTTPS &&
                          (protocol == ProtocolType_HTTPS || protocol == ProtocolType_HTTPSUpload));
    if (is_new || matches)
      book->AddPage(new RemotePage(this, kind.protocol, edited_), kind.caption);
  }
  if (is_new || protocol == ProtocolType_File)
    book->AddPage(new LocalPage(this, edited_), "Local Computer");
  // The pages are new, so a lock set earlier has to be applied to them again.
  if (read_only_) SetReadOnly();
  book->SetSelection(0);
  LayoutDialog();
  // Rebuilds the profile from the first page and sets the state of OK before the user has touched
  // anything.
  UpdateProfile();
}

void ExploreSheetDialog::SetReadOnly() {
  // The flag covers pages made later by LoadProfile; the loop covers those already there.
  read_only_ = true;
  wxBookCtrlBase *book = GetBookCtrl();
  for (size_t i = 0; i < book->GetPageCount(); ++i)
    if (auto *page = dynamic_cast<ProfilePage *>(book->GetPage(i))) page->SetReadOnly();
}

// Null when the book has no current page, as before the first LoadProfile; the cast passes a null
// page through.
ProfilePage *ExploreSheetDialog::ActivePage() const {
  return dynamic_cast<ProfilePage *>(GetBookCtrl()->GetCurrentPage());
}

void ExploreSheetDialog::UpdateProfile() {
  if (ProfilePage *page = ActivePage()) page->BuildInto(edited_);
  // Runs after the rebuild, so the button reflects what the user has just typed.
  if (ok_ != nullptr) ok_->Enable(edited_.IsValid());
}

// ---- The profiles dialog ----

namespace {

// The values are indexes into the list row_images builds, so the two orders must change together:
// kImageFtp is 2, the third picture added.
enum RowImage { kImageComputer, kImageDrive, kImageFtp, kImageHttp, kImageHttps };

int row_image_of(const fwc::CExploreProfile &profile) {
  switch (profile.GetProtocol()) {
    case ProtocolType_File:
      // A local profile with a drive letter shows as a drive, one without as the computer.
      return profile.GetDriveLetter() != 0 ? kImageDrive : kImageComputer;
    case ProtocolType_HTTP:
    case ProtocolType_HTTPUpload:
      return kImageHttp;
    case ProtocolType_HTTPS:
    case ProtocolType_HTTPSUpload:
      return kImageHttps;
    // Takes in FTP and FTP upload, and whatever protocol the cases above do not name.
    default:
      return kImageFtp;
  }
}

wxImageList *row_images(wxWindow *window) {
  const wxSize size = window->FromDIP(wxSize(16, 16));
  // The caller takes over the list; the dialog passes it to AssignImageList, which makes the list
  // control its owner.
  auto *images = new wxImageList(size.x, size.y, true);
  for (const char *art :
       {wxART_HARDDISK, wxART_FOLDER, wxART_FOLDER_OPEN, wxART_NORMAL_FILE, wxART_HELP_PAGE})
    images->Add(wxArtProvider::GetBitmap(art, wxART_LIST, size));
  return images;
}

std::string stripped(const std::string &text) {
  // With "  Site\t" the first kept character is at 2 and the last at 5, so 5 - 2 + 1 = 4
  // characters are taken. Text of nothing but blanks gives an empty string, which the rename
  // handler treats as no name.
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

ExploreProfilesDialog::ExploreProfilesDialog(wxWindow *parent, wxWindow *target_tree,
                                             OpenProfilesHandler open)
    : wxDialog(parent, wxID_ANY,
               wx_text("Profiles - " + fwc::LoadResString(target_tree == nullptr
                                                              ? fwc::kIdsNewExplore
                                                              : fwc::kIdsExploreMore))),
      target_tree_(target_tree),
      open_(std::move(open)) {
  fwc::CExploreProfileList &profiles = fwc::GetExploreProfiles();
  // Loading is skipped when profiles are already in memory, so changes not yet saved are not
  // replaced by the stored ones.
  if (profiles.GetCount() == 0) profiles.Load();

  list_ = new wxListCtrl(this, fwc::kIdProfilesList, wxDefaultPosition, FromDIP(wxSize(260, 220)),
                         wxLC_REPORT | wxLC_NO_HEADER | wxLC_EDIT_LABELS | wxBORDER_SUNKEN);
  list_->AssignImageList(row_images(this), wxIMAGE_LIST_SMALL);
  list_->InsertColumn(0, "");

  auto *buttons = new wxBoxSizer(wxVERTICAL);
  const std::pair<int, const char *> kButtons[] = {{wxID_OK, "&Explore"},
                                                   {wxID_CANCEL, "&Close"},
                                                   {fwc::kIdProfilesAdd, "&Add..."},
                                                   {fwc::kIdProfilesModify, "&Modify..."},
                                                   {fwc::kIdProfilesDelete, "&Delete"},
                                                   {kDuplicateId, "D&uplicate"},
                                                   {fwc::kIdProfilesShortcut, "&Shortcut"}};
  for (const auto &[id, text] : kButtons) {
    auto *button = new wxButton(this, id, text);
    buttons->Add(button, 0, wxEXPAND | wxBOTTOM, FromDIP(kGap));
    if (id == wxID_OK) button->SetDefault();
  }
  auto *content = new wxBoxSizer(wxHORIZONTAL);
  content->Add(list_, 1, wxEXPAND | wxRIGHT, FromDIP(10));
  content->Add(buttons, 0);
  fwdlg::FitDialog(this, content);
  SetEscapeId(wxID_CANCEL);

  // One handler serves the button and the context menu item of the same id. The handlers do not
  // skip the event, so for OK and Cancel they run in place of the dialog's default closing.
  auto on = [this](int id, void (ExploreProfilesDialog::*handler)()) {
    Bind(
        wxEVT_BUTTON, [this, handler](wxCommandEvent &) { (this->*handler)(); }, id);
    Bind(
        wxEVT_MENU, [this, handler](wxCommandEvent &) { (this->*handler)(); }, id);
  };
  on(wxID_OK, &ExploreProfilesDialog::OnExplore);
  on(wxID_CANCEL, &ExploreProfilesDialog::OnClose);
  on(fwc::kIdProfilesAdd, &ExploreProfilesDialog::OnAdd);
  on(fwc::kIdProfilesModify, &ExploreProfilesDialog::OnModify);
  on(fwc::kIdProfilesDelete, &ExploreProfilesDialog::OnDelete);
  on(kDuplicateId, &ExploreProfilesDialog::OnDuplicate);
  on(fwc::kIdProfilesShortcut, &ExploreProfilesDialog::OnShortcut);
  Bind(
      wxEVT_MENU,
      [this](wxCommandEvent &) {
        // Once the menu has gone, so that the editor keeps the focus.
        const long row = right_clicked_row_;
        if (row >= 0) CallAfter([this, row] { list_->EditLabel(row); });
      },
      kRenameId);

  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent &) { UpdateButtons(); });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent &) { UpdateButtons(); });
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent &event) {
    // Leaves the activated row as the sole selection, so a double-click opens that profile even if
    // several rows were selected. OnExplore ends the dialog, so it is put off until the list's own
    // event handling is over.
    SelectRow(event.GetIndex());
    CallAfter([this] { OnExplore(); });
  });
  list_->Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent &event) {
    if (event.GetKeyCode() == WXK_DELETE)
      OnDelete();
    else
      event.Skip();
  });
  list_->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent &) { OnRightClick(); });
  TakeRightDoubleClicksAsPresses(list_);
  list_->Bind(wxEVT_LIST_END_LABEL_EDIT, &ExploreProfilesDialog::OnEndLabelEdit, this);

  // One sheet is made here and used again for each add or modify; LoadProfile resets it.
  sheet_ = new ExploreSheetDialog(this);
  place_from_settings(this, fwc::kIdsEntryXProfilesX, fwc::kIdsEntryXProfilesY);
  // The id -1 stands for no particular profile, so the first row is selected.
  FillList(-1, true);
}

ExploreProfilesDialog::~ExploreProfilesDialog() {
  store_position(this, fwc::kIdsEntryXProfilesX, fwc::kIdsEntryXProfilesY);
  // Deleted here, while this dialog is still whole, unless its deletion is already under way; the
  // sheet's destructor stores its position.
  if (sheet_ && !sheet_->IsBeingDeleted()) delete sheet_.get();
}

// Rebuilds the rows after a change to the profile list. Callers pass an id and not a row, because
// a new or changed name can land anywhere in the sorted order.
void ExploreProfilesDialog::FillList(int id_to_select, bool select) {
  list_->DeleteAllItems();
  fwc::CExploreProfileList &profiles = fwc::GetExploreProfiles();
  std::vector<fwc::CExploreProfile *> rows;
  for (size_t i = 0; i < profiles.GetCount(); ++i) rows.push_back(profiles.GetAt(i));
  // The list shows the profiles sorted by name.
  std::stable_sort(rows.begin(), rows.end(), [](const auto *a, const auto *b) {
    // Case is ignored, and the stable sort leaves names that compare equal, such as "Web" and
    // "web", in the order of the profile list.
    return wx_text(a->name()).CmpNoCase(wx_text(b->name())) < 0;
  });
  // The first row is the fallback when the id is not found; -1 means the list is empty and nothing
  // gets selected.
  long row_to_select = rows.empty() ? -1 : 0;
  for (const fwc::CExploreProfile *profile : rows) {
    const long row =
        list_->InsertItem(list_->GetItemCount(), wx_text(profile->name()), row_image_of(*profile));
    // The one link from a row back to its profile; SelectedIds and the rename handler read it.
    list_->SetItemData(row, profile->id());
    if (profile->id() == id_to_select) row_to_select = row;
  }
  list_->SetColumnWidth(0, list_->GetClientSize().x);
  if (select && row_to_select >= 0) SelectRow(row_to_select);
  list_->SetFocus();
  // Needed on its own, since nothing calls SelectRow when the list is empty or no selection was
  // asked for.
  UpdateButtons();
}

std::vector<long> ExploreProfilesDialog::SelectedRows() const {
  std::vector<long> rows;
  // The search starts before the first row and moves down, so the rows come in ascending order;
  // OnModify and OnDelete rely on the front one being the topmost.
  for (long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
       row = list_->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    rows.push_back(row);
  return rows;
}

std::vector<int> ExploreProfilesDialog::SelectedIds() const {
  std::vector<int> ids;
  for (long row : SelectedRows()) ids.push_back(static_cast<int>(list_->GetItemData(row)));
  return ids;
}

void ExploreProfilesDialog::SelectRow(long row) {
  // SelectedRows returns a copy, so clearing states does not disturb the loop. The row passed in
  // must exist.
  for (long selected : SelectedRows()) list_->SetItemState(selected, 0, wxLIST_STATE_SELECTED);
  list_->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                      wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  list_->EnsureVisible(row);
  UpdateButtons();
}

void ExploreProfilesDialog::UpdateButtons() {
  const bool selected = list_->GetSelectedItemCount() > 0;
  // Add and Close are left out because they need no selection.
  for (int id : {static_cast<int>(wxID_OK), static_cast<int>(fwc::kIdProfilesModify),
                 static_cast<int>(fwc::kIdProfilesDelete), kDuplicateId,
                 static_cast<int>(fwc::kIdProfilesShortcut)})
    FindWindow(id)->Enable(selected);
}

void ExploreProfilesDialog::OnExplore() {
  std::vector<int> ids = SelectedIds();
  if (ids.empty()) return;
  chosen_ = ids;
  // The open handler gets the ids while the dialog is still running; saving and closing follow
  // once it returns.
  if (open_) open_(chosen_);
  fwc::GetExploreProfiles().Save();
  EndModal(wxID_OK);
}

void ExploreProfilesDialog::OnClose() {
  // Close saves as well: earlier adds, edits, renames and deletions are kept. The cancel code just
  // tells the caller that no profile was opened.
  fwc::GetExploreProfiles().Save();
  EndModal(wxID_CANCEL);
}

const fwc::CExploreProfile *ExploreProfilesDialog::RunSheet(const fwc::CExploreProfile *profile) {
  sheet_->LoadProfile(profile);
  if (sheet_->ShowModal() == wxID_CANCEL || !sheet_->edited().IsValid()) return nullptr;
  // Points into the sheet's own copy, which the next LoadProfile overwrites, so callers hand it to
  // the profile list at once.
  return &sheet_->edited();
}

void ExploreProfilesDialog::OnAdd() {
  const fwc::CExploreProfile *edited = RunSheet(nullptr);
  if (edited == nullptr) return;
  if (const fwc::CExploreProfile *added = fwc::GetExploreProfiles().AddCopy(*edited))
    FillList(added->id(), true);
}

void ExploreProfilesDialog::OnModify() {
  const std::vector<int> ids = SelectedIds();
  if (ids.empty()) return;
  fwc::CExploreProfileList &profiles = fwc::GetExploreProfiles();
  // With several rows selected, the topmost one is edited.
  const fwc::CExploreProfile *edited = RunSheet(profiles.FindById(ids.front()));
  if (edited == nullptr) return;
  profiles.ReplaceById(ids.front(), *edited);
  FillList(ids.front(), true);
}

void ExploreProfilesDialog::OnDelete() {
  const std::vector<long> rows = SelectedRows();
  if (rows.empty()) return;
  // The ids are collected into a vector before the first removal; the rows themselves are not
  // touched until FillList.
  for (int id : SelectedIds()) fwc::GetExploreProfiles().RemoveById(id);
  FillList(-1, false);
  // Takes the topmost deleted row and the count that remains: deleting rows 1 and 3 of five passes
  // 1 and 3. A negative answer leaves nothing selected.
  const int row = fwc::RowAfterDelete(static_cast<int>(rows.front()), list_->GetItemCount());
  if (row >= 0) SelectRow(row);
}

void ExploreProfilesDialog::OnDuplicate() {
  fwc::CExploreProfileList &profiles = fwc::GetExploreProfiles();
  // Stays -1 when no copy was made, and FillList then selects the first row.
  int last = -1;
  for (int id : SelectedIds()) {
    const fwc::CExploreProfile *source = profiles.FindById(id);
    if (source == nullptr) continue;
    fwc::CExploreProfile copy(*source);
    if (!copy.IsValid()) continue;
    // Earlier copies of this loop are already in the list, so the next name is chosen against them
    // too.
    copy.SetName(fwc::DuplicateName(profiles, source->name()));
    if (const fwc::CExploreProfile *added = profiles.AddCopy(copy)) last = added->id();
  }
  FillList(last, true);
}

void ExploreProfilesDialog::OnShortcut() {
  // The shortcuts show the program's icon, kept as a picture file of the
  // program's own data.
  std::string icon = fwc::GetSystemDirPath(SystemDirectory_ApplicationData);
  // This text is how the path lookup reports failure. Here, as when the picture cannot be written
  // below, the icon is emptied and the shortcuts are still made.
  if (icon == "--error--") icon.clear();
  if (!icon.empty()) {
    if (icon.back() != '/') icon += '/';
    icon += "fwclient-48.png";
    // Saving as PNG needs a registered handler. It is added once, and the toolkit owns it from
    // then on.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    if (!ProgramImageBitmap(ProgramImage::kApplication, 48)
             .SaveFile(wx_text(icon), wxBITMAP_TYPE_PNG))
      icon.clear();
  }
  std::string message;
  for (int id : SelectedIds()) {
    const fwc::CExploreProfile *profile = fwc::GetExploreProfiles().FindById(id);
    // Profiles that are gone or whose shortcut failed are passed over, so the message names just
    // the shortcuts that were made; with none, no box appears.
    if (profile == nullptr || !fwc::CreateProfileShortcut(profile->name(), icon)) continue;
    if (!message.empty()) message += "\n";
    message += fwc::ShortcutMessageLine(profile->name());
  }
  if (message.empty()) return;
  ProgramMessageDialog box(this, wx_text(message), "Shortcut", wxOK | wxICON_INFORMATION);
  box.ShowModal();
}

void ExploreProfilesDialog::OnRightClick() {
  int flags = 0;
  // Kept in a member because the rename handler reads it after the menu choice; it is negative
  // when the click missed the rows.
  right_clicked_row_ = list_->HitTest(list_->ScreenToClient(wxGetMousePosition()), flags);
  // A click on a row replaces a multiple selection, so the menu then acts on that row alone. A
  // click beside the rows leaves the selection, and the menu applies to it.
  if (right_clicked_row_ >= 0) SelectRow(right_clicked_row_);
  const bool selected = list_->GetSelectedItemCount() > 0;
  wxMenu menu;
  menu.Append(wxID_OK, "&Explore");
  menu.Append(fwc::kIdProfilesAdd, "&Add...");
  menu.Append(kRenameId, "&Rename");
  menu.Append(fwc::kIdProfilesModify, "&Modify...");
  menu.Append(fwc::kIdProfilesDelete, "&Delete");
  menu.Append(kDuplicateId, "D&uplicate");
  menu.Append(fwc::kIdProfilesShortcut, "&Shortcut");
  // Rename depends on the row under the click, while the commands below depend on the selection,
  // which may exist without such a row.
  menu.Enable(kRenameId, right_clicked_row_ >= 0);
  menu.Enable(fwc::kIdProfilesModify, selected);
  menu.Enable(fwc::kIdProfilesDelete, selected);
  menu.Enable(kDuplicateId, selected);
  PopupMenu(&menu);
}

void ExploreProfilesDialog::OnEndLabelEdit(wxListEvent &event) {
  if (event.IsEditCancelled()) return;
  const std::string name = stripped(utf8_of(event.GetLabel()));
  // The veto keeps the control from putting in the text as typed; the trimmed name is set by hand
  // below. A name of blanks therefore leaves the old label.
  event.Veto();
  if (name.empty()) return;
  const long row = event.GetIndex();
  fwc::CExploreProfile *profile =
      fwc::GetExploreProfiles().FindById(static_cast<int>(list_->GetItemData(row)));
  if (profile == nullptr) return;
  profile->SetName(name);
  // The profile was changed in place through its pointer, so the list has to be told that it has
  // changes.
  fwc::GetExploreProfiles().set_dirty(true);
  // Just the label is updated: the row keeps its place until the next FillList sorts again.
  list_->SetItemText(row, wx_text(profile->name()));
}

// Returns 1 when profiles were opened and 0 when the dialog was closed without opening one. The
// tree passed in also selects the title text.
int RunExploreProfilesDialog(wxWindow *parent, wxWindow *target_tree,
                             const OpenProfilesHandler &open) {
  ExploreProfilesDialog dialog(parent, target_tree, open);
  return dialog.ShowModal() == wxID_CANCEL ? 0 : 1;
}

}  // namespace fwexplore
