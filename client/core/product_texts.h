// The product's title and version texts of the About dialog and the window
// captions.
#pragma once

#include <cstdint>
#include <string>

namespace fwc {

// The product name (string 222), followed by a blank and the security
// layer's title suffix when it has one.
std::string GetProductTitle();

// The product version's two 32-bit words: major and minor in the high and
// low words of the first, the high word (if any) and the build in the
// second. "Version %d.%d (build %d)", or "Version %d.%d.%d (build %d)" when
// the second word's high half is not 0.
std::string FormatVersionString(uint32_t most_significant, uint32_t least_significant);

// The running program's version text; empty, as the program carries no
// version resource of its own on this system.
std::string GetVersionString();

// The hook of the browser set-up steps: does nothing, 0.
int RunSetupAction(const std::string &name);

}  // namespace fwc
