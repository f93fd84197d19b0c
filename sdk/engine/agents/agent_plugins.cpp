// Plug-in libraries: shared objects with the extension ".axt" that register
// agent classes while they load, and the table of loaded modules.
//
// A library runs code in this process, so only files that nobody else can
// have put there are loaded: regular files (no symbolic links) owned by the
// process's user or by root and writable by neither group nor others. The
// file is checked on an open descriptor and loaded through that descriptor,
// so it cannot be swapped between the check and the load.
#include <dlfcn.h>
#include <fcntl.h>
#include <fwsdk/Error.h>
#include <fwsdk/File.h>
#include <fwsdk/Hash.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/agents/agent_internal.h"
#include "foundation/file_internal.h"

namespace {

constexpr const char *kPluginExtension = ".axt";
constexpr int kModuleTableSize = 7;
constexpr int kDescriptorTries = 16;

struct Module {
  int32_t class_count;
  uintptr_t number;
  void *handle;  // the library, once its load completed
  int fd;        // the descriptor it was loaded through, open while loaded
};

Hash *g_modules = nullptr;
uintptr_t g_next_module = 1;
uintptr_t g_current_module = 0;  // the library being loaded, 0 outside a load

void close_module(Module *module) {
  if (module->handle != nullptr) ::dlclose(module->handle);
  if (module->fd >= 0) ::close(module->fd);
  Memory_Delete(module);
}

void destroy_module(uintptr_t value) { close_module(reinterpret_cast<Module *>(value)); }

bool has_extension(const char *name) {
  size_t n = std::strlen(name);
  size_t e = std::strlen(kPluginExtension);
  return n >= e && String_CompareInsensitive(name + n - e, kPluginExtension) == 0;
}

// Opens a plug-in file for loading when it passes the checks; -1 (reported)
// when it does not.
int open_checked(const std::string &path) {
  struct stat named;
  if (::lstat(path.c_str(), &named) != 0) {
    Error("Plug-in %s skipped: %s", path.c_str(), std::strerror(errno));
    return -1;
  }
  if (!S_ISREG(named.st_mode)) {
    Error("Plug-in %s skipped: not a regular file", path.c_str());
    return -1;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    Error("Plug-in %s skipped: %s", path.c_str(), std::strerror(errno));
    return -1;
  }
  struct stat opened;
  const char *reason = nullptr;
  if (::fstat(fd, &opened) != 0)
    reason = std::strerror(errno);
  else if (!S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev ||
           opened.st_ino != named.st_ino)
    reason = "the file changed while it was checked";
  else if (opened.st_uid != ::geteuid() && opened.st_uid != 0)
    reason = "owned by another user";
  else if ((opened.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    reason = "writable by group or others";
  if (reason != nullptr) {
    Error("Plug-in %s skipped: %s", path.c_str(), reason);
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The loader knows libraries by the name they were loaded under. A library
// that stays loaded keeps its descriptor open, so its name is not reused;
// one that could not be unloaded (a library may pin itself) still holds the
// name of a closed descriptor, so the descriptor moves to a free name.
int unclaimed_descriptor(int fd) {
  for (int attempt = 0; attempt < kDescriptorTries; ++attempt) {
    void *loaded = ::dlopen(descriptor_path(fd).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (loaded == nullptr) return fd;
    ::dlclose(loaded);
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, fd + 1);
    if (moved < 0) return fd;
    ::close(fd);
    fd = moved;
  }
  return fd;
}

// Loads one library; true when it registered a class.
bool load_library(const std::string &path) {
  int fd = open_checked(path);
  if (fd < 0) return false;
  fd = unclaimed_descriptor(fd);
  void *handle = ::dlopen(descriptor_path(fd).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char *why = ::dlerror();
    Error("Plug-in %s could not be loaded: %s", path.c_str(), why != nullptr ? why : "");
    ::close(fd);
    return false;
  }
  auto *module = reinterpret_cast<Module *>(Hash_QueryNode(g_modules, g_current_module));
  if (module == nullptr) {
    // Nothing registered: the library is not kept.
    ::dlclose(handle);
    ::close(fd);
    return false;
  }
  module->handle = handle;
  module->fd = fd;
  return true;
}

}  // namespace

namespace fwsdk {

Err agent_modules_start() {
  if (g_modules != nullptr) return Err_Inited;
  g_modules = Hash_New(kModuleTableSize, 0, nullptr, destroy_module);
  if (g_modules == nullptr) return Err_Memory;
  g_current_module = 0;
  return Err_None;
}

void agent_modules_stop() {
  if (g_modules != nullptr) Hash_Delete(g_modules);
  g_modules = nullptr;
  g_current_module = 0;
}

uintptr_t agent_module_count_class() {
  if (g_current_module == 0 || g_modules == nullptr) return 0;
  auto *module = reinterpret_cast<Module *>(Hash_QueryNode(g_modules, g_current_module));
  if (module == nullptr) {
    module = static_cast<Module *>(Memory_NewZero(sizeof(Module)));
    if (module == nullptr) return 0;  // the class then belongs to no module
    module->number = g_current_module;
    module->fd = -1;
    if (Hash_InsertNode(g_modules, g_current_module, reinterpret_cast<uintptr_t>(module)) !=
        Err_None) {
      Memory_Delete(module);
      return 0;
    }
  }
  ++module->class_count;
  return module->number;
}

void agent_module_release_class(uintptr_t number) {
  if (g_modules == nullptr) return;
  auto *module = reinterpret_cast<Module *>(Hash_QueryNode(g_modules, number));
  if (module == nullptr || --module->class_count > 0) return;
  Hash_RemoveNode(g_modules, number);
  // The library being loaded is not closed here: its loader sees the entry
  // gone and closes it.
  if (number == g_current_module) {
    module->handle = nullptr;
    module->fd = -1;
  }
  close_module(module);
}

}  // namespace fwsdk

extern "C" {

FWSDK_API Err AgentSystem_Load(const char *folder) {
  if (g_modules == nullptr) return Err_NotInited;
  if (folder == nullptr) return Err_Invalid;
  char native[fwsdk::kPathSize];
  Err result = fwsdk::native_path_without_slash(folder, native);
  if (result != Err_None) return result;
  if (native[0] != '/') return Err_Invalid;  // never a folder relative to the current one
  DirectoryList *list = nullptr;
  result = Directory_StartList(folder, DirectoryListMode_Name, &list);
  if (result != Err_None) return result;
  g_current_module = g_next_module;
  char name[fwsdk::kPathSize];
  while (Directory_IterateList(list, name) == Err_None) {
    if (!has_extension(name) || std::strchr(name, '/') != nullptr) continue;
    std::string path = std::string(native) + (native[1] == '\0' ? "" : "/") + name;
    if (load_library(path)) ++g_current_module;
  }
  Directory_EndList(list);
  g_next_module = g_current_module;
  g_current_module = 0;
  return Err_None;
}

}  // extern "C"
