// The folder chooser and the receive-destination choice driven by real
// clicks and keys.
#include "dialogs/wx/folder_dialogs.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>

#include <filesystem>

#include "common/fw_test.h"
#include "core/profile_settings.h"
#include "dialog_driving.h"
#include "res/string_ids.h"

namespace {

using namespace fwwidget;  // the session's input and look-up helpers

// Drives the folder chooser and the receive-destination choice with simulated clicks and keys over
// a small folder tree in the sandbox. The dialog tests build a request, hand RunToEnd a lambda
// that acts while the dialog is open, and compare the answer once the dialog has ended. What a
// lambda sees is kept in locals declared outside it, since lists and controls change as the dialog
// goes on. The receive tests go through ChooseReceiveDestination, which opens its own dialog, so a
// NextDialogWatch does the clicking there.
class FolderDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ends in a slash because the tests compare folders as plain strings: opening gamma must give
    // exactly root_ + "gamma/".
    root_ = fwtest::sandbox() + "/tree/";
    for (const char *folder : {"tree/beta", "tree/Alpha", "tree/gamma/inner"})
      std::filesystem::create_directories(fwtest::sandbox() + "/" + folder);
  }
  std::string root_;
};

TEST_F(FolderDialogTest, EnterOnAFolderOpensItAndOkTakesTheFolderTheUserIsIn) {
  fwc::FolderChooserRequest request;
  request.folder = root_;
  fwdlg::SelectFolderDialog dialog(nullptr, request);
  auto *folders = control<wxListBox>(dialog, fwc::kIdChooserFolders);
  ASSERT_NE(folders, nullptr);
  std::string shown_last, opened;
  int code = RunToEnd(dialog, [&] {
    // Read before Enter is pressed, while the list still shows the starting folder; afterwards it
    // shows gamma's.
    shown_last = folders->GetString(folders->GetCount() - 1).utf8_string();
    Screenshot("dialog_select_folder");
    Click(folders);
    PressKey(WXK_END);  // gamma, the last subfolder
    PressKey(WXK_RETURN);
    // The result of the wait is not checked here: on a timeout opened keeps root_, and the
    // comparison with gamma below fails.
    WaitFor([&] { return dialog.model().folder() != root_; });
    opened = dialog.model().folder();
    Click(control(dialog, wxID_OK));
  });
  EXPECT_EQ(dialog.GetTitle(), "Select Folder");
  auto *drives = control<wxChoice>(dialog, fwc::kIdChooserDrives);
  ASSERT_NE(drives, nullptr);
  // The drives show as the system names their folders: the root first.
  ASSERT_GE(drives->GetCount(), 1u);
  EXPECT_EQ(drives->GetString(0).utf8_string(), "/");
  for (unsigned i = 0; i < drives->GetCount(); ++i)
    EXPECT_FALSE(drives->GetString(i).Contains(":")) << drives->GetString(i);
  EXPECT_EQ(control(dialog, fwc::kIdChooserWildcard), nullptr);
  // Rows may be indented by their depth in the tree, so leading blanks are cut before the name is
  // compared.
  EXPECT_EQ(shown_last.substr(shown_last.find_first_not_of(' ')), "gamma");
  EXPECT_EQ(opened, root_ + "gamma/");
  EXPECT_EQ(code, wxID_OK);
  ASSERT_TRUE(dialog.answer().ok);
  EXPECT_EQ(dialog.answer().folder, root_ + "gamma/");
}

// Download To walked by keyboard alone: Enter on a highlighted folder opens
// it and leaves the dialog open; Enter on the folder the user is in takes it.
TEST_F(FolderDialogTest, EnterWalksTheTreeByKeyboardAndConfirmsOnlyTheFolderTheUserIsIn) {
  fwc::FolderChooserRequest request;
  request.folder = root_;
  request.title = "Download To";
  fwdlg::SelectFolderDialog dialog(nullptr, request);
  // The current row is the folder the user is in, so the row after it is the first one inside. The
  // model has its rows before the dialog runs, which lets the expected path be copied ahead of the
  // walk.
  const size_t below = static_cast<size_t>(dialog.model().current_row()) + 1;
  ASSERT_LT(below, dialog.model().rows().size());
  const std::string first_child = dialog.model().rows()[below].path;
  bool focus = false, open_after_enter = false;
  std::string opened;
  int code = RunToEnd(dialog, [&] {
    // No click comes first: the arrow and Enter keys below reach the list only if it takes the
    // focus by itself.
    focus = WaitFor([&] { return has_focus(dialog, fwc::kIdChooserFolders); });
    PressKey(WXK_DOWN);  // the first folder inside
    PressKey(WXK_RETURN);
    WaitFor([&] { return dialog.model().folder() != root_; });
    // The folder changes before a wrongly confirmed dialog would have finished closing; settling
    // first makes IsModal a fair test.
    Settle();
    opened = dialog.model().folder();
    open_after_enter = dialog.IsModal();
    Screenshot("dialog_download_to_walked");
    PressKey(WXK_RETURN);
  });
  EXPECT_EQ(dialog.GetTitle(), "Download To");
  EXPECT_TRUE(focus);
  EXPECT_EQ(opened, first_child);
  EXPECT_TRUE(open_after_enter) << "Enter on a folder confirmed the dialog";
  EXPECT_EQ(code, wxID_OK);
  ASSERT_TRUE(dialog.answer().ok);
  EXPECT_EQ(dialog.answer().folder, first_child);
}

TEST_F(FolderDialogTest, ARequiredWildcardEnablesOkAndIsAppendedStripped) {
  fwc::FolderChooserRequest request;
  request.folder = root_;
  request.template_id = fwc::kSelectFolderWildcardTemplate;
  request.wildcard_required = true;
  fwdlg::SelectFolderDialog dialog(nullptr, request);
  // Each flag starts at the opposite of what is expected, so a lambda that never ran cannot pass.
  bool focus = false, ok_at_first = true, ok_typed = false;
  int code = RunToEnd(dialog, [&] {
    focus = has_focus(dialog, fwc::kIdChooserWildcard);
    ok_at_first = control(dialog, wxID_OK)->IsEnabled();
    // The blanks around the pattern are deliberate: the answer must be root_ + "*.txt", without
    // them and without a closing slash.
    TypeText(" *.txt ");
    ok_typed = control(dialog, wxID_OK)->IsEnabled();
    Screenshot("dialog_select_folder_wildcard");
    Click(control(dialog, wxID_OK));
  });
  EXPECT_TRUE(focus);
  EXPECT_FALSE(ok_at_first);
  EXPECT_TRUE(ok_typed);
  EXPECT_EQ(code, wxID_OK);
  EXPECT_EQ(dialog.answer().folder, root_ + "*.txt");
}

TEST_F(FolderDialogTest, EscapeAndCancelAnswerNothing) {
  // One int carries either a key code or a button id, and EndWith ends the dialog by it.
  for (int how : {static_cast<int>(WXK_ESCAPE), static_cast<int>(wxID_CANCEL)}) {
    fwc::FolderChooserRequest request;
    request.folder = root_;
    request.title = "Download To";
    request.template_id = fwc::kSelectFolderWildcardTemplate;
    fwdlg::SelectFolderDialog dialog(nullptr, request);
    int code = RunToEnd(dialog, [&] {
      Click(control(dialog, fwc::kIdChooserWildcard));
      // Text is typed first so that there is something to discard: the answer must still come back
      // empty.
      TypeText("*.bin");
      EndWith(dialog, how);
    });
    EXPECT_EQ(code, wxID_CANCEL) << how;
    EXPECT_EQ(dialog.GetTitle(), "Download To");
    EXPECT_FALSE(dialog.answer().ok);
    EXPECT_TRUE(dialog.answer().folder.empty());
  }
}

TEST_F(FolderDialogTest, ReceiveDestinationInFolderModeGivesTheSdkFolder) {
  // Set up before the call below, which does not return until its dialog is closed.
  NextDialogWatch watch([](wxDialog &dialog) {
    EXPECT_NE(dynamic_cast<fwdlg::SelectFolderDialog *>(&dialog), nullptr);
    Click(dialog.FindWindow(wxID_OK));
  });
  // The folder goes in as "/C|" plus a path without a closing slash. It comes back with the slash
  // added, while the profile entry keeps the plain path without "/C|".
  fwc::ReceiveDestinationAnswer answer =
      fwdlg::ChooseReceiveDestination(nullptr, {"report.pdf", "/C|" + root_ + "beta", true});
  EXPECT_TRUE(watch.closed());
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.file_name, "report.pdf");
  EXPECT_EQ(answer.folder, "/C|" + root_ + "beta/");
  EXPECT_EQ(fwc::GetProfileStringById(fwc::kIdsSectionAddURL, fwc::kIdsEntryRetrieveDir, ""),
            root_ + "beta/");
}

TEST_F(FolderDialogTest, ReceiveDestinationInFileModeTakesTheNameTyped) {
  // With no folder in the request, the stored one decides where the dialog starts. Writing it here
  // also overrides a value left by another test.
  ASSERT_TRUE(
      fwc::WriteProfileStringById(fwc::kIdsSectionAddURL, fwc::kIdsEntryRetrieveDir, root_));
  std::string title;
  NextDialogWatch watch([&](wxDialog &dialog) {
    // If another kind of dialog opens, title stays empty and the comparison below reports it.
    if (auto *save = dynamic_cast<wxFileDialog *>(&dialog))
      title = save->GetMessage().utf8_string();
    Screenshot("dialog_receive_save_as");
    TypeText("renamed");  // over the selected name, before its extension
    PressKey(WXK_RETURN);
  });
  fwc::ReceiveDestinationAnswer answer =
      fwdlg::ChooseReceiveDestination(nullptr, {"report.pdf", std::nullopt, false});
  EXPECT_TRUE(watch.closed());
  EXPECT_EQ(title, "Receive File and Save As");
  ASSERT_TRUE(answer.ok);
  // Only the stem was typed over: "report.pdf" becomes "renamed.pdf".
  EXPECT_EQ(answer.file_name, "renamed.pdf");
  EXPECT_EQ(answer.folder, "/C|" + root_);
}

}  // namespace
