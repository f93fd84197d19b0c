// Test main of every suite: before each test a fresh sandbox folder becomes
// HOME, the XDG folders, TMPDIR and the registry file's home, the debugger
// output is captured into it, and the time zone is fixed to Central European
// time (a POSIX rule, so no time zone database is needed) so that local-time
// and UTC mix-ups show. The sandbox is removed after the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "common/fw_test.h"

namespace fwtest {
std::string &sandbox_path();
}

namespace {

constexpr const char *kTimeZone = "CET-1CEST,M3.5.0,M10.5.0/3";

void make_folder(const std::string &path, mode_t mode) {
  std::filesystem::create_directories(path);
  ::chmod(path.c_str(), mode);
}

class FreshSandbox : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo &) override {
    const char *base = std::getenv("FWTEST_TMP");
    std::string pattern = std::string(base ? base : "/tmp") + "/fwtest-XXXXXX";
    char *made = ::mkdtemp(pattern.data());
    if (made == nullptr) std::abort();
    std::string root = made;
    fwtest::sandbox_path() = root;
    make_folder(root + "/home", 0700);
    make_folder(root + "/config", 0700);
    make_folder(root + "/cache", 0700);
    make_folder(root + "/data", 0700);
    make_folder(root + "/runtime", 0700);
    make_folder(root + "/tmp", 0700);
    make_folder(root + "/home/Desktop", 0700);
    ::setenv("HOME", (root + "/home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
    ::setenv("XDG_DESKTOP_DIR", (root + "/home/Desktop").c_str(), 1);
    ::setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    ::setenv("FWSDK_REGISTRY", (root + "/registry.sqlite3").c_str(), 1);
    ::setenv("FWSDK_DEBUG", (root + "/debug.log").c_str(), 1);
    ::unsetenv("FWSDK_DRIVES");
    ::unsetenv("FWSDK_SHARES");
    ::setenv("TZ", kTimeZone, 1);
    ::tzset();
  }

  void OnTestEnd(const ::testing::TestInfo &) override {
    std::error_code ignored;
    if (!fwtest::sandbox_path().empty())
      std::filesystem::remove_all(fwtest::sandbox_path(), ignored);
    fwtest::sandbox_path().clear();
  }
};

}  // namespace

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSandbox);
  return RUN_ALL_TESTS();
}
