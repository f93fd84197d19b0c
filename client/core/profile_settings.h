// Profile settings: values kept in the shared registry store under the
// program's key HKEY_CURRENT_USER\Software\<maker>\<application title>, one
// key per section. Sections and value names are string-table numbers; the
// routines load the names on every call.
//
// Integers are stored as decimal text (the store's exported interface sets
// texts only); a value another program stored as a 32-bit number is read
// as well. A list of integers under a value name N is the count under
// "Num" + N and the items under N + index, the index counting from 0.
#pragma once

#include <string>
#include <vector>

namespace fwc {

// "HKEY_CURRENT_USER\Software\<maker>\<application title>".
std::string ProfileRootKey();

// By names: the section is a key below the program's key.
int GetProfileInt(const std::string &section, const std::string &entry, int default_value);
bool WriteProfileInt(const std::string &section, const std::string &entry, int value);
std::string GetProfileString(const std::string &section, const std::string &entry,
                             const std::string &default_value);
bool WriteProfileString(const std::string &section, const std::string &entry,
                        const std::string &text);

// By string-table numbers.
int GetProfileIntById(int section_id, int entry_id, int default_value);
bool WriteProfileIntById(int section_id, int entry_id, int value);
std::string GetProfileStringById(int section_id, int entry_id, const std::string &default_value);
bool WriteProfileStringById(int section_id, int entry_id, const std::string &text);
// Empties the array, then appends the stored items (missing ones take the
// default); returns the count.
size_t GetProfileUIntArrayById(int section_id, int entry_id, std::vector<unsigned> &array,
                               unsigned default_value);
bool WriteProfileUIntArrayById(int section_id, int entry_id, const std::vector<unsigned> &array);

// Registry values by key path (Registry.h path form).
// The text value, or the default when it is missing or empty.
std::string GetRegistryString(const std::string &key_path, const std::string &value_name,
                              const std::string &default_value);
// The 32-bit value, or the default on any error.
unsigned GetRegistryUns32(const std::string &key_path, const std::string &value_name,
                          unsigned default_value);
// The SDK's application key: string 234 with the maker's name and the SDK
// application name.
std::string GetAppRegistryKey();
// The text value under the application key read as a decimal integer, or
// the default when it is empty or no number.
int GetAppRegistryInt(const std::string &value_name, int default_value);

}  // namespace fwc
