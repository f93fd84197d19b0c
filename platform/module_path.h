// The file a loaded module (the program or a shared object) was loaded from.
#pragma once

#include <cstddef>

namespace fwplat {

// The native path of the shared object that contains `address`, or of the
// program file when `address` is null or lies in the program itself. 0; 1
// when the name cannot be read; 10 when it needs more than out_size bytes.
int module_file_path(const void *address, char *out, size_t out_size);

}  // namespace fwplat
