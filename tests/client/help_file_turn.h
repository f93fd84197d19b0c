// The help file lives in the program's folder, which every test program
// built into that folder shares: the tests that make, remove or look for
// it take turns (ctest runs each test in a process of its own, side by
// side).
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "browser/help_pages.h"

class HelpFileTurn {
 public:
  HelpFileTurn() {
    const std::filesystem::path folder =
        std::filesystem::path(fwc::LocalHelpFilePath()).parent_path();
    const std::string lock = folder.parent_path() / "help_file_test.lock";
    fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~HelpFileTurn() {
    if (fd_ >= 0) ::close(fd_);
  }
  HelpFileTurn(const HelpFileTurn &) = delete;
  HelpFileTurn &operator=(const HelpFileTurn &) = delete;

 private:
  int fd_ = -1;
};
