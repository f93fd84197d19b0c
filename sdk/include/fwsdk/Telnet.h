/* The line channel of an FTP control connection: CR LF lines read byte by
 * byte from a stream with Telnet option negotiation refused in the plainest
 * way, command lines written, and a per-connection transcript file in which
 * passwords are masked. Also the FTP vocabulary tables.
 *
 * A channel belongs to one session and is used by one thread at a time. A
 * read blocked in the socket below is ended from another thread by closing
 * that socket (Sock_Close on Telnet_GetSocket). */
#ifndef FWSDK_TELNET_H
#define FWSDK_TELNET_H

#include <fwsdk/Base.h>
#include <fwsdk/ServerReply.h>
#include <fwsdk/Sock.h>
#include <fwsdk/Stream.h>

FWSDK_EXTERN_C_BEGIN

typedef struct Telnet Telnet;

/* Command lines are formatted into a buffer of this size, CR LF included. */
#define TELNET_LINE_SIZE 4096
/* Transcript notes are cut to this size, NUL included. */
#define TELNET_NOTE_SIZE 1024

/* Telnet command bytes. */
enum {
  TelnetCode_SE = 240,
  TelnetCode_NOP = 241,
  TelnetCode_DataMark = 242,
  TelnetCode_Break = 243,
  TelnetCode_Interrupt = 244,
  TelnetCode_AbortOutput = 245,
  TelnetCode_AreYouThere = 246,
  TelnetCode_EraseChar = 247,
  TelnetCode_EraseLine = 248,
  TelnetCode_GoAhead = 249,
  TelnetCode_SB = 250,
  TelnetCode_WILL = 251,
  TelnetCode_WONT = 252,
  TelnetCode_DO = 253,
  TelnetCode_DONT = 254,
  TelnetCode_IAC = 255
};

/* Takes over stream (closing the channel deletes it). Transcript enabled, no
 * transcript file. NULL when out of memory. */
FWSDK_API Telnet *Telnet_Open(Stream *stream, int caller_word);
/* Shuts the socket under the stream in both directions (when there is one),
 * deletes the stream, closes the transcript and frees the record. */
FWSDK_API void Telnet_Close(Telnet *telnet);

/* Opens the transcript at path, truncated, mode 0600, never through a
 * symbolic link. 0 without doing anything when the open transcript has this
 * very path; a failed open returns its error and keeps the old transcript. */
FWSDK_API Err Telnet_SetLog(Telnet *telnet, const char *path);
/* Sets the transcript-enabled word. */
FWSDK_API void Telnet_EnableLog(Telnet *telnet, int on);
/* A note in the transcript, prefix ("# " when NULL or empty) and text cut to
 * TELNET_NOTE_SIZE - 1 bytes and freed of trailing LF, CR, tabs and blanks.
 * 17 when the transcript is disabled, 6 when none is open, 10 when the note
 * was cut. */
FWSDK_API Err Telnet_Log(Telnet *telnet, const char *prefix, const char *format, ...)
    FWSDK_PRINTF(3, 4);

/* Reads one line ended by LF (a CR LF pair comes back as one LF) or by the
 * Telnet Go-Ahead; a line longer than the buffer comes back in pieces.
 * length: characters plus the terminating NUL. DO and WILL are answered
 * with WONT and DONT. 4 for a buffer of fewer than 2 bytes; read and answer
 * errors are returned as they are. */
FWSDK_API Err Telnet_ReceiveLine(Telnet *telnet, uint32_t buffer_size, uint32_t *length,
                                 char *buffer);
/* Formats a command line, appends CR LF and sends it. A line holding CR, LF
 * or NUL gives 4 and one that does not fit TELNET_LINE_SIZE with its CR LF
 * gives 10, both before anything is sent. */
FWSDK_API Err Telnet_PrintLine(Telnet *telnet, const char *format, ...) FWSDK_PRINTF(2, 3);
/* The same with a ready text. */
FWSDK_API Err Telnet_SendLine(Telnet *telnet, const char *text);

/* Plain synchronous stream I/O without transcript; the bytes moved. */
FWSDK_API uint32_t Telnet_WriteBuffer(Telnet *telnet, const void *data, uint32_t count);
FWSDK_API uint32_t Telnet_ReadBuffer(Telnet *telnet, void *buffer, uint32_t count);

FWSDK_API Stream *Telnet_GetStream(Telnet *telnet);
/* The socket under the stream, or NULL. */
FWSDK_API Sock *Telnet_GetSocket(Telnet *telnet);

/* ---- FTP vocabulary: NULL for a value not in the table ---- */

/* "kFTPReply_<Name>: <text>" of a reply code. */
FWSDK_API const char *FTPReply_ToString(int code);
/* By the character code of the letter: 'A', 'E', 'I', 'L'. */
FWSDK_API const char *FTPDataType_ToString(int type);
/* 'N', 'T', 'C'. */
FWSDK_API const char *FTPDataForm_ToString(int form);
/* 'S', 'B', 'C'. */
FWSDK_API const char *FTPTransferMode_ToString(int mode);

FWSDK_EXTERN_C_END

#endif /* FWSDK_TELNET_H */
