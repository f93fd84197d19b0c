/* Dial-up networking: phone-book entries, their connection state, dialling
 * and hanging up.
 *
 * This system has no dial-up service: RemoteAccess_IsAvailable answers false
 * and every other call gives 6 (NotInited), or false for the predicates, as
 * when the dial-up library cannot be loaded.
 *
 * For tests, FWSDK_DIALUP_TEST_BACKEND=<file>, when set at the first call,
 * makes an in-process stand-in service available for the rest of the
 * process. Its phone book is read from <file> at every call, one line per
 * item:
 *   entry NAME [password]   an entry, with a stored password when the
 *                           word password follows
 *   connected NAME          the entry is connected from the start
 *   dead NAME               a connection of NAME that is no longer connected
 *   fail NAME               dialling NAME fails
 *   busy NAME               dialling NAME fails with "device in use"
 * Every dial and hang-up is appended to <file>.log as "dial NAME USER P"
 * (USER '-' when none is given; P '*' when a password is given, else '-')
 * and "hangup NAME". */
#ifndef FWSDK_DIALUP_H
#define FWSDK_DIALUP_H

#include <fwsdk/Base.h>

FWSDK_EXTERN_C_BEGIN

FWSDK_API int RemoteAccess_IsAvailable(void);
/* Clears size bytes, then the entry names, each followed by a NUL, the list
 * ended by a further NUL; names that do not fit are left out. */
FWSDK_API Err RemoteAccess_ListEntries(uint32_t size, char *buffer);
FWSDK_API int RemoteAccess_ValidEntry(const char *entry);
FWSDK_API int RemoteAccess_HasPassword(const char *entry);
FWSDK_API int RemoteAccess_IsConnected(const char *entry);
/* 0 when connected already or dialled; 1 when dialling failed. user and
 * password (may be NULL) replace the entry's own. */
FWSDK_API Err RemoteAccess_Connect(const char *entry, const char *user, const char *password);
FWSDK_API Err RemoteAccess_Disconnect(const char *entry);
/* Hangs up every connection that is not connected any more; 1 when one
 * could not be hung up within 3 s. */
FWSDK_API Err RemoteAccess_KillBadConnections(void);

FWSDK_EXTERN_C_END

#endif /* FWSDK_DIALUP_H */
