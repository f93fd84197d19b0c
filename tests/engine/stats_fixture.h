// Started server statistics over a started file layer, with the clock of
// the flush interval in the test's hand.
#pragma once

#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/URL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/fw_test.h"
#include "engine/stats/server_stats.h"

class ServerStatsTest : public ::testing::Test {
 protected:
  static Time &now() {
    static Time time{0, 0};
    return time;
  }
  static Time clock() { return now(); }

  void SetUp() override {
    cache_ = fwtest::sandbox() + "/cache";
    ASSERT_EQ(Err_None, File_InitSystem(1, nullptr, ("/C|" + cache_).c_str()));
    now() = Time{1700000000, 0};
    iServerStats_SetClock(clock);
  }
  void TearDown() override {
    iServerStats_Exit();
    iServerStats_SetClock(nullptr);
    iServerStats_EnableSave(1);
    for (URLData *url : urls_) Memory_Delete(url);
    File_ExitSystem();
  }

  void Start() { ASSERT_EQ(Err_None, iServerStats_Init()); }
  void Advance(uint32_t seconds) { now().seconds += seconds; }

  // A parsed URL that lives until the test ends.
  URLData *Url(const char *text) {
    URLData *url = nullptr;
    EXPECT_EQ(Err_None, URL_NewData(text, &url)) << text;
    urls_.push_back(url);
    return url;
  }

  // An IPv4 address in network order, as sockets give it.
  static uint32_t Address(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    const uint8_t bytes[4] = {a, b, c, d};
    uint32_t address = 0;
    std::memcpy(&address, bytes, sizeof address);
    return address;
  }

  std::string Path(const std::string &name) const { return cache_ + "/" + name; }
  bool Exists(const std::string &name) const { return std::ifstream(Path(name)).good(); }
  std::string Contents(const std::string &name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The blank-separated fields of the row with this first field in the
  // file; empty when there is none.
  std::vector<std::string> Row(const std::string &name, const std::string &key) const {
    std::istringstream lines(Contents(name));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::vector<std::string> fields;
      for (std::string word; words >> word;) fields.push_back(word);
      if (!fields.empty() && fields[0] == key) return fields;
    }
    return {};
  }
  void Write(const std::string &name, const std::string &text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }

  std::string cache_;
  std::vector<URLData *> urls_;
};
