// The program's message boxes driven by real keys: long texts stand in
// lines of a readable width (a long URL cut inside), short ones as they
// are, and the answers are those of the toolkit's message box.
#include "core/wx/message_box.h"

#include <gtest/gtest.h>
#include <wx/stattext.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialog_driving.h"
#include "res/string_table.h"

namespace {

using namespace fwwidget;  // the session's input and look-up helpers

struct Shown {
  std::vector<std::string> lines;  // as the box shows them
  int widest = 0;                  // pixels
  int wrap_width = 0;
  int answer = 0;
};

Shown Show(const std::string &text, long style, int key, const std::string &shot) {
  Shown shown;
  NextDialogWatch watch([&](wxDialog &box) {
    if (auto *program = dynamic_cast<ProgramMessageDialog *>(&box))
      shown.wrap_width = program->WrapWidth();
    for (wxWindow *child : box.GetChildren()) {
      auto *line = dynamic_cast<wxStaticText *>(child);
      if (line == nullptr) continue;
      wxString label = line->GetLabelText();
      if (label.empty()) continue;  // the blank line between paragraphs
      size_t start = 0;
      while (true) {
        size_t end = label.find('\n', start);
        shown.lines.push_back(
            label.substr(start, end == wxString::npos ? end : end - start).utf8_string());
        if (end == wxString::npos) break;
        start = end + 1;
      }
      shown.widest = std::max(shown.widest, line->GetSize().GetWidth());
    }
    Screenshot(shot);
    PressKey(key);
  });
  shown.answer = ShowMessageBox(wxString::FromUTF8(text), "Ferrowyn", style);
  EXPECT_TRUE(watch.ran());
  EXPECT_TRUE(watch.closed());
  return shown;
}

std::string Joined(const std::vector<std::string> &lines, const char *between) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? between : "") + lines[i];
  return text;
}

TEST(MessageBox, ALongUrlIsCutIntoLinesOfTheWrapWidth) {
  const std::string url = "ftp://ftp.example.org/" + std::string(240, 'x') + "/file.zip";
  Shown shown = Show(fwc::FormatResString(10007, url.c_str()), wxOK | wxICON_ERROR, WXK_RETURN,
                     "dialog_message_long_url");
  EXPECT_EQ(shown.answer, wxOK);
  ASSERT_GT(shown.wrap_width, 0);
  EXPECT_LE(shown.widest, shown.wrap_width);
  ASSERT_GE(shown.lines.size(), 4u);
  EXPECT_EQ(shown.lines.front(), "Ferrowyn was unable to parse the following URL:");
  // The URL's pieces follow one another without a character lost.
  std::vector<std::string> pieces(shown.lines.begin() + 1, shown.lines.end());
  EXPECT_EQ(Joined(pieces, ""), url);
}

TEST(MessageBox, AShortTextStandsOnOneLineAndTheAnswersAreTheToolkits) {
  struct Case {
    long style;
    int key;
    int answer;
  } cases[] = {
      {wxYES_NO | wxICON_QUESTION, WXK_ESCAPE, wxNO},
      {wxYES_NO | wxICON_QUESTION, WXK_RETURN, wxYES},
      {wxOK | wxCANCEL | wxICON_WARNING, WXK_ESCAPE, wxCANCEL},
      {wxOK | wxCANCEL | wxICON_WARNING, WXK_RETURN, wxOK},
  };
  for (const Case &c : cases) {
    Shown shown = Show(fwc::LoadResString(10000), c.style, c.key, "dialog_message_question");
    EXPECT_EQ(shown.answer, c.answer) << c.style << " " << c.key;
    EXPECT_EQ(shown.lines, std::vector<std::string>{fwc::LoadResString(10000)});
  }
}

}  // namespace
