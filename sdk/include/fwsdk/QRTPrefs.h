/* The process-wide transfer preferences.
 *
 * One QRTPrefs record per process, loaded when the client system starts and
 * kept until it ends. The transfer engine reads single values from it and
 * the desktop program's preference pages edit it in place, always between
 * QRTPrefs_BeginAccess and QRTPrefs_EndAccess (one semaphore serialises all
 * access; it has no time-out, so never call BeginAccess while holding it).
 * Edits reach the preferences file and the shared proxy settings only with
 * QRTPrefs_Changed, called after QRTPrefs_EndAccess.
 *
 * The desktop program addresses the fields directly: the layout below is
 * part of the interface. Flags hold 0 or 1, modes 0 binary, 1 text, 2 by
 * extension; texts are NUL-terminated in their fixed buffers. The proxy
 * passwords are held in clear here and kept scrambled with the standard key
 * (Crypt.h) in the file; nothing writes them to the debug output. */
#ifndef FWSDK_QRTPREFS_H
#define FWSDK_QRTPREFS_H

#include <fwsdk/Base.h>

FWSDK_EXTERN_C_BEGIN

/* The record version written to the file; files of versions 1 and up are
 * read, a newer one is left unread (the defaults stay). */
#define QRTPREFS_VERSION 12

/* Sizes of the text buffers, the NUL included. */
#define QRTPREFS_PATH_SIZE 1024
#define QRTPREFS_TEXT_SIZE 256

typedef struct QRTPrefs {
  uint32_t version;                            /* QRTPREFS_VERSION */
  int32_t reserved_flag_1;                     /* stored, no reader */
  int32_t passive_mode;                        /* FTP data connections passive */
  int32_t single_connection;                   /* single-session FTP and HTTP */
  int32_t expand_compressed;                   /* expand compressed downloads */
  int32_t reserved_flag_2;                     /* stored, no reader */
  int32_t launch_installers;                   /* run downloaded installers */
  uint8_t upload_mode;                         /* 0, 1, 2 */
  int32_t ask_download_location;               /* ask for a destination */
  char download_folder[QRTPREFS_PATH_SIZE];    /* default: the desktop folder */
  int32_t overwrite;                           /* else a numbered name */
  int32_t use_upload_agent;                    /* attach the upload agent */
  char upload_agent_class[QRTPREFS_PATH_SIZE]; /* agent class of uploads */
  uint8_t download_mode;                       /* 0, 1, 2 */
  int32_t ask_schedule;                        /* ask for a schedule */
  uint8_t retry_count;                         /* attempts of a transfer entry */
  uint8_t retry_delay;                         /* minutes between attempts */
  int32_t dial_up;                             /* use dial-up networking */
  char dial_up_entry[QRTPREFS_PATH_SIZE];      /* phone-book entry name */
  int32_t hang_up_after;                       /* hang up when done */
  int32_t upgrade_check;                       /* check for upgrades */
  uint32_t upgrade_interval;                   /* days between checks */
  Time last_upgrade_check;                     /* only the seconds are stored */
  char email[QRTPREFS_TEXT_SIZE];              /* anonymous FTP password */
  int32_t security;                            /* enable secure connections */
  int32_t secure_only;                         /* refuse insecure servers */
  int32_t tunnel;                              /* tunnel mode */
  int32_t prompt_unknown_ca;                   /* ask before accepting an unknown CA */
  int32_t reject_unknown_ca;                   /* refuse an unknown CA */
  char certificate_file[QRTPREFS_PATH_SIZE];   /* client certificate */
  char key_file[QRTPREFS_PATH_SIZE];           /* client key */
  int32_t use_entrust;                         /* use the Entrust client library */
  char entrust_ini[QRTPREFS_PATH_SIZE];        /* Entrust configuration path */
  int32_t use_proxy;                           /* proxies enabled */
  uint32_t ftp_firewall_type;                  /* ProxyFirewallType (one byte in the file) */
  char ftp_proxy_host[QRTPREFS_TEXT_SIZE];
  uint16_t ftp_proxy_port;
  char ftp_proxy_user[QRTPREFS_TEXT_SIZE];
  char ftp_proxy_password[QRTPREFS_TEXT_SIZE]; /* scrambled in the file */
  char http_proxy_user[QRTPREFS_TEXT_SIZE];
  char http_proxy_password[QRTPREFS_TEXT_SIZE]; /* scrambled in the file */
  char http_proxy_host[QRTPREFS_TEXT_SIZE];
  uint16_t http_proxy_port;
  char socks_host[QRTPREFS_TEXT_SIZE];
  uint16_t socks_port;
  char socks_user[QRTPREFS_TEXT_SIZE];
  char socks_password[QRTPREFS_TEXT_SIZE];   /* scrambled in the file */
  char proxy_exceptions[QRTPREFS_PATH_SIZE]; /* hosts that bypass the proxies */
  char text_extensions[QRTPREFS_PATH_SIZE];  /* sent in text mode under mode 2 */
} QRTPrefs;

/* Waits without a time-out for the preferences and returns the record for
 * reading or editing in place; NULL while the preferences are not loaded. */
FWSDK_API QRTPrefs *QRTPrefs_BeginAccess(void);
/* Ends an access: 0; 6 while the preferences are not loaded; 10 when no
 * access was open. */
FWSDK_API Err QRTPrefs_EndAccess(void);
/* Saves the record (when saving is enabled) and pushes the proxy settings
 * into the shared proxy; called outside BeginAccess/EndAccess. The file is
 * replaced whole, so it holds either the old or the new record. 0; 6 while
 * the preferences are not loaded; 10 when a proxy password is too long to be
 * stored scrambled (more than 191 characters); the error of getting the
 * file's folder, of the standard key or of writing the file. On an error
 * nothing is written and the proxy settings are not pushed. */
FWSDK_API Err QRTPrefs_Changed(void);

/* Enables (the default) or disables writing of the preferences file. */
FWSDK_API void QRTPrefs_EnableSavePrefFile(int flag);

FWSDK_EXTERN_C_END

#endif /* FWSDK_QRTPREFS_H */
