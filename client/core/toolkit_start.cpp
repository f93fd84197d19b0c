/*
 * Sets the variable only where it was absent and notes success in set_, so Restore removes nothing
 * but its own setting.
 */
#include "core/toolkit_start.h"

#include <cstdlib>

namespace fwc {

namespace {

constexpr const char *kGlVariable = "GDK_GL";

}  // namespace

HiddenToolkitStart::HiddenToolkitStart(bool hidden) {
  if (!hidden || std::getenv(kGlVariable) != nullptr) return;
  set_ = ::setenv(kGlVariable, "disable", 0) == 0;
}

void HiddenToolkitStart::Restore() {
  if (set_) ::unsetenv(kGlVariable);
  set_ = false;
}

}  // namespace fwc
