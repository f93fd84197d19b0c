// The Send Files dialog (template 161, "Send File(s)"): the local files and
// folders to send to one destination the caller has chosen, each row with
// its own schedule and move flag. Files come from the file dialog, folders
// (with an optional wildcard) from the folder chooser, or from the desktop
// by dragging. The schedule editor and the two choosers come from the
// caller as calls.
#pragma once

#include <fwsdk/Schedule.h>
#include <wx/dialog.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/send_files_list.h"

namespace fwdlg {

struct SendFilesServices {
  // Lets the user edit *schedule (null for none); true when confirmed, with
  // *schedule then a new schedule the caller owns (EditSchedule). None:
  // "Sche&dule..." does nothing.
  std::function<bool(wxWindow *parent, Schedule **schedule)> edit_schedule;
  // The folder chooser with its "&Wildcard:" field (template 20505),
  // started in a folder (system path form); the chosen folder followed by
  // '/' and the wildcard when one was typed, or nothing when cancelled.
  std::function<std::optional<std::string>(wxWindow *parent, const std::string &folder,
                                           bool wildcard_required)>
      choose_folder;
  // The file-open dialog for several existing files, started in a folder;
  // the chosen paths, none when cancelled. None: the toolkit's file dialog.
  std::function<std::vector<std::string>(wxWindow *parent, const std::string &folder)> choose_files;
};

class SendFilesDialog : public wxDialog {
 public:
  SendFilesDialog(wxWindow *parent, const std::string &destination_url, SendFilesServices services);
  ~SendFilesDialog() override;

  fwc::SendFilesAnswer &answer() { return answer_; }
  // Adds rows for the paths (as a drop does, or the choosers).
  void AddPaths(const std::vector<std::string> &paths);
  wxListCtrl *list() const { return list_; }

 private:
  void InsertRow(size_t index);
  // The list's image of a row's file type icon (its theme icon).
  int RowImage(const fwc::SendFileRow &row);
  void ShowRows();
  void UpdateButtons();
  std::vector<size_t> Selection() const;
  void OnAddFiles();
  void OnAddFolder();
  void OnRemove();
  void OnSchedule();
  void OnToggleMove();
  // The menu of the row right-clicked (none for -1, no row).
  void OnRowMenu(long item);
  void OnSend();

  std::string destination_;
  SendFilesServices services_;
  fwc::SendFilesList rows_;
  fwc::SendFilesAnswer answer_;
  wxListCtrl *list_ = nullptr;
  wxStaticText *total_ = nullptr;
  wxImageList *images_ = nullptr;       // the list's own
  std::map<int, int> images_of_icons_;  // file type icon index to image
};

// Runs the dialog modally for the destination and gives its answer.
fwc::SendFilesAnswer AskSendFiles(wxWindow *parent, const std::string &destination_url,
                                  SendFilesServices services);

}  // namespace fwdlg
