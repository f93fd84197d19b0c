/* Proxy settings consulted by the protocol clients before they connect.
 *
 * A Proxy holds three slots, one enabled word and a list of host fragments
 * that bypass every proxy. A NULL Proxy, a disabled one or an unset slot
 * means a direct connection.
 *
 * Slots by number:
 *   0 (Proxy_SlotHTTP)   HTTP proxy, asked by the HTTP client;
 *   1 (Proxy_SlotFTP)    FTP proxy or firewall, asked by the FTP client; its
 *                        flags hold the FTP login type (ProxyFirewallType);
 *   2 (Proxy_SlotSOCKS)  SOCKS5 proxy, asked by the sockets.
 * Slot numbers outside 0-2 are ignored by the setters and answered with "no
 * proxy" by the queries.
 *
 * Passwords are kept scrambled with the standard key (Crypt.h) and are never
 * written to the debug output. A slot holds at most 63 characters of user
 * and 63 of plain password, a server text and the exclusion list at most
 * 1,023 characters each; longer texts are refused with 10 (Exceed) and leave
 * the record unchanged.
 *
 * Exclusions: the text is split at ',', ';', blank, line feed and tab; a
 * host is excluded (reached directly) when any of the tokens occurs anywhere
 * in its name without regard to ASCII case, so "corp" excludes both
 * "files.corp.example" and "mycorp". An empty list excludes nothing.
 *
 * Sharing and threads: the record is reference-counted (Proxy_Reference,
 * Proxy_Delete; the count is atomic). One process-wide Proxy is filled by
 * the thread that applies the preferences and read by every thread that
 * connects; a mutex inside the record guards all its fields, and every call
 * below takes it, so a change shows at the next query. Texts handed out as
 * pointers into the record (Proxy_GetAddress, Proxy_CheckAddress) stay
 * valid while the caller holds a reference, but their content changes when
 * that slot's server is set again. SDK code that connects while the
 * settings may change takes a copy made under the lock instead
 * (fwsdk::proxy_route in net/proxy_internal.h). */
#ifndef FWSDK_PROXY_H
#define FWSDK_PROXY_H

#include <fwsdk/Base.h>

FWSDK_EXTERN_C_BEGIN

typedef struct Proxy Proxy;

/* Declared with its modes in Traverse.h. */
typedef struct Traverse Traverse;

enum { Proxy_SlotHTTP = 0, Proxy_SlotFTP = 1, Proxy_SlotSOCKS = 2, Proxy_SlotCount = 3 };

/* Sizes of a slot's texts, the NUL included. The password buffer holds the
 * scrambled text of at most 63 plain characters. */
#define PROXY_USER_SIZE 64
#define PROXY_PASSWORD_SIZE 85
#define PROXY_SERVER_SIZE 1024
#define PROXY_EXCLUSIONS_SIZE 1024

/* FTP login type in the flags of slot 1 (the commands sent for each are the
 * FTP client's). */
typedef int ProxyFirewallType;
enum {
  ProxyFirewall_UserAtHost = 0,          /* USER userID@host */
  ProxyFirewall_LoginThenUserAtHost = 1, /* USER fireID | PASS firePW | USER userID@host */
  ProxyFirewall_Site = 2,                /* SITE host */
  ProxyFirewall_Open = 3,                /* OPEN host */
  ProxyFirewall_UserAtFireAtHost = 4,    /* USER userID@fireID@host | PASS userPW@firePW */
  ProxyFirewall_FireAtHostThenLogin = 5, /* USER fireID@host | PASS firePW, then the login */
  ProxyFirewall_UserAtHostAccount = 6    /* USER userID@host fireID | PASS userPW | ACCT firePW */
};

/* A cleared record: disabled, one owner, empty slots with port 0 and flags
 * 0, no exclusions. NULL when out of memory. */
FWSDK_API Proxy *Proxy_New(void);

/* Adds a reference and returns proxy (NULL is ignored and returned). */
FWSDK_API Proxy *Proxy_Reference(Proxy *proxy);

/* Drops a reference; the last one frees the record. NULL is ignored. */
FWSDK_API void Proxy_Delete(Proxy *proxy);

/* Sets the enabled word (0 off) and returns it. */
FWSDK_API int Proxy_SetEnabled(Proxy *proxy, int flag);
/* The enabled word; 0 for NULL. */
FWSDK_API int Proxy_IsEnabled(Proxy *proxy);

/* Sets a slot's server (NULL or "" empties it) and port. 4 for a port
 * outside 1-65535 (0 is accepted only with an empty server, as a cleared
 * slot has), 10 for a server longer than 1,023 characters; the slot is then
 * unchanged. 0 for a slot outside 0-2 (nothing is done). */
FWSDK_API Err Proxy_SetServer(Proxy *proxy, int slot, const char *server, int port);

/* Sets the exclusion list (NULL empties it); 10 when longer than 1,023
 * characters, the list then unchanged. */
FWSDK_API Err Proxy_SetExclusions(Proxy *proxy, const char *text);

/* Sets a slot's user and password (NULL empties either); the password is
 * stored scrambled. 10 when the user or the password is longer than 63
 * characters, or the Err of a failure to get the standard key (reported
 * through Error); the slot is then unchanged. 0 for a slot outside 0-2. */
FWSDK_API Err Proxy_SetUser(Proxy *proxy, int slot, const char *user, const char *password);

/* Copies a slot's user and plain password into buffers of PROXY_USER_SIZE
 * (64) bytes each; either may be NULL. A slot outside 0-2 leaves the outs
 * untouched and gives 0. When the password cannot be unscrambled (no
 * standard key) the password out holds "" and the key's Err is returned. */
FWSDK_API Err Proxy_GetUser(Proxy *proxy, int slot, char *user, char *password);

/* A slot's flags; 0 for a NULL proxy or a slot outside 0-2. */
FWSDK_API int Proxy_GetFlags(Proxy *proxy, int slot);
FWSDK_API void Proxy_SetFlags(Proxy *proxy, int slot, int flags);

/* 0 for a NULL proxy, a slot outside 0-2, or an enabled proxy whose slot
 * has no server; otherwise the enabled word. *server (may be NULL) is set to
 * the record's own text only when the slot has a server; *port (may be
 * NULL) always, except for a NULL proxy or a bad slot. */
FWSDK_API int Proxy_GetAddress(Proxy *proxy, int slot, const char **server, int *port);

/* Where to connect for host:port. 1 with the slot's server (the record's own
 * text) and port when the proxy is non-NULL and enabled, the slot is 0-2 and
 * has a server, and host is not excluded; otherwise 0 with host and port
 * themselves. */
FWSDK_API int Proxy_CheckAddress(Proxy *proxy, int slot, const char *host, int port,
                                 const char **connect_host, int *connect_port);

/* 1 when the proxy is enabled, host is not excluded, slot is 0 or 1 and
 * that slot's server text (compared exactly) and port equal slot 0's: an ftp
 * URL may then be fetched through the HTTP proxy. */
FWSDK_API int Proxy_UsesHTTP(Proxy *proxy, int slot, const char *host);

/* Reads or writes the record 'pxdt' (version 2): enabled, the slot count
 * and per slot server, port, user, scrambled password and flags. The
 * exclusion list and the references are not stored: a record read back has
 * no exclusions. In Read mode *proxy receives a new record (Proxy_New); in
 * Write mode *proxy is written. A stored version above 2 gives 8. */
FWSDK_API Err Traverse_Proxy(Traverse *traverse, Proxy **proxy);

FWSDK_EXTERN_C_END

#endif /* FWSDK_PROXY_H */
