// Every input a fuzz target once crashed, hung or leaked on, kept in
// tests/data/fuzz_regressions/<target>/, is run through the same target body
// again: under the sanitizer build a returning call proves the fault stays
// mended. Each target is also run on an empty input and on its seeds folder
// when it has one, so a target that no longer builds into the suite shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.h"

namespace fwfuzz {

std::map<std::string, Entry> &targets() {
  static std::map<std::string, Entry> registered;
  return registered;
}

bool register_target(const char *name, Entry entry) {
  targets()[name] = entry;
  return true;
}

}  // namespace fwfuzz

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> files_in(const fs::path &folder) {
  std::vector<fs::path> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto &entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string read_all(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void run_folder(fwfuzz::Entry entry, const fs::path &folder) {
  for (const fs::path &file : files_in(folder)) {
    SCOPED_TRACE(file.string());
    const std::string bytes = read_all(file);
    entry(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  }
}

// Every folder under the regression data names a registered target.
TEST(FuzzRegressions, EveryKeptFolderHasItsTarget) {
  const fs::path root = FUZZ_REGRESSION_DIR;
  ASSERT_TRUE(fs::is_directory(root));
  for (const auto &entry : fs::directory_iterator(root)) {
    if (!entry.is_directory()) continue;
    EXPECT_EQ(1u, fwfuzz::targets().count(entry.path().filename().string())) << entry.path();
  }
}

TEST(FuzzRegressions, KeptInputsRunClean) {
  ASSERT_FALSE(fwfuzz::targets().empty());
  for (const auto &[name, entry] : fwfuzz::targets()) {
    SCOPED_TRACE(name);
    entry(nullptr, 0);
    run_folder(entry, fs::path(FUZZ_REGRESSION_DIR) / name);
    run_folder(entry, fs::path(FUZZ_SEEDS_DIR) / name);
  }
}

}  // namespace
