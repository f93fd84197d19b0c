// The folder chooser, a dialog of its own (the toolkit's folder dialog has
// no wildcard field), and the receive-destination choice over it and the
// toolkit's save dialog.
#pragma once

#include <wx/dialog.h>

#include <memory>

#include "dialogs/folder_choice.h"

class wxChoice;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

namespace fwdlg {

// Select Folder: the folder list opens a folder on a double-click (or
// Enter on another folder than the one the user is in); OK, or Enter on
// the folder the user is in, takes that folder.
class SelectFolderDialog : public wxDialog {
 public:
  SelectFolderDialog(wxWindow *parent, const fwc::FolderChooserRequest &request);
  const fwc::FolderChooserAnswer &answer() const { return answer_; }
  const fwc::FolderBrowserModel &model() const { return *model_; }

 private:
  void OpenRow(int row);
  void Confirm();
  void ShowFolder();
  void UpdateOk();

  fwc::FolderChooserRequest request_;
  fwc::FolderChooserAnswer answer_;
  std::unique_ptr<fwc::FolderBrowserModel> model_;
  wxStaticText *path_;
  wxListBox *folders_;
  wxChoice *drives_;
  wxTextCtrl *wildcard_ = nullptr;
};
fwc::FolderChooserAnswer ChooseFolder(wxWindow *parent, const fwc::FolderChooserRequest &request);

// ChooseReceiveDestination with the program's windows.
fwc::ReceiveDestinationAnswer ChooseReceiveDestination(
    wxWindow *parent, const fwc::ReceiveDestinationRequest &request);

}  // namespace fwdlg
