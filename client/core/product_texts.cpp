/*
 * Builds the title and version texts from string-table entries, the security layer's suffix and
 * the version macros of the build.
 */
#include "core/product_texts.h"

#include <fwsdk/SSLStream.h>

#include "res/string_ids.h"
#include "res/string_table.h"

namespace fwc {

std::string GetProductTitle() {
  std::string title = LoadResString(kIdsProductName);
  const char *tail = SSLStream_GetTailTitleString();
  if (tail != nullptr && tail[0] != '\0') title += std::string(" ") + tail;
  return title;
}

// With ms 0x00020003, an ls of 0x0000000A gives "Version 2.3 (build 10)" and 0x0001000A gives
// "Version 2.3.1 (build 10)".
std::string FormatVersionString(uint32_t ms, uint32_t ls) {
  int major = static_cast<int>(ms >> 16), minor = static_cast<int>(ms & 0xFFFF);
  int high = static_cast<int>(ls >> 16), build = static_cast<int>(ls & 0xFFFF);
  if (high == 0) return FormatString("Version %d.%d (build %d)", major, minor, build);
  return FormatString("Version %d.%d.%d (build %d)", major, minor, high, build);
}

// The program's version, as the build gives it (the project's version and
// the release number of the transfer engine).
std::string GetVersionString() {
#if defined(FWCLIENT_VERSION_MAJOR) && defined(FWCLIENT_VERSION_MINOR) && defined(FWCLIENT_BUILD)
  // The build number fills the low word, so it must not exceed 65535: a larger one would spill
  // into the high word and show as a third version number.
  return FormatVersionString((uint32_t{FWCLIENT_VERSION_MAJOR} << 16) | FWCLIENT_VERSION_MINOR,
                             FWCLIENT_BUILD);
#else
  return "";
#endif
}

int RunSetupAction(const std::string &) { return 0; }

}  // namespace fwc
