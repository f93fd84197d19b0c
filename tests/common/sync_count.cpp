#include "common/sync_count.h"

#include <dlfcn.h>
#include <errno.h>

#include <atomic>

namespace {

std::atomic<int> g_syncs{0};

using SyncCall = int (*)(int);

// The C library's own call, found behind this definition.
int forward(const char *name, int fd) {
  auto call = reinterpret_cast<SyncCall>(::dlsym(RTLD_NEXT, name));
  if (call == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return call(fd);
}

}  // namespace

namespace fwtest {

int SyncCount() { return g_syncs.load(); }

}  // namespace fwtest

extern "C" {

int fsync(int fd) {
  g_syncs.fetch_add(1);
  return forward("fsync", fd);
}

int fdatasync(int fd) {
  g_syncs.fetch_add(1);
  return forward("fdatasync", fd);
}

}  // extern "C"
