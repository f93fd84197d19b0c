// What a transfer client tells its caller: the numbered status messages,
// free-text messages, the seven callbacks and the information log, a text
// file per transfer that collects every status message and server note.
#include <fwsdk/Error.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/transfer/qrt_client_internal.h"
#include "foundation/file_internal.h"

namespace {

constexpr size_t kMessageSize = QRTCLIENT_TEXT_SIZE;

struct NumberedMessage {
  int number;
  const char *text;
};

// The numbered status messages (qrt_messages.h), looked up by number.
const NumberedMessage kMessages[] = {
#define FWSDK_QRT_MESSAGE_ROW(number, name, text) {number, fwsdk::qrt_message_text::name},
    FWSDK_QRT_MESSAGES(FWSDK_QRT_MESSAGE_ROW)
#undef FWSDK_QRT_MESSAGE_ROW
};
static_assert(sizeof kMessages / sizeof kMessages[0] == 71, "71 numbered messages");

constexpr const char *kUnknownMessage = "Whoops (%d)";

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void format_into(char (&out)[kMessageSize], const char *format, va_list args) {
  int length = std::vsnprintf(out, sizeof out, format, args);
  if (length < 0) out[0] = '\0';
}
#pragma GCC diagnostic pop

void call_message(QRTClient *c, const char *text) {
  if (c->methods.message != nullptr) c->methods.message(c->context, text);
}

// A free-text message to slot 0, and to the information log when asked.
void report(QRTClient *c, bool log, const char *format, va_list args) {
  char text[kMessageSize];
  format_into(text, format, args);
  if (log) {
    QRTClient_AddInfo(c, text);
    String_CopyMax(text, sizeof c->step_message, c->step_message);
  }
  call_message(c, text);
}

// Creates the information log's name: a new unique "info<n>.txt" in the
// user's folder inside the SDK cache folder.
Err make_info_path(QRTClient *c) {
  char folder[fwsdk::kPathSize];
  Err result = Directory_GetSystem(SystemDirectory_Cache, folder);
  if (result == Err_None) result = File_CatDir(folder, OS_GetUserName(), folder);
  if (result != Err_None) return result;
  if (!fwsdk::is_folder(folder)) {
    result = Directory_New(folder);
    if (result != Err_None && result != Err_Exists) return result;
  }
  char path[fwsdk::kPathSize];
  result = File_UniquifyName(folder, "info", ".txt", path);
  if (result != Err_None) return result;
  iQRTClient_CopyText(path, c->record.info_path);
  iQRTClient_Changed(c);
  return Err_None;
}

}  // namespace

// ---- Numbered and free-text messages ----

const char *iQRTClient_MessageText(int number) {
  for (const NumberedMessage &row : kMessages)
    if (row.number == number) return row.text;
  return kUnknownMessage;
}

void iQRTClient_Message(QRTClient *c, fwsdk::QRTMessage message, ...) {
  char text[kMessageSize];
  const int number = static_cast<int>(message);
  const char *format = iQRTClient_MessageText(number);
  if (format == kUnknownMessage) {
    std::snprintf(text, sizeof text, kUnknownMessage, number);
  } else {
    va_list args;
    va_start(args, message);
    format_into(text, format, args);
    va_end(args);
  }
  QRTClient_AddInfo(c, text);
  String_CopyMax(text, sizeof c->step_message, c->step_message);
  call_message(c, text);
}

void iQRTClient_Report(QRTClient *c, const char *format, ...) {
  va_list args;
  va_start(args, format);
  report(c, true, format, args);
  va_end(args);
}

void iQRTClient_Remark(QRTClient *c, const char *format, ...) {
  va_list args;
  va_start(args, format);
  report(c, false, format, args);
  va_end(args);
}

// ---- The other callbacks ----

void iQRTClient_ReportProgress(QRTClient *c, uint64_t done, uint64_t total) {
  if (done > total) done = total;
  if (c->methods.progress != nullptr) c->methods.progress(c->context, done, total);
}

void iQRTClient_ReportSize(QRTClient *c) {
  if (c->methods.size != nullptr) c->methods.size(c->context, QRTClient_GetSize64(c));
}

void iQRTClient_ReportSecondsRemaining(QRTClient *c) {
  if (c->methods.seconds_remaining == nullptr) return;
  int32_t seconds = -1;
  // Until the running transfer has a measured throughput, the server's
  // expected one gives the estimate.
  const float throughput = c->throughput > 0.0f ? c->throughput : c->expected_throughput;
  if (c->record.state < QRTClientState_Verify && throughput > 0.0f) {
    uint64_t remaining = c->remaining;
    if (remaining == fwsdk::kQRTUnknownSize) {
      uint64_t size = QRTClient_GetSize64(c);
      if (size != fwsdk::kQRTUnknownSize) remaining = size > c->position ? size - c->position : 0;
    }
    if (remaining != fwsdk::kQRTUnknownSize) {
      double value = static_cast<double>(remaining) / static_cast<double>(throughput);
      seconds = value >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(value);
    }
  }
  c->methods.seconds_remaining(c->context, seconds);
}

void iQRTClient_ReportThroughput(QRTClient *c, float bytes_per_second) {
  c->throughput = bytes_per_second;
  if (c->methods.throughput != nullptr) c->methods.throughput(c->context, bytes_per_second);
}

int iQRTClient_StopRequested(QRTClient *c) {
  return c->methods.stop_requested != nullptr && c->methods.stop_requested(c->context) != 0;
}

void iQRTClient_KeepMessageText(QRTClient *c, const char *text) {
  if (text == nullptr) return;
  // An empty text is no reply read (the connection failed or dropped
  // first): it does not stand for the step's cause, so the system's words
  // for the socket's error are still kept when the attempt ends.
  if (text[0] != '\0') c->step_kept_text = 1;
  size_t length = std::strlen(text);
  if (length > kMessageSize - 1) length = kMessageSize - 1;
  char *copy = static_cast<char *>(Memory_New(length + 1));
  if (copy == nullptr) return;  // the old text stays
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  Memory_Delete(c->message_text);
  c->message_text = copy;
}

Err iQRTClient_CopyText(const char *text, char *out) {
  int length = String_CopyMax(text != nullptr ? text : "", QRTCLIENT_TEXT_SIZE, out);
  return length >= QRTCLIENT_TEXT_SIZE ? Err_Exceed : Err_None;
}

void iQRTClient_CloseInfoFile(QRTClient *c) {
  if (c->info_file != nullptr) File_Close(c->info_file);
  c->info_file = nullptr;
}

// ---- The information log ----

extern "C" {

FWSDK_API Err QRTClient_AddInfo(QRTClient *c, const char *text) {
  if (c == nullptr) return Err_Parameter;
  if (text == nullptr || text[0] == '\0') return Err_None;
  if (c->record.info_path[0] == '\0') {
    Err made = make_info_path(c);
    if (made != Err_None) return made;
  }
  if (c->info_file == nullptr) {
    // The log holds server texts and user names: private to the user.
    Err created = iQRTClient_CreatePrivateFile(c->record.info_path);
    if (created != Err_None) return created;
    Err opened = File_Open(c->record.info_path, FileOpenMode_Append, &c->info_file);
    if (opened != Err_None) return opened;
  }
  Stream *stream = File_GetStream(c->info_file);
  // The line and its end go out in one write: a reader of the log never
  // meets a line without its end, and a line costs one system call.
  // A text that brings its own line end (a blank line given as "\r\n")
  // ends with the log's: no carriage return is left in the file.
  std::string line = text;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  line += '\n';
  uint32_t moved = 0;
  Err written = Stream_WriteSync(stream, static_cast<uint32_t>(line.size()), line.data(), &moved);
  File_Flush(c->info_file);
  // Kept open only while a connection is open.
  if (c->protocol == ProtocolType_Unknown) iQRTClient_CloseInfoFile(c);
  c->info_changed = 1;
  if (c->methods.info_changed != nullptr) c->methods.info_changed(c->context);
  return written;
}

FWSDK_API Err QRTClient_SetInfoFileName(QRTClient *c, const char *path) {
  if (c == nullptr) return Err_Parameter;
  iQRTClient_CloseInfoFile(c);
  Err result = iQRTClient_CopyText(path, c->record.info_path);
  if (result != Err_None) c->record.info_path[0] = '\0';
  QRTClient_FreeInfoMem(c);
  iQRTClient_Changed(c);
  return result;
}

FWSDK_API Err QRTClient_GetInfoFileName(QRTClient *c, uint32_t size, char *buffer) {
  if (c == nullptr || buffer == nullptr || size == 0) return Err_Parameter;
  int length = String_CopyMax(c->record.info_path, static_cast<int>(size), buffer);
  return static_cast<uint32_t>(length) >= size ? Err_Exceed : Err_None;
}

FWSDK_API Err QRTClient_GetInfo(QRTClient *c, char **text) {
  if (c == nullptr) return Err_Parameter;
  if (c->record.info_path[0] == '\0') return Err_NotFound;
  if (text == nullptr) return Err_None;
  *text = c->info_text;
  if (c->info_text != nullptr && !c->info_changed) return Err_None;

  if (c->info_file != nullptr) File_Flush(c->info_file);
  File *file = nullptr;
  FileState64 state;
  File_InitState64(&state);
  if (File_GetState64(c->record.info_path, &state) != Err_None || !state.exists ||
      state.size == 0 || File_Open(c->record.info_path, FileOpenMode_Read, &file) != Err_None) {
    QRTClient_FreeInfoMem(c);
    *text = nullptr;
    return Err_NotFound;
  }
  uint64_t old_length = c->info_text != nullptr ? c->info_length : 0;
  if (state.size < old_length) old_length = 0;  // the file was replaced: read it whole
  uint64_t added = state.size - old_length;
  if (added > UINT32_MAX - 1 - old_length) added = UINT32_MAX - 1 - old_length;
  size_t grown_size = static_cast<size_t>(old_length + added + 1);
  auto *grown = static_cast<char *>(old_length == 0 ? Memory_New(grown_size)
                                                    : Memory_Realloc(c->info_text, grown_size));
  if (grown == nullptr) {
    File_Close(file);
    return Err_Memory;  // *text keeps the old buffer
  }
  if (old_length == 0 && c->info_text != nullptr) Memory_Delete(c->info_text);
  c->info_text = grown;
  uint32_t count = 0;
  Err result = File_Seek64(file, SeekMode_Begin, static_cast<int64_t>(old_length));
  if (result == Err_None)
    result = Stream_ReadSync(File_GetStream(file), static_cast<uint32_t>(added), grown + old_length,
                             &count);
  File_Close(file);
  if (result != Err_None && result != Err_Ended) {
    QRTClient_FreeInfoMem(c);
    *text = nullptr;
    return Err_NotFound;
  }
  c->info_length = static_cast<uint32_t>(old_length + count);
  grown[c->info_length] = '\0';
  c->info_changed = 0;
  *text = grown;
  return Err_None;
}

FWSDK_API uint32_t QRTClient_GetInfoSize(QRTClient *c) {
  return c != nullptr && c->info_text != nullptr ? c->info_length : 0;
}

FWSDK_API void QRTClient_FreeInfoMem(QRTClient *c) {
  if (c == nullptr) return;
  Memory_Delete(c->info_text);
  c->info_text = nullptr;
  c->info_length = 0;
}

FWSDK_API void QRTClient_InfoChanged(QRTClient *c) {
  if (c != nullptr) c->info_changed = 1;
}

}  // extern "C"
