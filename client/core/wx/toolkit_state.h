// What the window toolkit has done so far in this process, and what its
// teardown need not do because of it.
#pragma once

namespace fwc {

// Whether nothing has been drawn or styled yet: the toolkit has never made
// its settings, which every window, control and tray icon needs (a run
// without windows whose Manager window nobody asked for).
bool ToolkitMadeNoWindow();

// Call just before the toolkit's teardown. The teardown of the toolkit's
// system settings makes the settings (loading the whole theme, about 30 ms)
// only to disconnect from them; when no window ever made them there is
// nothing to disconnect, and that one step is left out.
void LeaveOutUnusedToolkitTeardown();

}  // namespace fwc
