// The debugger-output stand-in: one sink for diagnostic lines.
// Silent unless FWSDK_DEBUG is set: "stderr" writes to standard error, any
// other value names a file that each line is appended to. The variable is
// read at every write, so a process (or a test) may redirect it at any time.
#pragma once

#include <cstddef>

namespace fwplat {

// Hands one already formatted line to the sink, exactly as given.
void debug_output(const char *text);

// An in-process hook that receives every line instead of the environment's
// sink; nullptr restores the environment's choice. For tests of code linked
// into the same image.
using DebugHook = void (*)(void *context, const char *text);
void set_debug_hook(DebugHook hook, void *context);

}  // namespace fwplat
