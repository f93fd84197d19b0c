// Inside the FTP control channel: the reading of replies into a
// ServerReply, the line reader that tells a whole line from a piece, and the
// protocol transcript files the FTP and HTTP clients keep in the cache
// folder.
#pragma once

#include <fwsdk/File.h>
#include <fwsdk/ServerReply.h>
#include <fwsdk/Telnet.h>

namespace fwsdk {

// Size of the buffer one reply line is read into, NUL included.
constexpr uint32_t kReplyLineSize = 1024;

// Telnet_ReceiveLine that also tells whether the line ended (LF or
// Go-Ahead; false when the buffer filled first and the rest is still to
// come).
Err telnet_receive_line(Telnet *telnet, uint32_t buffer_size, char *buffer, uint32_t *length,
                        bool *line_ended);

// Called with every reply line read while the session captures its replies.
struct ReplyCapture {
  void (*line)(void *context, const char *line);
  void *context;
};

// Where the reply reader takes its lines from: a reader with the contract of
// telnet_receive_line.
struct ReplyLineReader {
  Err (*read)(void *context, uint32_t buffer_size, char *buffer, uint32_t *length,
              bool *line_ended);
  void *context;
};

// How a protocol's replies are read: the size of the buffer a line is read
// into (NUL included, at most kReplyLineSize; the rest of a longer line is
// dropped) and the error for a first line whose code is not three digits.
struct ReplyRules {
  uint32_t line_size;
  Err bad_code;
};
// FTP: lines of up to 1,023 characters, a bad code is 19.
inline constexpr ReplyRules kFtpReplyRules{kReplyLineSize, Err_Syntax};

// Reads one reply, single- or multi-line, by the given rules; otherwise as
// ftp_read_reply_from.
Err read_reply_from(const ReplyLineReader &reader, const ReplyRules &rules,
                    const ReplyCapture *capture, char **message, ServerReply *reply);

// Reads one FTP reply, single- or multi-line. *message (heap text or NULL)
// is freed first and then collects the continuation lines of a multi-line
// reply joined with CR LF. capture may be NULL. 4 for a line shorter than 3
// characters, 19 when the code is not three digits (or 000), 10 when a line
// runs on for more than kReplyDiscardLimit bytes without an end; read errors
// as they are.
constexpr uint32_t kReplyDiscardLimit = 65536;
Err ftp_read_reply_from(const ReplyLineReader &reader, const ReplyCapture *capture, char **message,
                        ServerReply *reply);
// The same from the control channel.
Err ftp_read_reply(Telnet *telnet, const ReplyCapture *capture, char **message, ServerReply *reply);

// Fills reply from one line that starts with a three-digit code: class and
// code from the digits, text from the fifth character on, trimmed and cut to
// fit. 19 when the code is not three digits or 000.
Err server_reply_from_line(const char *line, ServerReply *reply);

// The transcript path for a connection: the cache folder, the host name with
// every byte but [A-Za-z0-9._-] replaced by '_', "-<port>", "-<thread id>"
// when asked, ".log". 6/8 when the cache folder is not there, 10 when the
// path does not fit kPathSize (1,024) bytes.
Err transcript_path(const char *host, int port, bool with_thread_id, char *out);

// Opens a transcript file for writing as text: truncated or appended,
// created with mode 0600, never through a symbolic link and never anything
// but a regular file. 1 when it cannot be opened, 3 out of memory.
Err transcript_open(const char *path, bool append, File **file);

// Opens the session's transcript (truncated) under transcript_path; a
// failure leaves the channel as it was and is only returned.
Err telnet_open_session_transcript(Telnet *telnet, const char *host, int port, bool with_thread_id);

}  // namespace fwsdk
