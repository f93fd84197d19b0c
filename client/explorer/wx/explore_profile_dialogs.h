// The explore profile dialogs: the profiles dialog, which lists every
// explore profile and opens the chosen ones, and the "Explore Profile"
// sheet, which edits one profile on the page of its protocol.
#pragma once

#include <wx/dialog.h>
#include <wx/propdlg.h>
#include <wx/weakref.h>

#include <functional>
#include <vector>

#include "explorer/explore_profile.h"

class wxButton;
class wxListCtrl;
class wxListEvent;

namespace fwexplore {

class ProfilePage;

// "Explore Profile": one profile edited on the FTP, HTTP, HTTPS or Local
// Computer page (all four for a new profile). OK is enabled only while the
// edited profile is valid; after OK, edited() holds the result.
class ExploreSheetDialog : public wxPropertySheetDialog {
 public:
  explicit ExploreSheetDialog(wxWindow *parent);
  ~ExploreSheetDialog() override;

  // The profile to edit, or nullptr for a new one; the pages are made anew.
  void LoadProfile(const fwc::CExploreProfile *profile);
  // Locks the connection fields of every page.
  void SetReadOnly();
  const fwc::CExploreProfile &edited() const { return edited_; }

  // The active page rebuilds the edited profile; OK follows its validity.
  void UpdateProfile();
  wxButton *ok_button() const { return ok_; }

 private:
  ProfilePage *ActivePage() const;

  fwc::CExploreProfile edited_;
  wxButton *ok_ = nullptr;
  bool read_only_ = false;
};

// What opens the profiles chosen with "&Explore", in the order chosen.
// Without a target the first one opens a new explorer window and the others
// become further roots of it; with a target every one becomes a root of it.
using OpenProfilesHandler = std::function<void(const std::vector<int> &profile_ids)>;

// "Profiles - New Explore" (no target tree) or "Profiles - Explore More".
class ExploreProfilesDialog : public wxDialog {
 public:
  ExploreProfilesDialog(wxWindow *parent, wxWindow *target_tree, OpenProfilesHandler open);
  ~ExploreProfilesDialog() override;

  wxListCtrl *list() const { return list_; }
  // The ids the last "&Explore" opened.
  const std::vector<int> &chosen_ids() const { return chosen_; }
  // Refills the list; selects the row of the id (the first row for -1 or an
  // id not shown) when select is set.
  void FillList(int id_to_select, bool select);

 private:
  std::vector<int> SelectedIds() const;
  std::vector<long> SelectedRows() const;
  void SelectRow(long row);
  void UpdateButtons();
  void OnExplore();
  void OnClose();
  void OnAdd();
  void OnModify();
  void OnDelete();
  void OnDuplicate();
  void OnShortcut();
  void OnRightClick();
  void OnEndLabelEdit(wxListEvent &event);
  // Runs the sheet on a profile (nullptr: a new one); the valid edited
  // profile, or nullptr after Cancel.
  const fwc::CExploreProfile *RunSheet(const fwc::CExploreProfile *profile);

  wxWindow *target_tree_;
  OpenProfilesHandler open_;
  // Null once the toolkit destroyed it (with the window it belongs to).
  wxWeakRef<ExploreSheetDialog> sheet_;
  wxListCtrl *list_ = nullptr;
  long right_clicked_row_ = -1;
  std::vector<int> chosen_;
};

// Runs the profiles dialog modally over the parent: 0 after "&Close", else
// 1. The chosen profiles go to open.
int RunExploreProfilesDialog(wxWindow *parent, wxWindow *target_tree,
                             const OpenProfilesHandler &open);

}  // namespace fwexplore
