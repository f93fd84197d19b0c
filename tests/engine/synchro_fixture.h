// Synchronizers over a started file layer: folders in the sandbox, runs
// waited for, their report lines collected.
#pragma once

#include <fwsdk/File.h>
#include <fwsdk/Synchro.h>
#include <fwsdk/Thread.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/fw_test.h"

// Runs synchronizers between sandbox folders and hands each outcome back as a plain value. A test
// builds both sides with the file helpers, turns native paths into URLs, and passes them to Sync,
// which creates, starts, polls and deletes one synchronizer while Collect gathers its lines into
// the returned Run. The cache folder lasts from one Sync to the next within a test, so a second
// run under the same name is a rerun.
class SynchroTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cache_ = fwtest::sandbox() + "/synccache";
    std::filesystem::create_directories(cache_);
    ASSERT_EQ(Err_None, File_InitSystem(1, nullptr, ("/C|" + cache_).c_str()));
  }
  void TearDown() override { File_ExitSystem(); }

  static std::string Url(const std::string &native) { return "file:///C|" + native; }
  static std::string Folder(const std::string &name) {
    std::string path = fwtest::sandbox() + "/" + name;
    std::filesystem::create_directories(path);
    return path;
  }
  static void Write(const std::string &path, const std::string &content, time_t mtime = 0) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
    // An mtime of 0 keeps the time the write itself gave the file.
    if (mtime != 0) SetTime(path, mtime);
  }
  static void SetTime(const std::string &path, time_t mtime) {
    // The file clock may count from another epoch than time_t, hence the conversion.
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::from_sys(
                                               std::chrono::system_clock::from_time_t(mtime)));
  }
  static std::string Read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static bool Exists(const std::string &path) { return std::filesystem::exists(path); }
  // The file names of a folder, sorted.
  static std::vector<std::string> Names(const std::string &folder) {
    std::vector<std::string> names;
    // directory_iterator throws on a missing folder, so missing and empty both give an empty list;
    // Exists tells them apart.
    if (!std::filesystem::exists(folder)) return names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets two folders be compared directly.
    std::sort(names.begin(), names.end());
    return names;
  }

  // One run of a new synchronizer of that name; its report lines.
  struct Run {
    Err made = Err_Fail;
    SynchroState state = SynchroState_Idle;
    SynchroCounters counters{};
    std::vector<std::string> lines;
    bool Has(const std::string &text) const {
      for (const std::string &line : lines)
        if (line.find(text) != std::string::npos) return true;
      return false;
    }
    // Counts lines, not occurrences: a line holding the text twice adds one.
    int Count(const std::string &text) const {
      int n = 0;
      for (const std::string &line : lines)
        if (line.find(text) != std::string::npos) ++n;
      return n;
    }
  };

  static void Collect(void *data, const char *text) {
    auto *run = static_cast<Run *>(data);
    run->lines.emplace_back(text);
  }

  // Runs to the end (at most two minutes).
  static Run Sync(const std::string &name, SynchroFlags flags, const std::string &source,
                  const std::string &destination) {
    Run run;
    Synchro *synchro = nullptr;
    run.made = Synchro_New(name.c_str(), flags, source.c_str(), destination.c_str(), &synchro);
    if (run.made != Err_None) return run;
    // Set before the start so that early lines are caught. The pointer refers to the local run, so
    // the synchronizer must be deleted before returning.
    Synchro_SetStatusMethod(synchro, Collect, &run);
    EXPECT_EQ(Err_None, Synchro_Go(synchro));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
      run.state = Synchro_Status(synchro, &run.counters);
      // At the deadline the state stays Running, so a test expecting Done fails instead of
      // hanging.
      if (run.state != SynchroState_Running || std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Synchro_Delete(synchro);
    return run;
  }

  std::string cache_;
};
