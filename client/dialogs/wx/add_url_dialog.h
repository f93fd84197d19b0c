// The send/receive request dialog: Receive File(s) (template 20506) and
// Send File(s) (template 20507). The user names one server location by its
// parts, or picks an explore profile; the dialog composes the URL and
// remembers the last values of its direction. The schedule editor, the
// folder chooser, the explore profiles and the transfer preferences come
// from the caller as calls, so the dialog depends on no other window.
#pragma once

#include <fwsdk/Schedule.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/add_url_form.h"
#include "dialogs/send_files_list.h"

namespace fwdlg {

struct AddUrlRequest {
  int template_id = fwc::kReceiveFilesTemplate;
  int caption_id = 0;  // a string number, or 0 for the template's own title
  bool upload = false;
};

struct AddUrlServices {
  // Lets the user edit *schedule (null for none); true when confirmed, with
  // *schedule then a new schedule the dialog owns (the schedule editor's
  // EditSchedule). None: the schedule button does nothing.
  std::function<bool(wxWindow *parent, Schedule **schedule)> edit_schedule;
  // The folder chooser (template 1026) started in a folder (system path
  // form); the chosen folder, or nothing when cancelled.
  std::function<std::optional<std::string>(wxWindow *parent, const std::string &folder)>
      choose_folder;
  // The explore profiles in their order; none: no profiles.
  std::function<std::vector<fwc::ExploreProfileChoice>()> explore_profiles;
  // The e-mail address and download folder of the transfer preferences;
  // none: read from the loaded preferences (ReadAddUrlPreferences).
  std::function<fwc::AddUrlPreferences()> preferences;
};

struct AddUrlAnswer {
  bool ok = false;  // false: cancelled
  // The composed URL with the password (what BuildURL gives with the
  // password included).
  std::string url;
  // Receive only: the file names as typed (lines), the download folder in
  // SDK path form, the move flag, and the URLs to queue, one per file name
  // or the URL itself.
  std::string files;
  std::string download_folder;
  bool move = false;
  std::vector<std::string> receive_urls;
  // The schedule the user made, or none; the caller owns it.
  fwc::ScheduleHandle schedule;
};

class AddUrlDialog : public wxDialog {
 public:
  AddUrlDialog(wxWindow *parent, const AddUrlRequest &request, AddUrlServices services);

  AddUrlAnswer &answer() { return answer_; }

 private:
  void Build();
  void Open();
  void ShowFields();
  void ReadFields();
  void Refresh();
  void ApplyAnonymousRule();
  void ApplySelectedProfile();
  void SetPasswordField(const std::string &text, bool masked);
  void FieldEdited();
  void OnProtocol();
  void OnChooseFolder();
  void OnSchedule();
  void OnOk();
  fwc::ProtocolRow SelectedRow() const;

  AddUrlRequest request_;
  AddUrlServices services_;
  fwc::AddUrlPreferences preferences_;
  fwc::AddUrlFields fields_;
  // The password the user typed; the field shows the e-mail address
  // instead while Anonymous is checked.
  std::string typed_password_;
  std::vector<fwc::ExploreProfileChoice> profiles_;
  fwc::ScheduleHandle schedule_;
  AddUrlAnswer answer_;

  wxChoice *profile_list_ = nullptr;
  wxChoice *protocol_list_ = nullptr;
  wxTextCtrl *address_ = nullptr;
  wxTextCtrl *port_ = nullptr;
  wxTextCtrl *user_ = nullptr;
  wxTextCtrl *password_ = nullptr;
  wxSizer *password_sizer_ = nullptr;
  wxCheckBox *anonymous_ = nullptr;
  wxTextCtrl *path_ = nullptr;
  wxTextCtrl *files_ = nullptr;
  wxCheckBox *move_ = nullptr;
  wxTextCtrl *download_folder_ = nullptr;
  wxTextCtrl *date_time_ = nullptr;
  wxTextCtrl *url_ = nullptr;
};

// Runs the dialog modally and gives its answer.
AddUrlAnswer AskAddUrl(wxWindow *parent, const AddUrlRequest &request, AddUrlServices services);

}  // namespace fwdlg
