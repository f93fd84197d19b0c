// Registry access by text paths: root names, path text, string and number
// values, saved and restored values, deletion, and the identifier slots.
#include <fwsdk/Error.h>
#include <fwsdk/OS.h>
#include <fwsdk/Registry.h>
#include <fwsdk/String.h>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/registry_internal.h"

namespace fwsdk {
namespace {

// Alias words of the roots, tried in this order once the exact names have
// failed ("USERS" before "USER", so a name holding it is HKEY_USERS).
struct RootAlias {
  // Must be upper case: contains_word folds only the text it searches, so a lower-case word here
  // would never match.
  const char *word;
  uint32_t root;
};
constexpr RootAlias kRootAliases[] = {
    {"USERS", fwplat::kRegistryUsers},          {"ROOT", fwplat::kRegistryClassesRoot},
    {"CLASSES", fwplat::kRegistryClassesRoot},  {"USER", fwplat::kRegistryCurrentUser},
    {"CURRENT", fwplat::kRegistryCurrentUser},  {"LOCAL", fwplat::kRegistryLocalMachine},
    {"MACHINE", fwplat::kRegistryLocalMachine},
};

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether the upper-case word occurs in text, letters compared without case.
bool contains_word(const std::string &text, const char *word) {
  // The bound is written as a sum because text.size() - n would wrap around when the text is
  // shorter than the word; such a text skips the loop and gives false.
  size_t n = std::strlen(word);
  for (size_t start = 0; start + n <= text.size(); ++start) {
    size_t i = 0;
    while (i < n && ascii_upper(text[start + i]) == word[i]) ++i;
    if (i == n) return true;
  }
  return false;
}

// Returns 0 when the name names no root, which callers treat as failure. If the exact lookup fails
// for "my_users", the first alias "USERS" matches and gives HKEY_USERS; with "USER" tried earlier
// it would have become HKEY_CURRENT_USER.
uint32_t root_of_name(const std::string &name) {
  uint32_t root = fwplat::registry_root_by_name(name);
  if (root != 0) return root;
  for (const RootAlias &alias : kRootAliases) {
    if (contains_word(name, alias.word)) return alias.root;
  }
  return 0;
}

// The NUL is not counted, so a text of exactly 511 characters still passes. The path must not be
// null; callers that accept null test for it first.
bool too_long(const char *path) { return std::strlen(path) > kRegistryPathMax; }

// The process-wide identifier slots. Written at start-up and shutdown only.
struct IdSlot {
  // Kept apart from the GUID so that a slot holding a GUID of all zeros still differs from an
  // empty one.
  bool used = false;
  WinOSGUID guid{};
};
IdSlot id_slots[WinOSRegistry_IDCount];

// Both ends are checked because the slot number comes from the caller and is used directly as an
// index into id_slots.
bool valid_slot(WinOSRegistryID slot) { return slot >= 0 && slot < WinOSRegistry_IDCount; }

// The process's connection to the shared store and what it was opened on.
struct SharedStore {
  std::mutex lock;  // guards every field
  std::shared_ptr<fwplat::RegistryStore> store;
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  pid_t owner = 0;  // the process that opened it
};

// Made once and never destroyed: a child that ends with exit() must not close
// the connection it inherited from its parent.
SharedStore &shared_store() {
  // The initialiser runs once, so the fork handlers are registered once too. The parent and the
  // child each unlock their own copy of the mutex after the fork.
  static SharedStore *shared = [] {
    auto *made = new SharedStore;
    // A fork while another thread holds the lock would leave it held for
    // ever in the child; the forking thread takes it across the fork.
    ::pthread_atfork([] { shared_store().lock.lock(); }, [] { shared_store().lock.unlock(); },
                     [] { shared_store().lock.unlock(); });
    return made;
  }();
  return *shared;
}

// Comparing device and inode as well as the path catches a file replaced under the same name. A
// removed file makes stat fail, which also counts as a different file. The caller must hold
// shared.lock.
bool same_file(const SharedStore &shared, const std::string &path) {
  struct stat st;
  return shared.path == path && ::stat(path.c_str(), &st) == 0 && st.st_dev == shared.device &&
         st.st_ino == shared.inode;
}

// The store opened and the key of a path opened (or made, with create).
struct OpenedKey {
  // Held next to the key so that the connection stays open while the key is in use, even if
  // another thread makes open_registry_store switch to a new store meanwhile.
  std::shared_ptr<fwplat::RegistryStore> store;
  fwplat::RegistryKey key = 0;
};

// The path is checked before the store is touched, so a malformed path gives Err_Invalid without
// opening anything. On success the caller uses opened->key only with opened->store.
int open_path(const char *key_path, bool create, OpenedKey *opened) {
  RegistryPath path;
  int result = split_registry_path(key_path, &path);
  if (result != Err_None) return result;
  result = open_registry_store(&opened->store);
  if (result != Err_None) return result;
  return opened->store->open_key(path.root, path.key, create, &opened->key);
}

// A value's type and bytes; 4 malformed path, 8 missing key or value.
int read_value(const char *key_path, const char *value_name, uint32_t *type,
               std::vector<uint8_t> *data) {
  OpenedKey opened;
  int result = open_path(key_path, false, &opened);
  if (result != Err_None) return result;
  // A null name is read as the empty name, the same mapping WinOSRegistry_SetStringEntry uses, so
  // both reach the same value.
  return opened.store->get_value(opened.key, value_name ? value_name : "", type, data);
}

// Needs at least four bytes, which the caller checks. Each byte is widened to unsigned before
// shifting, as a byte of 0x80 or more shifted by 24 would overflow a signed int. Bytes 01 02 00 00
// give 0x0201 = 513.
uint32_t little_endian_word(const std::vector<uint8_t> &d) {
  return static_cast<uint32_t>(d[0]) | static_cast<uint32_t>(d[1]) << 8 |
         static_cast<uint32_t>(d[2]) << 16 | static_cast<uint32_t>(d[3]) << 24;
}

// Same precondition as little_endian_word with the order reversed: bytes 00 00 02 01 give 513.
uint32_t big_endian_word(const std::vector<uint8_t> &d) {
  return static_cast<uint32_t>(d[0]) << 24 | static_cast<uint32_t>(d[1]) << 16 |
         static_cast<uint32_t>(d[2]) << 8 | static_cast<uint32_t>(d[3]);
}

}  // namespace

// Cuts at the first backslash: "HKEY_CURRENT_USER\Software\X" gives the current-user root and the
// key "Software\X". The null test must come before too_long, which calls strlen. On failure *out
// is left untouched.
int split_registry_path(const char *path, RegistryPath *out) {
  if (path == nullptr || too_long(path)) return Err_Invalid;
  const char *separator = std::strchr(path, '\\');
  if (separator == nullptr || separator == path) return Err_Invalid;
  uint32_t root = root_of_name(std::string(path, separator));
  const char *key = separator + 1;
  if (root == 0 || *key == '\0' || *key == '\\') return Err_Invalid;
  out->root = root;
  out->key = key;
  return Err_None;
}

// The file path is worked out on every call, so a changed location is noticed on the next use. The
// lock covers the whole check and reopening, so two threads cannot both open a store and overwrite
// each other's fields.
int open_registry_store(std::shared_ptr<fwplat::RegistryStore> *store) {
  std::string path;
  int result = fwplat::registry_file_path(fwplat::kRegistryCompanyFolder, &path);
  if (result != Err_None) return result;
  SharedStore &shared = shared_store();
  std::lock_guard<std::mutex> guard(shared.lock);
  if (shared.store != nullptr && shared.owner != ::getpid()) {
    // The parent's connection: left alone, neither used nor closed here.
    new std::shared_ptr<fwplat::RegistryStore>(std::move(shared.store));
    shared.store.reset();
  }
  // This drops only the shared reference. Calls still holding their own pointer finish on the old
  // store, which goes away with the last of them.
  if (shared.store != nullptr && !same_file(shared, path)) shared.store.reset();
  if (shared.store == nullptr) {
    // The new store is built in a local and published only after both open and stat succeed. A
    // failure leaves shared.store empty, and the next call tries again.
    auto made = std::make_shared<fwplat::RegistryStore>();
    result = made->open(fwplat::kRegistryCompanyFolder);
    if (result != Err_None) return result;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return Err_Fail;
    shared.store = std::move(made);
    shared.path = path;
    shared.device = st.st_dev;
    shared.inode = st.st_ino;
    shared.owner = ::getpid();
  }
  *store = shared.store;
  return Err_None;
}

void sync_registry_store() {
  SharedStore &shared = shared_store();
  std::shared_ptr<fwplat::RegistryStore> store;
  {
    std::lock_guard<std::mutex> guard(shared.lock);
    // In a forked child that has not opened its own store yet, the owner is still the parent, so
    // the inherited connection is not synced.
    if (shared.owner == ::getpid()) store = shared.store;
  }
  // Done after the lock is released, on a pointer of its own, so a slow write to disk does not
  // hold up threads that want to open the store.
  if (store != nullptr) store->sync();
}

}  // namespace fwsdk

using fwsdk::kRegistryPathMax;

extern "C" {

// ---- Identifiers ----

FWSDK_API void WinOSRegistry_Exit(void) {
  for (auto &slot : fwsdk::id_slots) slot = fwsdk::IdSlot{};
}

// All slots are cleared first; otherwise a second call would find slot 0 taken and SetID would
// refuse the new GUID. A null guid leaves every slot empty.
FWSDK_API void WinOSRegistry_Init(const WinOSGUID *guid) {
  WinOSRegistry_Exit();
  WinOSRegistry_SetID(0, guid);
}

FWSDK_API Err WinOSRegistry_SetID(WinOSRegistryID slot, const WinOSGUID *guid) {
  if (!fwsdk::valid_slot(slot)) return Err_Invalid;
  fwsdk::IdSlot &entry = fwsdk::id_slots[slot];
  if (guid == nullptr) {
    entry = fwsdk::IdSlot{};
    return Err_None;
  }
  // A filled slot is never overwritten: it must first be emptied with a null guid or by
  // WinOSRegistry_Exit.
  if (entry.used) return Err_Inited;
  entry.guid = *guid;
  entry.used = true;
  return Err_None;
}

// The pointer leads into the slot itself, so its content changes when the slot is cleared or set
// again; copy the GUID to keep it.
FWSDK_API const WinOSGUID *WinOSRegistry_GetID(WinOSRegistryID slot) {
  if (!fwsdk::valid_slot(slot) || !fwsdk::id_slots[slot].used) return nullptr;
  return &fwsdk::id_slots[slot].guid;
}

// The buffer needs room for WinOSRegistry_IDStringSize characters and is untouched when the slot
// is invalid or empty. Fields are zero-padded upper-case hex, so a data1 of 0x1A prints as
// 0000001A; the first two bytes of data4 form the fourth group and the other six the last.
FWSDK_API char *WinOSRegistry_GetIDString(WinOSRegistryID slot, char *out) {
  const WinOSGUID *g = WinOSRegistry_GetID(slot);
  if (g == nullptr) return nullptr;
  std::snprintf(out, WinOSRegistry_IDStringSize,
                "{%.8" PRIX32 "-%.4X-%.4X-%.2X%.2X-%.2X%.2X%.2X%.2X%.2X%.2X}", g->data1,
                static_cast<unsigned>(g->data2), static_cast<unsigned>(g->data3),
                static_cast<unsigned>(g->data4[0]), static_cast<unsigned>(g->data4[1]),
                static_cast<unsigned>(g->data4[2]), static_cast<unsigned>(g->data4[3]),
                static_cast<unsigned>(g->data4[4]), static_cast<unsigned>(g->data4[5]),
                static_cast<unsigned>(g->data4[6]), static_cast<unsigned>(g->data4[7]));
  return out;
}

// ---- Path text ----

FWSDK_API char *WinOSRegistry_BuildPath(char *out, ...) {
  size_t length = 0;
  out[0] = '\0';
  va_list parts;
  va_start(parts, out);
  bool first = true;
  for (const char *part = va_arg(parts, const char *); part != nullptr;
       part = va_arg(parts, const char *)) {
    // Decided by position and not by length, so an empty first part still gets a separator after
    // it: "" and "A" give "\A".
    size_t separator = first ? 0 : 1;
    size_t n = std::strlen(part);
    // A part that does not fit is left out whole along with everything after it, and out keeps the
    // parts joined so far.
    if (length + separator + n > kRegistryPathMax) {
      Error("WinOSRegistry_BuildPath: Exceed max length of string!");
      break;
    }
    if (separator) out[length++] = '\\';
    // The NUL is copied with each part, so out is a complete string after every round; the next
    // separator overwrites it.
    std::memcpy(out + length, part, n + 1);
    length += n;
    first = false;
  }
  va_end(parts);
  return out;
}

FWSDK_API Err WinOSRegistry_CatPath(const char *first, const char *second, char *out) {
  size_t n1 = std::strlen(first);
  // One character is reserved for a separator only when first is non-empty and does not already
  // end in a backslash.
  size_t separator = (n1 > 0 && first[n1 - 1] != '\\') ? 1 : 0;
  if (n1 + separator + std::strlen(second) > kRegistryPathMax) {
    out[0] = '\0';
    return Err_Invalid;
  }
  String_DelimCat(first, second, '\\', out);
  return Err_None;
}

// Cuts at the last backslash: "A\B\C" gives "A\B" and "C", and "A\B\" gives "A\B" and "". Without
// a backslash the whole text becomes the key and last is empty. Either output may be null.
FWSDK_API Err WinOSRegistry_SplitPath(const char *path, char *key, char *last) {
  if (fwsdk::too_long(path)) {
    if (key != nullptr) key[0] = '\0';
    if (last != nullptr) last[0] = '\0';
    return Err_Invalid;
  }
  const char *separator = std::strrchr(path, '\\');
  // Both halves are copied out before anything is written, so key or last may be the same buffer
  // as path.
  std::string key_text = separator ? std::string(path, separator) : std::string(path);
  std::string last_text = separator ? std::string(separator + 1) : std::string();
  if (key != nullptr) std::memcpy(key, key_text.c_str(), key_text.size() + 1);
  if (last != nullptr) std::memcpy(last, last_text.c_str(), last_text.size() + 1);
  return Err_None;
}

FWSDK_API WinOSRegistryRoot WinOSRegistry_StringToHKEY(const char *name) {
  if (name == nullptr) return 0;
  return fwsdk::root_of_name(name);
}

FWSDK_API const char *WinOSRegistry_HKEYToString(WinOSRegistryRoot root) {
  return fwplat::registry_root_name(root);
}

// ---- Values ----

FWSDK_API int WinOSRegistry_EntryExists(const char *key_path, const char *value_name) {
  fwsdk::OpenedKey opened;
  if (fwsdk::open_path(key_path, false, &opened) != Err_None) return 0;
  // Here a null name asks about the key alone, unlike in the get and set functions, where it
  // stands for the empty name. Every failure, a malformed path included, is reported as 0.
  if (value_name == nullptr) return 1;
  uint32_t type = 0;
  std::vector<uint8_t> data;
  return opened.store->get_value(opened.key, value_name, &type, &data) == Err_None ? 1 : 0;
}

FWSDK_API Err WinOSRegistry_SetStringEntry(const char *key_path, const char *value_name,
                                           const char *text) {
  fwsdk::OpenedKey opened;
  int result = fwsdk::open_path(key_path, true, &opened);
  if (result != Err_None) return result;
  const char *name = value_name ? value_name : "";
  // A null text deletes the value, which the save, restore and delete functions rely on. An empty
  // text is different: it stores a value consisting of just the NUL.
  if (text == nullptr) return opened.store->delete_value(opened.key, name);
  return opened.store->set_value(opened.key, name, fwplat::kRegSz, text, std::strlen(text) + 1);
}

FWSDK_API Err WinOSRegistry_GetStringEntry(const char *key_path, const char *value_name,
                                           uint32_t size, char *buffer) {
  uint32_t type = 0;
  std::vector<uint8_t> data;
  int result = fwsdk::read_value(key_path, value_name, &type, &data);
  if (result != Err_None) return result;
  if (type != fwplat::kRegSz && type != fwplat::kRegExpandSz) return Err_Invalid;
  // Other writers may leave the NUL out; the text ends at the first NUL or
  // with the data, and must fit with a NUL of its own.
  size_t length = 0;
  while (length < data.size() && data[length] != 0) ++length;
  // A stored "abc" has length 3 and so needs a size of at least 4. Nothing is written to the
  // buffer on this or any earlier failure.
  if (buffer == nullptr || length + 1 > size) return Err_Exceed;
  if (length > 0) std::memcpy(buffer, data.data(), length);
  buffer[length] = '\0';
  return Err_None;
}

FWSDK_API Err WinOSRegistry_GetUns32Entry(const char *key_path, const char *value_name,
                                          uint32_t *value) {
  uint32_t type = 0;
  std::vector<uint8_t> data;
  int result = fwsdk::read_value(key_path, value_name, &type, &data);
  if (result != Err_None) return result;
  if (type != fwplat::kRegDword && type != fwplat::kRegDwordBigEndian) return Err_Invalid;
  // The size must be exactly four: more gives Err_Exceed and less gives Err_Invalid. This is also
  // what lets the word functions index d[0] to d[3].
  if (data.size() > sizeof(uint32_t)) return Err_Exceed;
  if (data.size() < sizeof(uint32_t)) return Err_Invalid;
  *value =
      type == fwplat::kRegDword ? fwsdk::little_endian_word(data) : fwsdk::big_endian_word(data);
  return Err_None;
}

FWSDK_API Err WinOSRegistry_GetApplicationStringEntry(const char *sub_key, const char *value_name,
                                                      uint32_t size, char *buffer) {
  const char *company = OS_GetCompanyName();
  if (company == nullptr || *company == '\0') return Err_NotInited;
  char path[WinOSRegistry_PathSize];
  bool with_sub_key = sub_key != nullptr && *sub_key != '\0';
  int n =
      std::snprintf(path, sizeof path, "HKEY_CURRENT_USER\\Software\\%s\\%s%s%s", company,
                    OS_GetApplicationName(), with_sub_key ? "\\" : "", with_sub_key ? sub_key : "");
  // snprintf returns the length the full text would have had, so this also catches a path cut
  // short by the buffer, which could otherwise name a different key.
  if (n < 0 || static_cast<size_t>(n) > kRegistryPathMax) return Err_Invalid;
  return WinOSRegistry_GetStringEntry(path, value_name, size, buffer);
}

FWSDK_API Err WinOSRegistry_SetSaveStringEntry(const char *key_path, const char *backup_path,
                                               const char *value_name, const char *text) {
  char saved[WinOSRegistry_PathSize];
  // The old value must exist, be a string and fit in saved; otherwise the call ends here with
  // neither key changed.
  Err result = WinOSRegistry_GetStringEntry(key_path, value_name, sizeof saved, saved);
  if (result != Err_None) return result;
  // The backup is written before the value is replaced, so a failure at this step leaves the
  // original in place.
  result = WinOSRegistry_SetStringEntry(backup_path, value_name, saved);
  if (result != Err_None) return result;
  result = WinOSRegistry_SetStringEntry(key_path, value_name, text);
  // The change did not happen, so the backup is removed; left behind, it would let a later restore
  // bring back a value that was never replaced.
  if (result != Err_None) WinOSRegistry_SetStringEntry(backup_path, value_name, nullptr);
  return result;
}

FWSDK_API Err WinOSRegistry_SetRestoreStringEntry(const char *backup_path, const char *key_path,
                                                  const char *value_name) {
  char saved[WinOSRegistry_PathSize];
  Err result = WinOSRegistry_GetStringEntry(backup_path, value_name, sizeof saved, saved);
  if (result != Err_None) return result;
  result = WinOSRegistry_SetStringEntry(key_path, value_name, saved);
  if (result != Err_None) return result;
  // The backup is removed only once the old value is back in place. The result is ignored, as the
  // restore itself has already succeeded.
  WinOSRegistry_SetStringEntry(backup_path, value_name, nullptr);
  return Err_None;
}

FWSDK_API Err WinOSRegistry_DeleteEntry(const char *path) {
  char key[WinOSRegistry_PathSize];
  char last[WinOSRegistry_PathSize];
  if (path == nullptr) return Err_Invalid;
  if (std::strchr(path, '\\') == nullptr) return Err_Fail;
  Err result = WinOSRegistry_SplitPath(path, key, last);
  if (result != Err_None) return result;
  // The text after the last backslash decides what is deleted: "HKEY_CURRENT_USER\Software\X"
  // removes the value X of Software, while a trailing backslash, as in
  // "HKEY_CURRENT_USER\Software\X\", removes the key X with everything below it.
  if (last[0] != '\0') return WinOSRegistry_SetStringEntry(key, last, nullptr);
  return WinOSRegistry_DeleteKey(key);
}

FWSDK_API Err WinOSRegistry_DeleteKey(const char *key_path) {
  fwsdk::OpenedKey opened;
  int result = fwsdk::open_path(key_path, false, &opened);
  // Only a malformed path keeps its own code; a missing key, a store that cannot be opened and a
  // failed deletion all come back as Err_Fail.
  if (result == Err_Invalid) return result;
  if (result != Err_None) return Err_Fail;
  return opened.store->delete_key_tree(opened.key) == Err_None ? Err_None : Err_Fail;
}

}  // extern "C"
