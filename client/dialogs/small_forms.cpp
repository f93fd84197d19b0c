/*
 * Supplies the texts that the small dialogs show and keeps the last opened URL in the profile
 * settings. The functions for shown texts return a new struct in which a blank text has its
 * default, so the caller's struct stays as it was. The About texts are gathered in one call, and
 * the build and version texts among them then decide whether the build line appears.
 */
#include "dialogs/small_forms.h"

#include <fwsdk/OS.h>
#include <fwsdk/QRTClient.h>
#include <fwsdk/SSLStream.h>
#include <fwsdk/URL.h>

#include "core/product_texts.h"
#include "core/profile_settings.h"
#include "res/string_ids.h"
#include "res/string_table.h"

namespace fwc {

namespace {

// The URL without its password; the text itself when it has none or does
// not parse.
std::string without_password(const std::string &url) {
  URLData *data = nullptr;
  if (URL_NewData(url.c_str(), &data) != 0 || data == nullptr) return url;
  std::string kept = url;
  if (data->password != nullptr) {
    // Clearing the pointer and formatting the parts again drops the password; a failed format
    // gives an empty text. A URL without a password skips this and keeps its exact spelling.
    data->password = nullptr;
    char out[URL_TEXT_SIZE];
    kept = URL_FromData(data, out) == 0 ? out : "";
  }
  Memory_Delete(data);
  return kept;
}

}  // namespace

std::string LoadLastOpenUrl() { return GetProfileStringById(kIdsSectionAddURL, kIdsEntryURL, ""); }

void RememberOpenUrl(const std::string &url) {
  WriteProfileStringById(kIdsSectionAddURL, kIdsEntryURL, without_password(url));
}

// The message has no default: an empty one stays empty.
ShutdownWarningTexts ShownShutdownTexts(const ShutdownWarningTexts &texts) {
  return {texts.caption.empty() ? "Shutdown Warning" : texts.caption, texts.message,
          texts.ok_text.empty() ? "&Shutdown" : texts.ok_text};
}

SplashTexts ShownSplashTexts(const SplashTexts &texts) {
  return {texts.company.empty() ? LoadResString(kIdsCompanyName) : texts.company,
          texts.title.empty() ? LoadResString(kIdsLongTitle) : texts.title};
}

AboutTexts LoadAboutTexts() {
  AboutTexts texts;
  const std::string title = GetProductTitle();
  texts.caption = "About " + title;
  const char *security = SSLStream_GetVersionString();
  texts.security = security ? security : "";
  texts.build = FormatString("(%lu)", static_cast<unsigned long>(QRTUpgrade_GetVersion()));
  texts.title = title;
  texts.version = GetVersionString();
  texts.maker_button = "About " + LoadResString(kIdsCompanyName);
  return texts;
}

bool AboutShowsBuild(const AboutTexts &texts) {
  if (texts.build.size() < 3) return !texts.build.empty();
  // "(30)" without its first bracket is "30)", which makes "(build 30)". The closing bracket stays
  // in the search, so build 3 is not found in "(build 30)".
  const std::string named = "(build " + texts.build.substr(1);  // "(build 30)"
  return texts.version.find(named) == std::string::npos;
}

}  // namespace fwc
