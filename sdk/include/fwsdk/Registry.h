/* Registry access by text paths, the process-wide registry identifiers and
 * shell shortcuts.
 *
 * A registry path is a root name, '\' and the key path, whose parts are
 * separated by '\' ("HKEY_CURRENT_USER\Software\Acme"); operations on a value
 * take the key path and the value name apart. Paths hold at most 511
 * characters (512-byte buffers); a longer path is refused with 4. Root names
 * are matched without case; a name that is none of the four is searched for
 * the alias words USERS, ROOT, CLASSES, USER, CURRENT, LOCAL, MACHINE in this
 * order ("current_user" is HKEY_CURRENT_USER, "HKCU" is no root).
 *
 * Every operation opens the shared registry store for the call only, so a
 * change made by another process is seen at once.
 *
 * Shell shortcuts are Desktop Entry files (.desktop) written at the path the
 * caller gives. */
#ifndef FWSDK_REGISTRY_H
#define FWSDK_REGISTRY_H

#include <fwsdk/Base.h>
#include <fwsdk/Stream.h>

FWSDK_EXTERN_C_BEGIN

/* Size of a registry path buffer (511 characters and the NUL). */
#define WinOSRegistry_PathSize 512

/* Size of the text WinOSRegistry_GetIDString writes (38 characters, NUL). */
#define WinOSRegistry_IDStringSize 39

/* The four roots, with the numbers Windows gives their handles. */
typedef uint32_t WinOSRegistryRoot;
#define WinOSRegistryRoot_ClassesRoot 0x80000000u  /* HKEY_CLASSES_ROOT */
#define WinOSRegistryRoot_CurrentUser 0x80000001u  /* HKEY_CURRENT_USER */
#define WinOSRegistryRoot_LocalMachine 0x80000002u /* HKEY_LOCAL_MACHINE */
#define WinOSRegistryRoot_Users 0x80000003u        /* HKEY_USERS */

/* A 16-byte globally unique identifier. */
typedef struct WinOSGUID {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
} WinOSGUID;

/* The identifier slots, 0 to 2; slot 0 holds the GUID given at start-up. */
typedef int WinOSRegistryID;
#define WinOSRegistry_IDCount 3

/* What a listing holds. 4 or 8 imply 2; value lines are written only for the
 * types 4 and 8 select. */
typedef uint32_t WinOSRegistryListFlags;
enum {
  WinOSRegistryList_Keys = 1,    /* "<root>\<key path>\" lines */
  WinOSRegistryList_Values = 2,  /* "<root>\<key path>\<value name>" lines */
  WinOSRegistryList_Strings = 4, /* REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ */
  WinOSRegistryList_Numbers = 8  /* REG_DWORD, REG_DWORD_BIG_ENDIAN */
};

/* ---- Identifiers ---- */

/* Empties the three slots, then puts a copy of the GUID (when given) in
 * slot 0. */
FWSDK_API void WinOSRegistry_Init(const WinOSGUID *guid);
/* Empties the slots. */
FWSDK_API void WinOSRegistry_Exit(void);
/* Stores a copy of the GUID in the slot; NULL empties it. 5 when a GUID is
 * given and the slot already holds one; 4 for a slot outside 0-2. */
FWSDK_API Err WinOSRegistry_SetID(WinOSRegistryID slot, const WinOSGUID *guid);
/* The slot's GUID, NULL when empty (or outside 0-2). */
FWSDK_API const WinOSGUID *WinOSRegistry_GetID(WinOSRegistryID slot);
/* "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hexadecimal) into out
 * (WinOSRegistry_IDStringSize bytes); returns out, or NULL for an empty
 * slot. */
FWSDK_API char *WinOSRegistry_GetIDString(WinOSRegistryID slot, char *out);

/* ---- Path text ---- */

/* Joins the parts (a NULL ends the list) with '\' into out (512 bytes) and
 * returns out. A part that would not fit within 511 characters is reported
 * through Error and it and the parts after it are left out. */
FWSDK_API char *WinOSRegistry_BuildPath(char *out, ...) __attribute__((sentinel));
/* first '\' second (no second '\' when first ends with one) into out (512
 * bytes; it may be either input). 0; 4 (out emptied) when the result would
 * exceed 511 characters. */
FWSDK_API Err WinOSRegistry_CatPath(const char *first, const char *second, char *out);
/* Splits at the last '\': the key before it and the last part after it
 * (without a '\' the key is the whole path and the last part empty). Either
 * out (512 bytes) may be NULL. 0; 4 (outs emptied) for a path over 511
 * characters. */
FWSDK_API Err WinOSRegistry_SplitPath(const char *path, char *key, char *last);
/* The root a name stands for (see above); 0 when none. */
FWSDK_API WinOSRegistryRoot WinOSRegistry_StringToHKEY(const char *name);
/* "HKEY_CLASSES_ROOT" ... for a root, NULL for anything else. */
FWSDK_API const char *WinOSRegistry_HKEYToString(WinOSRegistryRoot root);

/* ---- Values ---- */

/* 1 when the key exists and, when a value name is given, it has that value;
 * else 0. */
FWSDK_API int WinOSRegistry_EntryExists(const char *key_path, const char *value_name);
/* Creates the key when missing, then stores the text as REG_SZ (with its
 * NUL) or, for NULL, deletes the value (8 when it does not exist). 4 for a
 * malformed path. */
FWSDK_API Err WinOSRegistry_SetStringEntry(const char *key_path, const char *value_name,
                                           const char *text);
/* Reads a REG_SZ or REG_EXPAND_SZ value as stored (no expansion) into
 * buffer. 4 for a malformed path or a value of another type; 8 when the key
 * or the value does not exist; 10 (nothing copied) when the text and its NUL
 * do not fit in size bytes. */
FWSDK_API Err WinOSRegistry_GetStringEntry(const char *key_path, const char *value_name,
                                           uint32_t size, char *buffer);
/* Reads a REG_DWORD, or a REG_DWORD_BIG_ENDIAN in the processor's order.
 * Results as WinOSRegistry_GetStringEntry. */
FWSDK_API Err WinOSRegistry_GetUns32Entry(const char *key_path, const char *value_name,
                                          uint32_t *value);
/* A string value of HKEY_CURRENT_USER\Software\<company>\<application>\<sub
 * key>, with the names given at start-up. 6 when no company name was given;
 * 8 when the key or value does not exist. */
FWSDK_API Err WinOSRegistry_GetApplicationStringEntry(const char *sub_key, const char *value_name,
                                                      uint32_t size, char *buffer);
/* Saves the value's current text (8 when it does not exist) under the same
 * name in the backup key, then sets the new text; when that fails the saved
 * copy is deleted again and the error returned. */
FWSDK_API Err WinOSRegistry_SetSaveStringEntry(const char *key_path, const char *backup_path,
                                               const char *value_name, const char *text);
/* Sets the text saved in the backup key in the key, then deletes the saved
 * copy (a failure of that deletion is ignored). */
FWSDK_API Err WinOSRegistry_SetRestoreStringEntry(const char *backup_path, const char *key_path,
                                                  const char *value_name);
/* "<key>\<name>" deletes the value name of the key; "<key>\" (a trailing
 * '\') deletes the key with all its sub-keys. 1 for a path without '\'. */
FWSDK_API Err WinOSRegistry_DeleteEntry(const char *path);
/* Deletes the key and all its sub-keys. 4 for a malformed or empty key
 * path; 1 when the key cannot be opened or deleted. */
FWSDK_API Err WinOSRegistry_DeleteKey(const char *key_path);

/* ---- Listings ---- */

/* Lists the sub-keys of a key at every depth (not the key's own values) into
 * a temporary file and returns it as a stream positioned at its start. The
 * path "\" or "" lists the four roots (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER,
 * HKEY_LOCAL_MACHINE, HKEY_USERS). 4 when neither keys nor values are asked
 * for or for a malformed path. */
FWSDK_API Err WinOSRegistry_StartList(const char *key_path, WinOSRegistryListFlags flags,
                                      Stream **stream);
/* The next line (at most 511 characters, line end removed) into buffer (512
 * bytes); 9 at the end. */
FWSDK_API Err WinOSRegistry_IterateList(Stream *stream, char *buffer);
/* Closes the listing, which deletes its file. */
FWSDK_API void WinOSRegistry_EndList(Stream *stream);

/* ---- Shell shortcuts ---- */

/* WinOSShortcut_CreateDOS with the target, shortcut path and icon file
 * converted from SDK paths to native paths. */
FWSDK_API Err WinOSShortcut_Create(const char *target, const char *arguments,
                                   const char *shortcut_path, const char *description,
                                   const char *icon_file, int icon_index);
/* Writes a Desktop Entry file at the shortcut path (native, used as given,
 * at most 259 characters) that starts the target with the arguments (split
 * into words by the Windows command-line rules); the description becomes its
 * Comment, the icon file its Icon. The icon index has no meaning here. 4 for
 * a control character in any text; 1 when the file cannot be written; 0. */
FWSDK_API Err WinOSShortcut_CreateDOS(const char *target, const char *arguments,
                                      const char *shortcut_path, const char *description,
                                      const char *icon_file, int icon_index);
/* A shell shortcut (not a file-system link) at link_path that starts target:
 * WinOSShortcut_Create(target, NULL, link_path, NULL, NULL, 0). */
FWSDK_API Err File_Link(const char *target, const char *link_path);

FWSDK_EXTERN_C_END

#endif /* FWSDK_REGISTRY_H */
