// States 10 and 11: starting the data transfer at the confirmed offset (FTP
// REST, HTTP Range or Content-Range) and moving one buffer per step through
// the local stream, whose digest filter computes the MD5 of the file in the
// same pass as the data.
#include <fwsdk/Base64.h>
#include <fwsdk/Error.h>
#include <fwsdk/NameValue.h>
#include <fwsdk/OS.h>
#include <fwsdk/Sock.h>
#include <fwsdk/String.h>
#include <fwsdk/Time.h>
#include <fwsdk/ZVXURL.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "engine/transfer/qrt_step.h"
#include "foundation/file_internal.h"

namespace fwsdk {

namespace {

constexpr int32_t kMinBuffer = 1024;
// A download's bytes are handed to the disk as they come, a stretch of
// this size at a time, so that the sync before the file takes its name
// waits only for the last of them.
constexpr uint64_t kWritebackStretch = 8ull * 1024 * 1024;
// How long one step waits for the end reply of an FTP transfer before it
// returns to let the caller see a stop: the server may still be taking in
// what sits in the socket buffers.
constexpr uint32_t kEndReplyWaitMs = 250;

// Keeps a buffer at least as large as the throughput asks for: the
// server's expected throughput, or the running transfer's when that is
// higher (a first transfer from a server has no expected throughput).
Err isize_buffer(QRTClient *c) {
  float throughput = c->expected_throughput;
  // Once the buffer has the largest size (the one any throughput beyond
  // the scale gives) there is nothing left to measure for.
  if (c->buffer_size < qrt_buffer_size_for(1e12f)) {
    float measured = qrt_measured_throughput(c, c->position);
    if (measured > throughput) throughput = measured;
  }
  int32_t wanted = qrt_buffer_size_for(throughput);
  if (c->buffer != nullptr && c->buffer_size >= wanted) return Err_None;
  if (c->buffer_pending > 0) return Err_None;  // bytes of a short write still wait in it
  uint8_t *buffer = static_cast<uint8_t *>(Memory_New(static_cast<size_t>(wanted)));
  if (buffer == nullptr) {
    if (c->buffer != nullptr) return Err_None;
    wanted = kMinBuffer;
    buffer = static_cast<uint8_t *>(Memory_New(static_cast<size_t>(wanted)));
    if (buffer == nullptr) return Err_Memory;
  }
  Memory_Delete(c->buffer);
  c->buffer = buffer;
  c->buffer_size = wanted;
  return Err_None;
}

uint64_t itransfer_size(QRTClient *c) {
  return c->record.upload ? c->record.local_size : c->record.remote_size;
}

// The data transfer has started at the position: the bytes counted from
// here on are this transfer's. The server's expected throughput estimates
// the time remaining until one is measured, but it is no rate of this
// transfer: the throughput reported is "not measured yet" (-1), so that a
// rate of an earlier attempt or the remembered one is not shown as the
// running transfer's.
void ireport_transfer_start(QRTClient *c) {
  uint64_t size = itransfer_size(c);
  c->remaining = size == kQRTUnknownSize ? kQRTUnknownSize
                 : size > c->position    ? size - c->position
                                         : 0;
  c->measure_base = c->position;
  iQRTClient_ReportThroughput(c, -1.0f);
  if (Stream *progress = qrt_local_filter(c, PROGRESS_STREAM_TYPE))
    ProgressStream_SetPosition(progress, c->position, QRTClient_GetSize64(c));
  iQRTClient_ReportSize(c);
  iQRTClient_ReportSecondsRemaining(c);
}

Err ijust_restarted_from_zero(QRTClient *c) {
  if (qrt_restart_from_zero(c) == Err_None) return Err_None;
  c->reason = QRTClientReason_LocalFileAccess;
  return Err_Fail;
}

// A restart refused at exactly the known remote size: nothing is left to
// fetch, the working file holds the whole file.
bool iwhole_file_is_local(QRTClient *c) {
  if (c->record.upload || c->position == 0 || c->record.remote_size != c->position) return false;
  c->all_data_local = 1;
  c->data_stream = nullptr;
  c->resume_supported = 1;
  return true;
}

Err istart_ftp(QRTClient *c) {
  char name[kQRTPathSize];
  qrt_server_file_name(c, name);
  ServerReply reply{};
  if (c->record.upload && (c->record.features & QRTServerFeature_STCK) &&
      c->record.digest_length == 16) {
    char remote[kQRTPathSize];
    qrt_remote_path(c, remote);
    char hex[33];
    hex[Base16_FromData(16, c->record.digest, hex)] = '\0';
    std::string line = std::string("SITE STCK md5 ") + remote + " " + hex;
    if (line.size() < 600) FTPc_SendCommand(c->ftp, line.c_str(), &reply);
  }
  Err e;
  int64_t announced = FTPC_SIZE_UNKNOWN;
  bool restartable = !c->text_mode || c->text_resume_allowed;
  if (c->position > 0 && !restartable) {
    e = ijust_restarted_from_zero(c);
    if (e != Err_None) return e;
  }
  if (c->position > 0) {
    uint64_t offset = c->position;
    e = c->record.upload ? FTPc_StartStoreRestart64(c->ftp, name, &offset, &c->data_stream, &reply)
                         : FTPc_StartRetrieveRestart64(c->ftp, name, &offset, &announced,
                                                       &c->data_stream, &reply);
    if (e != Err_None && iwhole_file_is_local(c)) {
      iQRTClient_KeepMessageText(c, reply.text);
      return Err_None;
    }
    if (e == Err_Unsupported && c->record.upload) {
      // REST refused (some servers never restart in text mode): the whole
      // file is sent again rather than failing every attempt the same way.
      c->data_stream = nullptr;
      offset = 0;
      e = FTPc_StartStore(c->ftp, name, &c->data_stream, &reply);
    }
    if (e == Err_None && offset == 0) {
      // The server would not restart there: the whole file moves again.
      c->record.own_server = 0;
      c->resume_supported = 0;
      iQRTClient_Changed(c);
      Err local = ijust_restarted_from_zero(c);
      if (local != Err_None) return local;
    } else if (e == Err_None) {
      c->resume_supported = 1;
    }
  } else {
    int supported = 0;
    if (FTPc_RestartSupported(c->ftp, &supported) == Err_None) c->resume_supported = supported;
    e = c->record.upload ? FTPc_StartStore(c->ftp, name, &c->data_stream, &reply)
                         : FTPc_StartRetrieve64(c->ftp, name, &announced, &c->data_stream, &reply);
  }
  iQRTClient_KeepMessageText(c, reply.text);
  if (e != Err_None) {
    c->data_stream = nullptr;
    if (c->record.upload)
      QRT_MESSAGE(c, UploadError, reply.text);
    else
      QRT_MESSAGE(c, DownloadError, reply.text);
    if (reply.reply_code == 550) c->reason = QRTClientReason_Server550;
    return e;
  }
  if (c->record.upload) {
    if (Sock *sock = Sock_FromStream(c->data_stream)) Sock_SetAsync(sock, 0);
  } else if (c->record.remote_size == kQRTUnknownSize && !c->text_mode &&
             announced != FTPC_SIZE_UNKNOWN && announced >= 0) {
    c->record.remote_size = static_cast<uint64_t>(announced) + c->position;
    iQRTClient_Changed(c);
  }
  return Err_None;
}

// A redirect to another server: the new URL joins the mirrors and the
// attempt ends with reason 21.
Err iredirected(QRTClient *c) {
  char location[URL_TEXT_SIZE];
  uint32_t length = 0;
  if (HTTPc_GetAttribute(c->http, HTTPAttribute_Location | HTTPAttribute_Response, sizeof location,
                         &length, location) != Err_None) {
    iQRTClient_Report(c, "Server redirected client, but didn't give location.");
    return Err_Invalid;
  }
  std::string target = location;
  if (target.find("://") == std::string::npos) {
    char base[URL_TEXT_SIZE];
    if (URL_ServerFromData(c->url_in_use, base) == Err_None) {
      std::string folder = c->url_in_use->path != nullptr ? c->url_in_use->path : "/";
      if (target.empty() || target[0] != '/')
        target = folder.substr(0, folder.rfind('/') + 1) + target;
      std::string server = base;
      while (!server.empty() && server.back() == '/') server.pop_back();
      target = server + target;
    }
  }
  iQRTClient_Report(c, "Redirected to %s", target.c_str());
  iQRTClientSystem_Lock();
  int added = 0;
  iMirrorList_Add(c->record.mirrors, target.c_str(), &added);
  iQRTClientSystem_Unlock();
  iQRTClient_Changed(c);
  qrt_fail(c, QRTClientReason_Redirected);
  return Err_Retry;
}

// The validator of a response: its ETag, else its Last-Modified date as
// the server wrote it (an HTTP-date in universal time).
void iremember_validator(QRTClient *c) {
  static const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char *out = c->remote_validator;
  out[0] = '\0';
  uint32_t length = 0;
  if (HTTPc_GetAttribute(c->http, HTTPAttribute_ETag | HTTPAttribute_Response, HTTP_FIELD_SIZE,
                         &length, out) == Err_None &&
      out[0] != '\0')
    return;
  out[0] = '\0';
  Time modified{};
  if (HTTPc_GetAttribute(c->http, HTTPAttribute_LastModified | HTTPAttribute_Response,
                         sizeof modified, &length, &modified) != Err_None ||
      modified.seconds == 0)
    return;
  time_t seconds = static_cast<time_t>(modified.seconds);
  struct tm utc {};
  if (gmtime_r(&seconds, &utc) == nullptr) return;
  std::snprintf(out, HTTP_FIELD_SIZE, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday],
                utc.tm_mday, kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                utc.tm_sec);
}

Err istart_http_download(QRTClient *c) {
  if (c->position > 0) {
    const HTTPRange range = {c->position, UINT64_MAX};
    HTTPc_SetAttribute(c->http, HTTPAttribute_Range | HTTPAttribute_Request, sizeof range, &range);
    if (c->remote_validator[0] != '\0')
      HTTPc_SetStringAttribute(c->http, HTTPAttribute_RangeIf | HTTPAttribute_Request,
                               c->remote_validator);
  }
  char url[URL_TEXT_SIZE];
  Err e = URL_FromData(c->url_in_use, url);
  if (e != Err_None) return e;
  ServerReply reply{};
  Stream *body = nullptr;
  e = HTTPc_Get(c->http, url, &reply, &body);
  iQRTClient_KeepMessageText(c, reply.text);
  if (e != Err_None) return e;
  if (reply.reply_class == '3') return iredirected(c);
  if (reply.reply_code == 416 && iwhole_file_is_local(c)) return Err_None;
  // The page needs credentials (a web server asks for them with its
  // answer, not at a login of its own).
  if (reply.reply_code == 401) return Err_NoAccess;
  if (reply.reply_class != '2') {
    QRT_MESSAGE(c, DownloadError, reply.text);
    return Err_Invalid;
  }
  c->data_stream = body;
  // A whole body is a (new) first response; a range keeps the validator
  // of the data it continues.
  if (reply.reply_code != 206 || c->remote_validator[0] == '\0') iremember_validator(c);
  HTTPRange range{};
  uint32_t length = 0;
  bool ranged = reply.reply_code == 206 &&
                HTTPc_GetAttribute(c->http, HTTPAttribute_ContentRange | HTTPAttribute_Response,
                                   sizeof range, &length, &range) == Err_None;
  if (ranged && range.start == c->position) {
    c->resume_supported = 1;
    uint64_t size = range.end == UINT64_MAX ? kQRTUnknownSize : range.end + 1;
    if (c->record.remote_size != kQRTUnknownSize && size != kQRTUnknownSize &&
        c->record.remote_size != size) {
      // The file changed on the server: nothing of the old copy is kept.
      c->record.remote_size = kQRTUnknownSize;
      iQRTClient_Changed(c);
      Err local = ijust_restarted_from_zero(c);
      return local != Err_None ? local : Err_Retry;
    }
    if (c->record.remote_size != size) {
      c->record.remote_size = size;
      iQRTClient_Changed(c);
    }
    return Err_None;
  }
  if (ranged) {
    // A range that does not start at the offset cannot continue the file.
    Err local = ijust_restarted_from_zero(c);
    return local != Err_None ? local : Err_Retry;
  }
  // A whole body (200): the server did not take the range, so the data
  // starts at byte 0 and the working file starts over.
  int64_t whole = HTTPc_GetContentLength(c->http);
  if (whole >= 0) {
    if (c->record.remote_size != static_cast<uint64_t>(whole)) {
      c->record.remote_size = static_cast<uint64_t>(whole);
      iQRTClient_Changed(c);
    }
    c->resume_supported = c->position == 0 ? 1 : 0;
  } else {
    c->resume_supported = 0;
  }
  return ijust_restarted_from_zero(c);
}

void ifree_form_fields(QRTClient *c) {
  for (int32_t i = 0; i < c->form_count && c->form_fields != nullptr; ++i)
    HTTPFormData_Empty(&c->form_fields[i]);
  Memory_Delete(c->form_fields);
  c->form_fields = nullptr;
  c->form_count = 0;
  c->form_state = 0;
}

// The parameters of a form item with every value "$f" replaced by the
// local file's name: a new single block in NameValue_ParseString's form.
NameValue *iwith_file_name(const NameValue *pairs, int count, const char *file_name) {
  size_t size = (static_cast<size_t>(count) + 1) * sizeof(NameValue);
  auto value_of = [&](const NameValue &pair) -> const char * {
    return pair.value != nullptr && std::strcmp(pair.value, "$f") == 0 ? file_name : pair.value;
  };
  for (int i = 0; i < count; ++i) {
    size += std::strlen(pairs[i].name) + 1;
    if (value_of(pairs[i]) != nullptr) size += std::strlen(value_of(pairs[i])) + 1;
  }
  auto *block = static_cast<NameValue *>(Memory_New(size));
  if (block == nullptr) return nullptr;
  char *text = reinterpret_cast<char *>(block + count + 1);
  for (int i = 0; i < count; ++i) {
    block[i].name = text;
    text = std::strcpy(text, pairs[i].name) + std::strlen(pairs[i].name) + 1;
    const char *value = value_of(pairs[i]);
    block[i].value = nullptr;
    if (value != nullptr) {
      block[i].value = text;
      text = std::strcpy(text, value) + std::strlen(value) + 1;
    }
  }
  block[count].name = nullptr;
  block[count].value = nullptr;
  return block;
}

// The post data of a zvx URL as form items: "$f" values name the local
// file, an item whose data is "$d" carries the file itself, which the
// transfer writes buffer by buffer.
Err iform_fields(QRTClient *c) {
  ifree_form_fields(c);
  int count = 0;
  if (ZVXURL_ParseList(c->post_data, &count, nullptr) != Err_None || count == 0) {
    iQRTClient_Report(c, "Post data formatted incorrectly: %s", c->post_data);
    return Err_Syntax;
  }
  auto *items = static_cast<HTTPFormData *>(Memory_New(sizeof(HTTPFormData) * count));
  if (items == nullptr) return Err_Memory;
  for (int i = 0; i < count; ++i) HTTPFormData_Init(&items[i]);
  Err e = ZVXURL_ParseList(c->post_data, &count, items);
  if (e != Err_None) {
    Memory_Delete(items);
    return e;
  }
  c->form_fields = items;
  c->form_count = count;
  char file_name[kQRTPathSize];
  File_SplitDir(c->record.local_path, nullptr, file_name);
  for (int i = 0; i < count; ++i) {
    HTTPFormData &item = items[i];
    if (item.parameters != nullptr) {
      NameValue *renamed = iwith_file_name(item.parameters, item.parameter_count, file_name);
      if (renamed == nullptr) return Err_Memory;
      Memory_Delete(item.parameters);
      item.parameters = renamed;
    }
    if (item.text != nullptr && std::strcmp(item.text, "$d") == 0) {
      Memory_Delete(item.text);
      item.text = nullptr;
      item.kind = HTTPFormData_Stream;
      item.stream = nullptr;  // written by the transfer itself
      item.stream_length = c->record.local_size;
    }
  }
  return Err_None;
}

Err istart_http_upload(QRTClient *c) {
  if (c->post_data != nullptr) {
    Err e = iform_fields(c);
    if (e == Err_None && c->position > 0) e = ijust_restarted_from_zero(c);
    if (e != Err_None) return e;
    char url[URL_TEXT_SIZE];
    e = URL_FromData(c->url_in_use, url);
    if (e != Err_None) return e;
    c->form_state = 0;
    return HTTPc_StartPostForm(c->http, url, c->form_count, c->form_fields, &c->form_state,
                               &c->data_stream);
  }
  if ((c->record.features & QRTServerFeature_STCK) && c->record.digest_length == 16) {
    char base64[32];
    base64[Base64_FromData(16, c->record.digest, '=', base64)] = '\0';
    HTTPc_SetStringAttribute(c->http, HTTPAttribute_ContentMD5 | HTTPAttribute_Request, base64);
  }
  char url[URL_TEXT_SIZE];
  Err e = URL_FromData(c->url_in_use, url);
  if (e != Err_None) return e;
  if (!c->record.own_server) {
    if (c->position > 0) {
      e = ijust_restarted_from_zero(c);
      if (e != Err_None) return e;
    }
    iQRTClient_Report(c, "No post data specified, performing standard post operation.");
    HTTPc_SetContentLength(c->http, c->record.local_size);
    return HTTPc_StartPost(c->http, url, &c->data_stream);
  }
  const HTTPRange range = {c->position, c->record.local_size > 0 ? c->record.local_size - 1 : 0};
  HTTPc_SetAttribute(c->http, HTTPAttribute_ContentRange | HTTPAttribute_Request, sizeof range,
                     &range);
  HTTPc_SetContentLength(c->http, c->record.local_size - c->position);
  char path[kQRTPathSize];
  qrt_remote_path(c, path);
  return HTTPc_StartPut(c->http, path, &c->data_stream);
}

// Downloads: the volume of the working file must hold what is still to
// come.
bool ienough_disk_space(QRTClient *c) {
  uint64_t size = c->record.remote_size;
  if (size == kQRTUnknownSize || size <= c->position) return true;
  char path[kQRTPathSize];
  if (iQRTClient_WorkingPath(c, path) != Err_None) return true;
  uint64_t free_bytes = 0;
  if (Volume_GetInformation(path, &free_bytes, nullptr) != Err_None) return true;
  return free_bytes >= size - c->position;
}

// The end of the data of an FTP transfer: its end reply.
int iend_ftp_transfer(QRTClient *c) {
  if (c->data_stream != nullptr) {
    Stream_Delete(c->data_stream);
    c->data_stream = nullptr;
  }
  ServerReply reply{};
  Err e = FTPc_EndTransferSync(c->ftp, kEndReplyWaitMs, &reply);
  if (e == Err_Block || e == Err_Timeout) return -1;
  iQRTClient_KeepMessageText(c, reply.text);
  if (e == Err_Invalid) {
    if (c->record.upload)
      QRT_MESSAGE(c, UploadError, reply.text);
    else
      QRT_MESSAGE(c, DownloadError, reply.text);
    iQRTClient_Disconnect(c, 1);
    return QRTClientIdleResult_Failed;
  }
  if (e != Err_None) return qrt_error_exit(c, e);
  return QRTClientIdleResult_Nothing;
}

int iend_http_upload(QRTClient *c) {
  ServerReply reply{};
  Err e;
  if (c->form_fields != nullptr) {
    Stream *body = nullptr;
    e = HTTPc_EndPostForm(c->http, c->form_count, c->form_fields, &c->form_state, &reply, &body);
    if (e == Err_None && c->form_state < c->form_count) e = Err_Syntax;  // a second file part
    if (e == Err_None && reply.reply_code == 401) e = Err_NoAccess;
    if (e == Err_None && reply.reply_class != '2') e = Err_Fail;
    if (e != Err_None && e != Err_NoAccess)
      iQRTClient_Report(c, "Error completing HTTP Post: %s", Error_ToString(e));
    if (e == Err_None) ifree_form_fields(c);
  } else if (c->record.own_server) {
    e = HTTPc_EndPut(c->http, &reply);
    if (e == Err_Timeout) e = Err_None;
  } else {
    Stream *body = nullptr;
    e = HTTPc_EndPost(c->http, &reply, &body);
    if (e == Err_None && reply.reply_code == 401) {
      e = Err_NoAccess;
    } else if (e == Err_None && reply.reply_class != '2') {
      e = Err_Fail;
    }
    if (e != Err_None && e != Err_NoAccess)
      iQRTClient_Report(c, "Error completing HTTP Post: %s", Error_ToString(e));
  }
  c->data_stream = nullptr;
  iQRTClient_KeepMessageText(c, reply.text);
  if (e != Err_None) return qrt_error_exit(c, e);
  return QRTClientIdleResult_Nothing;
}

// The data has all moved: the progress reaches the size, the time and
// throughput of the transfer are kept, and verification follows.
int icompleted(QRTClient *c) {
  uint64_t size = QRTClient_GetSize64(c);
  if (size == kQRTUnknownSize) size = c->position;
  if (Stream *progress = qrt_local_filter(c, PROGRESS_STREAM_TYPE))
    ProgressStream_SetPosition(progress, c->position, size);
  iQRTClient_ReportProgress(c, size, size);
  if (!c->record.upload && c->record.remote_size != c->position) {
    c->record.remote_size = c->position;
  }
  // The data is on the disk before anything can say the file is whole:
  // the record that follows (checked, then done) survives a power loss,
  // and so must the bytes it vouches for. A caller that places the file
  // itself syncs it with others in one go: its write-out starts now.
  c->placement_deferred = qrt_may_defer_placement(c) ? 1 : 0;
  if (c->placement_deferred) {
    if (File_Flush(c->local_file) != Err_None) return qrt_error_exit(c, Err_Fail);
    fwsdk::start_writeback(c->local_file, 0, c->position);
  } else if (c->local_file != nullptr && !c->record.upload &&
             fwsdk::sync_file_data(c->local_file) != Err_None) {
    return qrt_error_exit(c, Err_Fail);
  }
  if (c->local_file != nullptr) File_Flush(c->local_file);
  char now[OS_TEXT_BUFFER_SIZE];
  QRT_MESSAGE(c, TransferCompleted, qrt_now_text(now));
  iQRTClient_SetState(c, QRTClientState_Verify);
  qrt_end_throughput_measurement(c);
  iQRTClient_ReportSecondsRemaining(c);
  iQRTClient_Changed(c);
  return QRTClientIdleResult_Changed;
}

int imove_upload(QRTClient *c, uint32_t chunk) {
  if (chunk > 0) {
    if (c->data_stream == nullptr) {
      iQRTClient_Disconnect(c, 0);
      return QRTClientIdleResult_Nothing;
    }
    uint32_t count = 0;
    if (c->buffer_pending > 0) {
      count = static_cast<uint32_t>(c->buffer_pending);
    } else {
      Err e = Stream_ReadSync(c->local_stream, chunk, c->buffer, &count);
      if ((e != Err_None && e != Err_Ended) || (e == Err_Ended && count == 0)) {
        if (e == Err_Cancel) return qrt_error_exit(c, e);
        QRT_MESSAGE(c, CannotReadFile);
        c->reason = QRTClientReason_LocalFileAccess;
        iQRTClient_Disconnect(c, 1);
        return QRTClientIdleResult_Ended;
      }
    }
    uint32_t written = 0;
    Err e = Stream_WriteSync(c->data_stream, count, c->buffer, &written);
    if (e != Err_None && e != Err_Block) {
      c->buffer_pending = 0;
      if (e == Err_Timeout && c->ftp != nullptr) FTPc_CloseSocket(c->ftp);
      return qrt_error_exit(c, e);
    }
    if (written < count) std::memmove(c->buffer, c->buffer + written, count - written);
    c->buffer_pending = static_cast<int32_t>(count - written);
    c->position += written;
    if (c->remaining != kQRTUnknownSize)
      c->remaining -= written < c->remaining ? written : c->remaining;
    return QRTClientIdleResult_Nothing;
  }
  if (c->http != nullptr) {
    int result = iend_http_upload(c);
    if (result != QRTClientIdleResult_Nothing) return result;
  } else if (c->ftp != nullptr) {
    if (c->data_stream != nullptr) {
      if (Sock *sock = Sock_FromStream(c->data_stream)) Sock_Shutdown(sock, Sock_ShutdownBoth);
    }
    int result = iend_ftp_transfer(c);
    if (result == -1) return QRTClientIdleResult_Nothing;
    if (result != QRTClientIdleResult_Nothing) return result;
  } else {
    iQRTClient_ResetAttemptState(c);
    return QRTClientIdleResult_Nothing;
  }
  return icompleted(c);
}

int imove_download(QRTClient *c, uint32_t chunk) {
  bool ended = chunk == 0;
  if (!ended) {
    if (c->data_stream == nullptr) {
      iQRTClient_Disconnect(c, 0);
      return QRTClientIdleResult_Nothing;
    }
    // The buffer is filled before it is written: a read gives what has
    // arrived, often far less than the buffer, and the working file is
    // written in blocks of the buffer's size whatever the network's pace.
    uint32_t count = 0;
    Err e = Err_None;
    while (count < chunk) {
      uint32_t got = 0;
      e = Stream_Read(c->data_stream, chunk - count, c->buffer + count, &got);
      count += got;
      if (e != Err_None || got == 0) break;
    }
    Err failed = Err_None;
    if (e == Err_Ended) {
      ended = true;
    } else if (e != Err_None && e != Err_Block) {
      // An HTTP body that the connection's end cuts short reads as
      // NotInited: the server ended the connection, and it is logged so.
      if (e == Err_NotInited && c->http != nullptr) e = Err_Ended;
      // What arrived before the failure is kept; the error ends the step
      // once it is written.
      failed = e;
    }
    if (count > 0) {
      uint32_t written = 0;
      Err w = Stream_WriteSync(c->local_stream, count, c->buffer, &written);
      const uint64_t before = c->position;
      c->position += written;
      if (c->local_file != nullptr &&
          before / kWritebackStretch != c->position / kWritebackStretch) {
        const uint64_t from = before / kWritebackStretch * kWritebackStretch;
        start_writeback(c->local_file, from, c->position - from);
      }
      if (c->remaining != kQRTUnknownSize)
        c->remaining -= written < c->remaining ? written : c->remaining;
      if (w == Err_Cancel) {
        iQRTClient_Disconnect(c, 1);
        return QRTClientIdleResult_Stopped;
      }
      if (w != Err_None) {
        QRT_MESSAGE(c, CannotWriteFile);
        c->reason = QRTClientReason_LocalWrite;
        iQRTClient_Disconnect(c, 1);
        return QRTClientIdleResult_Ended;
      }
    }
    if (failed != Err_None) {
      if (failed == Err_Timeout && c->ftp != nullptr) FTPc_CloseSocket(c->ftp);
      return qrt_error_exit(c, failed);
    }
    if (!ended && c->remaining != 0) return QRTClientIdleResult_Nothing;
  }
  // The end of the data: a body shorter than its announced size is a cut
  // connection, not a finished file.
  uint64_t size = c->record.remote_size;
  if (size != kQRTUnknownSize && c->position < size && (c->http != nullptr || !c->text_mode))
    return qrt_error_exit(c, Err_Ended);
  if (c->ftp != nullptr && !c->all_data_local) {
    if (!c->record.own_server && c->data_stream != nullptr) {
      Stream_Delete(c->data_stream);
      c->data_stream = nullptr;
    }
    int result = iend_ftp_transfer(c);
    if (result == -1) return QRTClientIdleResult_Nothing;
    if (result != QRTClientIdleResult_Nothing) return result;
  } else {
    c->data_stream = nullptr;
  }
  c->reason = QRTClientReason_None;
  return icompleted(c);
}

}  // namespace

float qrt_measured_throughput(QRTClient *c, uint64_t moved_to) {
  // How long the running transfer is watched before its throughput counts:
  // long enough that one step's delay does not make the figure.
  constexpr double kMeasureMinMs = 20.0;
  if (c->measure_start.seconds == 0 && c->measure_start.milliseconds == 0) return -1.0f;
  if (moved_to <= c->measure_base) return -1.0f;
  Time now{};
  Time_Get(&now);
  double elapsed = Time_DiffMilliseconds(&c->measure_start, &now);
  if (elapsed < kMeasureMinMs) return -1.0f;
  return static_cast<float>(static_cast<double>(moved_to - c->measure_base) * 1000.0 / elapsed);
}

char *qrt_now_text(char *out) {
  Time now{};
  Time_Get(&now);
  return Time_ToString(&now, out);
}

int qrt_state_start_transfer(QRTClient *c, const QRTStep &step) {
  // The source is a file: a destination that names a folder is refused
  // before anything is received for it.
  if (!c->record.upload) {
    Err folder = qrt_check_destination_folder(c, true);
    if (folder != Err_None) return qrt_error_exit(c, folder);
  }
  c->expected_throughput = iServerStats_GetThroughput(c->url_in_use);
  Time_Zero(&c->measure_start);
  Err e = isize_buffer(c);
  // The data transfer starts with its request: the throughput is measured
  // from here, over the bytes that arrive after it.
  Time_Get(&c->measure_start);
  c->measure_base = c->position;
  if (e != Err_None) return qrt_error_exit(c, e);
  c->transfer_started = 1;
  c->all_data_local = 0;
  QRT_MESSAGE(c, InitiatingTransfer);
  if (c->ftp != nullptr)
    e = istart_ftp(c);
  else if (c->http != nullptr)
    e = c->record.upload ? istart_http_upload(c) : istart_http_download(c);
  else
    e = Err_Invalid;
  if (e == Err_NoAccess && c->http != nullptr && !c->record.upload) {
    // Refused for want of credentials: the caller may give them, and the
    // next attempt connects again with them.
    QRT_MESSAGE(c, TurnedAway);
    iQRTClient_Disconnect(c, 1);
    return qrt_refused(c, step, QRTClientReason_NeedCredentials);
  }
  if (e != Err_None) return qrt_error_exit(c, e);
  if (c->http != nullptr) qrt_login_accepted(c);
  ireport_transfer_start(c);
  if (!c->resume_supported || !c->restarted_from_zero) {
    if (c->resume_supported)
      QRT_MESSAGE(c, ResumeSupported);
    else
      QRT_MESSAGE(c, ResumeUnsupported);
  }
  c->restarted_from_zero = 0;
  if (step.polling) {
    c->poll_done = 1;
    return QRTClientIdleResult_Complete;
  }
  QRT_MESSAGE(c, Transferring);
  Time_Get(&c->start_time);
  if (c->position > 0 && c->start_time.seconds > c->record.transfer_seconds)
    c->start_time.seconds -= c->record.transfer_seconds;
  else
    c->record.transfer_seconds = 0;
  iQRTClient_SetState(c, QRTClientState_MoveData);
  if (!c->record.upload && !ienough_disk_space(c)) {
    QRT_MESSAGE(c, DiskFull);
    c->reason = QRTClientReason_DiskFull;
    iQRTClient_Disconnect(c, 1);
    return QRTClientIdleResult_Ended;
  }
  char remote[kQRTPathSize];
  if (c->record.upload) {
    iQRTClient_Remark(
        c, "Transferring from \"%s\" to \"%s\"", qrt_shown_path(c->record.local_path).c_str(),
        c->url_in_use != nullptr && c->url_in_use->path != nullptr ? c->url_in_use->path : "/");
  } else {
    qrt_server_file_name(c, remote);
    iQRTClient_Remark(c, "Transferring from \"%s\" to \"%s\"", remote,
                      qrt_shown_path(c->record.local_path).c_str());
  }
  return QRTClientIdleResult_Nothing;
}

int qrt_state_move_data(QRTClient *c, const QRTStep &) {
  if (c->ftp == nullptr && c->http == nullptr) {
    iQRTClient_ResetAttemptState(c);
    return QRTClientIdleResult_Nothing;
  }
  Err e = isize_buffer(c);
  if (e != Err_None) return qrt_error_exit(c, e);
  uint32_t chunk = static_cast<uint32_t>(c->buffer_size);
  if (c->remaining != kQRTUnknownSize && c->remaining < chunk)
    chunk = static_cast<uint32_t>(c->remaining);
  if (c->record.upload && c->buffer_pending > 0 && chunk < static_cast<uint32_t>(c->buffer_pending))
    chunk = static_cast<uint32_t>(c->buffer_pending);
  return c->record.upload ? imove_upload(c, chunk) : imove_download(c, chunk);
}

}  // namespace fwsdk
