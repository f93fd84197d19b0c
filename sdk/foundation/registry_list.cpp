// Registry listings: the sub-keys of a key at every depth, and their values,
// written one per line into a temporary file that is read back line by line.
#include <fwsdk/Error.h>
#include <fwsdk/File.h>
#include <fwsdk/Registry.h>

#include <cstring>
#include <memory>
#include <string>

#include "foundation/file_internal.h"  // create_list_file
#include "foundation/registry_internal.h"

namespace {

constexpr uint32_t kAnyListing = WinOSRegistryList_Keys | WinOSRegistryList_Values;
constexpr uint32_t kTypedValues = WinOSRegistryList_Strings | WinOSRegistryList_Numbers;

// The roots in the order a listing of all of them takes.
constexpr uint32_t kAllRoots[] = {fwplat::kRegistryClassesRoot, fwplat::kRegistryCurrentUser,
                                  fwplat::kRegistryLocalMachine, fwplat::kRegistryUsers};

// One listing in progress: where it reads and where it writes.
struct Lister {
  fwplat::RegistryStore *store;
  uint32_t root;
  const char *root_name;
  uint32_t flags;
  Stream *out;
};

bool value_selected(uint32_t flags, uint32_t type) {
  switch (type) {
    case fwplat::kRegSz:
    case fwplat::kRegExpandSz:
    case fwplat::kRegMultiSz:
      return (flags & WinOSRegistryList_Strings) != 0;
    case fwplat::kRegDword:
    case fwplat::kRegDwordBigEndian:
      return (flags & WinOSRegistryList_Numbers) != 0;
    default:
      return false;
  }
}

// A name holding a line break would come out of the listing as two lines,
// the second one naming an entry that does not exist; such entries are left
// out.
bool breaks_line(const std::string &name) { return name.find_first_of("\r\n") != name.npos; }

// "<root>\<path>\<last>" and a line end; 10 when it would not come back
// whole from WinOSRegistry_IterateList.
Err write_line(const Lister &lister, const std::string &path, const std::string &last) {
  size_t length = std::strlen(lister.root_name) + 1 + path.size() + 1 + last.size();
  if (length > fwsdk::kRegistryPathMax) return Err_Exceed;
  return Stream_WriteF(lister.out, "%s\\%s\\%s\n", lister.root_name, path.c_str(), last.c_str());
}

bool ignored_below(Err result) { return result == Err_NotFound || result == Err_NoAccess; }

// The selected values of one key.
Err list_values(const Lister &lister, const std::string &path) {
  fwplat::RegistryKey key = 0;
  Err result = lister.store->open_key(lister.root, path, false, &key);
  if (result != Err_None) return result;
  for (uint32_t index = 0;; ++index) {
    fwplat::RegistryValue value;
    result = lister.store->enum_value(key, index, &value);
    if (result == Err_Ended) return Err_None;
    if (result != Err_None) return result;
    if (!value_selected(lister.flags, value.type) || breaks_line(value.name)) continue;
    result = write_line(lister, path, value.name);
    if (result != Err_None) return result;
  }
}

// Every sub-key of the key at path ("" for the root), depth first; the key's
// own values are not listed.
Err list_key(const Lister &lister, fwplat::RegistryKey key, const std::string &path) {
  for (uint32_t index = 0;; ++index) {
    std::string name;
    Err result = lister.store->enum_subkey(key, index, &name);
    if (result == Err_Ended) return Err_None;
    if (result != Err_None) return result;
    if (breaks_line(name)) continue;
    std::string sub_path = path.empty() ? name : path + "\\" + name;
    if (lister.flags & WinOSRegistryList_Keys) {
      result = write_line(lister, sub_path, "");
      if (result != Err_None) return result;
    }
    if (lister.flags & WinOSRegistryList_Values) {
      result = list_values(lister, sub_path);
      if (result != Err_None && !ignored_below(result)) return result;
    }
    fwplat::RegistryKey sub_key = 0;
    result = lister.store->open_key(lister.root, sub_path, false, &sub_key);
    if (result == Err_None) result = list_key(lister, sub_key, sub_path);
    if (result != Err_None && !ignored_below(result)) return result;
  }
}

Err list_root_key(fwplat::RegistryStore *store, uint32_t root, const std::string &path,
                  uint32_t flags, Stream *out) {
  Lister lister{store, root, fwplat::registry_root_name(root), flags, out};
  fwplat::RegistryKey key = 0;
  Err result = store->open_key(root, path, false, &key);
  if (result != Err_None) return result;
  return list_key(lister, key, path);
}

// What a listing covers: one key, or all four roots for "\\" or "".
struct ListingTarget {
  bool all_roots = false;
  fwsdk::RegistryPath path;
};

Err parse_listing_path(const char *key_path, ListingTarget *target) {
  if (key_path == nullptr) return Err_Invalid;
  target->all_roots = key_path[0] == '\0' || std::strcmp(key_path, "\\") == 0;
  if (target->all_roots) return Err_None;
  return fwsdk::split_registry_path(key_path, &target->path);
}

Err write_listing(const ListingTarget &target, uint32_t flags, Stream *out) {
  std::shared_ptr<fwplat::RegistryStore> store;
  Err result = fwsdk::open_registry_store(&store);
  if (result != Err_None) return result;
  if (!target.all_roots)
    return list_root_key(store.get(), target.path.root, target.path.key, flags, out);
  for (uint32_t root : kAllRoots) {
    result = list_root_key(store.get(), root, "", flags, out);
    if (result != Err_None) return result;
  }
  return Err_None;
}

File *listing_file(Stream *stream) {
  if (stream == nullptr || stream->type != fwsdk::tag("file")) return nullptr;
  return reinterpret_cast<File *>(stream);  // the stream header begins the File
}

}  // namespace

extern "C" {

FWSDK_API Err WinOSRegistry_StartList(const char *key_path, WinOSRegistryListFlags flags,
                                      Stream **stream) {
  if (stream == nullptr) return Err_Invalid;
  *stream = nullptr;
  if (flags & kTypedValues) flags |= WinOSRegistryList_Values;
  ListingTarget target;
  if ((flags & kAnyListing) == 0 || parse_listing_path(key_path, &target) != Err_None)
    return Err_Invalid;
  File *file = nullptr;
  Err result = fwsdk::create_list_file("regList", &file);
  if (result != Err_None) return result;
  result = write_listing(target, flags, File_GetStream(file));
  if (result == Err_None) result = File_Seek(file, SeekMode_Begin, 0);
  if (result != Err_None) {
    File_Close(file);  // temporary: the file goes with it
    return result;
  }
  *stream = File_GetStream(file);
  return Err_None;
}

FWSDK_API Err WinOSRegistry_IterateList(Stream *stream, char *buffer) {
  buffer[0] = '\0';
  if (listing_file(stream) == nullptr) return Err_Invalid;
  return Stream_ReadLine(stream, WinOSRegistry_PathSize, buffer, nullptr);
}

FWSDK_API void WinOSRegistry_EndList(Stream *stream) {
  File *file = listing_file(stream);
  if (file != nullptr) File_Close(file);
}

}  // extern "C"
