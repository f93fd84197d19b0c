/* Browse options: the connection settings the folder browser uses for
 * every server session (security, dial-up, the anonymous FTP password, the
 * default destination, passive mode, single connection and the proxy).
 *
 * One process-wide default set exists from FluxOptions_Init (called by
 * FluxBrowserSystem_Init) to FluxOptions_Exit; FluxOptions_New and
 * FluxOptions_Default hand it out with a new reference, so a setter called
 * on it changes what every later session sees. A change takes effect for
 * connections opened after it.
 *
 * Threads: the desktop program changes a set on its user-interface thread
 * while session threads read it; every call below takes the options lock,
 * texts are copied out under it, so no reader sees a text that a setter
 * frees. A NULL set gives 20 (Parameter) from the calls that return an Err,
 * 0 or NULL from the others. */
#ifndef FWSDK_FLUXOPTIONS_H
#define FWSDK_FLUXOPTIONS_H

#include <fwsdk/Base.h>
#include <fwsdk/Proxy.h>

FWSDK_EXTERN_C_BEGIN

typedef struct FluxOptions FluxOptions;

/* Declared with its modes in Traverse.h. */
typedef struct Traverse Traverse;

/* Size of the text buffers of the caller's records and of the getters'
 * outputs, the NUL included. */
#define FLUX_OPTIONS_TEXT_SIZE 1024

typedef struct FluxSecurityOptions {
  int32_t security_on;
  int32_t secure_only;
  int32_t tunnel;
  char certificate_file[FLUX_OPTIONS_TEXT_SIZE];
  char key_file[FLUX_OPTIONS_TEXT_SIZE];
  int32_t use_entrust;
  char entrust_ini_path[FLUX_OPTIONS_TEXT_SIZE];
} FluxSecurityOptions;

typedef struct FluxRemoteAccessOptions {
  int32_t dialup_on;
  int32_t hang_up_after;
  char dialup_entry[FLUX_OPTIONS_TEXT_SIZE];
} FluxRemoteAccessOptions;

/* Sets up the default set: security on, the built-in anonymous e-mail
 * placeholder as anonymous password, "file://" followed by the desktop
 * folder as default destination, everything else off or empty. 3 when out
 * of memory; the desktop folder lookup's error (the set then has no
 * default destination). Calling it again starts the set afresh. */
FWSDK_API Err FluxOptions_Init(void);
/* Frees the default set's texts and drops its proxy. */
FWSDK_API void FluxOptions_Exit(void);

/* Both return the default set with a new reference. */
FWSDK_API FluxOptions *FluxOptions_Default(void);
FWSDK_API FluxOptions *FluxOptions_New(void);
/* Adds a reference; returns options. */
FWSDK_API FluxOptions *FluxOptions_Reference(FluxOptions *options);
/* Drops a reference; a set whose count reaches 0 is freed (texts, proxy,
 * record). The default set is only freed by FluxOptions_Exit. */
FWSDK_API void FluxOptions_Dispose(FluxOptions *options);

/* Copies the flags and the three texts (an empty text becomes none); 3
 * when out of memory (the set then unchanged). */
FWSDK_API Err FluxOptions_SetSecurity(FluxOptions *options, const FluxSecurityOptions *security);
/* Fills the record: texts cut at 1,024 bytes, "" when none. */
FWSDK_API Err FluxOptions_GetSecurity(FluxOptions *options, FluxSecurityOptions *security);
FWSDK_API Err FluxOptions_SetRemoteAccess(FluxOptions *options,
                                          const FluxRemoteAccessOptions *access);
FWSDK_API Err FluxOptions_GetRemoteAccess(FluxOptions *options, FluxRemoteAccessOptions *access);

/* Texts are replaced (NULL or "" leaves none) and read back into buffers
 * of FLUX_OPTIONS_TEXT_SIZE bytes, cut there, "" when none. */
FWSDK_API Err FluxOptions_SetAnonymousPassword(FluxOptions *options, const char *text);
FWSDK_API Err FluxOptions_GetAnonymousPassword(FluxOptions *options, char *out);
FWSDK_API Err FluxOptions_SetDefaultDestURL(FluxOptions *options, const char *text);
FWSDK_API Err FluxOptions_GetDefaultDestURL(FluxOptions *options, char *out);

FWSDK_API void FluxOptions_SetPASVMode(FluxOptions *options, int flag);
FWSDK_API int FluxOptions_IsPASVMode(FluxOptions *options);
FWSDK_API void FluxOptions_UseSingleConnection(FluxOptions *options, int flag);
FWSDK_API int FluxOptions_IsSingleConnection(FluxOptions *options);

/* Releases the old proxy reference and takes one on proxy (NULL allowed). */
FWSDK_API void FluxOptions_SetProxyData(FluxOptions *options, Proxy *proxy);
/* A new reference to the set's proxy, or NULL. */
FWSDK_API Proxy *FluxOptions_GetProxyData(FluxOptions *options);

/* The serializer's routine of a set: Version 1, then Bool security on,
 * Bool secure only, Bool tunnel, BString certificate file, BString key
 * file, Bool dial-up on, Bool hang up after, BString dial-up entry,
 * BString anonymous password, BString default destination, Bool use
 * Entrust, BString Entrust ini path, Bool passive mode, Bool single
 * connection and the proxy record ('pxdt'; an empty disabled one for a set
 * without proxy). The reference count is not stored. Read and New make a
 * new set with one reference in *options; Delete drops *options' reference;
 * Init sets *options to NULL. A stored version above 1 gives 8. */
FWSDK_API Err Traverse_FluxOptions(Traverse *traverse, FluxOptions **options);

FWSDK_EXTERN_C_END

#endif /* FWSDK_FLUXOPTIONS_H */
