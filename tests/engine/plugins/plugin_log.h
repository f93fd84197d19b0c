/* The plug-in fixtures note their loading and unloading, one line each, in
 * the file named by FWTEST_PLUGIN_LOG, so tests see what the loader did. */
#ifndef FWTEST_PLUGIN_LOG_H
#define FWTEST_PLUGIN_LOG_H

#include <stdio.h>
#include <stdlib.h>

static void plugin_log(const char *line) {
  const char *path = getenv("FWTEST_PLUGIN_LOG");
  if (path == NULL) return;
  FILE *file = fopen(path, "a");
  if (file == NULL) return;
  fprintf(file, "%s\n", line);
  fclose(file);
}

#endif
