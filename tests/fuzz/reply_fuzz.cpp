// Fuzz target: what a server sends on a command channel, read reply after
// reply through the Telnet layer (option negotiation, IAC escapes) by the
// FTP reply reader and by the reader with short lines that the mail client
// uses, until the bytes end. Every reply read must hold a three-digit code
// and a terminated text; a multi-line reply's message is freed by the next
// read. Codes are taken as three digits, whatever the first one.
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>
#include <fwsdk/Telnet.h>

#include <cstring>

#include "fuzz/fuzz_target.h"
#include "net/telnet_internal.h"

namespace {

Err read_line(void *context, uint32_t size, char *buffer, uint32_t *length, bool *ended) {
  return fwsdk::telnet_receive_line(static_cast<Telnet *>(context), size, buffer, length, ended);
}

void check_reply(const ServerReply &reply) {
  FUZZ_CHECK(reply.reply_code >= 1 && reply.reply_code <= 999);  // 000 is refused
  FUZZ_CHECK(reply.reply_class == '0' + reply.reply_code / 100);
  FUZZ_CHECK(std::memchr(reply.text, '\0', sizeof reply.text) != nullptr);
}

}  // namespace

FUZZ_TARGET(reply) {
  const fwfuzz::Input input{data, size};
  const int rules_choice = input.choice(2);
  Stream *stream = MemoryStream_New(static_cast<uint32_t>(input.rest_size()), input.rest());
  if (stream == nullptr) return 0;
  Telnet *telnet = Telnet_Open(stream, 0);
  if (telnet == nullptr) {
    Stream_Delete(stream);
    return 0;
  }
  char *message = nullptr;
  const fwsdk::ReplyRules short_lines{512 + 1, Err_Invalid};  // as the mail client reads
  for (int replies = 0; replies < 64; ++replies) {
    ServerReply reply{};
    Err result = rules_choice == 0
                     ? fwsdk::ftp_read_reply(telnet, nullptr, &message, &reply)
                     : fwsdk::read_reply_from(fwsdk::ReplyLineReader{read_line, telnet},
                                              short_lines, nullptr, &message, &reply);
    if (result == Err_Ended || result == Err_Exceed || result == Err_Fail) break;
    if (result != Err_None) continue;  // a bad line: the next one may be a reply
    check_reply(reply);
    if (message != nullptr) FUZZ_CHECK(std::strlen(message) < (1u << 20));
  }
  Memory_Delete(message);
  Telnet_Close(telnet);
  return 0;
}
