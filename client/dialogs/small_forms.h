// The small dialogs' forms, apart from their windows: Open URL, the
// shutdown warning, the start-up window, the download notice and About.
#pragma once

#include <string>

namespace fwc {

// Open URL (130): URL edit 1000 under "&URL".
constexpr int kIdOpenUrlEdit = 1000;
struct OpenUrlAnswer {
  bool ok = false;
  std::string url;
};
// The URL the dialog opens with: the last one confirmed (AddURL/URL).
std::string LoadLastOpenUrl();
// Remembers a confirmed URL as AddURL/URL. A password in it is left out:
// the URL is kept without it (re-formatted, its user name escaped).
void RememberOpenUrl(const std::string &url);

// Shutdown Warning (178): message 1084; the caller's texts replace the
// caption and the OK button's text when they are not empty.
constexpr int kIdShutdownMessage = 1084;
struct ShutdownWarningTexts {
  std::string caption;
  std::string message;
  std::string ok_text;
};
struct ShutdownWarningAnswer {
  bool go_ahead = false;
};
// The texts shown: the template's "Shutdown Warning" and "&Shutdown" where
// the caller gave none.
ShutdownWarningTexts ShownShutdownTexts(const ShutdownWarningTexts &texts);

// The start-up window (196): company line 1206, title line 1172.
constexpr int kIdSplashCompany = 1206;
constexpr int kIdSplashTitle = 1172;
struct SplashTexts {
  std::string company;
  std::string title;
};
// The lines shown: the caller's where not empty, else the maker's name and
// the program's long title.
SplashTexts ShownSplashTexts(const SplashTexts &texts);
constexpr const char *kSplashWait = "Please wait...";

// About (100): the security layer's version (1127), the build (1128), the
// product title (1172) and the version (1174); button 1084 asks for the
// maker's web page.
enum AboutControlId : int {
  kIdAboutSecurity = 1127,
  kIdAboutBuild = 1128,
  kIdAboutTitle = 1172,
  kIdAboutVersion = 1174,
  kIdAboutMaker = 1084,
};
struct AboutTexts {
  std::string caption;       // "About <product title>"
  std::string security;      // the secure layer's version text
  std::string build;         // "(<release number>)"
  std::string title;         // the product title
  std::string version;       // "Version ..." or empty
  std::string maker_button;  // "About <maker>"
};
AboutTexts LoadAboutTexts();
// Whether About shows the build line: not when the version text names the
// same build already ("Version 3.0 (build 30)" beside "(30)").
bool AboutShowsBuild(const AboutTexts &texts);
struct AboutAnswer {
  // The maker's button was pressed: the caller opens the maker's page.
  bool open_maker_page = false;
};

}  // namespace fwc
