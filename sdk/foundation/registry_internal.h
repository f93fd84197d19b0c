// Shared by the registry modules: path splitting and the per-call store.
#pragma once

#include <cstdint>
#include <memory>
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

// The store shared by every program of the system, opened on first use and
// kept for the process. It is opened afresh when the store's file changes
// (FWSDK_REGISTRY names another file, or the file was replaced or removed)
// and in a child made by fork, which never uses its parent's connection.
// Values are never cached: every read asks the store, so changes made by
// other processes are seen at once.
int open_registry_store(std::shared_ptr<fwplat::RegistryStore> *store);

// Puts the changes this process made through the shared store on disk (the
// store's commits are safe from a crash of the process, not from a power
// loss); nothing when this process has not opened it.
void sync_registry_store();

}  // namespace fwsdk
