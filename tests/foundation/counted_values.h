// Container values for the container tests: heap integers, so that ASan
// reports a value destroyed twice or never, and a destructor that counts.
#pragma once

#include <cstdint>

namespace counted {

inline int g_destroyed = 0;

inline void DestroyValue(uintptr_t value) {
  ++g_destroyed;
  delete reinterpret_cast<int *>(value);
}
inline uintptr_t NewValue(int id) { return reinterpret_cast<uintptr_t>(new int(id)); }
inline int ValueId(uintptr_t value) { return *reinterpret_cast<int *>(value); }

}  // namespace counted
