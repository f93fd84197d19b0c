// A started folder browser over a started file layer, and the polling of
// browser results with a deadline.
#pragma once

#include <fwsdk/File.h>
#include <fwsdk/FluxBrowser.h>
#include <fwsdk/OS.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/fw_test.h"

namespace fluxtest {

// FluxBrowser_Sync until it no longer answers 11, for at most `limit`.
inline Err sync_until_done(FluxBrowser *browser,
                           std::chrono::milliseconds limit = std::chrono::seconds(120)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    Err result = FluxBrowser_Sync(browser);
    // The deadline is checked only after a poll, so Sync runs at least once even with a limit of
    // zero. On a time-out the caller gets Err_Block, which fails a check for any other result.
    if (result != Err_Block || std::chrono::steady_clock::now() > deadline) return result;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

struct Listed {
  std::string name;
  FluxObjectType type;
  uint64_t size;
  Time modified;
};

inline std::vector<Listed> objects(FluxBrowser *browser) {
  std::vector<Listed> out;
  for (FluxObject *o = FluxBrowser_NextObject(browser, nullptr); o != nullptr;
       o = FluxBrowser_NextObject(browser, o)) {
    char name[OS_TEXT_BUFFER_SIZE];
    if (FluxObject_GetName(o, name) != Err_None) continue;  // ".", ".." and the like
    // Set to zero first because the result of the next call is not checked.
    Time modified{0, 0};
    FluxObject_GetModTime(o, &modified);
    out.push_back({name, FluxObject_GetType(o), FluxObject_GetSize(o), modified});
  }
  return out;
}

// The pointer leads into the caller's vector. A test that passes a temporary list may only compare
// the result with null in the same expression; to read the entry it must keep the vector.
inline const Listed *find(const std::vector<Listed> &listed, const std::string &name) {
  for (const Listed &l : listed)
    if (l.name == name) return &l;
  return nullptr;
}

class FluxSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cache_ = fwtest::sandbox() + "/cache";
    // The file layer starts before the browser and TearDown stops them in reverse order.
    ASSERT_EQ(Err_None, File_InitSystem(1, nullptr, ("/C|" + cache_).c_str()));
    ASSERT_EQ(Err_None, FluxBrowserSystem_Init(nullptr, nullptr));
  }
  void TearDown() override {
    FluxBrowserSystem_Exit();
    File_ExitSystem();
  }
  // The native cache folder of the browser.
  std::string cache_folder() const {
    // Some tests call this after FluxBrowserSystem_Exit, so it has to work with only the file
    // layer running.
    char path[OS_TEXT_BUFFER_SIZE];
    EXPECT_EQ(Err_None, FluxBrowser_GetCachePath(path));
    char native[OS_TEXT_BUFFER_SIZE];
    EXPECT_EQ(Err_None, WinOSFile_FileNameToDOSName(path, native));
    return native;
  }
  std::string cache_;
};

}  // namespace fluxtest
