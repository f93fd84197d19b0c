// The /log and preference switches applied to the running program: the
// transfer preferences edited in place, the browse options, and the two
// profile values they touch.
#pragma once

#include "core/command_line.h"

namespace fwc {

// Applies /log and the switches 13-46; the texts of /prefRetries,
// /prefDefPath and /prefFireType are used once and emptied. day_log is the
// application's day-log flag.
void ApplyPreferenceOptions(CommandLineOptions &options, int &day_log);

}  // namespace fwc
