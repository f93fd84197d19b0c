/*
 * Asks the password database for a name first and reads the environment only when that gives none.
 */
#include "platform/user_name.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace fwplat {

std::string user_name() {
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd *found = nullptr;
  // pw_name points into buffer; the returned string is a copy, so it outlives this call.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_name != nullptr && found->pw_name[0] != '\0')
    return found->pw_name;
  for (const char *variable : {"USER", "LOGNAME"}) {
    const char *value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return std::string();
}

}  // namespace fwplat
