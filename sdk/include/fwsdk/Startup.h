/* The autostart entry: puts the running program into the user's start-up
 * folder (standard folder 5, the desktop's autostart folder) so that it
 * starts hidden at log-on, or takes it out again.
 *
 * The entry is the shell shortcut "<application name>- Autostart.desktop"
 * (the name and "- Autostart" joined without a blank; desktop sessions start
 * only files ending in ".desktop"), starting the program with the argument
 * " /hidden" and described as "<application name> - Autostart". */
#ifndef FWSDK_STARTUP_H
#define FWSDK_STARTUP_H

#include <fwsdk/Base.h>

FWSDK_EXTERN_C_BEGIN

/* Creates (or replaces) the entry for the running program
 * (Process_GetPathname) through WinOSShortcut_Create without an icon file.
 * Errors of the folder lookup, the program path, the path text (10) and the
 * shortcut are returned. */
FWSDK_API Err Startup_InstallSelf(void);
/* Deletes the entry (File_Unlink): 0; 8 when it does not exist. */
FWSDK_API Err Startup_UninstallSelf(void);

FWSDK_EXTERN_C_END

#endif /* FWSDK_STARTUP_H */
