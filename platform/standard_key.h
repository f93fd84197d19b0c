// The standard key: the 256 bytes under which the system scrambles stored
// passwords and password-carrying URLs. It is made once per user, from the
// kernel's random source, and kept in the application-data folder:
//
//   $XDG_CONFIG_HOME/<company>/standard.key      (XDG_CONFIG_HOME defaults to
//                                                 $HOME/.config)
//
// with <company> the shared company folder of the registry store, so every
// program of the user (the SDK, the desktop program, setupcmd) finds the same
// key. The file has mode 0600 and its folder 0700.
//
// A first use creates the key in a temporary file beside the final name
// (O_CREAT|O_EXCL, written and synced) and links it to the final name; when
// another process got there first (EEXIST) its key is read and used, so any
// number of concurrent first uses end with one key.
//
// A key file that is there but cannot be used (not a regular file, a symbolic
// link, another owner, any group or other permission bit, a size other than
// 256 bytes, a read failure) is an error and is left alone: making a new key
// in its place would make every text scrambled under the old one unreadable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fwplat {

constexpr size_t kStandardKeySize = 256;

// The key file's path for the current user (see above).
int standard_key_path(std::string *out);

// Reads the key file at path into key, creating the key first when the file
// does not exist (its folder must exist). 0 on success. Failures: 13 for a
// file of the wrong kind, owner or mode, 1 for a file of the wrong size, or
// the errno mapping of a failed call; *problem (when not null) then says what
// was wrong, in a few words without any key bytes.
int load_or_create_standard_key(const std::string &path, uint8_t key[kStandardKeySize],
                                std::string *problem);

// The user's standard key: the folder is made when missing (0700), then
// load_or_create_standard_key on standard_key_path(). *path (when not null)
// receives the file's path for messages.
int standard_key(uint8_t key[kStandardKeySize], std::string *path, std::string *problem);

}  // namespace fwplat
