// Server statistics: the switch that decides whether the statistics files
// are written.
#include "engine/server_stats.h"

#include <atomic>

namespace {
std::atomic<bool> g_save_enabled{true};
}  // namespace

void iServerStats_EnableSave(int flag) { g_save_enabled.store(flag != 0); }
