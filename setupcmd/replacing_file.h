// Writing a file by replacing it: the new content goes into a temporary file
// created exclusively beside the target, which is synced and renamed over the
// target only when complete, so a failure leaves the old file as it was.
#pragma once

#include <cstddef>
#include <string>

#include "platform/exclusive_file.h"

namespace setupcmd {

class ReplacingFile {
 public:
  ReplacingFile() = default;
  ReplacingFile(const ReplacingFile &) = delete;
  ReplacingFile &operator=(const ReplacingFile &) = delete;
  ~ReplacingFile();  // removes the temporary file unless committed

  // Creates the temporary file for target. The target's mode is kept when it
  // exists (through a symbolic link, the file it names is replaced); a new
  // file gets the usual mode for new files.
  bool open(const std::string &target);
  bool write(const char *data, std::size_t length);
  bool write(const std::string &text) { return write(text.data(), text.size()); }
  // Syncs, closes and renames the temporary file over the target.
  bool commit();

  // The temporary file's path (for messages).
  const std::string &temporary_path() const { return temporary_.path; }

 private:
  std::string target_;
  fwplat::ExclusiveFile temporary_;
};

// Writes a batch file holding "set NAME=value" (no line end, as the batch
// language reads it). The name and the value must already be checked.
bool write_batch_assignment(const std::string &batch_file, const std::string &name,
                            const std::string &value);

}  // namespace setupcmd
