// Registry access shared by the commands: the registry store every program of
// the system reads, the root key names, and file associations.
#pragma once

#include <string>

namespace setupcmd {

// The program an association in HKEY_CLASSES_ROOT gives for the file's
// extension (the first word of its Shell\Open\Command), with %NAME%
// environment strings expanded for REG_EXPAND_SZ commands. False when the
// file has no extension or the extension no association.
bool associated_program(const std::string &file, std::string &program);

}  // namespace setupcmd
