// FTP and mail replies: single- and multi-line replies read line by line
// into a ServerReply. Uses nothing but the reader it is given and exported
// string and memory calls.
#include <fwsdk/OS.h>
#include <fwsdk/String.h>

#include <cstring>
#include <string>

#include "net/telnet_internal.h"

namespace {

bool iReply_IsDigit(char c) { return c >= '0' && c <= '9'; }

// The three-digit code at the start of line, or 0 when there is none.
int iReply_Code(const char *line) {
  if (!iReply_IsDigit(line[0]) || !iReply_IsDigit(line[1]) || !iReply_IsDigit(line[2])) return 0;
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

// The part of text between leading and trailing characters of set.
std::string iReply_Trim(const char *text, const char *set) {
  size_t begin = std::strspn(text, set);
  size_t end = std::strlen(text);
  while (end > begin && std::strchr(set, text[end - 1]) != nullptr) --end;
  return std::string(text + begin, end - begin);
}

// Reads one reply line into line (line_size bytes, at most kReplyLineSize)
// without its line end. A longer line keeps its first part; the rest is read
// and dropped up to the line's end, so it can never pass for a line of its
// own.
Err iReply_ReadLine(const fwsdk::ReplyLineReader &reader, uint32_t line_size, char *line) {
  bool ended = false;
  uint32_t length = 0;
  Err result = reader.read(reader.context, line_size, line, &length, &ended);
  if (result != Err_None) return result;
  uint32_t dropped = 0;
  while (!ended) {
    char rest[fwsdk::kReplyLineSize];
    result = reader.read(reader.context, sizeof rest, rest, &length, &ended);
    if (result != Err_None) return result;
    dropped += length - 1;
    if (dropped > fwsdk::kReplyDiscardLimit) return Err_Exceed;
  }
  size_t end = std::strlen(line);
  while (end > 0 && (line[end - 1] == '\r' || line[end - 1] == '\n')) line[--end] = '\0';
  return Err_None;
}

void iReply_Capture(const fwsdk::ReplyCapture *capture, const char *line) {
  if (capture != nullptr && capture->line != nullptr) capture->line(capture->context, line);
}

// The last line of a multi-line reply begins with the reply's code and a
// blank (or is the code alone).
bool iReply_IsEnd(const char *line, const char *code) {
  return std::strncmp(line, code, 3) == 0 && (line[3] == ' ' || line[3] == '\0');
}

// Appends the text of a continuation line to the message, lines joined with
// CR LF; an empty text adds nothing.
void iReply_AppendMessage(const char *part, std::string *message) {
  std::string text = iReply_Trim(part, " \t");
  if (text.empty()) return;
  if (!message->empty()) message->append("\r\n");
  message->append(text);
}

// The continuation text of a line after the first: only a leading code
// and hyphen of its own are dropped, so a padded line keeps its first
// characters.
const char *iReply_ContinuationText(const char *line) {
  bool coded = iReply_IsDigit(line[0]) && iReply_IsDigit(line[1]) && iReply_IsDigit(line[2]) &&
               line[3] == '-';
  return coded ? line + 4 : line;
}

Err iReply_SetMessage(const std::string &collected, char **message) {
  if (collected.empty()) return Err_None;
  *message = String_Duplicate(collected.c_str());
  return *message != nullptr ? Err_None : Err_Memory;
}

}  // namespace

namespace fwsdk {

Err server_reply_from_line(const char *line, ServerReply *reply) {
  int code = iReply_Code(line);
  if (code == 0) return Err_Syntax;
  reply->reply_class = static_cast<unsigned char>(line[0]);
  reply->reply_code = code;
  reply->text[0] = '\0';
  if (std::strlen(line) >= 5) {
    std::string text = iReply_Trim(line + 4, " \t\r\n");
    String_CopyMax(text.c_str(), static_cast<int>(sizeof reply->text), reply->text);
  }
  return Err_None;
}

Err read_reply_from(const ReplyLineReader &reader, const ReplyRules &rules,
                    const ReplyCapture *capture, char **message, ServerReply *reply) {
  Memory_Delete(*message);
  *message = nullptr;
  char line[kReplyLineSize];
  const uint32_t line_size = rules.line_size < kReplyLineSize ? rules.line_size : kReplyLineSize;
  Err result = iReply_ReadLine(reader, line_size, line);
  if (result != Err_None) return result;
  if (std::strlen(line) < 3) return Err_Invalid;
  if (iReply_Code(line) == 0) return rules.bad_code;
  iReply_Capture(capture, line);
  if (line[3] == '-') {
    char code[4] = {line[0], line[1], line[2], '\0'};
    std::string collected;
    iReply_AppendMessage(line + 4, &collected);
    for (;;) {
      result = iReply_ReadLine(reader, line_size, line);
      if (result != Err_None) {
        iReply_SetMessage(collected, message);
        return result;
      }
      iReply_Capture(capture, line);
      if (iReply_IsEnd(line, code)) break;
      iReply_AppendMessage(iReply_ContinuationText(line), &collected);
    }
    result = iReply_SetMessage(collected, message);
    if (result != Err_None) return result;
  }
  return server_reply_from_line(line, reply);
}

Err ftp_read_reply_from(const ReplyLineReader &reader, const ReplyCapture *capture, char **message,
                        ServerReply *reply) {
  return read_reply_from(reader, kFtpReplyRules, capture, message, reply);
}

}  // namespace fwsdk
