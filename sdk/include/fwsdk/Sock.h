/* TCP sockets as streams of type 'sock'.
 *
 * A Sock is its own Stream: every protocol above reads and writes it through
 * the stream framework (Sock_Read and Sock_Write are Stream_Read and
 * Stream_Write on it). Sockets behave as blocking; every wait is bounded by
 * the socket's read or write time-out (61,000 ms unless set) and gives 15
 * (Timeout) when nothing happens in time.
 *
 * Addresses and ports that come out of a socket (Sock_GetSockName,
 * Sock_GetPeerName) are in network byte order: an address of 4 bytes in a
 * uint32_t, a port of 2 bytes in a uint16_t. Ports given to Connect, Bind
 * and Listen are plain numbers.
 *
 * Connections go through the SOCKS5 proxy of slot 2 of the socket's Proxy
 * when it names one (Sock_SetGlobalProxyData gives new sockets their Proxy).
 * When dial-up is enabled (Sock_SetRemoteAccess) the configured entry is
 * dialled before the first name lookup and hung up after the last socket.
 *
 * Threads: a Sock is used by one thread at a time. Sock_Close from another
 * thread ends a call blocked in that socket at once (it returns 14, Cancel)
 * and closes the descriptor only once no call is inside it. A close after a
 * completed exchange is graceful (the peer gets all data sent, then the end
 * of the connection); a close that interrupts a call, or follows a failed
 * read or write, is abortive. A socket that never carried a byte (a
 * listener, an unused connection) closes at once.
 *
 * Socket errors map to SDK codes: refused 13, reset or not connected 6,
 * aborted 9, time-out 15, network down or unreachable 2, host not found 8,
 * lookup to retry 16, address in use 7, no descriptors or buffers 3,
 * interrupted or closed 14, would block 11, others 1. */
#ifndef FWSDK_SOCK_H
#define FWSDK_SOCK_H

#include <fwsdk/Base.h>
#include <fwsdk/Proxy.h>
#include <fwsdk/Stream.h>

FWSDK_EXTERN_C_BEGIN

#define SOCK_STREAM_TYPE FWSDK_TAG('s', 'o', 'c', 'k')

/* Default read and write time-out of a new socket. */
#define SOCK_DEFAULT_TIMEOUT_MS 61000

/* Flags of a socket. */
enum {
  Sock_FlagOutOfBand = 1,   /* the next write is sent as urgent data */
  Sock_FlagListenSOCKS = 2, /* listen through the SOCKS proxy */
  Sock_FlagBindPending = 4  /* a SOCKS BIND is in place, its second reply to come */
};

/* Directions of Sock_Shutdown. */
enum { Sock_ShutdownReceive = 0, Sock_ShutdownSend = 1, Sock_ShutdownBoth = 2 };

typedef struct Sock Sock;

/* Creation and deletion. */
FWSDK_API Err Sock_NewCreate(Sock **sock);
/* Closes, frees the record and hangs up an idle dial-up line when asked;
 * returns the number of sockets still allocated. */
FWSDK_API int Sock_Delete(Sock *sock);
/* Closes the descriptor and keeps the record (reads and writes then give
 * 14); frees the SOCKS state and drops the Proxy. NULL is ignored. */
FWSDK_API Err Sock_Close(Sock *sock);
/* Receive buffer by kind: 0 unchanged, else size, or when size is 0, 1024
 * bytes for kind 1 and 4096 for others. *out receives sock. */
FWSDK_API Err Sock_NewBuffer(Sock *sock, int kind, int size, Sock **out);
FWSDK_API Err Sock_OpenConnect(const char *host, int port, Sock **sock);
FWSDK_API Err Sock_OpenConnectBuffer(int kind, const char *host, int port, Sock **sock);
FWSDK_API Err Sock_OpenListen(int port, int through_socks, Sock **sock);
FWSDK_API Err Sock_AcceptBuffer(Sock *listener, int kind, Sock **sock);

/* Connecting and listening. */
FWSDK_API Err Sock_Connect(Sock *sock, const char *host, int port);
/* NULL name: any local address and port; a name with port 0: 4 raw address
 * bytes (network order) bound with port 0; else the resolved name. */
FWSDK_API Err Sock_Bind(Sock *sock, const char *name, int port);
FWSDK_API Err Sock_SetupListen(Sock *sock, int port, int through_socks);
/* backlog 0 listens with 5. Listening here (not through SOCKS), a socket
 * not bound yet is first bound to port on any local address when port is
 * not 0 (7 when it is taken); port 0 listens on a free port the system
 * picks, and a bound socket keeps its address. */
FWSDK_API Err Sock_Listen(Sock *sock, const char *host, int port, int backlog);
/* Waits for a connection at most the listener's read time-out. */
FWSDK_API Err Sock_Accept(Sock *listener, Sock **sock);

/* Data and control. */
FWSDK_API Err Sock_Read(Sock *sock, uint32_t count, void *buffer, uint32_t *done);
FWSDK_API Err Sock_Write(Sock *sock, uint32_t count, const void *data, uint32_t *done);
/* Bytes ready to read; 0 on error. */
FWSDK_API uint32_t Sock_ReadAvail(Sock *sock);
/* 0 ready, 15 time-out, 14 closed meanwhile, else the socket's error. */
FWSDK_API Err Sock_SelectRead(Sock *sock, Time timeout);
FWSDK_API Err Sock_SelectWrite(Sock *sock, Time timeout);
/* The next write goes out as urgent data; returns sock. */
FWSDK_API Sock *Sock_OutOfBand(Sock *sock);
FWSDK_API Err Sock_Shutdown(Sock *sock, int how);
/* Each value in ms, -1 keeps the current one. */
FWSDK_API Err Sock_SetTimeouts(Sock *sock, int32_t read_ms, int32_t write_ms);
/* Non-blocking mode when on is exactly 1: reads and writes that cannot go on
 * at once give 11 (Block) after one bounded wait. */
FWSDK_API Err Sock_SetAsync(Sock *sock, int on);
/* SO_LINGER on with seconds, off for 0. */
FWSDK_API Err Sock_SetLinger(Sock *sock, int seconds);
/* Always 4; nothing is done. */
FWSDK_API Err Sock_SetKeepAlive(Sock *sock, int on);
/* Either out may be NULL. */
FWSDK_API Err Sock_GetSockName(Sock *sock, uint32_t *address, uint16_t *port);
/* For a socket through SOCKS, what the proxy reported. */
FWSDK_API Err Sock_GetPeerName(Sock *sock, uint32_t *address, uint16_t *port);
FWSDK_API int Sock_IsValid(Sock *sock);
FWSDK_API int Sock_IsSOCKS(Sock *sock);
FWSDK_API int Sock_GetDescriptor(Sock *sock);
FWSDK_API Stream *Sock_GetStream(Sock *sock);
/* The 'sock' stream under a stack of filter streams, or NULL. */
FWSDK_API Sock *Sock_FromStream(Stream *stream);

/* Proxy. */
/* Takes a reference to proxy (may be NULL) and gives it to every socket made
 * from now on; the previous global Proxy is dropped. Returns proxy. */
FWSDK_API Proxy *Sock_SetGlobalProxyData(Proxy *proxy);
/* 12 when the socket already runs through SOCKS. */
FWSDK_API Err Sock_SetProxyData(Sock *sock, Proxy *proxy);
/* The socket's Proxy with a new reference, or NULL. */
FWSDK_API Proxy *Sock_GetProxyData(Sock *sock);

/* Dial-up coupling. A NULL or empty entry switches automatic dial-up off;
 * an entry the dial-up service does not know gives 4; 5 while sockets exist
 * and the line the SDK dialled is still to be hung up. */
FWSDK_API Err Sock_SetRemoteAccess(const char *entry, int hang_up_when_idle);
/* Hangs up the line the SDK dialled when asked and no socket is left: 0
 * hung up, 1 nothing to hang up, else the number of sockets still there or
 * the failure of the hang-up. */
FWSDK_API int Sock_CloseRemoteAccess(void);

/* Maps a WinSock error number to an Err; the two names serve only the
 * trace. */
FWSDK_API Err WinOSError_FromSocket(const char *where, const char *what, uint32_t error);

FWSDK_EXTERN_C_END

#endif /* FWSDK_SOCK_H */
