// State 7: where a transfer restarts. The restart offset is the count of
// bytes already on the receiving side; on the maker's servers it is kept
// only after the server's MD5 over that prefix equals the local one, and
// files that already agree whole are not sent again.
#include <fwsdk/Error.h>
#include <fwsdk/FileCopy.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>
#include <fwsdk/Time.h>

#include <cstring>

#include "engine/transfer/qrt_step.h"

namespace fwsdk {

namespace {

constexpr uint32_t kReadBlock = 256 * 1024;
constexpr uint32_t kCRLFLineCount = 16;

struct FeatureName {
  const char *name;
  uint32_t bit;
};
const FeatureName kFeatures[] = {
    {"CHMOD", QRTServerFeature_CHMOD}, {"IDLE", QRTServerFeature_IDLE},
    {"UMASK", QRTServerFeature_UMASK}, {"HELP", QRTServerFeature_HELP},
    {"AUTH", QRTServerFeature_AUTH},   {"MIRR", QRTServerFeature_MIRR},
    {"RTCK", QRTServerFeature_RTCK},   {"STCK", QRTServerFeature_STCK},
    {"VERS", QRTServerFeature_VERS},   {"CERT", QRTServerFeature_CERT},
    {"BIND", QRTServerFeature_BIND},   {"CHPWD", QRTServerFeature_CHPWD},
};

void iquery_features(QRTClient *c) {
  if (c->record.features != 0 || !c->record.own_server) return;
  char text[HTTP_FIELD_SIZE > 1024 ? HTTP_FIELD_SIZE : 1024];
  text[0] = '\0';
  if (c->ftp != nullptr) {
    ServerReply reply{};
    if (FTPc_SendCommand(c->ftp, "SITE FEAT", &reply) != Err_None || reply.reply_class != '2')
      return;
    String_CopyMax(reply.text, sizeof text, text);
  } else if (c->http != nullptr) {
    uint32_t length = 0;
    if (HTTPc_GetAttribute(c->http, HTTPAttribute_Features | HTTPAttribute_Response, sizeof text,
                           &length, text) != Err_None)
      return;
  }
  uint32_t bits = 0;
  for (const FeatureName &row : kFeatures)
    if (String_FindString(-1, text, -1, row.name, String_IgnoreCase) >= 0) bits |= row.bit;
  if (bits != 0) {
    c->record.features = bits;
    iQRTClient_Changed(c);
  }
}

bool isame_time(const Time &a, const Time &b) {
  return a.seconds == b.seconds && a.milliseconds == b.milliseconds;
}

// Text read from the local file in the transferred form: uploads of files
// with lone LF ends, and text-mode downloads (written with LF ends).
bool iwants_crlf_filter(const QRTClient *c) {
  return c->text_mode && (!c->record.upload || !c->local_has_crlf);
}

Err ipush_crlf(QRTClient *c) {
  if (!iwants_crlf_filter(c) || qrt_local_filter(c, CRLF_STREAM_TYPE) != nullptr) return Err_None;
  return qrt_push_filter(c, CRLFStream_New);
}

// Reads `length` bytes of the local stream (through its filters), with
// progress, keep-alive and cancel.
Err iread_through(QRTClient *c, uint64_t length) {
  uint8_t *block = static_cast<uint8_t *>(Memory_New(kReadBlock));
  if (block == nullptr) return Err_Memory;
  qrt_start_local_work(c);
  uint64_t done = 0;
  Err e = Err_None;
  while (done < length) {
    uint32_t want = length - done < kReadBlock ? static_cast<uint32_t>(length - done) : kReadBlock;
    uint32_t count = 0;
    e = Stream_ReadSync(c->local_stream, want, block, &count);
    done += count;
    if (e == Err_Ended) e = done == length ? Err_None : Err_Ended;
    if (e != Err_None) break;
    e = qrt_local_work_progress(c, done, length);
    if (e != Err_None) break;
  }
  Memory_Delete(block);
  return e;
}

// The whole-file digest of an upload, for servers that check it (STCK).
void iupload_whole_digest(QRTClient *c, const char *path) {
  if (!(c->record.features & QRTServerFeature_STCK)) return;
  FileState64 state{};
  if (File_GetState64(path, &state) != Err_None || !state.exists) return;
  if (c->record.digest_length == 16 && isame_time(c->record.digest_time, state.modified)) return;
  iQRTClient_Remark(c, "Computing digest for local file...");
  if (qrt_open_local_file(c, path, false) != Err_None) return;
  uint64_t size = 0;
  Err e = qrt_transfer_size(c, path, &size);
  if (e == Err_None) e = ipush_crlf(c);
  if (e == Err_None) e = qrt_push_digest(c);
  if (e == Err_None) e = iread_through(c, size);
  uint32_t length = 0;
  if (e == Err_None &&
      DigestStream_Get(qrt_local_filter(c, DIGEST_STREAM_TYPE), &length, c->record.digest) ==
          Err_None &&
      length == 16) {
    c->record.digest_length = 16;
    c->record.digest_time = state.modified;
    iQRTClient_Changed(c);
  }
  iQRTClient_CloseStreams(c);
  if (c->http != nullptr) {
    char remote[kQRTPathSize];
    qrt_remote_path(c, remote);
    int64_t ignored = 0;
    HTTPc_FileSize(c->http, remote, &ignored, nullptr);
  }
}

bool iverifying_server(const QRTClient *c) {
  return c->record.own_server && !(c->ftp != nullptr && c->text_mode && !c->text_resume_allowed);
}

// Positions the file for a restart at p; p = 0 starts over (a download's
// working file emptied).
Err iposition(QRTClient *c, uint64_t *p) {
  Err e = Err_None;
  if (*p > 0) {
    if (iwants_crlf_filter(c)) {
      iQRTClient_Remark(c, "Seeking to restart position...");
      qrt_start_local_work(c);
      e = File_CRLFSeek(c->local_file, kCRLFLineCount, nullptr, nullptr, nullptr, SeekMode_Begin,
                        static_cast<int64_t>(*p));
    } else {
      e = File_Seek64(c->local_file, SeekMode_Begin, static_cast<int64_t>(*p));
    }
    if (e == Err_None) {
      if (Stream *crlf = qrt_local_filter(c, CRLF_STREAM_TYPE)) CRLFStream_Reset(crlf);
      c->position = *p;
      return Err_None;
    }
    *p = 0;
  }
  return qrt_restart_from_zero(c);
}

// Attaches the local stream at offset p and confirms p with the server.
// *prefix_matches: the server's digest of the first p bytes equals ours.
Err iconfirm_offset(QRTClient *c, uint64_t *p, bool *prefix_matches) {
  *prefix_matches = false;
  c->position = *p;
  // Text-mode uploads of files with lone LF ends are read through the
  // line-end filter, whatever the server.
  Err pushed = ipush_crlf(c);
  if (pushed != Err_None) return pushed;
  if (!iverifying_server(c)) {
    if (!c->transfer_started) *p = 0;
    return iposition(c, p);
  }
  const uint8_t *given = nullptr;
  Err e = Err_None;
  if (c->record.upload && *p == c->record.local_size && c->record.digest_length == 16) {
    given = c->record.digest;
  } else {
    e = qrt_push_digest(c);
    if (e != Err_None) return e;
    if (*p > 0) {
      iQRTClient_Remark(c, "Recomputing digest...");
      File_Seek64(c->local_file, SeekMode_Begin, 0);
      e = iread_through(c, *p);
      if (e == Err_Cancel) return e;
      if (e != Err_None) *p = 0;
    }
  }
  bool match = false;
  e = *p > 0 ? qrt_compare_digest(c, *p, given, &match) : Err_None;
  if (*p == 0) match = true;
  if (e == Err_None) {
    if (match) {
      *prefix_matches = true;
    } else {
      iQRTClient_Report(c, "Local and remote file mismatch, restarting.");
      *p = 0;
    }
  } else if (e == Err_Invalid || e == Err_Unsupported) {
    if (!c->transfer_started) *p = 0;
  } else {
    *p = 0;
  }
  if (given != nullptr) {
    // The stored whole-file digest stands for the data; a digest filter
    // is not needed for this offset, but the verification after a new
    // transfer from 0 reads its own.
    if (*p == 0) {
      ipush_crlf(c);
      qrt_push_digest(c);
    }
  }
  e = iposition(c, p);
  if (e == Err_None && *p == 0) {
    if (Stream *digest = qrt_local_filter(c, DIGEST_STREAM_TYPE)) DigestStream_Reset(digest);
  }
  return e;
}

// The position is the data path's own count (bytes written for a
// download, sent for an upload); the report only passes the filter's count
// on, which during a write already holds the bytes being written.
//
// The rate goes with each report, measured by the transfer itself rather
// than by the filter: the filter's clock starts after its first write and
// yet counts that write's bytes, so its first figure is too high, and
// more so the larger the first block. A download's bytes are those the
// filter counted (they have arrived); an upload's are those sent, not the
// block just read from the file.
void iprogress(void *data, uint64_t done, uint64_t total) {
  QRTClient *c = static_cast<QRTClient *>(data);
  iQRTClient_ReportProgress(c, done, total);
  float measured = qrt_measured_throughput(c, c->record.upload ? c->position : done);
  if (measured >= 0.0f) iQRTClient_ReportThroughput(c, measured);
  iQRTClient_ReportSecondsRemaining(c);
}

int icancel(void *data) { return iQRTClient_StopRequested(static_cast<QRTClient *>(data)); }

Err ipush_progress(QRTClient *c) {
  Stream *stream = c->local_stream;
  Err e = ProgressStream_New(1000, iprogress, nullptr, icancel, c, &stream);
  if (e != Err_None) return e;
  c->local_stream = stream;
  uint64_t size = QRTClient_GetSize64(c);
  ProgressStream_SetPosition(c->local_stream, c->position, size);
  return Err_None;
}

Err irestart_check(QRTClient *c, bool *identical) {
  *identical = false;
  char path[kQRTPathSize];
  if (iQRTClient_WorkingPath(c, path) != Err_None) return Err_Invalid;
  uint64_t p = 0;
  bool candidate = false;
  if (c->record.upload) {
    iupload_whole_digest(c, path);
    uint64_t local = 0;
    Err e = qrt_transfer_size(c, path, &local);
    if (e == Err_NotFound) {
      c->reason = QRTClientReason_UploadFileMissing;
      return e;
    }
    if (e != Err_None) return e;
    c->record.local_size = local;
    uint64_t remote = c->record.remote_size;
    if (remote == kQRTUnknownSize || remote == 0 || remote > local) {
      p = 0;
    } else {
      p = remote;
      candidate = remote == local;
    }
    if (qrt_open_local_file(c, path, false) != Err_None) {
      c->reason = QRTClientReason_LocalFileCheck;
      return Err_Fail;
    }
  } else {
    uint64_t local = 0;
    Err e = qrt_transfer_size(c, path, &local);
    if (e != Err_None) local = 0;
    p = local;
    c->record.local_size = local;
    if (qrt_open_local_file(c, path, true) != Err_None ||
        qrt_push_text_download_filter(c) != Err_None) {
      c->reason = QRTClientReason_LocalFileCheck;
      return Err_Fail;
    }
    if (e != Err_None) p = 0;
    candidate = c->record.remote_size != kQRTUnknownSize && c->record.remote_size == local;
  }
  bool matches = false;
  Err e = iconfirm_offset(c, &p, &matches);
  if (e == Err_Cancel) return e;
  if (e != Err_None) {
    c->reason = QRTClientReason_LocalFileCheck;
    return e;
  }
  if (candidate && matches && p > 0) {
    QRT_MESSAGE(c, FilesIdentical);
    char now[OS_TEXT_BUFFER_SIZE];
    QRT_MESSAGE(c, Completed, qrt_now_text(now));
    c->identical = 1;
    *identical = true;
    return Err_None;
  }
  return ipush_progress(c);
}

}  // namespace

Err qrt_compare_digest(QRTClient *c, uint64_t length, const uint8_t *given, bool *match) {
  *match = false;
  if (!iverifying_server(c)) return Err_Unsupported;
  if (length == 0) {
    *match = true;
    return Err_None;
  }
  iQRTClient_Remark(c, "Retrieving digest...");
  char path[kQRTPathSize];
  qrt_remote_path(c, path);
  uint8_t remote[FTPC_DIGEST_SIZE];
  uint32_t remote_length = 0;
  ServerReply reply{};
  Err e = Err_Invalid;
  if (c->http != nullptr) {
    e = HTTPc_RetrieveDigest(c->http, 0, length - 1, path, &remote_length, remote, &reply);
    if (e == Err_NotFound) return Err_None;
  } else if (c->ftp != nullptr) {
    e = FTPc_RetrieveDigest64(c->ftp, "MD5", 0, length, path, &remote_length, remote, &reply);
  }
  if (e == Err_Invalid) return Err_Unsupported;
  if (e != Err_None) return e;
  uint8_t local[16];
  if (given != nullptr) {
    std::memcpy(local, given, 16);
  } else {
    Stream *digest = qrt_local_filter(c, DIGEST_STREAM_TYPE);
    uint32_t size = 0;
    if (digest == nullptr || DigestStream_Get(digest, &size, local) != Err_None || size != 16)
      return Err_Unsupported;
    c->record.partial_valid = 1;
    c->record.partial_length = length;
    std::memcpy(c->record.partial_digest, local, 16);
    iQRTClient_Changed(c);
  }
  if (remote_length != 16) {
    iQRTClient_Report(c, "Server error: Returned size (%lu) different than local digest (%lu)",
                      static_cast<unsigned long>(remote_length), 16ul);
    return Err_Invalid;
  }
  *match = std::memcmp(local, remote, 16) == 0;
  return Err_None;
}

int qrt_state_restart_check(QRTClient *c, const QRTStep &) {
  // Data confirmed here is placed by the client itself.
  c->placement_deferred = 0;
  iquery_features(c);
  c->position = 0;
  bool identical = false;
  Err e = irestart_check(c, &identical);
  if (e != Err_None) {
    if (e == Err_Cancel) return qrt_error_exit(c, e);
    if (c->reason == QRTClientReason_None) c->reason = QRTClientReason_LocalFileCheck;
    iQRTClient_Disconnect(c, 1);
    return QRTClientIdleResult_Ended;
  }
  if (identical) {
    qrt_enter_finish(c);
    return QRTClientIdleResult_Nothing;
  }
  if (c->record.state < QRTClientState_StartTransfer)
    iQRTClient_SetState(c, QRTClientState_StartTransfer);
  return QRTClientIdleResult_Nothing;
}

}  // namespace fwsdk
