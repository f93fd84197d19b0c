#include "core/toolkit_start.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/fw_test.h"

namespace {

// GDK_GL as it stands, "(unset)" when it is not there.
std::string gl_variable() {
  const char *value = std::getenv("GDK_GL");
  return value != nullptr ? value : "(unset)";
}

TEST(ToolkitStart, AHiddenRunStartsTheToolkitWithoutGlAndPutsTheVariableBack) {
  ::unsetenv("GDK_GL");
  {
    fwc::HiddenToolkitStart start(true);
    EXPECT_EQ(gl_variable(), "disable");
    start.Restore();
    EXPECT_EQ(gl_variable(), "(unset)");  // programs started later do not inherit it
    start.Restore();
    EXPECT_EQ(gl_variable(), "(unset)");
  }
  {
    fwc::HiddenToolkitStart start(true);  // the destructor restores too
  }
  EXPECT_EQ(gl_variable(), "(unset)");
  {
    fwc::HiddenToolkitStart start(false);
    EXPECT_EQ(gl_variable(), "(unset)");
  }
  // The user's own setting stays, during the start and after.
  ::setenv("GDK_GL", "always", 1);
  {
    fwc::HiddenToolkitStart start(true);
    EXPECT_EQ(gl_variable(), "always");
  }
  EXPECT_EQ(gl_variable(), "always");
  ::unsetenv("GDK_GL");
}

}  // namespace
