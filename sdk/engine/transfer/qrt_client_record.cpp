// The transfer client's saved record 'qrtc' (version 17), read back to
// version 1, and the client made from a saved record.
//
// One traverse routine serves every serializer mode. Writing always writes
// the current version; reading follows the stored version, giving fields a
// version lacks the values records of that version had.
#include <fwsdk/Agent.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>

#include <sys/stat.h>

#include <cstring>

#include "engine/agents/agent_internal.h"
#include "engine/transfer/qrt_client_internal.h"
#include "foundation/file_internal.h"

namespace {

constexpr uint32_t kRecordTag = fwsdk::tag("qrtc");
constexpr uint32_t kFileStreamTag = fwsdk::tag("file");
// Far more agents than any client attaches; a larger stored count is a
// damaged record, not an allocation to attempt.
constexpr uint32_t kMaxAgents = 4096;

bool stopped(Traverse *t) {
  Err error = Traverse_GetError(t);
  return error != Err_None && error != Err_Exceed;
}

// A size stored as Uns32 before version 17: all ones stays "unknown".
void size32(Traverse *t, uint64_t *value) {
  uint32_t narrow = static_cast<uint32_t>(*value);
  Traverse_Uns32(t, &narrow);
  *value = narrow == UINT32_MAX ? fwsdk::kQRTUnknownSize : narrow;
}

void size_field(Traverse *t, bool reading, uint32_t version, uint32_t first_wide,
                uint32_t first_narrow, uint64_t *value, uint64_t absent) {
  if (!reading || version >= first_wide) {
    Traverse_Uns64(t, value);
  } else if (version >= first_narrow) {
    size32(t, value);
  } else {
    *value = absent;
  }
}

// Field 11: count, notify position, then each agent inside a block that
// holds the pointers; under the agent-list semaphore.
void agent_list(Traverse *t, fwsdk::QRTClientRecord &r, bool reading, uint32_t version) {
  TraverseMode mode = Traverse_GetMode(t);
  if (reading && version < 3) {
    r.agent_count = 0;
    r.agent_notify = 0;
    r.agents = nullptr;
    return;
  }
  const bool locks =
      mode == TraverseMode_Read || mode == TraverseMode_Write || mode == TraverseMode_Delete;
  if (locks) {
    Err waited = fwsdk::agent_lists_wait();
    if (waited != Err_None) {
      if (mode != TraverseMode_Delete) {
        Traverse_SetError(t, waited);
        return;
      }
      // Freeing goes on without the semaphore: nothing else can reach a
      // client that is being freed.
    }
    Traverse_Uns32(t, &r.agent_count);
    if (!reading || version >= 7)
      Traverse_Uns32(t, &r.agent_notify);
    else
      r.agent_notify = 0;
    if (reading)
      Traverse_Validate(t, r.agent_count <= kMaxAgents && r.agent_notify <= r.agent_count);
    if (!stopped(t)) {
      // The pointer block is the client's own, not one the serializer
      // frees on a failed read: the agents read before the failure stay
      // reachable through it, and freeing the client deletes them.
      if (mode == TraverseMode_Read && r.agent_count != 0) {
        r.agents = static_cast<Agent **>(Memory_NewZero(r.agent_count * sizeof(Agent *)));
        if (r.agents == nullptr) {
          r.agent_count = 0;
          Traverse_SetError(t, Err_Memory);
        }
      }
      for (uint32_t i = 0; i < r.agent_count && r.agents != nullptr && !stopped(t); ++i)
        Agent_Traverse(t, &r.agents[i]);
      if (mode == TraverseMode_Delete) {
        Memory_Delete(r.agents);
        r.agents = nullptr;
        r.agent_count = 0;
      }
    }
    if (waited == Err_None) fwsdk::agent_lists_signal();
    return;
  }
  // Init and New: an empty list.
  Traverse_Uns32(t, &r.agent_count);
  Traverse_Uns32(t, &r.agent_notify);
  r.agents = nullptr;
  r.agent_count = 0;
}

// Field 12; before version 4 one String with the single URL.
void mirror_list(Traverse *t, fwsdk::QRTClientRecord &r, bool reading, uint32_t version) {
  if (reading) {
    iMirrorList_Release(r.mirrors);
    r.mirrors = nullptr;
  }
  if (!reading || version >= 4) {
    iMirrorList_Traverse(t, &r.mirrors);
    return;
  }
  char text[fwsdk::kQRTPathSize] = "";
  Traverse_String(t, sizeof text, text);
  if (stopped(t)) return;
  Err made = iMirrorList_New(text, &r.mirrors);
  if (made != Err_None) Traverse_SetError(t, made == Err_Exceed ? Err_Invalid : made);
}

// Before version 9 the working name was stored with the cache folder in
// front of it; now a relative name means "in the cache folder".
void relative_working_name(char *name) {
  char folder[fwsdk::kPathSize];
  if (Directory_GetSystem(SystemDirectory_Cache, folder) != Err_None) return;
  size_t length = std::strlen(folder);
  if (length == 0 || String_CompareLengthInsensitive(static_cast<int>(length), name, folder) != 0)
    return;
  const char *slash = std::strrchr(name, '/');
  if (slash == nullptr) return;
  std::memmove(name, slash + 1, std::strlen(slash + 1) + 1);
}

void text(Traverse *t, bool present, uint32_t size, char *buffer) {
  if (present)
    Traverse_String(t, size, buffer);
  else
    buffer[0] = '\0';
}

void flag(Traverse *t, bool present, int32_t *value) {
  if (!present) {
    *value = 0;
    return;
  }
  int v = *value;
  Traverse_Bool(t, &v);
  *value = v;
}

}  // namespace

int iQRTClient_Traverse(Traverse *t, void *data) {
  auto *c = static_cast<QRTClient *>(data);
  fwsdk::QRTClientRecord &r = c->record;
  const TraverseMode mode = Traverse_GetMode(t);
  const bool reading = mode == TraverseMode_Read;
  uint32_t tag = kRecordTag;
  if (mode == TraverseMode_Write) {
    r.version = QRTCLIENT_RECORD_VERSION;
    r.reserved_byte = 0;
    r.reserved_flag = 0;
  }
  Traverse_Tag(t, kRecordTag, &tag);
  Traverse_Version(t, QRTCLIENT_RECORD_VERSION, &r.version);
  if (stopped(t)) return Traverse_GetError(t);
  const uint32_t v = reading ? r.version : QRTCLIENT_RECORD_VERSION;

  Traverse_Time(t, &r.created);                                                // 3
  size_field(t, reading, v, 17, 0, &r.remote_size, fwsdk::kQRTUnknownSize);    // 4
  size_field(t, reading, v, 17, 5, &r.caller_size, r.remote_size);             // 5
  text(t, !reading || v >= 8, sizeof r.server_file_name, r.server_file_name);  // 6
  Traverse_Uns8(t, &r.reserved_byte);                                          // 7
  Traverse_Uns8(t, &r.upload);                                                 // 8
  if (!reading || v >= 3) {                                                    // 9, 10
    // Data whose sync and placement were left to the caller is not yet
    // vouched for: its record says no more than that it is to be checked,
    // so read back the restart check confirms it before it takes a name.
    uint32_t written_state = r.state;
    if (!reading && c->placement_deferred && written_state > QRTClientState_Verify)
      written_state = QRTClientState_Verify;
    Traverse_Uns32(t, reading ? &r.state : &written_state);
    Traverse_Uns32(t, &r.edit_flags);
  } else {
    r.state = QRTClientState_ChooseServer;
    r.edit_flags = r.upload ? 0x38u : 0x3Au;
  }
  // Version 10 added a state (the digest check), so later states moved up.
  if (reading && v < 10 && r.state > QRTClientState_MoveData) ++r.state;
  if (stopped(t)) return Traverse_GetError(t);
  agent_list(t, r, reading, v);  // 11
  if (stopped(t)) return Traverse_GetError(t);
  mirror_list(t, r, reading, v);  // 12
  if (!reading || v >= 6)         // 13
    Traverse_Time(t, &r.local_time);
  else
    r.local_time = Time{0, 0};
  size_field(t, reading, v, 17, 15, &r.local_size, 0);        // 14
  Traverse_String(t, sizeof r.user, r.user);                  // 15
  Traverse_String(t, sizeof r.password, r.password);          // 16
  Traverse_String(t, sizeof r.working_name, r.working_name);  // 17
  if (reading && v < 9 && !stopped(t)) relative_working_name(r.working_name);
  Traverse_String(t, sizeof r.info_path, r.info_path);                   // 18
  text(t, !reading || v >= 2, sizeof r.transfer_name, r.transfer_name);  // 19
  text(t, !reading || v >= 2, sizeof r.local_path, r.local_path);        // 20
  if (!reading || v >= 7)                                                // 21
    Traverse_Uns32(t, &r.transfer_seconds);
  else
    r.transfer_seconds = 0;
  flag(t, !reading || v >= 10, &r.partial_valid);           // 22
  size_field(t, reading, v, 17, 10, &r.partial_length, 0);  // 23
  if (!reading || v >= 10)                                  // 24
    Traverse_NUns8(t, sizeof r.partial_digest, r.partial_digest);
  else
    std::memset(r.partial_digest, 0, sizeof r.partial_digest);
  flag(t, !reading || v >= 11, &r.move);           // 25
  flag(t, !reading || v >= 11, &r.remove_parent);  // 26
  flag(t, !reading || v >= 11, &r.reserved_flag);  // 27
  r.reserved_flag = 0;
  flag(t, !reading || v >= 13, &r.own_server);                            // 28
  text(t, !reading || v >= 14, sizeof r.attached_path, r.attached_path);  // 29
  text(t, !reading || v >= 14, sizeof r.attached_text, r.attached_text);  // 30
  const bool has_digest = !reading || v >= 16;
  if (has_digest) {  // 31-34
    Traverse_Uns32(t, &r.features);
    Traverse_Time(t, &r.digest_time);
    Traverse_Uns32(t, &r.digest_length);
    Traverse_NUns8(t, sizeof r.digest, r.digest);
  } else {
    r.features = 0;
    r.digest_time = Time{0, 0};
    r.digest_length = 0;
    std::memset(r.digest, 0, sizeof r.digest);
  }
  if (reading && !stopped(t)) {
    Traverse_Validate(t, r.state <= QRTClientState_Done);
    Traverse_Validate(t, r.digest_length <= sizeof r.digest && r.mirrors != nullptr);
  }
  return Traverse_GetError(t);
}

namespace {

// Whether the working file of a download in its finish already took its
// final name: the destination, or one of its numbered variants (the free
// name the move chose), holds a file of the size and time the working
// file had when the finish began. The local path then names that file.
bool finished_file_placed(QRTClient *c) {
  fwsdk::QRTClientRecord &r = c->record;
  if (r.upload || r.local_time.seconds == 0) return false;
  const std::string destination = r.local_path;
  for (uint32_t n = 0; n <= kQRTNumberedScan; ++n) {
    std::string candidate = n == 0 ? destination : iQRTClient_NumberedName(destination, n - 1);
    FileState64 state;
    File_InitState64(&state);
    if (File_GetState64(candidate.c_str(), &state) != Err_None || !state.exists) {
      if (n == 0) continue;
      return false;
    }
    if (!state.is_directory && state.size == r.local_size &&
        state.modified.seconds == r.local_time.seconds &&
        state.modified.milliseconds == r.local_time.milliseconds) {
      if (n > 0 && candidate.size() < sizeof r.local_path)
        std::strcpy(r.local_path, candidate.c_str());
      return true;
    }
  }
  return false;
}

// After a record was read: unfinished transfers restart their attempt, and
// the working file tells how much is already here.
void restore_from_working_file(QRTClient *c) {
  fwsdk::QRTClientRecord &r = c->record;
  if (r.state < QRTClientState_Finish) r.state = QRTClientState_ChooseServer;
  if (r.working_name[0] == '\0') return;
  char path[fwsdk::kPathSize];
  FileState64 state;
  File_InitState64(&state);
  if (iQRTClient_WorkingPath(c, path) != Err_None || File_GetState64(path, &state) != Err_None ||
      !state.exists || state.is_directory) {
    if (r.state == QRTClientState_Finish && finished_file_placed(c)) {
      // The finish was cut short after the move: the file is in place.
      r.working_name[0] = '\0';
      c->dirty = 1;
      return;
    }
    r.working_name[0] = '\0';
    r.local_size = 0;
    c->position = 0;
    c->dirty = 0;
    if (r.state == QRTClientState_Finish) r.state = QRTClientState_ChooseServer;
    return;
  }
  r.local_size = state.size;
  if (!r.upload) c->position = state.size;
}

// A record holds the user's password: its file is private to the user.
void make_stream_private(Traverse *t) {
  Stream *stream = Traverse_GetStream(t);
  if (stream == nullptr) return;
  Stream *file_stream = Stream_FindType(stream, kFileStreamTag);
  if (file_stream == nullptr) return;
  auto *file = reinterpret_cast<File *>(file_stream);
  if (file->fd >= 0) (void)::fchmod(file->fd, 0600);
}

}  // namespace

std::string iQRTClient_NumberedName(const std::string &path, uint32_t number) {
  size_t name_start = path.rfind('/');
  name_start = name_start == std::string::npos ? 0 : name_start + 1;
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < name_start) dot = path.size();
  return path.substr(0, dot) + "." + std::to_string(number) + path.substr(dot);
}

extern "C" {

FWSDK_API Err QRTClient_Write(Traverse *t, QRTClient *c) {
  if (t == nullptr || c == nullptr) return Err_Parameter;
  make_stream_private(t);
  Traverse_SetMode(t, TraverseMode_Write);
  Traverse_Data(t, iQRTClient_Traverse, c);
  return Traverse_GetError(t);
}

FWSDK_API Err QRTClient_Read(Traverse *t, void *context, const QRTClientMethods *methods,
                             QRTClient **out) {
  if (out == nullptr) return Err_Parameter;
  *out = nullptr;
  if (t == nullptr) return Err_Parameter;
  if (!iQRTClientSystem_Started()) return Err_NotInited;
  return iQRTClient_ReadRecord(t, context, methods, out);
}

}  // extern "C"

Err iQRTClient_FinishRead(QRTClient *c) {
  restore_from_working_file(c);
  Err result = Err_None;
  if (c->record.mirrors != nullptr) {
    iQRTClientSystem_Lock();
    URLData *copy = URL_DuplicateData(&c->record.mirrors->url);
    iQRTClientSystem_Unlock();
    result = copy != nullptr ? iQRTClient_UseURL(c, copy) : Err_Memory;
  }
  if (result != Err_None) return result;
  iQRTClient_ReportSize(c);
  iQRTClient_ReportProgress(c, c->position, QRTClient_GetSize64(c));
  // The server's expected throughput serves the estimates until a transfer
  // measures its own; no rate has been measured for this record yet.
  const URLData *server = c->url_given != nullptr ? c->url_given : c->url_in_use;
  if (server != nullptr) c->expected_throughput = iServerStats_GetThroughput(server);
  iQRTClient_ReportThroughput(c, -1.0f);
  return Err_None;
}
