// The FTP control channel: lines read byte by byte with Telnet option
// negotiation refused, command lines written whole, and the transcript.
#include <fwsdk/Error.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>
#include <fwsdk/Telnet.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "net/telnet_internal.h"

// Carries command and reply lines over one stream. Line reads take bytes from iTelnet_NextByte,
// which hands out a held-back byte before it touches the stream; telnet_receive_line builds lines
// from them and answers option requests on the way, so reading can also write. Telnet_PrintLine
// and Telnet_SendLine meet in iTelnet_Send, which checks, records and sends one line. Transcript
// notes pass through iTelnet_Note, which drops them while logging is off or no file is set.
// Nothing here locks, so threads sharing a channel must take turns.
struct Telnet {
  int caller_word;
  Stream *stream;    // owned
  int lookahead;     // a byte read but not consumed yet, -1 for none
  File *transcript;  // or NULL
  int transcript_enabled;
};

namespace {

// Bytes are held as 0 to 255, so -1 cannot be mistaken for one.
constexpr int kNoLookahead = -1;

// These names serve trace messages only; a code not listed shows as "?".
const StringLookup kTelnetCodeNames[] = {
    {240, "kTelnetCode_SE"},          {241, "kTelnetCode_NOP"},
    {242, "kTelnetCode_DataMark"},    {243, "kTelnetCode_Break"},
    {244, "kTelnetCode_Interrupt"},   {245, "kTelnetCode_AbortOutput"},
    {246, "kTelnetCode_AreYouThere"}, {247, "kTelnetCode_EraseChar"},
    {248, "kTelnetCode_EraseLine"},   {249, "kTelnetCode_GoAhead"},
    {250, "kTelnetCode_SB"},          {251, "kTelnetCode_WILL"},
    {252, "kTelnetCode_WONT"},        {253, "kTelnetCode_DO"},
    {254, "kTelnetCode_DONT"},        {255, "kTelnetCode_IAC"},
};

const char *iTelnet_CodeName(int code) {
  const char *name = StringLookup_ByIndex(
      kTelnetCodeNames, static_cast<int>(sizeof kTelnetCodeNames / sizeof kTelnetCodeNames[0]),
      code);
  return name != nullptr ? name : "?";
}

// One note line: prefix and text cut to the note buffer, trailing line ends
// and blanks removed.
Err iTelnet_Note(Telnet *telnet, const char *prefix, const char *format, va_list args)
    FWSDK_PRINTF(3, 0);

// Err_Exceed means the note was written but cut; with Err_Unsupported or Err_NotInited nothing was
// written.
Err iTelnet_Note(Telnet *telnet, const char *prefix, const char *format, va_list args) {
  if (!telnet->transcript_enabled) return Err_Unsupported;
  if (telnet->transcript == nullptr) return Err_NotInited;
  if (prefix == nullptr || prefix[0] == '\0') prefix = "# ";
  char note[TELNET_NOTE_SIZE];
  int used = std::snprintf(note, sizeof note, "%s", prefix);
  // snprintf returns the length the whole text needs, so a value at or above the buffer size means
  // it was cut. Nothing is appended then, as the size left over would wrap around.
  bool cut = used < 0 || static_cast<size_t>(used) >= sizeof note;
  if (!cut) {
    int added = std::vsnprintf(note + used, sizeof note - static_cast<size_t>(used), format, args);
    cut = added < 0 || static_cast<size_t>(added) >= sizeof note - static_cast<size_t>(used);
  }
  size_t length = strnlen(note, sizeof note - 1);
  note[length] = '\0';
  while (length > 0 && std::strchr("\n\r\t ", note[length - 1]) != nullptr) note[--length] = '\0';
  // The note is passed as an argument, so a percent sign in a server's line is not read as a
  // format.
  Err result = Stream_WriteFLine(File_GetStream(telnet->transcript), "%s", note);
  if (result != Err_None) return result;
  return cut ? Err_Exceed : Err_None;
}

Err iTelnet_Log(Telnet *telnet, const char *prefix, const char *format, ...) FWSDK_PRINTF(3, 4);

Err iTelnet_Log(Telnet *telnet, const char *prefix, const char *format, ...) {
  va_list args;
  va_start(args, format);
  Err result = iTelnet_Note(telnet, prefix, format, args);
  va_end(args);
  return result;
}

// A read that succeeds but brings no byte is taken as the end of the stream.
Err iTelnet_NextByte(Telnet *telnet, int *byte) {
  if (telnet->lookahead != kNoLookahead) {
    *byte = telnet->lookahead;
    telnet->lookahead = kNoLookahead;
    return Err_None;
  }
  unsigned char c = 0;
  uint32_t count = 0;
  Err result = Stream_ReadSync(telnet->stream, 1, &c, &count);
  if (result != Err_None) return result;
  if (count != 1) return Err_Ended;
  *byte = c;
  return Err_None;
}

Err iTelnet_SendOption(Telnet *telnet, int command, int option) {
  const unsigned char answer[3] = {TelnetCode_IAC, static_cast<unsigned char>(command),
                                   static_cast<unsigned char>(option)};
  Trace_Print("Telnet: answering %s %d", iTelnet_CodeName(command), option);
  return Stream_WriteSync(telnet->stream, sizeof answer, answer, nullptr);
}

// What an IAC sequence does to the line being read.
enum class Command { Continue, EndLine };

// Handles what follows an IAC the caller has already consumed. The sequence 255, 251, 1 (WILL 1)
// is answered with 255, 254, 1 (DONT 1), and DO gets WONT in the same way. A failure to send the
// answer also ends the line being read.
Err iTelnet_Command(Telnet *telnet, Command *what) {
  *what = Command::Continue;
  int command = 0;
  Err result = iTelnet_NextByte(telnet, &command);
  if (result != Err_None) return result;
  int option = 0;
  switch (command) {
    // Go-Ahead closes a line that has no LF, so a prompt is returned and the reader does not wait
    // for more.
    case TelnetCode_GoAhead:
      *what = Command::EndLine;
      return Err_None;
    case TelnetCode_WILL:
      result = iTelnet_NextByte(telnet, &option);
      return result != Err_None ? result : iTelnet_SendOption(telnet, TelnetCode_DONT, option);
    case TelnetCode_DO:
      result = iTelnet_NextByte(telnet, &option);
      return result != Err_None ? result : iTelnet_SendOption(telnet, TelnetCode_WONT, option);
    default:
      // NOP and every other command (IAC IAC included) are dropped.
      Trace_Print("Telnet: dropped %s", iTelnet_CodeName(command));
      return Err_None;
  }
}

// The transcript form of a command line: the argument of a login or
// password change never appears in clear.
const char *iTelnet_Masked(const char *line) {
  struct Mask {
    const char *verb;
    const char *shown;
  };
  static const Mask kMasks[] = {
      {"PASS ", "PASS -----"},
      {"ACCT ", "ACCT -----"},
      {"SITE CHPWD ", "SITE CHPWD ---- ---- ----"},
  };
  // The verbs are compared without regard to case and with their blank, so "pass abc" is shown as
  // "PASS -----". The number of dashes is fixed and does not give away the length.
  for (const Mask &mask : kMasks) {
    if (String_CompareLengthInsensitive(static_cast<int>(std::strlen(mask.verb)), line,
                                        mask.verb) == 0)
      return mask.shown;
  }
  return line;
}

// Sends text (length bytes, without its line end) as one command line.
Err iTelnet_Send(Telnet *telnet, const char *text, size_t length) {
  // A CR, LF or NUL inside would end the command early and let the rest
  // pass as a second command: such a line is refused before anything goes
  // out.
  if (std::memchr(text, '\0', length) != nullptr || std::memchr(text, '\r', length) != nullptr ||
      std::memchr(text, '\n', length) != nullptr) {
    Error("Telnet: refused a command line holding a line end or NUL");
    return Err_Invalid;
  }
  char line[TELNET_LINE_SIZE];
  // Room is needed for CR, LF and the NUL, so the text may have at most TELNET_LINE_SIZE - 3
  // bytes.
  if (length + 3 > sizeof line) return Err_Exceed;
  std::memcpy(line, text, length);
  // The third byte is the literal's NUL. The masking and the transcript need it; the write below
  // leaves it out.
  std::memcpy(line + length, "\r\n", 3);
  // Recorded before the write, so a command that fails still appears, followed by "! Failed".
  if (telnet->transcript != nullptr) iTelnet_Log(telnet, "> ", "%s", iTelnet_Masked(line));
  Err result = Stream_WriteSync(telnet->stream, static_cast<uint32_t>(length + 2), line, nullptr);
  if (result != Err_None) iTelnet_Log(telnet, "! ", "%s", "Failed");
  return result;
}

}  // namespace

namespace fwsdk {

// Returns a line, or a piece of one when the buffer fills. *length counts the NUL, so "OK" with an
// LF gives 4. After an error the bytes read so far are still in the buffer, terminated.
Err telnet_receive_line(Telnet *telnet, uint32_t buffer_size, char *buffer, uint32_t *length,
                        bool *line_ended) {
  *line_ended = false;
  if (length != nullptr) *length = 0;
  // A buffer with room for the NUL only would return empty pieces forever.
  if (telnet == nullptr || buffer == nullptr || buffer_size < 2) return Err_Invalid;
  uint32_t stored = 0;
  int previous = 0;
  Err result = Err_None;
  bool log = true;
  for (;;) {
    int byte = 0;
    result = iTelnet_NextByte(telnet, &byte);
    if (result != Err_None) {
      log = false;
      break;
    }
    if (byte == TelnetCode_IAC) {
      Command what;
      result = iTelnet_Command(telnet, &what);
      if (result != Err_None) {
        log = false;
        break;
      }
      // A CR from before the command no longer pairs with an LF after it; that LF then counts as a
      // bare one.
      previous = TelnetCode_IAC;
      if (what == Command::EndLine) {
        *line_ended = true;
        log = false;
        break;
      }
      continue;
    }
    // Tested before the room check because it needs no extra space. With buffer_size 6, "ABCD" and
    // CR fill all five places, and the LF then replaces the CR, so the line still comes back
    // whole. previous starts at 0 in each call, so stored is at least 1 here.
    if (byte == '\n' && previous == '\r') {
      buffer[stored - 1] = '\n';  // the CR stored last
      *line_ended = true;
      break;
    }
    if (stored + 1 >= buffer_size) {
      // The byte has already left the stream and would be lost otherwise. With buffer_size 4,
      // "ABCDE" returns "ABC" and holds the D.
      telnet->lookahead = byte;  // the line goes on in the next call
      break;
    }
    buffer[stored++] = static_cast<char>(byte);
    previous = byte;
    if (byte == '\n') {  // a bare LF ends a line as well
      *line_ended = true;
      break;
    }
  }
  // The room check keeps stored at buffer_size - 1 or less, so the NUL fits.
  buffer[stored] = '\0';
  if (length != nullptr) *length = stored + 1;
  // Each piece of a long line becomes a note of its own. Lines ended by an error or Go-Ahead are
  // not recorded.
  if (log && telnet->transcript != nullptr) iTelnet_Log(telnet, "< ", "%s", buffer);
  return result;
}

Err ftp_read_reply(Telnet *telnet, const ReplyCapture *capture, char **message,
                   ServerReply *reply) {
  // The lambda captures nothing, so it converts to the plain function pointer the reader needs;
  // the channel travels as the context.
  auto read = [](void *context, uint32_t buffer_size, char *buffer, uint32_t *length,
                 bool *line_ended) {
    return telnet_receive_line(static_cast<Telnet *>(context), buffer_size, buffer, length,
                               line_ended);
  };
  return ftp_read_reply_from(ReplyLineReader{read, telnet}, capture, message, reply);
}

}  // namespace fwsdk

extern "C" {

// Takes over the stream, which Telnet_Close deletes. When memory runs out it returns NULL and
// leaves the stream untouched.
FWSDK_API Telnet *Telnet_Open(Stream *stream, int caller_word) {
  auto *telnet = static_cast<Telnet *>(Memory_New(sizeof(Telnet)));
  if (telnet == nullptr) return nullptr;
  telnet->caller_word = caller_word;
  telnet->stream = stream;
  telnet->lookahead = kNoLookahead;
  telnet->transcript = nullptr;
  telnet->transcript_enabled = 1;
  return telnet;
}

// The socket is reached through the stream, so it must be shut down before the stream is deleted.
FWSDK_API void Telnet_Close(Telnet *telnet) {
  if (telnet == nullptr) return;
  if (telnet->stream != nullptr) {
    Sock *sock = Sock_FromStream(telnet->stream);
    if (sock != nullptr) Sock_Shutdown(sock, Sock_ShutdownBoth);
    Stream_Delete(telnet->stream);
  }
  if (telnet->transcript != nullptr) File_Close(telnet->transcript);
  Memory_Delete(telnet);
}

FWSDK_API Err Telnet_SetLog(Telnet *telnet, const char *path) {
  if (telnet == nullptr || path == nullptr) return Err_Invalid;
  // Opening the current file again would truncate what it already holds, so the same path changes
  // nothing.
  if (telnet->transcript != nullptr && std::strcmp(File_GetName(telnet->transcript), path) == 0)
    return Err_None;
  File *file = nullptr;
  Err result = fwsdk::transcript_open(path, false, &file);
  if (result != Err_None) return result;
  // The old file is closed only once the new one is open, so a failed open leaves the transcript
  // running as before.
  if (telnet->transcript != nullptr) File_Close(telnet->transcript);
  telnet->transcript = file;
  return Err_None;
}

// Switching off leaves the file open, and switching on again continues in it.
FWSDK_API void Telnet_EnableLog(Telnet *telnet, int on) {
  if (telnet != nullptr) telnet->transcript_enabled = on;
}

FWSDK_API Err Telnet_Log(Telnet *telnet, const char *prefix, const char *format, ...) {
  if (telnet == nullptr || format == nullptr) return Err_Invalid;
  va_list args;
  va_start(args, format);
  Err result = iTelnet_Note(telnet, prefix, format, args);
  va_end(args);
  return result;
}

// The line_ended answer is dropped, so callers can go only by the LF: a piece and a line ended by
// Go-Ahead both come without one.
FWSDK_API Err Telnet_ReceiveLine(Telnet *telnet, uint32_t buffer_size, uint32_t *length,
                                 char *buffer) {
  bool line_ended = false;
  return fwsdk::telnet_receive_line(telnet, buffer_size, buffer, length, &line_ended);
}

FWSDK_API Err Telnet_PrintLine(Telnet *telnet, const char *format, ...) {
  if (telnet == nullptr || format == nullptr) return Err_Invalid;
  char text[TELNET_LINE_SIZE];
  va_list args;
  va_start(args, format);
  // The value returned is the length of the full text, even when less was stored, and it counts a
  // NUL put in by %c. iTelnet_Send can therefore find such a NUL, which strlen would stop at.
  int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length < 0) return Err_Invalid;
  // Too long for the buffer with CR LF: refused before the NUL check, which
  // could only see the part that fitted.
  if (static_cast<size_t>(length) + 3 > sizeof text) return Err_Exceed;
  return iTelnet_Send(telnet, text, static_cast<size_t>(length));
}

// The text is not formatted, so a percent sign goes out as it is.
FWSDK_API Err Telnet_SendLine(Telnet *telnet, const char *text) {
  if (telnet == nullptr || text == nullptr) return Err_Invalid;
  return iTelnet_Send(telnet, text, std::strlen(text));
}

// Sends raw bytes, past the line checks and the transcript. The error itself is not returned; a
// count below the one asked for is the only sign of it.
FWSDK_API uint32_t Telnet_WriteBuffer(Telnet *telnet, const void *data, uint32_t count) {
  if (telnet == nullptr || data == nullptr) return 0;
  uint32_t written = 0;
  Stream_WriteSync(telnet->stream, count, data, &written);
  return written;
}

// Asking for 0 bytes returns before the held-back byte is touched. A read error shows only as a
// smaller count.
FWSDK_API uint32_t Telnet_ReadBuffer(Telnet *telnet, void *buffer, uint32_t count) {
  if (telnet == nullptr || buffer == nullptr || count == 0) return 0;
  auto *bytes = static_cast<unsigned char *>(buffer);
  uint32_t done = 0;
  // A byte the line reader held back comes first.
  if (telnet->lookahead != kNoLookahead) {
    bytes[done++] = static_cast<unsigned char>(telnet->lookahead);
    telnet->lookahead = kNoLookahead;
  }
  uint32_t read = 0;
  // Skipped when the held-back byte was all that was asked for, so such a call does not wait on
  // the stream.
  if (done < count) Stream_ReadSync(telnet->stream, count - done, bytes + done, &read);
  return done + read;
}

// The stream stays owned by the channel. Reading from it directly misses a byte held back in
// lookahead, which Telnet_ReadBuffer would deliver.
FWSDK_API Stream *Telnet_GetStream(Telnet *telnet) {
  return telnet != nullptr ? telnet->stream : nullptr;
}

FWSDK_API Sock *Telnet_GetSocket(Telnet *telnet) {
  return telnet != nullptr ? Sock_FromStream(telnet->stream) : nullptr;
}

}  // extern "C"
