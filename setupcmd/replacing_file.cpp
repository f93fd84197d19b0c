/*
 * Writes a file by filling a temporary one beside the target and putting it in place on commit.
 * Calls go open, write, commit; write and commit fail while no temporary is open, and the
 * destructor discards the temporary.
 */
#include "replacing_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

namespace setupcmd {

namespace {

mode_t new_file_mode() {
  // The mask can only be read by setting it, so it is restored at once; 022 gives mode 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

ReplacingFile::~ReplacingFile() { fwplat::discard_file(&temporary_); }

bool ReplacingFile::open(const std::string &target) {
  fwplat::discard_file(&temporary_);
  // Stays as given when realpath fails, as for a file that does not exist yet.
  target_ = target;
  // Replace the file a symbolic link names, not the link.
  if (char *resolved = ::realpath(target.c_str(), nullptr)) {
    target_ = resolved;
    std::free(resolved);
  }
  return fwplat::create_temporary_beside(target_, &temporary_) == 0;
}

bool ReplacingFile::write(const char *data, std::size_t length) {
  return temporary_.fd >= 0 && fwplat::write_all(temporary_.fd, data, length) == 0;
}

bool ReplacingFile::commit() {
  if (temporary_.fd < 0) return false;
  return fwplat::commit_replacement(&temporary_, target_, new_file_mode()) == 0;
}

bool write_batch_assignment(const std::string &batch_file, const std::string &name,
                            const std::string &value) {
  ReplacingFile out;
  if (!out.open(batch_file)) {
    std::printf("Error creating %s\n", batch_file.c_str());
    return false;
  }
  // A failed write skips the commit.
  if (!out.write("set " + name + "=" + value) || !out.commit()) {
    std::printf("Error writing to %s\n", batch_file.c_str());
    return false;
  }
  return true;
}

}  // namespace setupcmd
