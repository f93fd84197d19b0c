/*
 * Reads and writes settings in the registry store, falling back to a caller's default when a value
 * cannot be read. The ById routines turn string-table numbers into names and pass them to the
 * routines that take names, which add the program's root key through section_key. Text reads go
 * through read_text, and profile writes end in WriteProfileString. The last four routines work on
 * full key paths or the SDK's application key instead.
 */
#include "core/profile_settings.h"

#include <fwsdk/OS.h>
#include <fwsdk/Registry.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "res/string_ids.h"
#include "res/string_table.h"

namespace fwc {

namespace {

// Registry text values are read into buffers of this size, as the store's
// other readers do.
constexpr uint32_t kValueBufferSize = 260;
// Profile strings may be longer (paths, window placements, forwarded
// texts): they are read into a path-sized buffer.
constexpr uint32_t kProfileBufferSize = 4096;

std::string section_key(const std::string &section) { return ProfileRootKey() + "\\" + section; }

// A whole decimal integer of the int range, optionally signed.
bool parse_int(const std::string &text, long *out) {
  // strtol would skip leading blanks, so they are refused here.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  // strtol sets errno on overflow but does not clear it on success, so an old error would
  // otherwise count.
  errno = 0;
  char *end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  // Text after the digits fails, as in "12x". *out is written only on success.
  if (errno != 0 || *end != '\0' || value < INT_MIN || value > UINT_MAX) return false;
  *out = value;
  return true;
}

bool read_text(const std::string &key, const std::string &name, uint32_t size, std::string *out) {
  std::string buffer(size, '\0');
  if (WinOSRegistry_GetStringEntry(key.c_str(), name.c_str(), size, buffer.data()) != 0)
    return false;
  // Cuts the buffer at the first null character, since the string still has its full size after
  // the read.
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  *out = std::move(buffer);
  return true;
}

}  // namespace

std::string ProfileRootKey() {
  return "HKEY_CURRENT_USER\\Software\\" + LoadResString(kIdsCompanyName) + "\\" +
         LoadResString(kIdsAppTitle);
}

// Tries a 32-bit number first, then decimal text, then the default. A stored number above INT_MAX
// comes back negative: 4294967295 gives -1.
int GetProfileInt(const std::string &section, const std::string &entry, int default_value) {
  std::string key = section_key(section);
  uint32_t number = 0;
  if (WinOSRegistry_GetUns32Entry(key.c_str(), entry.c_str(), &number) == 0)
    return static_cast<int>(number);
  std::string text;
  long value = 0;
  if (read_text(key, entry, kValueBufferSize, &text) && parse_int(text, &value))
    return static_cast<int>(value);
  return default_value;
}

bool WriteProfileInt(const std::string &section, const std::string &entry, int value) {
  return WriteProfileString(section, entry, std::to_string(value));
}

std::string GetProfileString(const std::string &section, const std::string &entry,
                             const std::string &default_value) {
  std::string text;
  // A stored empty text is returned as it is; GetRegistryString, by contrast, replaces it with the
  // default.
  if (read_text(section_key(section), entry, kProfileBufferSize, &text)) return text;
  return default_value;
}

bool WriteProfileString(const std::string &section, const std::string &entry,
                        const std::string &text) {
  return WinOSRegistry_SetStringEntry(section_key(section).c_str(), entry.c_str(), text.c_str()) ==
         0;
}

int GetProfileIntById(int section_id, int entry_id, int default_value) {
  return GetProfileInt(LoadResString(section_id), LoadResString(entry_id), default_value);
}

bool WriteProfileIntById(int section_id, int entry_id, int value) {
  return WriteProfileInt(LoadResString(section_id), LoadResString(entry_id), value);
}

std::string GetProfileStringById(int section_id, int entry_id, const std::string &default_value) {
  return GetProfileString(LoadResString(section_id), LoadResString(entry_id), default_value);
}

bool WriteProfileStringById(int section_id, int entry_id, const std::string &text) {
  return WriteProfileString(LoadResString(section_id), LoadResString(entry_id), text);
}

size_t GetProfileUIntArrayById(int section_id, int entry_id, std::vector<unsigned> &array,
                               unsigned default_value) {
  array.clear();
  std::string section = LoadResString(section_id);
  std::string name = LoadResString(entry_id);
  // A missing, unreadable or negative count leaves the array empty, as the loop then does not run.
  int count = GetProfileInt(section, LoadResString(kIdsNum) + name, 0);
  for (int i = 0; i < count; ++i)
    array.push_back(static_cast<unsigned>(
        GetProfileInt(section, name + std::to_string(i), static_cast<int>(default_value))));
  return array.size();
}

// When the list gets shorter, the old items beyond the new count stay in the store; the reader
// stops at the count and ignores them.
bool WriteProfileUIntArrayById(int section_id, int entry_id, const std::vector<unsigned> &array) {
  std::string section = LoadResString(section_id);
  std::string name = LoadResString(entry_id);
  bool ok = WriteProfileInt(section, LoadResString(kIdsNum) + name, static_cast<int>(array.size()));
  for (size_t i = 0; i < array.size(); ++i)
    ok = WriteProfileInt(section, name + std::to_string(i), static_cast<int>(array[i])) && ok;
  return ok;
}

std::string GetRegistryString(const std::string &key_path, const std::string &value_name,
                              const std::string &default_value) {
  std::string text;
  if (read_text(key_path, value_name, kValueBufferSize, &text) && !text.empty()) return text;
  return default_value;
}

// Unlike GetProfileInt, it does not try a text value when the 32-bit read fails.
unsigned GetRegistryUns32(const std::string &key_path, const std::string &value_name,
                          unsigned default_value) {
  uint32_t value = 0;
  if (WinOSRegistry_GetUns32Entry(key_path.c_str(), value_name.c_str(), &value) != 0)
    return default_value;
  return value;
}

std::string GetAppRegistryKey() {
  const char *application = OS_GetApplicationName();
  // A null application name is replaced by an empty text, since the format takes C strings.
  return FormatResString(kIdsAppRegistryKeyFormat, LoadResString(kIdsCompanyName).c_str(),
                         application ? application : "");
}

int GetAppRegistryInt(const std::string &value_name, int default_value) {
  std::string text = GetRegistryString(GetAppRegistryKey(), value_name, "");
  if (text.empty()) return default_value;
  // "%d" rules: leading blanks, a sign and the digits that follow.
  char *end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  // strtol leaves end at the start when it finds no digits, which tells "abc" from a real 0.
  // Unlike parse_int, trailing text is accepted here: "12abc" gives 12.
  if (end == text.c_str()) return default_value;
  return static_cast<int>(value);
}

}  // namespace fwc
