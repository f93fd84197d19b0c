// The registry stand-in: one SQLite store shared by every process of the
// system (the SDK, the desktop program and the set-up utility).
//
// Schema:
//   keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent, name COLLATE NOCASE,
//        UNIQUE(parent, name))
//   vals(key, name COLLATE NOCASE, type, data BLOB, UNIQUE(key, name))
// The four roots are rows of keys with parent 0 named after the root;
// every other key's parent is the id of the key above it. A value's key is
// the id of the key holding it. Names keep the case they were first written
// with and compare without regard to ASCII case (NOCASE folds only A-Z,
// exactly as wanted). Ids are never reused, so a key id held across calls
// can not come to name another key after its own was deleted.
//
// Key paths are names joined with '\', as Windows writes registry paths.
// '/' is an ordinary character of a name, as it is in the Windows registry
// (MIME type keys such as "text/html" hold one). An empty path is the root
// itself; one '\' at the end is ignored; an empty name inside the path (a
// leading or doubled '\') is refused with 4.
//
// The file is $XDG_CONFIG_HOME/<company>/registry.sqlite3 (made with mode
// 0600, its folder with 0700), or the file FWSDK_REGISTRY names. It runs in
// WAL mode with a busy time-out, every change is one BEGIN IMMEDIATE
// transaction and every name and value reaches SQL as a bound parameter, so
// several processes may read and write the same store at once. A value set
// to what it already holds is not written again. Commits are not synced one
// by one (synchronous=NORMAL): sync() puts them on disk.
//
// Results are Err codes: 0 done, 8 not found, 9 no more entries (enumeration
// past the end), 13 no access (a read-only store, deleting a key that still
// has sub-keys), 2 busy or system failure, 4 invalid argument, 10 too large
// or disk full, 3 out of memory, 1 anything else.
//
// A RegistryStore may be used by several threads (calls are serialised by
// its lock). A process made by fork must open its own store rather than use
// its parent's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace fwplat {

// The roots, with the numbers Windows gives their handles.
constexpr uint32_t kRegistryClassesRoot = 0x80000000u;   // HKEY_CLASSES_ROOT
constexpr uint32_t kRegistryCurrentUser = 0x80000001u;   // HKEY_CURRENT_USER
constexpr uint32_t kRegistryLocalMachine = 0x80000002u;  // HKEY_LOCAL_MACHINE
constexpr uint32_t kRegistryUsers = 0x80000003u;         // HKEY_USERS

// Value types, with their Windows numbers. The store keeps any type number
// given; these are the ones the system writes.
constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegExpandSz = 2;
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;
constexpr uint32_t kRegDwordBigEndian = 5;
constexpr uint32_t kRegMultiSz = 7;

// "HKEY_CLASSES_ROOT" ... for a root number, nullptr for anything else.
const char *registry_root_name(uint32_t root);
// The root number of one of the four root names (compared without ASCII
// case), 0 when the name is none of them.
uint32_t registry_root_by_name(std::string_view name);

// The store file for a company: FWSDK_REGISTRY when set, else
// $XDG_CONFIG_HOME/<company>/registry.sqlite3. 4 for a company name that is
// not one plain path component.
int registry_file_path(std::string_view company, std::string *out);

// A key of an open store (its row id).
using RegistryKey = int64_t;

struct RegistryValue {
  std::string name;
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

// The company folder of the one store that the SDK, the desktop program and
// setupcmd share: the maker's name, whatever names a program gives at start-up.
inline constexpr const char *kRegistryCompanyFolder = "Nembrix";

class RegistryStore {
 public:
  RegistryStore() = default;
  ~RegistryStore();
  RegistryStore(const RegistryStore &) = delete;
  RegistryStore &operator=(const RegistryStore &) = delete;

  // Opens the company's store (registry_file_path), making its folder.
  int open(std::string_view company);
  // Opens the store in the given file, creating it (mode 0600) when missing.
  int open_file(const std::string &path);
  // Puts the changes on disk (sync) and closes.
  void close();
  bool is_open() const;

  // The key at path below root; with create, missing keys are made (in one
  // transaction). 4 for an unknown root or a malformed path, 8 when missing.
  int open_key(uint32_t root, std::string_view path, bool create, RegistryKey *key);
  // 0 when the key exists, 8 when not (or another failure).
  int key_exists(uint32_t root, std::string_view path);

  // Sets (creates or replaces) a value; an empty name is the key's default
  // value. 8 when the key no longer exists.
  int set_value(RegistryKey key, std::string_view name, uint32_t type, const void *data,
                size_t size);
  // Puts every change committed so far on disk (one sync of the WAL):
  // commits alone keep changes safe from a crash of the process, not from a
  // power loss. Without a change since the last sync (or since the open)
  // nothing is synced.
  int sync();

  // 8 when the key or the value does not exist.
  int get_value(RegistryKey key, std::string_view name, uint32_t *type, std::vector<uint8_t> *data);
  int delete_value(RegistryKey key, std::string_view name);

  // The sub-key or value at index, in the order they were made (by row id);
  // deleting an entry moves those after it one index down and keeps their
  // order. 9 past the last entry, 8 when the key no longer exists.
  int enum_subkey(RegistryKey key, uint32_t index, std::string *name);
  int enum_value(RegistryKey key, uint32_t index, RegistryValue *value);

  // Deletes a key with all its sub-keys and values. The roots cannot be
  // deleted (4).
  int delete_key_tree(RegistryKey key);
  // Deletes a key and its values only when it has no sub-keys (13 when it
  // has), as Windows' RegDeleteKey does.
  int delete_empty_key(RegistryKey key);

 private:
  class Statement;
  // created: set once this process made the file (kept across attempts).
  int open_locked(const std::string &path, bool *created);
  int prepare_schema();
  int begin();
  int sync_locked();
  int holds_value(RegistryKey key, std::string_view name, uint32_t type, const void *data,
                  size_t size, bool *same);
  int finish(int result);
  int error();
  int key_alive(RegistryKey key, bool *alive);
  int require_key(RegistryKey key);
  int end_of_entries(RegistryKey key);
  int run_for_key(const char *const (&statements)[2], RegistryKey key);
  int find_child(RegistryKey parent, std::string_view name, RegistryKey *child);
  int root_key(uint32_t root, RegistryKey *key) const;
  bool is_root(RegistryKey key) const;

  mutable std::mutex
      connection_lock_;  // guards db_, synced_changes_, file_unsynced_ and every statement
  sqlite3 *db_ = nullptr;
  // The connection's count of changed rows when its changes were last put
  // on disk: a store read, or set to what it held, has nothing to sync.
  int64_t synced_changes_ = 0;
  // The store file was made by this connection and is not on disk yet.
  bool file_unsynced_ = false;
  RegistryKey roots_[4] = {0, 0, 0, 0};
};

}  // namespace fwplat
