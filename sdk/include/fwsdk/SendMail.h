/* The SMTP greeting: a connection to a mail server opened up to its HELO
 * exchange. Lines end with CR LF in both directions; replies are read with
 * lines of up to 512 characters. */
#ifndef FWSDK_SENDMAIL_H
#define FWSDK_SENDMAIL_H

#include <fwsdk/Base.h>

FWSDK_EXTERN_C_BEGIN

typedef struct SendMail SendMail;

/* Connects to host:port, reads the greeting (its class must be '2'), sends
 * "HELO <client host name>" and reads the reply (class '2'). The client host
 * name is this machine's name, "localhost" when it has none. unused is not
 * read. 0 and *mail set on success; on a failure the connection is closed,
 * *mail is NULL and the error returned: 13 for a refused greeting or HELO, 4
 * for a reply line that is too short or whose code is no number, the socket
 * layer's errors otherwise. */
FWSDK_API Err SendMail_Open(const char *host, int port, int unused, SendMail **mail);
/* Closes the connection and frees the record; NULL is ignored. */
FWSDK_API void SendMail_Close(SendMail *mail);

FWSDK_EXTERN_C_END

#endif /* FWSDK_SENDMAIL_H */
