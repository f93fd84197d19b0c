/*
 * Finds the file that a code address was loaded from by asking the dynamic linker, and reads the
 * /proc/self/exe link for the program itself.
 */
#include "platform/module_path.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace fwplat {

int module_file_path(const void *address, char *out, size_t out_size) {
  if (out == nullptr) return 4;
  if (address != nullptr) {
    Dl_info info;
    struct link_map *map = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP) == 0) return 1;
    // The program itself has an empty name in the link map.
    if (map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0') {
      size_t length = std::strlen(map->l_name);
      // The NUL counts too: a path of 10 characters needs an out_size of 11.
      if (length + 1 > out_size) return 10;
      std::memcpy(out, map->l_name, length + 1);
      return 0;
    }
  }
  char target[PATH_MAX + 1];
  ssize_t length = ::readlink("/proc/self/exe", target, sizeof target);
  if (length < 0) return 1;
  // readlink adds no NUL and cuts a long target silently, so a completely filled buffer is taken
  // as too long.
  if (static_cast<size_t>(length) >= sizeof target) return 10;
  if (static_cast<size_t>(length) + 1 > out_size) return 10;
  std::memcpy(out, target, static_cast<size_t>(length));
  out[length] = '\0';
  return 0;
}

}  // namespace fwplat
