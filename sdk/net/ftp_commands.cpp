// Single FTP commands: folders, files, types, sizes and times, free command
// lines and the maker's SITE extensions, each one line out and one reply
// judged into an SDK code.
#include <fwsdk/Base64.h>
#include <fwsdk/FTPc.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "foundation/time_internal.h"
#include "net/ftp_internal.h"

namespace {

// Both limits count characters without a terminator and are inclusive: FTPc_SendCommand takes a
// verb of 127 characters and answers Err_Exceed at 128.
constexpr size_t kVerbLimit = 127;
constexpr size_t kArgumentLimit = 511;

// A command whose reply must be 2xx, else `refused`.
Err iCommand_Expect2xx(FTPc *session, const char *verb, const char *argument, Err refused,
                       ServerReply *reply) {
  // Checked before the lock is built on the session, so wrappers such as FTPc_MakeDirectory can
  // pass a null session straight through and get Err_Parameter.
  if (session == nullptr) return Err_Parameter;
  fwsdk::FtpSessionLock lock(session);
  Err result = fwsdk::ftp_command(session, verb, argument, reply);
  // An error of the exchange itself goes back unchanged; `refused` is used only when a reply was
  // read and its class is not 2.
  if (result != Err_None) return result;
  return fwsdk::ftp_is_class(reply, '2') ? Err_None : refused;
}

// "SITE" with a SITE sub-command and an optional argument.
Err iCommand_Site(FTPc *session, const char *command, const char *argument, ServerReply *reply) {
  std::string line = command;
  // The blank is added only with a non-empty argument: "MIRR" with "/pub" sends "SITE MIRR /pub",
  // while "VERS" with null sends "SITE VERS".
  if (argument != nullptr && argument[0] != '\0') line += std::string(" ") + argument;
  return iCommand_Expect2xx(session, "SITE", line.c_str(), Err_Unsupported, reply);
}

// A reply text that is a decimal number and nothing else.
bool iCommand_ParseSize(const char *text, uint64_t *size) {
  // Turns an empty text away, which the loop below would otherwise pass as size 0.
  if (!Char_IsDigit(static_cast<unsigned char>(text[0]))) return false;
  uint64_t value = 0;
  for (const char *p = text; *p != '\0'; ++p) {
    if (!Char_IsDigit(static_cast<unsigned char>(*p))) return false;
    unsigned digit = static_cast<unsigned>(*p - '0');
    // Tests before multiplying, so value never wraps. At the last digit of 18446744073709551615
    // value is 1844674407370955161 and the bound is the same, so it passes; with a last digit of 6
    // the bound drops by one and the text is refused.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *size = value;
  return true;
}

// The number of `width` digits at text; false when one is not a digit.
bool iCommand_Digits(const char *text, int width, int *value) {
  int number = 0;
  for (int i = 0; i < width; ++i) {
    // A terminator is no digit either, so a short text stops here instead of being read past its
    // end. *value is written only on success.
    if (!Char_IsDigit(static_cast<unsigned char>(text[i]))) return false;
    number = number * 10 + (text[i] - '0');
  }
  *value = number;
  return true;
}

// YYYYMMDDhhmmss of a modification time, read as UTC (servers give
// modification times in universal time).
Err iCommand_ParseModTime(const char *text, Time *time) {
  // Guarantees the 14 characters read below. Anything after them is ignored, so
  // "20240131235959.123" is read without its fraction.
  if (std::strlen(text) < 14) return Err_Syntax;
  int year, month, day, hour, minute, second;
  if (!iCommand_Digits(text, 4, &year) || !iCommand_Digits(text + 4, 2, &month) ||
      !iCommand_Digits(text + 6, 2, &day) || !iCommand_Digits(text + 8, 2, &hour) ||
      !iCommand_Digits(text + 10, 2, &minute) || !iCommand_Digits(text + 12, 2, &second))
    return Err_Syntax;
  // Second 60 is let through for a leap second. Day 31 is let through for every month; whether the
  // date can be converted is left to time_from_utc, whose false becomes Err_Syntax.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return Err_Syntax;
  return fwsdk::time_from_utc(year, month, day, hour, minute, second, time) ? Err_None : Err_Syntax;
}

std::string iCommand_Base64(const char *text) {
  size_t length = text != nullptr ? std::strlen(text) : 0;
  // Four characters for each started group of three bytes, plus one spare: 5 bytes give 7 / 3 * 4
  // + 1 = 9. The resize below cuts the string to what was written.
  std::string out((length + 2) / 3 * 4 + 1, '\0');
  size_t written = Base64_FromData(length, text != nullptr ? text : "", '=', out.data());
  out.resize(written);
  return out;
}

bool iCommand_IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

namespace fwsdk {

// The text between the first and the last double quote.
Err ftp_parse_directory(const char *text, char *out) {
  // Searching from both ends keeps quotes inside the path: "/a""b" in quotes comes out as /a""b,
  // with the doubled quote left as the server sent it. A lone quote makes both pointers equal and
  // is a syntax error, while an empty pair gives an empty path.
  const char *first = std::strchr(text, '"');
  const char *last = std::strrchr(text, '"');
  if (first == nullptr || last == first) return Err_Syntax;
  size_t length = static_cast<size_t>(last - first - 1);
  // `out` must hold OS_TEXT_BUFFER_SIZE bytes; a length equal to that is refused because the
  // terminator needs the last one.
  if (length >= OS_TEXT_BUFFER_SIZE) return Err_Exceed;
  std::memcpy(out, first + 1, length);
  out[length] = '\0';
  return Err_None;
}

// 'N' stands for "no second parameter given". For 'L' it becomes a byte size of 8, so ('L', 'N')
// gives "L 8" and ('L', 36) gives "L 36"; for other types it is left out, so ('A', 'N') gives "A"
// and ('A', 'T') gives "A T".
void ftp_type_argument(int type, int form_or_size, char *out, size_t size) {
  if (type == 'L')
    std::snprintf(out, size, "L %d", form_or_size == 'N' ? 8 : form_or_size);
  else if (form_or_size == 'N')
    std::snprintf(out, size, "%c", static_cast<char>(type));
  else
    std::snprintf(out, size, "%c %c", static_cast<char>(type), static_cast<char>(form_or_size));
}

// A 2xx reply whose text is not a bare number, such as "1024 bytes", gives the same code as a
// server that refuses SIZE.
Err ftp_parse_size(const char *text, uint64_t *size) {
  return iCommand_ParseSize(text, size) ? Err_None : Err_Unsupported;
}

Err ftp_parse_mod_time(const char *text, Time *time) { return iCommand_ParseModTime(text, time); }

}  // namespace fwsdk

extern "C" {

FWSDK_API Err FTPc_ChangeDirectory(FTPc *session, const char *path, ServerReply *reply) {
  if (session == nullptr) return Err_Parameter;
  // Callers may pass a null reply, as FTPc_Ping does through FTPc_SendCommand, so the reply is
  // read through `out` and not through `reply`.
  fwsdk::FtpReplyOut out(reply);
  fwsdk::FtpSessionLock lock(session);
  Err result = fwsdk::ftp_command(session, "CWD", path, out);
  if (result != Err_None) return result;
  if (fwsdk::ftp_is_class(out, '2')) return Err_None;
  // 421 means the server is closing the control connection, so it is told apart from a folder that
  // cannot be entered.
  return out.get()->reply_code == 421 ? Err_Ended : Err_NoAccess;
}

FWSDK_API Err FTPc_CurrentDirectory(FTPc *session, char *out_path, ServerReply *reply) {
  if (session == nullptr || out_path == nullptr) return Err_Parameter;
  fwsdk::FtpReplyOut out(reply);
  fwsdk::FtpSessionLock lock(session);
  Err result = fwsdk::ftp_command(session, "PWD", nullptr, out);
  if (result != Err_None) return result;
  if (!fwsdk::ftp_is_class(out, '2')) return Err_Unsupported;
  return fwsdk::ftp_parse_directory(out.get()->text, out_path);
}

FWSDK_API Err FTPc_MakeDirectory(FTPc *session, const char *path, ServerReply *reply) {
  fwsdk::FtpReplyOut out(reply);
  return iCommand_Expect2xx(session, "MKD", path, Err_NoAccess, out);
}

FWSDK_API Err FTPc_RemoveDirectory(FTPc *session, const char *path, ServerReply *reply) {
  fwsdk::FtpReplyOut out(reply);
  return iCommand_Expect2xx(session, "RMD", path, Err_NoAccess, out);
}

// A refused DELE gives Err_Unsupported whatever the server's reason, where a refused MKD or RMD
// gives Err_NoAccess; the reply code tells the reasons apart.
FWSDK_API Err FTPc_DeleteFile(FTPc *session, const char *path, ServerReply *reply) {
  fwsdk::FtpReplyOut out(reply);
  return iCommand_Expect2xx(session, "DELE", path, Err_Unsupported, out);
}

FWSDK_API Err FTPc_MoveFile(FTPc *session, const char *old_path, const char *new_path,
                            ServerReply *reply) {
  if (session == nullptr) return Err_Parameter;
  fwsdk::FtpReplyOut out(reply);
  // Held over both commands: RNTO must directly follow RNFR, and a command from another thread in
  // between would break the pair.
  fwsdk::FtpSessionLock lock(session);
  Err result = fwsdk::ftp_command(session, "RNFR", old_path, out);
  if (result != Err_None) return result;
  // The usual answer to RNFR is 350, which asks for the new name. Only classes 4 and 5 stop here,
  // before RNTO is sent.
  if (out.get()->reply_class > '3') return Err_NotFound;
  result = fwsdk::ftp_command(session, "RNTO", new_path, out);
  if (result != Err_None) return result;
  return fwsdk::ftp_is_class(out, '2') ? Err_None : Err_NotFound;
}

FWSDK_API Err FTPc_FileType(FTPc *session, int type, int form_or_size, ServerReply *reply) {
  if (session == nullptr) return Err_Parameter;
  fwsdk::FtpReplyOut out(reply);
  char argument[32];
  fwsdk::ftp_type_argument(type, form_or_size, argument, sizeof argument);
  fwsdk::FtpSessionLock lock(session);
  Err result = fwsdk::ftp_command(session, "TYPE", argument, out);
  if (result != Err_None) return result;
  const bool accepted = fwsdk::ftp_is_class(out, '2');
  // The whole-file retrieve in ftp_data.cpp reads this flag: in ASCII mode line ends may be
  // converted, so it does not compare the bytes received with the announced size.
  session->ascii = accepted && type == 'A' ? 1 : 0;
  return accepted ? Err_None : Err_NoAccess;
}

FWSDK_API Err FTPc_FileSize64(FTPc *session, const char *path, uint64_t *size, ServerReply *reply) {
  if (session == nullptr || size == nullptr) return Err_Parameter;
  fwsdk::FtpReplyOut out(reply);
  // FTPc_RetrieveDigest64 calls this function while it holds the same session's lock, so the lock
  // must stay one that its own thread can take again.
  fwsdk::FtpSessionLock lock(session);
  Err result = fwsdk::ftp_command_wait(session, "SIZE", path, out);
  if (result != Err_None) return result;
  if (!fwsdk::ftp_is_class(out, '2')) return Err_Unsupported;
  return fwsdk::ftp_parse_size(out.get()->text, size);
}

FWSDK_API Err FTPc_FileSize(FTPc *session, const char *path, uint32_t *size, ServerReply *reply) {
  if (size == nullptr) return Err_Parameter;
  uint64_t whole = 0;
  Err result = FTPc_FileSize64(session, path, &whole, reply);
  // *size is written only on success; after an error the caller's value stands.
  if (result == Err_None) *size = static_cast<uint32_t>(whole);
  return result;
}

FWSDK_API Err FTPc_ModTime(FTPc *session, const char *path, Time *time, ServerReply *reply) {
  if (session == nullptr || time == nullptr) return Err_Parameter;
  fwsdk::FtpReplyOut out(reply);
  fwsdk::FtpSessionLock lock(session);
  Err result = fwsdk::ftp_command(session, "MDTM", path, out);
  if (result != Err_None) return result;
  if (!fwsdk::ftp_is_class(out, '2')) return Err_Unsupported;
  return fwsdk::ftp_parse_mod_time(out.get()->text, time);
}

FWSDK_API Err FTPc_Ping(FTPc *session) {
  if (session == nullptr) return Err_Invalid;
  // FTPc_SendCommand does not judge the reply class, so any reply that could be read counts as a
  // live connection, even a 5xx to NOOP.
  return FTPc_SendCommand(session, "NOOP", nullptr);
}

FWSDK_API Err FTPc_SendCommand(FTPc *session, const char *line, ServerReply *reply) {
  if (session == nullptr) return Err_Parameter;
  if (line == nullptr) return Err_Invalid;
  fwsdk::FtpReplyOut out(reply);
  // Splits the line at its first run of blanks and trims the end: "SITE  CHMOD 644 a " becomes
  // verb "SITE" and argument "CHMOD 644 a". Blanks inside the argument stay.
  size_t verb_length = 0;
  while (line[verb_length] != '\0' && !iCommand_IsBlank(line[verb_length])) ++verb_length;
  const char *rest = line + verb_length;
  while (iCommand_IsBlank(*rest)) ++rest;
  size_t rest_length = std::strlen(rest);
  while (rest_length > 0 && iCommand_IsBlank(rest[rest_length - 1])) --rest_length;
  if (verb_length > kVerbLimit || rest_length > kArgumentLimit) return Err_Exceed;
  const std::string verb(line, verb_length);
  const std::string argument(rest, rest_length);
  fwsdk::FtpSessionLock lock(session);
  // Err_None means only that a reply was read; a caller that cares whether the server agreed has
  // to look at the reply's class.
  return fwsdk::ftp_command(session, verb.c_str(), argument.c_str(), out);
}

FWSDK_API Err FTPc_Magic(FTPc *session, const char *argument, ServerReply *reply) {
  fwsdk::FtpReplyOut out(reply);
  // Goes out as a verb of its own, not below SITE as MIRR and VERS do.
  return iCommand_Expect2xx(session, "MAGC", argument, Err_Unsupported, out);
}

FWSDK_API Err FTPc_Mirrors(FTPc *session, const char *path, ServerReply *reply) {
  fwsdk::FtpReplyOut out(reply);
  return iCommand_Site(session, "MIRR", path, out);
}

FWSDK_API Err FTPc_Vers(FTPc *session, ServerReply *reply) {
  fwsdk::FtpReplyOut out(reply);
  return iCommand_Site(session, "VERS", nullptr, out);
}

FWSDK_API Err FTPc_ChangePassword(FTPc *session, const char *user, const char *old_password,
                                  const char *new_password, ServerReply *reply) {
  if (session == nullptr) return Err_Parameter;
  if (old_password == nullptr || old_password[0] == '\0' || new_password == nullptr ||
      new_password[0] == '\0')
    return Err_Parameter;
  fwsdk::FtpReplyOut out(reply);
  // Base64 contains no blanks, so a password with a blank still arrives as one field. A null user
  // is sent as an empty field.
  std::string argument = "CHPWD " + iCommand_Base64(user) + " " + iCommand_Base64(old_password) +
                         " " + iCommand_Base64(new_password);
  Err result = fwsdk::ftp_command(session, "SITE", argument.c_str(), out);
  // Base64 can be read back by anyone, so the line is overwritten while the string still owns its
  // memory and before any of the returns below.
  Memory_Set(0, argument.size(), argument.data());
  if (result != Err_None) return result;
  // Success is these two codes rather than the whole 2xx class: a 250 would end in Err_Fail.
  switch (out.get()->reply_code) {
    case 200:
    case 230:
      return Err_None;
    case 537:
      return Err_AccountLocked;
    case 538:
      return Err_AccountExpired;
    default:
      return Err_Fail;
  }
}

}  // extern "C"
