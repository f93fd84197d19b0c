// The SMTP greeting: connect, read the greeting, HELO, read its reply.
#include <fwsdk/OS.h>
#include <fwsdk/SendMail.h>
#include <fwsdk/Sock.h>
#include <fwsdk/Stream.h>
#include <fwsdk/String.h>
#include <unistd.h>

#include "net/telnet_internal.h"

struct SendMail {
  Sock *sock;
  uint8_t state[36];  // cleared at open, not used further
};

namespace {

// Mail reply lines hold up to 512 characters; a code that is no number is
// an invalid reply.
constexpr fwsdk::ReplyRules kMailReplyRules{512 + 1, Err_Invalid};

// The name this client gives itself in HELO: the machine's host name,
// "localhost" when it has none.
void iSendMail_ClientHostName(char *out, size_t size) {
  if (::gethostname(out, size) != 0) out[0] = '\0';
  out[size - 1] = '\0';  // a cut name need not be NUL-ended
  if (out[0] == '\0') String_CopyMax("localhost", static_cast<int>(size), out);
}

// A line reader over the socket's stream with the contract of the reply
// reader: a line longer than the buffer comes in pieces.
Err iSendMail_ReadLine(void *context, uint32_t buffer_size, char *buffer, uint32_t *length,
                       bool *line_ended) {
  uint32_t stored = 0;
  Err result = Stream_ReadLine(static_cast<Stream *>(context), buffer_size, buffer, &stored);
  *length = stored + 1;
  *line_ended = result != Err_Exceed;
  return result == Err_Exceed ? Err_None : result;
}

// Reads one reply; a class other than '2' refuses.
Err iSendMail_ExpectPositive(Stream *stream) {
  char *message = nullptr;
  ServerReply reply;
  Err result = fwsdk::read_reply_from(fwsdk::ReplyLineReader{iSendMail_ReadLine, stream},
                                      kMailReplyRules, nullptr, &message, &reply);
  Memory_Delete(message);
  if (result != Err_None) return result;
  return reply.reply_class == '2' ? Err_None : Err_NoAccess;
}

Err iSendMail_Greet(Sock *sock) {
  Stream *stream = Sock_GetStream(sock);
  Err result = iSendMail_ExpectPositive(stream);
  if (result != Err_None) return result;
  char host[256];
  iSendMail_ClientHostName(host, sizeof host);
  result = Stream_WriteF(stream, "%s %s%s", "HELO", host, "\r\n");
  if (result != Err_None) return result;
  return iSendMail_ExpectPositive(stream);
}

}  // namespace

extern "C" {

FWSDK_API Err SendMail_Open(const char *host, int port, int, SendMail **mail) {
  if (mail == nullptr) return Err_Invalid;
  *mail = nullptr;
  Sock *sock = nullptr;
  Err result = Sock_OpenConnectBuffer(1, host, port, &sock);
  if (result != Err_None) return result;
  result = iSendMail_Greet(sock);
  if (result == Err_None) {
    auto *record = static_cast<SendMail *>(Memory_NewZero(sizeof(SendMail)));
    if (record == nullptr) {
      result = Err_Memory;
    } else {
      record->sock = sock;
      *mail = record;
      return Err_None;
    }
  }
  Sock_Delete(sock);
  return result;
}

FWSDK_API void SendMail_Close(SendMail *mail) {
  if (mail == nullptr) return;
  Sock_Delete(mail->sock);
  Memory_Delete(mail);
}

}  // extern "C"
