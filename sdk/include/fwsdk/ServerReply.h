/* The last reply of a server, as the FTP, HTTP and mail clients hand it to
 * their callers. */
#ifndef FWSDK_SERVERREPLY_H
#define FWSDK_SERVERREPLY_H

#include <fwsdk/Base.h>

FWSDK_EXTERN_C_BEGIN

#define SERVER_REPLY_TEXT_SIZE 1024

/* Filled in place by the client that read the reply. */
typedef struct ServerReply {
  /* The first digit of the three-digit code as a character ('1' to '5'). */
  int reply_class;
  /* The three-digit number: FTP or SMTP code, HTTP status. */
  int reply_code;
  /* The text after the code and its separator, trimmed of blanks, tabs, CR
   * and LF; cut to fit; empty when the last line had fewer than five
   * characters. */
  char text[SERVER_REPLY_TEXT_SIZE];
} ServerReply;

FWSDK_EXTERN_C_END

#endif /* FWSDK_SERVERREPLY_H */
