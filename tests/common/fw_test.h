// Shared helpers of the test suites.
#pragma once

#include <string>

namespace fwtest {

// The current test's private folder; HOME, the XDG folders, TMPDIR and the
// registry file all lie inside it.
const std::string &sandbox();

// Everything the SDK wrote to its debugger output since the test started (or
// since the last call), and empties the capture.
std::string take_debug_output();

// Writes a file inside the sandbox (path relative to it) and returns its
// absolute path.
std::string write_sandbox_file(const std::string &relative, const std::string &content);

}  // namespace fwtest
