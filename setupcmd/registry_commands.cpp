// Registry and system environment commands, over the registry store.
//
// HKEY_CURRENT_CONFIG is not a root of its own in the store: as on Windows it
// stands for HKEY_LOCAL_MACHINE\System\CurrentControlSet\Hardware
// Profiles\Current. Failures print Windows error numbers, mapped from the
// store's result: 2 for a missing key or value, 5 for no access, 1 for any
// other failure.
#include "registry_commands.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands.h"
#include "platform/registry_store.h"

namespace setupcmd {

namespace {

// The store is the maker's, shared with the SDK and the desktop program.
constexpr const char *kCurrentConfigPath = "System\\CurrentControlSet\\Hardware Profiles\\Current";
constexpr const char *kEnvironmentKey =
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr const char *kPathValue = "Path";
constexpr char kPathSeparator = ':';

long windows_error(int err) {
  switch (err) {
    case 0:
      return 0;
    case 8:
      return 2;  // ERROR_FILE_NOT_FOUND
    case 13:
      return 5;  // ERROR_ACCESS_DENIED
    default:
      return 1;
  }
}

void report(int err) {
  if (err != 0) std::printf("Error %ld\n", windows_error(err));
}

struct RootedPath {
  uint32_t root = 0;
  std::string path;
};

// Resolves a root key name and a subkey; prints the message for a bad name.
bool resolve_root(const std::string &name, const std::string &subkey, RootedPath &out) {
  if (strcasecmp(name.c_str(), "HKEY_CURRENT_CONFIG") == 0) {
    out.root = fwplat::kRegistryLocalMachine;
    out.path = std::string(kCurrentConfigPath) + "\\" + subkey;
    return true;
  }
  out.root = fwplat::registry_root_by_name(name);
  out.path = subkey;
  if (out.root != 0) return true;
  std::printf("Invalid HKEY (%s)\n", name.c_str());
  return false;
}

std::string text_of(const std::vector<uint8_t> &data) {
  std::string text(data.begin(), data.end());
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

int set_text(fwplat::RegistryStore &store, fwplat::RegistryKey key, const std::string &name,
             uint32_t type, const std::string &text) {
  return store.set_value(key, name, type, text.data(), text.size());
}

// Replaces %NAME% with the environment variable's value.
std::string expand_environment(const std::string &text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::size_t close = text[i] == '%' ? text.find('%', i + 1) : std::string::npos;
    if (close == std::string::npos) {
      out += text[i];
      continue;
    }
    std::string name = text.substr(i + 1, close - i - 1);
    const char *value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value == nullptr) {  // unknown names stay as they are
      out += text.substr(i, close - i);
      i = close - 1;
      continue;
    }
    out += value;
    i = close;
  }
  return out;
}

// The default string value of a key in HKEY_CLASSES_ROOT, expanded when it
// is REG_EXPAND_SZ; empty when missing.
std::string class_default(fwplat::RegistryStore &store, const std::string &path) {
  fwplat::RegistryKey key;
  uint32_t type = 0;
  std::vector<uint8_t> data;
  if (store.open_key(fwplat::kRegistryClassesRoot, path, false, &key) != 0 ||
      store.get_value(key, "", &type, &data) != 0)
    return std::string();
  std::string text = text_of(data);
  return type == fwplat::kRegExpandSz ? expand_environment(text) : text;
}

std::string first_token(const std::string &command) {
  if (!command.empty() && command[0] == '"') {
    std::size_t close = command.find('"', 1);
    return command.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  return command.substr(0, command.find(' '));
}

bool open_store(fwplat::RegistryStore &store, int &err) {
  err = store.open(fwplat::kRegistryCompanyFolder);
  return err == 0;
}

std::vector<std::string> split_path_list(const std::string &list) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = list.find(kPathSeparator, start);
    entries.push_back(list.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return entries;
    start = end + 1;
  }
}

std::string join_path_list(const std::vector<std::string> &entries) {
  std::string list;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) list += kPathSeparator;
    list += entries[i];
  }
  return list;
}

// The folder of -addpath and -delpath without its trailing separator.
std::string path_entry(std::string folder) {
  if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

// The system path as read from the environment key.
struct SystemPath {
  fwplat::RegistryStore store;
  fwplat::RegistryKey key = 0;
  uint32_t type = fwplat::kRegSz;
  bool terminated = false;  // the data carried a closing NUL
  std::vector<std::string> entries;

  bool read() {
    int err;
    std::vector<uint8_t> data;
    if (!open_store(store, err) ||
        (err = store.open_key(fwplat::kRegistryLocalMachine, kEnvironmentKey, false, &key)) != 0 ||
        (err = store.get_value(key, kPathValue, &type, &data)) != 0) {
      std::printf("Could not get key %s\\%s\nError code = %ld\n", kEnvironmentKey, kPathValue,
                  windows_error(err));
      return false;
    }
    terminated = !data.empty() && data.back() == 0;
    std::string text = text_of(data);
    if (!text.empty()) entries = split_path_list(text);
    return true;
  }

  // Index of the entry naming folder (without regard to case), or -1.
  long find(const std::string &folder) const {
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (strcasecmp(entries[i].c_str(), folder.c_str()) == 0) return static_cast<long>(i);
    return -1;
  }

  void write() {
    std::string text = join_path_list(entries);
    if (terminated) text += '\0';
    int err = set_text(store, key, kPathValue, type, text);
    if (err != 0)
      std::printf("Could not write key %s\\%s\nError code = %ld\n", kEnvironmentKey, kPathValue,
                  windows_error(err));
  }
};

}  // namespace

bool associated_program(const std::string &file, std::string &program) {
  std::size_t slash = file.rfind('/');
  std::size_t dot = file.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  fwplat::RegistryStore store;
  int err;
  if (!open_store(store, err)) return false;
  std::string class_name = class_default(store, file.substr(dot));
  if (class_name.empty()) return false;
  program = first_token(class_default(store, class_name + "\\Shell\\Open\\Command"));
  return !program.empty();
}

int set_environment_variable(const Options &options) {
  const std::string &name = options.values[0];
  const std::string &value = options.values[1];
  fwplat::RegistryStore store;
  fwplat::RegistryKey key;
  int err;
  if (open_store(store, err)) {
    if (!value.empty()) {
      err = store.open_key(fwplat::kRegistryLocalMachine, kEnvironmentKey, true, &key);
      if (err == 0) err = set_text(store, key, name, fwplat::kRegSz, value);
    } else {
      err = store.open_key(fwplat::kRegistryLocalMachine, kEnvironmentKey, false, &key);
      if (err == 0) err = store.delete_value(key, name);
      if (err == 8) err = 0;  // nothing to delete
    }
  }
  report(err);
  return 0;
}

int add_to_path(const Options &options) {
  std::string folder = path_entry(options.values[0]);
  SystemPath path;
  if (!path.read() || path.find(folder) >= 0) return 0;
  if (!path.entries.empty() && path.entries.back().empty())
    path.entries.back() = folder;  // the list ended with a separator
  else
    path.entries.push_back(folder);
  path.write();
  return 0;
}

int delete_from_path(const Options &options) {
  std::string folder = path_entry(options.values[0]);
  SystemPath path;
  if (!path.read()) return 0;
  bool changed = false;
  std::vector<std::string> forms = {folder};
  if (char *resolved = ::realpath(folder.c_str(), nullptr)) {
    if (folder != resolved) forms.emplace_back(resolved);
    std::free(resolved);
  }
  for (const std::string &form : forms) {
    long at = path.find(form);
    if (at < 0) continue;
    path.entries.erase(path.entries.begin() + at);
    changed = true;
  }
  if (changed) path.write();
  return 0;
}

namespace {

// The key a registry command works on: its root name and subkey resolved,
// then the store and the key opened.
struct KeyCommand {
  RootedPath where;
  fwplat::RegistryStore store;
  fwplat::RegistryKey key = 0;

  // Prints the message for a bad root name.
  bool resolve(const Options &options) {
    return resolve_root(options.values[0], options.values[1], where);
  }
  int open(bool create) {
    int err;
    if (!open_store(store, err)) return err;
    return store.open_key(where.root, where.path, create, &key);
  }
};

}  // namespace

int add_registry_key(const Options &options) {
  KeyCommand command;
  if (!command.resolve(options)) return kExitFailure;
  report(command.open(true));
  return 0;
}

int add_registry_value(const Options &options) {
  KeyCommand command;
  if (!command.resolve(options)) return kExitFailure;
  const std::string &name = options.values[2];
  std::string stored_name = strcasecmp(name.c_str(), "(default)") == 0 ? std::string() : name;
  int err = command.open(true);
  if (err == 0)
    err = set_text(command.store, command.key, stored_name, fwplat::kRegSz, options.values[3]);
  if (err != 0)
    std::printf("Could not write key %s\\%s\nError code = %ld\n", options.values[1].c_str(),
                name.c_str(), windows_error(err));
  return 0;
}

int delete_registry_key(const Options &options) {
  KeyCommand command;
  if (!command.resolve(options)) return kExitFailure;
  int err = command.open(false);
  if (err == 0)
    err = command.store.delete_key_tree(command.key);
  else if (err == 8)
    err = 0;  // no such key: nothing to delete
  report(err);
  return 0;
}

int delete_registry_value(const Options &options) {
  KeyCommand command;
  if (!command.resolve(options)) return kExitFailure;
  int err = command.open(false);
  if (err == 0) err = command.store.delete_value(command.key, options.values[2]);
  report(err);
  return 0;
}

}  // namespace setupcmd
