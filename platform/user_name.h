// The login name of the user running the program.
#pragma once

#include <string>

namespace fwplat {

// The password database's name for the real user id; when it has none, $USER,
// else $LOGNAME; "" when none of them gives a name.
std::string user_name();

}  // namespace fwplat
