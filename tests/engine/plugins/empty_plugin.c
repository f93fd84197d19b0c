/* A plug-in that registers no class: the loader must unload it again. */
#include "plugin_log.h"

__attribute__((constructor)) static void empty_loaded(void) { plugin_log("load empty"); }
__attribute__((destructor)) static void empty_unloaded(void) { plugin_log("unload empty"); }
