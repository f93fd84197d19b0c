// The prompt dialogs driven by real clicks and keys: what each answers for
// OK, Cancel, Escape and its own buttons.
#include "dialogs/wx/prompt_dialogs.h"

// The generic message box's header needs the message box base first.
#include <wx/msgdlg.h>

#include <wx/generic/msgdlgg.h>

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/radiobut.h>

#include <cstring>

#include "dialog_driving.h"

namespace {

using namespace fwwidget;  // the session's input and look-up helpers

// The user name is given, so the dialog starts in the password field. The script types without
// clicking first, so the answer's password also depends on that focus.
TEST(AuthorizationDialog, GivenAUserItAsksForThePasswordAndAnswersBoth) {
  fwdlg::AuthorizationDialog dialog(nullptr,
                                    {"anna", "", "\"ftp://h\" requires a user name and password."});
  // Focus only means something while the dialog is up, so the script stores it here and the check
  // follows once RunToEnd has returned.
  bool focus_in_password = false;
  int code = RunToEnd(dialog, [&] {
    focus_in_password = has_focus(dialog, fwc::kIdPassword);
    TypeText("p@ss:w/rd");
    Screenshot("dialog_authorization");
    Click(control(dialog, wxID_OK));
  });
  EXPECT_EQ(code, wxID_OK);
  EXPECT_TRUE(focus_in_password);
  EXPECT_EQ(dialog.GetTitle(), "Requires Authorization");
  EXPECT_EQ(text_of(control(dialog, fwc::kIdPromptText)),
            "\"ftp://h\" requires a user name and password.");
  EXPECT_TRUE(control<wxTextCtrl>(dialog, fwc::kIdPassword)->HasFlag(wxTE_PASSWORD));
  ASSERT_TRUE(dialog.answer().ok);
  EXPECT_EQ(dialog.answer().user, "anna");
  EXPECT_EQ(dialog.answer().password, "p@ss:w/rd");
}

// Runs once for the Cancel button and once for Escape. Both fields are filled in first, so the
// empty password at the end shows that typed text is withheld, not that nothing was typed.
TEST(AuthorizationDialog, WithoutAUserItStartsThereAndCancelOrEscapeAnswerNothing) {
  for (bool escape : {false, true}) {
    fwdlg::AuthorizationDialog dialog(nullptr, {"", "", ""});
    bool focus_in_user = false;
    int code = RunToEnd(dialog, [&] {
      focus_in_user = has_focus(dialog, fwc::kIdUserName);
      TypeText("bob");
      // Moves from the user field to the password field, so "pw" is there to be discarded.
      PressKey(WXK_TAB);
      TypeText("pw");
      if (escape)
        PressKey(WXK_ESCAPE);
      else
        Click(control(dialog, wxID_CANCEL));
    });
    EXPECT_EQ(code, wxID_CANCEL) << (escape ? "Escape" : "Cancel");
    EXPECT_TRUE(focus_in_user);
    EXPECT_EQ(text_of(control(dialog, fwc::kIdPromptText)), "<filled in>");
    EXPECT_FALSE(dialog.answer().ok);
    EXPECT_TRUE(dialog.answer().password.empty());
  }
}

// Runs ShowPasswordPrompt with the script driving its dialog.
std::string run_password_prompt(size_t size, std::function<void(wxDialog &)> script,
                                bool *centred = nullptr, bool *on_top = nullptr) {
  // The array is 32 bytes whatever size the prompt is told, and is filled with a marker, so a
  // write at or beyond size shows up as a changed byte. With size 4, bytes 4 to 31 must still be
  // '#'.
  char buffer[32];
  std::memset(buffer, '#', sizeof buffer);
  // The watch has to exist before ShowPasswordPrompt is called, because the dialog opens and ends
  // inside that call and the script must run meanwhile.
  NextDialogWatch watch([&](wxDialog &dialog) {
    if (centred) {
      // Centred means that the left and top edges are each less than 40 pixels from the exact
      // middle position. For a 400 pixel wide dialog on a 1280 pixel wide screen the exact left
      // edge is 440, so 401 to 479 pass. Only the screen's width and height enter the sum, so it
      // counts on a first display that starts at 0,0.
      wxRect screen = wxDisplay(0u).GetGeometry();
      wxRect rect = dialog.GetScreenRect();
      *centred = std::abs(rect.GetLeft() - (screen.GetWidth() - rect.GetWidth()) / 2) < 40 &&
                 std::abs(rect.GetTop() - (screen.GetHeight() - rect.GetHeight()) / 2) < 40;
    }
    if (on_top) *on_top = dialog.HasFlag(wxSTAY_ON_TOP);
    script(dialog);
  });
  fwdlg::ShowPasswordPrompt(nullptr, fwc::kPrivateKeyPasswordPrompt, buffer, size);
  // The script holds checks of its own, which would be skipped silently if no dialog appeared.
  EXPECT_TRUE(watch.ran());
  EXPECT_TRUE(watch.closed());
  // With size 0 this covers the whole array.
  for (size_t i = size; i < sizeof buffer; ++i)
    EXPECT_EQ(buffer[i], '#') << "byte " << i << " of a buffer of " << size;
  // With size 0 the array holds 32 markers and no zero byte, so building a string from it would
  // read past its end. For other sizes the prompt must have written a terminating zero.
  return size == 0 ? std::string() : std::string(buffer);
}

TEST(PasswordPrompt, OkFillsTheBufferCutToItsSizeAndCancelLeavesItEmpty) {
  bool centred = false, on_top = false;
  std::string typed = run_password_prompt(
      8,
      [](wxDialog &dialog) {
        EXPECT_EQ(dialog.GetTitle(), "Requires Password");
        EXPECT_EQ(text_of(control(dialog, fwc::kIdPromptText)),
                  "The private file requires a password.");
        EXPECT_TRUE(has_focus(dialog, fwc::kIdPassword));
        TypeText("secret");
        Screenshot("dialog_password");
        PressKey(WXK_RETURN);
      },
      &centred, &on_top);
  EXPECT_EQ(typed, "secret");
  EXPECT_TRUE(centred);
  EXPECT_TRUE(on_top);

  // Four bytes hold three characters and the terminating zero, so "secret" comes back as "sec".
  EXPECT_EQ(run_password_prompt(4,
                                [](wxDialog &dialog) {
                                  TypeText("secret");
                                  Click(control(dialog, wxID_OK));
                                }),
            "sec");
  // The 0 is no key: it selects the Cancel button in the script. As the buffer starts full of
  // markers, an empty result means that a zero was written to its first byte, not that the buffer
  // was left alone.
  for (int key : {static_cast<int>(WXK_ESCAPE), 0}) {
    EXPECT_EQ(run_password_prompt(8,
                                  [key](wxDialog &dialog) {
                                    TypeText("secret");
                                    if (key)
                                      PressKey(key);
                                    else
                                      Click(control(dialog, wxID_CANCEL));
                                  }),
              "");
  }
  // A buffer of no bytes is never written.
  run_password_prompt(0, [](wxDialog &dialog) {
    // Text is entered and accepted, so there is an answer that could be written despite the size
    // of 0.
    TypeText("secret");
    Click(control(dialog, wxID_OK));
  });
}

TEST(CancelTransferDialog, AnswersDeleteAtOnceLaterWhenChosenAndNothingOnCancel) {
  // Each case is one path through the dialog: an optional choice, a way to end it, and the answer
  // expected.
  struct Case {
    const char *name;
    int choose;  // the radio button clicked first, 0 for none
    int end;     // wxID_OK, wxID_CANCEL or WXK_ESCAPE
    bool ok;
    int choice;
  } cases[] = {
      {"OK at once", 0, wxID_OK, true, fwc::kCancelChoiceDelete},
      {"transfer later", fwc::kIdTransferLater, wxID_OK, true, fwc::kCancelChoiceTransferLater},
      {"later, then delete", fwc::kIdDeleteSelection, wxID_OK, true, fwc::kCancelChoiceDelete},
      {"Cancel", fwc::kIdTransferLater, wxID_CANCEL, false, fwc::kCancelChoiceNone},
      {"Escape", 0, WXK_ESCAPE, false, fwc::kCancelChoiceNone},
  };
  for (const Case &c : cases) {
    fwdlg::CancelTransferDialog dialog(nullptr);
    int code = RunToEnd(dialog, [&] {
      // The first case shows that delete is the answer without any click. Choosing later first
      // gives the click on delete something to change back.
      if (c.choose == fwc::kIdDeleteSelection) Click(control(dialog, fwc::kIdTransferLater));
      if (c.choose) Click(control(dialog, c.choose));
      if (c.end == wxID_OK) Screenshot("dialog_cancel_transfer");
      EndWith(dialog, c.end);
    });
    // Escape and the Cancel button both end with wxID_CANCEL, so three ways to end give two codes.
    EXPECT_EQ(code, c.ok ? wxID_OK : wxID_CANCEL) << c.name;
    EXPECT_EQ(dialog.GetTitle(), "Cancel Active Transfer");
    EXPECT_EQ(dialog.answer().ok, c.ok) << c.name;
    // In the "Cancel" case later was already chosen, so kCancelChoiceNone shows that a cancelled
    // dialog drops the choice.
    EXPECT_EQ(dialog.answer().choice, c.choice) << c.name;
  }
}

TEST(CertificatePrompt, EachButtonGivesItsDecisionAndEscapeRefuses) {
  struct Case {
    int button;  // or WXK_ESCAPE
    fwc::CertificateDecision decision;
  } cases[] = {
      {wxID_OK, fwc::CertificateDecision::kAcceptForSession},
      {fwc::kIdAcceptForever, fwc::CertificateDecision::kAcceptForever},
      {wxID_CANCEL, fwc::CertificateDecision::kReject},
      {WXK_ESCAPE, fwc::CertificateDecision::kReject},
  };
  for (const Case &c : cases) {
    fwc::CertificateAnswer answer;
    NextDialogWatch watch([&](wxDialog &dialog) {
      EXPECT_EQ(dialog.GetTitle(), "Certificate Information");
      EXPECT_TRUE(dialog.HasFlag(wxSTAY_ON_TOP));
      auto *text = control<wxTextCtrl>(dialog, fwc::kIdCertificateText);
      // The pointer is used below, so a missing field ends the script here.
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text_of(text), "Subject: CN=host\nIssuer: CN=unknown");
      EXPECT_FALSE(text->IsEditable());
      if (c.button == wxID_OK) Screenshot("dialog_certificate");
      EndWith(dialog, c.button);
    });
    // The caption is left empty, which gives the default title checked in the script. The dialog
    // after the loop passes a caption and must show that instead.
    answer = fwdlg::ShowCertificatePrompt(nullptr, {"", "Subject: CN=host\nIssuer: CN=unknown"});
    EXPECT_TRUE(watch.ran());
    EXPECT_TRUE(watch.closed());
    EXPECT_EQ(answer.decision, c.decision) << c.button;
  }
  // Never shown: the title is already set once the dialog is constructed.
  fwdlg::CertificatePromptDialog captioned(nullptr, {"Site certificate", "x"});
  EXPECT_EQ(captioned.GetTitle(), "Site certificate");
}

TEST(ChangePasswordDialog, OkWaitsForAllFieldsAndRefusesAnUnchangedOrMistypedPassword) {
  // One dialog goes through two refusals and then succeeds, so each step starts from the fields as
  // the step before left them.
  fwdlg::ChangePasswordDialog dialog(nullptr, {"anna", "ftp://h\nAccount has expired."});
  std::vector<std::string> messages;
  // The values start as the opposite of what is expected, so a step that never ran fails its
  // check.
  bool focus_in_old = false, ok_before = true, ok_after = false, focus_back_in_old = false,
       focus_in_new = false;
  // OK refused with a message box; the focus then goes back to the field
  // named.
  auto refused_by = [&](const char *what, int focus_back_to) {
    // Clicking OK opens a second dialog on top of the first. The watch is set before the click,
    // and it reads the message before Return closes the box.
    std::string message;
    NextDialogWatch watch([&](wxDialog &box) {
      // For another kind of box the message stays empty, and the comparison of the texts at the
      // end fails.
      if (auto *generic = dynamic_cast<wxGenericMessageDialog *>(&box))
        message = generic->GetMessage().utf8_string();
      Screenshot(std::string("dialog_change_password_") + what);
      PressKey(WXK_RETURN);
    });
    Click(control(dialog, wxID_OK));
    // The click may return before the box has been handled, so the script waits for it.
    WaitFor([&] { return watch.ran(); });
    EXPECT_TRUE(watch.closed()) << what;
    // The next text goes to whichever field has the focus, so typing must not go on until the
    // focus is back.
    WaitFor([&] { return has_focus(dialog, focus_back_to); });
    messages.push_back(message);
  };
  // The focus is in another field by then, hence the click. Selecting everything makes the new
  // text replace the old instead of adding to it.
  auto retype = [&](const char *text) {
    Click(control(dialog, fwc::kIdRetypedPassword));
    control<wxTextCtrl>(dialog, fwc::kIdRetypedPassword)->SelectAll();
    TypeText(text);
  };
  int code = RunToEnd(dialog, [&] {
    focus_in_old = has_focus(dialog, fwc::kIdOldPassword);
    TypeText("same");
    PressKey(WXK_TAB);
    TypeText("same");
    PressKey(WXK_TAB);
    // Two of the three fields are filled here, and OK must still be disabled; the third one
    // enables it.
    ok_before = control(dialog, wxID_OK)->IsEnabled();
    TypeText("same");
    ok_after = control(dialog, wxID_OK)->IsEnabled();
    Screenshot("dialog_change_password");
    refused_by("same", fwc::kIdOldPassword);
    focus_back_in_old = has_focus(dialog, fwc::kIdOldPassword);
    TypeText("old");  // replaces the selected old password
    // The new password is still "same", so the two differ only in the case of one letter and must
    // count as a mismatch.
    retype("Same");
    refused_by("mismatch", fwc::kIdPassword);
    focus_in_new = has_focus(dialog, fwc::kIdPassword);
    TypeText("fresh");  // replaces the selected new password
    retype("fresh");
    Click(control(dialog, wxID_OK));
  });
  EXPECT_TRUE(focus_in_old);
  EXPECT_FALSE(ok_before);
  EXPECT_TRUE(ok_after);
  // Stops before the indexing below if a refusal is missing.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Old password and new password cannot be the same.");
  EXPECT_TRUE(focus_back_in_old);
  EXPECT_EQ(messages[1], "New passwords are mismatched.");
  EXPECT_TRUE(focus_in_new);
  EXPECT_EQ(code, wxID_OK);
  EXPECT_EQ(dialog.GetTitle(), "Change Password");
  EXPECT_FALSE(control<wxTextCtrl>(dialog, fwc::kIdUserName)->IsEditable());
  ASSERT_TRUE(dialog.answer().ok);
  EXPECT_EQ(dialog.answer().user, "anna");
  EXPECT_EQ(dialog.answer().old_password, "old");
  EXPECT_EQ(dialog.answer().new_password, "fresh");
}

TEST(ChangePasswordDialog, WithoutAUserTheUserIsTypedAndEscapeCancels) {
  fwdlg::ChangePasswordDialog dialog(nullptr, {"", "Please enter the new password:"});
  bool focus_in_user = false;
  std::string typed_user;
  int code = RunToEnd(dialog, [&] {
    focus_in_user = has_focus(dialog, fwc::kIdUserName);
    TypeText("bob");
    // Read back while the dialog is open, to show that the user field takes input when no user was
    // given.
    typed_user = text_of(control(dialog, fwc::kIdUserName));
    PressKey(WXK_ESCAPE);
  });
  EXPECT_TRUE(focus_in_user);
  EXPECT_EQ(typed_user, "bob");
  EXPECT_EQ(code, wxID_CANCEL);
  EXPECT_FALSE(dialog.answer().ok);
}

TEST(QuoteDialog, OkFollowsTheCommandTextAndAnswersIt) {
  fwdlg::QuoteDialog dialog(nullptr);
  bool at_first = true, after_one = false, after_delete = true, focus = false;
  int code = RunToEnd(dialog, [&] {
    focus = has_focus(dialog, fwc::kIdQuoteCommand);
    // The same button is asked again after each change of the text: empty, one character, and
    // empty once more.
    wxWindow *ok = control(dialog, wxID_OK);
    at_first = ok->IsEnabled();
    TypeText("S");
    after_one = ok->IsEnabled();
    PressKey(WXK_BACK);
    after_delete = ok->IsEnabled();
    // The dialog has to survive this key, as the rest of the script types into it and ends it with
    // OK.
    PressKey(WXK_RETURN);  // refused while empty
    TypeText("SITE HELP");
    Screenshot("dialog_quote");
    Click(ok);
  });
  EXPECT_TRUE(focus);
  EXPECT_FALSE(at_first);
  EXPECT_TRUE(after_one);
  EXPECT_FALSE(after_delete);
  EXPECT_EQ(code, wxID_OK);
  EXPECT_EQ(dialog.GetTitle(), "Quote");
  ASSERT_TRUE(dialog.answer().ok);
  EXPECT_EQ(dialog.answer().command, "SITE HELP");

  fwdlg::QuoteDialog escaped(nullptr);
  // A command is present when Escape is pressed, so the refused answer comes from the way the
  // dialog ended and not from an empty field.
  code = RunToEnd(escaped, [] {
    TypeText("NOOP");
    PressKey(WXK_ESCAPE);
  });
  EXPECT_EQ(code, wxID_CANCEL);
  EXPECT_FALSE(escaped.answer().ok);
}

TEST(DestDirNotFoundDialog, ChangeDestinationOrLater) {
  struct Case {
    int end;
    bool change;
  } cases[] = {{wxID_OK, true}, {wxID_CANCEL, false}, {WXK_ESCAPE, false}};
  for (const Case &c : cases) {
    // The directory is passed with a leading "/C|", and the text must show it in quotes without
    // that part, as "/home/u/gone/".
    fwdlg::DestDirNotFoundDialog dialog(nullptr, {"/C|/home/u/gone/", "report.pdf"});
    int code = RunToEnd(dialog, [&] {
      if (c.end == wxID_OK) Screenshot("dialog_dest_dir_not_found");
      EndWith(dialog, c.end);
    });
    EXPECT_EQ(code, c.change ? wxID_OK : wxID_CANCEL) << c.end;
    EXPECT_EQ(dialog.answer().change_destination, c.change) << c.end;
    EXPECT_EQ(dialog.GetTitle(), "Destination Directory Not Found");
    // The two choices use the standard OK and Cancel ids under their own labels, which is why
    // Escape gives the same result as Later. The ampersand marks the access key and is part of the
    // text compared.
    EXPECT_EQ(text_of(control(dialog, wxID_OK)), "&Change Destination...");
    EXPECT_EQ(text_of(control(dialog, wxID_CANCEL)), "&Later");
    EXPECT_NE(text_of(control(dialog, fwc::kIdDestDirText)).find("\"/home/u/gone/\""),
              std::string::npos);
  }
}

}  // namespace
