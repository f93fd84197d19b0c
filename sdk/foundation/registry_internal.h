// Shared by the registry modules: path splitting and the per-call store.
#pragma once

#include <cstdint>
#include <string>

#include "platform/registry_store.h"

namespace fwsdk {

// Longest registry path text; path buffers hold this and a NUL.
constexpr size_t kRegistryPathMax = 511;

// A registry path split into its root and the key path below it.
struct RegistryPath {
  uint32_t root = 0;
  std::string key;
};

// Splits "<root name>\<key path>": 4 for a null or over-long path, a root
// name that names no root, or a key path that is empty or begins with '\'.
int split_registry_path(const char *path, RegistryPath *out);

// Opens the store shared by every program of the system. Each operation opens
// its own, so values written by other processes are always seen fresh and a
// forked child never shares its parent's connection.
int open_registry_store(fwplat::RegistryStore *store);

}  // namespace fwsdk
