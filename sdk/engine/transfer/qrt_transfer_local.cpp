// The local side of a transfer: preparing the working file (state 1), the
// upload filter agents, attaching the agents of an attempt, opening the
// working file, text-mode sizes and the keep-alive of long local work.
#include <fwsdk/Error.h>
#include <fwsdk/FileCopy.h>
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/String.h>
#include <fwsdk/Time.h>
#include <unistd.h>

#include <cerrno>

#include <cstring>
#include <string>

#include "engine/agents/agent_internal.h"
#include "engine/transfer/qrt_step.h"
#include "platform/exclusive_file.h"
#include "platform/paths.h"

namespace fwsdk {

namespace {

constexpr uint32_t kKeepAliveSeconds = 50;
constexpr uint32_t kCRLFLineCount = 16;
constexpr const char *kWorkingMark = "qrtData";

bool iis_working_copy(const char *name) { return std::strstr(name, kWorkingMark) != nullptr; }

Err istate_of(QRTClient *c, const char *path, FileState64 *state) {
  Err e = File_GetState64(path, state);
  if (e != Err_None) {
    QRT_MESSAGE(c, CannotAccessCache);
    c->reason = QRTClientReason_LocalFileAccess;
  }
  return e;
}

void iscan_progress(void *data, uint64_t done, uint64_t total) {
  qrt_local_work_progress(static_cast<QRTClient *>(data), done, total);
}

int iscan_cancel(void *data) { return iQRTClient_StopRequested(static_cast<QRTClient *>(data)); }

// A download's working name, in every mode: a file beside the destination
// that takes the destination's name only once the transfer has finished,
// so no file is ever seen under its final name before it is whole, and a
// failed transfer never harms an old file of that name. Data already there
// is kept only as far as the restart check confirms it.
Err ichoose_download_working_name(QRTClient *c) {
  std::string name = std::string(c->record.local_path) + "." + kWorkingMark;
  if (name.size() >= sizeof c->record.working_name) return Err_Exceed;
  std::strcpy(c->record.working_name, name.c_str());
  iQRTClient_Changed(c);
  return Err_None;
}

// The upload filter: the first agent whose "startcache" takes the file
// writes the copy to send into a new working file of the cache folder.
Err ifilter_upload(QRTClient *c) {
  if (agent_lists_wait() != Err_None) return Err_None;
  uint32_t count = c->record.agent_count;
  Agent **agents = c->record.agents;
  Err result = Err_None;
  bool taken = false;
  for (uint32_t i = 0; i < count && !taken; ++i) {
    if (!Agent_MethodExists(agents[i], "startcache")) continue;
    char cache_folder[kQRTPathSize];
    char working[kQRTPathSize];
    if (Directory_GetSystem(SystemDirectory_Cache, cache_folder) != Err_None ||
        File_UniquifyName(cache_folder, kWorkingMark, ".tmp", working) != Err_None)
      break;
    char server_name[kQRTPathSize];
    server_name[0] = '\0';
    int answer = Agent_Method(agents[i], "startcache", "source", AGENT_VALUE(c->record.local_path),
                              "cache", AGENT_VALUE(working), "serverfilename",
                              AGENT_VALUE(server_name), AGENT_ARGS_END);
    server_name[sizeof server_name - 1] = '\0';
    if (answer == Err_None) {
      taken = true;
      String_CopyMax(working, sizeof c->record.working_name, c->record.working_name);
      String_CopyMax(server_name, sizeof c->record.server_file_name, c->record.server_file_name);
      iQRTClient_Changed(c);
      FileState64 state{};
      result = istate_of(c, working, &state);
      if (result == Err_None) {
        iQRTClient_Report(c, "Agent \"%s\" invoked for upload filter. Server file name is \"%s\"",
                          Agent_Class(agents[i]), server_name);
      }
    } else if (answer == Err_Cancel) {
      File_Unlink(working);
      iQRTClient_Report(c, "Agent \"%s\" cancelled the upload. Reason: %s", Agent_Class(agents[i]),
                        server_name);
      result = Err_Cancel;
      break;
    } else {
      File_Unlink(working);
    }
  }
  agent_lists_signal();
  if (!taken && result == Err_None && c->record.working_name[0] != '\0') {
    c->record.working_name[0] = '\0';
    iQRTClient_Changed(c);
  }
  return result;
}

Err iprepare_upload(QRTClient *c) {
  FileState64 local{};
  Err e = istate_of(c, c->record.local_path, &local);
  if (e != Err_None) return e;
  if (!local.exists) {
    char working[kQRTPathSize];
    FileState64 cached{};
    if (c->record.working_name[0] != '\0' && iQRTClient_WorkingPath(c, working) == Err_None &&
        File_GetState64(working, &cached) == Err_None && cached.exists) {
      QRT_MESSAGE(c, UploadFromCache);
      return Err_None;
    }
    QRT_MESSAGE(c, UploadFileMissing, qrt_shown_path(c->record.local_path).c_str());
    c->reason = QRTClientReason_UploadFileMissing;
    return Err_NotFound;
  }
  if (local.modified.seconds == c->record.local_time.seconds &&
      local.modified.milliseconds == c->record.local_time.milliseconds &&
      local.size == c->record.local_size) {
    QRT_MESSAGE(c, UploadUnaltered);
    return Err_None;
  }
  c->record.local_time = local.modified;
  c->record.local_size = local.size;
  iQRTClient_Changed(c);
  if (iis_working_copy(c->record.working_name)) {
    char working[kQRTPathSize];
    if (iQRTClient_WorkingPath(c, working) == Err_None) File_Unlink(working);
    c->record.working_name[0] = '\0';
  }
  return ifilter_upload(c);
}

}  // namespace

bool qrt_overwrite_existing() {
  QRTPrefs *prefs = QRTPrefs_BeginAccess();
  bool overwrite = prefs->overwrite != 0;
  QRTPrefs_EndAccess();
  return overwrite;
}

std::string qrt_shown_path(const char *sdk_path) {
  char native[kQRTPathSize];
  if (fwplat::sdk_to_native_path(sdk_path, native, sizeof native) != 0) return sdk_path;
  return native;
}

void qrt_drop_empty_working_file(QRTClient *c) {
  if (c->record.upload || !iis_working_copy(c->record.working_name)) return;
  char working[kQRTPathSize];
  FileState64 state{};
  if (iQRTClient_WorkingPath(c, working) == Err_None &&
      File_GetState64(working, &state) == Err_None && state.exists && !state.is_directory &&
      state.size == 0)
    File_Unlink(working);
}

Err qrt_prepare_local_file(QRTClient *c) {
  if (c->record.upload) return iprepare_upload(c);
  // A destination that is itself a folder is refused only once the source
  // is known to be a file: a folder URL received into a folder of its name
  // that already exists is found to be a folder by the server first.
  Err folder = qrt_check_destination_folder(c, false);
  if (folder != Err_None) return folder;
  if (c->record.working_name[0] == '\0') {
    Err e = ichoose_download_working_name(c);
    if (e != Err_None) {
      QRT_MESSAGE(c, CannotAccessCache);
      c->reason = QRTClientReason_LocalFileAccess;
      return e;
    }
  }
  char working[kQRTPathSize];
  Err e = iQRTClient_WorkingPath(c, working);
  FileState64 state{};
  if (e == Err_None) e = istate_of(c, working, &state);
  if (e != Err_None) return e;
  uint64_t size = state.exists ? state.size : 0;
  if (c->record.local_size != size) {
    c->record.local_size = size;
    iQRTClient_Changed(c);
  }
  if (c->record.partial_valid && c->record.partial_length != size) {
    c->record.partial_valid = 0;
    iQRTClient_Changed(c);
  }
  return Err_None;
}

Err qrt_check_destination_folder(QRTClient *c, bool refuse_folder_name) {
  char folder[kQRTPathSize];
  folder[0] = '\0';
  File_SplitDir(c->record.local_path, folder, nullptr);
  int is_directory = 0;
  bool folder_there = folder[0] != '\0' && File_Exists(folder, &is_directory) && is_directory;
  // A destination that is itself a folder is never written or renamed onto.
  bool names_folder =
      refuse_folder_name && File_Exists(c->record.local_path, &is_directory) && is_directory;
  if (folder_there && !names_folder) return Err_None;
  QRT_MESSAGE(c, DirectoryMissing,
              qrt_shown_path(folder_there ? c->record.local_path : folder).c_str());
  c->reason = kReasonNoDestinationFolder;
  return Err_NotFound;
}

void qrt_discard_received_data(QRTClient *c) {
  char working[kQRTPathSize];
  if (iQRTClient_WorkingPath(c, working) != Err_None) return;
  FileState64 state{};
  if (File_GetState64(working, &state) == Err_None && state.exists && state.size > 0) {
    iQRTClient_Report(c, "The remote file has changed: the transfer starts again from 0.");
    c->restarted_from_zero = 1;
    File *file = nullptr;
    if (File_Open(working, FileOpenMode_Update, &file) == Err_None) {
      File_Truncate(file);
      File_Close(file);
    }
  }
  c->record.local_size = 0;
  c->record.partial_valid = 0;
  iQRTClient_Changed(c);
}

void qrt_attach_agents(QRTClient *c) {
  char url[URL_TEXT_SIZE];
  url[0] = '\0';
  if (c->url_in_use != nullptr) URL_FromData(c->url_in_use, url);
  const char *file = c->record.local_path;
  if (c->record.upload) {
    char agent_class[QRTPREFS_PATH_SIZE];
    QRTPrefs *prefs = QRTPrefs_BeginAccess();
    bool use = prefs->use_upload_agent != 0 && prefs->upload_agent_class[0] != '\0';
    String_CopyMax(prefs->upload_agent_class, sizeof agent_class, agent_class);
    QRTPrefs_EndAccess();
    if (use && QRTClient_GetAgent(c, agent_class) == nullptr) {
      Agent *agent = nullptr;
      if (Agent_New(&agent, agent_class, "file", AGENT_VALUE(file), "url", AGENT_VALUE(url), "qrtc",
                    AGENT_VALUE(c), AGENT_ARGS_END) == Err_None &&
          QRTClient_AddAgent(c, agent) != Err_None)
        Agent_Delete(agent, AGENT_ARGS_END);
    }
  }
  char name[128];
  name[0] = '\0';
  while (AgentClass_Iterate("QRTx", sizeof name, name) == Err_None && name[0] != '\0') {
    if (QRTClient_GetAgent(c, name) != nullptr) continue;
    if (AgentClass_Method(name, "check", "file", AGENT_VALUE(file), "url", AGENT_VALUE(url), "qrtc",
                          AGENT_VALUE(c), AGENT_ARGS_END) != Err_None)
      continue;
    Agent *agent = nullptr;
    if (Agent_New(&agent, name, "file", AGENT_VALUE(file), "url", AGENT_VALUE(url), "qrtc",
                  AGENT_VALUE(c), AGENT_ARGS_END) == Err_None &&
        QRTClient_AddAgent(c, agent) != Err_None)
      Agent_Delete(agent, AGENT_ARGS_END);
  }
}

Err qrt_open_local_file(QRTClient *c, const char *path, bool create) {
  iQRTClient_CloseStreams(c);
  if (create && !File_Exists(path, nullptr)) {
    // A download's file is the user's: it gets the mode any program's new
    // file gets (0666 less the umask), never one of the engine's own.
    char native[kQRTPathSize];
    int fd = -1;
    if (fwplat::sdk_to_native_path(path, native, sizeof native) != 0) return Err_Fail;
    Err created = fwplat::create_exclusive(native, 0666, &fd);
    if (created != Err_None && created != Err_Exists) {
      // The log says why the attempt ends (a read-only folder, a full disk).
      iQRTClient_Report(c, "Can not create the local file \"%s\": %s", native,
                        std::strerror(errno));
      return created;
    }
    if (fd >= 0) ::close(fd);
  }
  File *file = nullptr;
  Err e = File_Open(path, c->record.upload ? FileOpenMode_Read : FileOpenMode_Update, &file);
  if (e != Err_None) {
    iQRTClient_Report(c, "Can not open the local file \"%s\": %s", qrt_shown_path(path).c_str(),
                      Error_ToLongString(e));
    return e;
  }
  c->local_file = file;
  c->local_stream = Stream_Reference(File_GetStream(file));
  return Err_None;
}

namespace {

// The write side of a text-mode download, directly above the working
// file: the CR LF line ends of the transferred text are written as LF,
// the line ends of text files here. Reads pass through (the line-end
// filter above turns them back into the transferred form, which is what
// offsets and digests count). A CR that ends one write waits for the next
// byte; it is written as it is when anything but LF follows, or when the
// filter is deleted.
constexpr StreamType kLFWriterType = FWSDK_TAG('l', 'f', 'w', 'r');

struct LFWriter {
  Stream header;
  Stream *below;
  bool pending_cr;
};

LFWriter *ilf(Stream *stream) { return reinterpret_cast<LFWriter *>(stream); }

Err ilf_write_all(Stream *below, const uint8_t *data, uint32_t n) {
  return n == 0 ? Err_None : Stream_WriteSync(below, n, data, nullptr);
}

Err ilf_write(Stream *stream, uint32_t n, const void *buffer, uint32_t *count) {
  LFWriter *lf = ilf(stream);
  const auto *in = static_cast<const uint8_t *>(buffer);
  static const uint8_t kCR = '\r';
  uint32_t start = 0;
  Err e = Err_None;
  for (uint32_t i = 0; i < n && e == Err_None; ++i) {
    if (lf->pending_cr) {
      lf->pending_cr = false;
      if (in[i] != '\n') e = ilf_write_all(lf->below, &kCR, 1);
    }
    if (in[i] == '\r') {
      e = e == Err_None ? ilf_write_all(lf->below, in + start, i - start) : e;
      lf->pending_cr = true;
      start = i + 1;
    }
  }
  if (e == Err_None) e = ilf_write_all(lf->below, in + start, n - start);
  if (count != nullptr) *count = e == Err_None ? n : 0;
  return e;
}

Err ilf_read(Stream *stream, uint32_t n, void *buffer, uint32_t *count) {
  return Stream_Read(ilf(stream)->below, n, buffer, count);
}

int ilf_read_available(Stream *stream) { return Stream_ReadAvail(ilf(stream)->below); }

Stream *ilf_find_type(Stream *stream, StreamType tag) {
  return stream->type == tag ? stream : Stream_FindType(ilf(stream)->below, tag);
}

void ilf_delete(Stream *stream) {
  LFWriter *lf = ilf(stream);
  static const uint8_t kCR = '\r';
  if (lf->pending_cr) ilf_write_all(lf->below, &kCR, 1);
  Stream_Delete(lf->below);
  Memory_Delete(lf);
}

const StreamMethodTable kLFWriterMethods = {ilf_delete, ilf_read, ilf_read_available, ilf_write,
                                            ilf_find_type};

Err ipush_lf_writer(Stream **stream) {
  auto *lf = static_cast<LFWriter *>(Memory_NewZero(sizeof(LFWriter)));
  if (lf == nullptr) return Err_Memory;
  Stream_Init(kLFWriterType, &kLFWriterMethods, &lf->header);
  lf->below = *stream;
  *stream = &lf->header;
  return Err_None;
}

void ireset_lf_writer(QRTClient *c) {
  if (Stream *lf = qrt_local_filter(c, kLFWriterType)) ilf(lf)->pending_cr = false;
}

}  // namespace

Err qrt_push_text_download_filter(QRTClient *c) {
  if (c->record.upload || !c->text_mode || qrt_local_filter(c, kLFWriterType) != nullptr)
    return Err_None;
  return qrt_push_filter(c, ipush_lf_writer);
}

Err qrt_push_filter(QRTClient *c, Err (*push)(Stream **)) {
  if (c->local_stream == nullptr) return Err_Invalid;
  return push(&c->local_stream);
}

namespace {
Err ipush_md5(Stream **stream) { return DigestStream_New("MD5", stream); }
}  // namespace

Err qrt_push_digest(QRTClient *c) {
  if (qrt_local_filter(c, DIGEST_STREAM_TYPE) != nullptr) return Err_None;
  return qrt_push_filter(c, ipush_md5);
}

Err qrt_restart_from_zero(QRTClient *c) {
  if (c->position > 0 || (!c->record.upload && c->record.local_size > 0))
    c->restarted_from_zero = 1;
  c->position = 0;
  if (c->local_file == nullptr) return Err_Invalid;
  Err e = File_Seek64(c->local_file, SeekMode_Begin, 0);
  // Only a file that holds bytes is cut: cutting an empty one changes
  // nothing but makes some file systems (ext4) write the whole new file
  // out when it is closed, which stalls the end of a large download.
  FileState64 state{};
  bool holds_bytes = File_GetStateOpenFile64(c->local_file, &state) != Err_None || state.size > 0;
  if (e == Err_None && !c->record.upload && holds_bytes) e = File_Truncate(c->local_file);
  if (Stream *crlf = qrt_local_filter(c, CRLF_STREAM_TYPE)) CRLFStream_Reset(crlf);
  if (Stream *digest = qrt_local_filter(c, DIGEST_STREAM_TYPE)) DigestStream_Reset(digest);
  ireset_lf_writer(c);
  if (!c->record.upload) {
    c->record.local_size = 0;
    c->record.partial_valid = 0;
    iQRTClient_Changed(c);
  }
  return e;
}

void qrt_start_local_work(QRTClient *c) { Time_Zero(&c->last_keep_alive); }

Err qrt_local_work_progress(QRTClient *c, uint64_t done, uint64_t total) {
  iQRTClient_ReportProgress(c, done, total);
  Time now{};
  Time_Get(&now);
  if (c->last_keep_alive.seconds == 0) {
    c->last_keep_alive = now;
  } else if (now.seconds >= c->last_keep_alive.seconds + kKeepAliveSeconds) {
    if (c->ftp != nullptr) FTPc_Ping(c->ftp);
    if (c->http != nullptr) HTTPc_Ping(c->http);
    c->last_keep_alive = now;
  }
  return iQRTClient_StopRequested(c) ? Err_Cancel : Err_None;
}

Err qrt_transfer_size(QRTClient *c, const char *path, uint64_t *size) {
  FileState64 state{};
  Err e = File_GetState64(path, &state);
  if (e != Err_None) return e;
  if (!state.exists) return Err_NotFound;
  if (!c->text_mode || c->local_has_crlf) {
    *size = state.size;
    return Err_None;
  }
  if (c->text_size_time.seconds == state.modified.seconds &&
      c->text_size_time.milliseconds == state.modified.milliseconds && c->text_size != 0) {
    *size = c->text_size;
    return Err_None;
  }
  iQRTClient_Remark(c, "Calculating ASCII file size...");
  qrt_start_local_work(c);
  uint64_t text_size = 0;
  e = File_CRLFGetState(path, kCRLFLineCount, iscan_progress, iscan_cancel, c, &state, &text_size);
  if (e != Err_None) return e;
  c->text_size = text_size;
  c->text_size_time = state.modified;
  *size = text_size;
  return Err_None;
}

}  // namespace fwsdk
