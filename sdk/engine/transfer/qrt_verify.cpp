// States 12 to 14: the finished data is verified against the server's MD5
// of the whole file, the working file takes the destination's place (and
// the source is deleted when the transfer is a move), and the agents are
// told the transfer completed.
#include <fwsdk/Error.h>
#include <fwsdk/String.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/agents/agent_internal.h"
#include "engine/transfer/qrt_step.h"
#include "platform/exclusive_file.h"
#include "platform/paths.h"

namespace fwsdk {

namespace {

constexpr const char *kWorkingMark = "qrtData";

// Tries at a free numbered name before the move gives up.
constexpr int kPlaceTries = 100;

// Moves the working file (native `from`) to the destination (SDK path)
// or its first free numbered variant; *placed: the native name it took. A
// working file that already has a second name was moved there by a finish
// cut short before it could let go of the working name.
Err iplace_unique(const std::string &from, const char *destination, std::string *placed) {
  char to[kQRTPathSize];
  if (fwplat::sdk_to_native_path(destination, to, sizeof to) != 0) return Err_Invalid;
  if (fwplat::link_count(from) > 1) {
    for (uint32_t n = 0; n <= kQRTNumberedScan; ++n) {
      std::string candidate = n == 0 ? std::string(to) : iQRTClient_NumberedName(to, n - 1);
      if (!File_Exists(("/C|" + candidate).c_str(), nullptr) && n > 0) break;
      if (fwplat::same_file(from, candidate)) {
        ::unlink(from.c_str());
        *placed = candidate;
        return Err_None;
      }
    }
  }
  for (int attempt = 0; attempt < kPlaceTries; ++attempt) {
    char free_name[kQRTPathSize];
    Err e = File_NumberName(destination, free_name);
    if (e != Err_None) return e;
    char native[kQRTPathSize];
    if (fwplat::sdk_to_native_path(free_name, native, sizeof native) != 0) return Err_Invalid;
    int moved = fwplat::move_without_replacing(from, native);
    if (moved == Err_None) {
      *placed = native;
      return Err_None;
    }
    if (moved != Err_Exists) return moved;
  }
  return Err_Exists;
}

// A finished working file (SDK path) and the name it takes: in overwrite
// mode the destination itself, replaced at once (the old file stays until
// the new one is whole); otherwise the destination's first free numbered
// variant, claimed without ever replacing a file that appeared meanwhile.
// A working file that already has that other name (the move was cut short)
// keeps it. placed: the SDK path taken; a numbered name is told in the
// information log of log (when given).
Err iplace_working_file(QRTClient *log, const char *working, const char *destination, char *placed,
                        size_t placed_size) {
  char from[kQRTPathSize];
  char to[kQRTPathSize];
  if (fwplat::sdk_to_native_path(working, from, sizeof from) != 0 ||
      fwplat::sdk_to_native_path(destination, to, sizeof to) != 0)
    return Err_Invalid;
  std::string taken = to;
  if (!qrt_overwrite_existing()) {
    Err e = iplace_unique(from, destination, &taken);
    if (e != Err_None) return e;
    if (taken != to && log != nullptr) QRT_MESSAGE(log, SaveToUniqueFile, taken.c_str());
  } else if (std::rename(from, to) != 0) {
    return Error_FromErrno(errno);
  }
  if (taken == to)
    return String_CopyMax(destination, placed_size, placed) < static_cast<int>(placed_size)
               ? Err_None
               : Err_Exceed;
  return fwplat::native_to_sdk_path(taken.c_str(), placed, placed_size) == 0 ? Err_None
                                                                             : Err_Exceed;
}

// The finished working file of a download takes its destination's name.
Err iplace_download(QRTClient *c) {
  char working[kQRTPathSize];
  Err e = iQRTClient_WorkingPath(c, working);
  if (e != Err_None) return e;
  if (std::strcmp(working, c->record.local_path) == 0 ||
      std::strstr(c->record.working_name, kWorkingMark) == nullptr)
    return Err_None;
  char placed[kQRTPathSize];
  e = iplace_working_file(c, working, c->record.local_path, placed, sizeof placed);
  if (e != Err_None) return e;
  if (std::strcmp(placed, c->record.local_path) != 0) std::strcpy(c->record.local_path, placed);
  c->record.working_name[0] = '\0';
  iQRTClient_Changed(c);
  return Err_None;
}

void idelete_local_source(QRTClient *c) {
  if (File_Unlink(c->record.local_path) != Err_None) {
    QRT_MESSAGE(c, DeleteFailed, qrt_shown_path(c->record.local_path).c_str());
    return;
  }
  QRT_MESSAGE(c, Delete, qrt_shown_path(c->record.local_path).c_str());
  if (!c->record.remove_parent) return;
  char folder[kQRTPathSize];
  File_SplitDir(c->record.local_path, folder, nullptr);
  if (File_Unlink(folder) == Err_None) {
    QRT_MESSAGE(c, Delete, qrt_shown_path(folder).c_str());
  } else {
    c->record.remove_parent = 0;
    iQRTClient_Changed(c);
  }
}

// A restored record reaches the finish without its connection: the
// connection is opened and logged in again for the remote delete.
bool ireconnect_for_finish(QRTClient *c) {
  if (c->ftp != nullptr || c->http != nullptr) return true;
  if (c->url_in_use == nullptr) {
    URLData *url = nullptr;
    iQRTClientSystem_Lock();
    if (c->record.mirrors != nullptr) url = URL_DuplicateData(&c->record.mirrors->url);
    iQRTClientSystem_Unlock();
    if (url == nullptr || iQRTClient_UseURL(c, url) != Err_None) return false;
  }
  if (!iQRTClientSystem_TakePreserved(c)) {
    qrt_open_connection(c);
    if (c->ftp == nullptr && c->http == nullptr) return false;
    if (c->http != nullptr) {
      int own = HTTPc_IsZelvaneServer(c->http) ? 1 : 0;
      if (own && qrt_login(c) != Err_None) return false;
    } else if (qrt_login(c) != Err_None) {
      return false;
    }
  } else {
    iQRTUpgrade_ConnectionOpened();
  }
  return c->ftp != nullptr || c->http != nullptr;
}

void idelete_remote_source(QRTClient *c) {
  char path[kQRTPathSize];
  if (!ireconnect_for_finish(c)) {
    qrt_remote_path(c, path);
    QRT_MESSAGE(c, DeleteFailed, path);
    return;
  }
  qrt_remote_path(c, path);
  ServerReply reply{};
  Err e = c->ftp != nullptr ? FTPc_DeleteFile(c->ftp, path, &reply)
                            : HTTPc_DeleteFile(c->http, path, &reply);
  if (e != Err_None || (c->http != nullptr && reply.reply_class != '2')) {
    QRT_MESSAGE(c, DeleteFailed, path);
    return;
  }
  QRT_MESSAGE(c, Delete, path);
  if (!c->record.remove_parent || c->ftp == nullptr) return;
  std::string folder = path;
  folder.erase(folder.rfind('/') == 0 ? 1 : folder.rfind('/'));
  FTPc_ChangeDirectory(c->ftp, "/", &reply);
  if (FTPc_RemoveDirectory(c->ftp, folder.c_str(), &reply) == Err_None) {
    QRT_MESSAGE(c, Delete, folder.c_str());
  } else {
    QRT_MESSAGE(c, DeleteFailed, folder.c_str());
    c->record.remove_parent = 0;
    iQRTClient_Changed(c);
  }
}

}  // namespace

void qrt_enter_finish(QRTClient *c) {
  if (!c->record.upload && std::strstr(c->record.working_name, kWorkingMark) != nullptr) {
    // The bytes are all written before the file's size and time are taken.
    iQRTClient_CloseStreams(c);
    char working[kQRTPathSize];
    FileState64 state{};
    if (iQRTClient_WorkingPath(c, working) == Err_None &&
        File_GetState64(working, &state) == Err_None && state.exists) {
      c->record.local_size = state.size;
      c->record.local_time = state.modified;
      iQRTClient_Changed(c);
    }
  }
  iQRTClient_SetState(c, QRTClientState_Finish);
}

bool qrt_may_defer_placement(QRTClient *c) {
  if (!c->defer_placement || c->record.upload || c->record.move || c->local_file == nullptr ||
      std::strstr(c->record.working_name, kWorkingMark) == nullptr)
    return false;
  char working[kQRTPathSize];
  if (iQRTClient_WorkingPath(c, working) != Err_None ||
      std::strcmp(working, c->record.local_path) == 0)
    return false;
  // Agents are told of a completed file once it is in place.
  if (agent_lists_wait() != Err_None) return false;
  const bool no_agents = c->record.agent_count == 0;
  agent_lists_signal();
  return no_agents;
}

int qrt_state_verify(QRTClient *c, const QRTStep &) {
  if (c->ftp == nullptr && c->http == nullptr) {
    // No connection to ask: a new attempt confirms the whole file as its
    // prefix and finds the files identical.
    iQRTClient_ResetAttemptState(c);
    return QRTClientIdleResult_Nothing;
  }
  bool match = false;
  const uint8_t *given =
      c->record.upload && c->record.digest_length == 16 && c->record.local_size == c->position
          ? c->record.digest
          : nullptr;
  // A form post leaves the file wherever the server's form handler puts
  // it: there is no path to ask the digest of.
  Err e =
      c->post_data != nullptr ? Err_Unsupported : qrt_compare_digest(c, c->position, given, &match);
  if (e == Err_None && match) {
    iQRTClient_Report(c, "Transfer guaranteed.");
    qrt_enter_finish(c);
    return QRTClientIdleResult_Changed;
  }
  if (e == Err_None && (!c->record.upload || !c->text_mode)) {
    iQRTClient_Report(c, "Digest verification mismatch! Re-transferring file.");
    if (!c->record.upload) qrt_restart_from_zero(c);
    c->position = 0;
    c->transfer_started = 0;
    iQRTClient_CloseStreams(c);
    c->record.remote_size = c->record.upload ? c->record.local_size : kQRTUnknownSize;
    iQRTClient_SetState(c, QRTClientState_RestartCheck);
    iQRTClient_Changed(c);
    return QRTClientIdleResult_Changed;
  }
  if (e == Err_None) {
    qrt_enter_finish(c);
    return QRTClientIdleResult_Changed;
  }
  if (e == Err_Invalid || e == Err_Unsupported) {
    // Nothing was checked: the log says so rather than claim a guarantee.
    iQRTClient_Report(c, "The server gave no digest: the transfer was not verified.");
    qrt_enter_finish(c);
    return QRTClientIdleResult_Changed;
  }
  return qrt_error_exit(c, e);
}

int qrt_state_finish(QRTClient *c, const QRTStep &) {
  iQRTClient_CloseStreams(c);
  if (c->record.upload) {
    if (std::strstr(c->record.working_name, kWorkingMark) != nullptr) {
      char working[kQRTPathSize];
      if (iQRTClient_WorkingPath(c, working) == Err_None) File_Unlink(working);
      c->record.working_name[0] = '\0';
      iQRTClient_Changed(c);
    }
  } else if (qrt_check_destination_folder(c, true) != Err_None) {
    // The folder went away during the transfer: the working file went with
    // it, so the next attempt (once the folder is back) fetches again.
    char working[kQRTPathSize];
    if (iQRTClient_WorkingPath(c, working) != Err_None || !File_Exists(working, nullptr))
      iQRTClient_SetState(c, QRTClientState_ChooseServer);
    iQRTClient_Disconnect(c, 1);
    return QRTClientIdleResult_Ended;
  } else if (!c->placement_deferred) {
    Err e = iplace_download(c);
    if (e != Err_None) {
      QRT_MESSAGE(c, CannotMoveFile, qrt_shown_path(c->record.local_path).c_str());
      c->reason = QRTClientReason_LocalFileAccess;
      iQRTClient_Disconnect(c, 1);
      return QRTClientIdleResult_Ended;
    }
  }
  if (c->record.move) {
    if (c->record.upload)
      idelete_local_source(c);
    else
      idelete_remote_source(c);
  }
  iQRTClient_Disconnect(c, 0);
  iQRTClient_SetState(c, QRTClientState_Agents);
  iQRTClient_Changed(c);
  return QRTClientIdleResult_Nothing;
}

int qrt_state_agents(QRTClient *c, const QRTStep &) {
  Err wait = agent_lists_wait();
  if (wait != Err_None) return qrt_error_exit(c, wait);
  if (c->record.agent_notify >= c->record.agent_count) {
    agent_lists_signal();
    iQRTClient_SetState(c, QRTClientState_Done);
    iQRTClient_Changed(c);
    iQRTClient_DialUpHangUpCheck();
    c->dirty = 0;
    return QRTClientIdleResult_Complete;
  }
  uint32_t index = c->record.agent_notify;
  Agent *agent = c->record.agents[index];
  int remove = 0;
  int answer = Agent_Method(agent, "completed", "qrtc", AGENT_VALUE(c), "delete",
                            AGENT_VALUE(&remove), AGENT_ARGS_END);
  if (answer == Err_Retry) {
    agent_lists_signal();
    return QRTClientIdleResult_Nothing;
  }
  bool failed =
      answer != Err_None && answer != 18 && answer != 20 && answer != AgentResult_NoMethod;
  if (remove) {
    std::memmove(&c->record.agents[index], &c->record.agents[index + 1],
                 (c->record.agent_count - index - 1) * sizeof(Agent *));
    --c->record.agent_count;
  } else {
    ++c->record.agent_notify;
  }
  agent_lists_signal();
  if (remove) Agent_Delete(agent, "forever", AGENT_VALUE(1), AGENT_ARGS_END);
  iQRTClient_Changed(c);
  if (failed) {
    c->reason = QRTClientReason_AgentCompleted;
    return QRTClientIdleResult_Ended;
  }
  return QRTClientIdleResult_Changed;
}

}  // namespace fwsdk

extern "C" {

FWSDK_API Err QRTClient_SetDeferredPlacement(QRTClient *client, int on) {
  if (client == nullptr) return Err_Parameter;
  client->defer_placement = on ? 1 : 0;
  return Err_None;
}

FWSDK_API int QRTClient_PlacementDeferred(QRTClient *client) {
  return client != nullptr && client->placement_deferred ? 1 : 0;
}

FWSDK_API Err QRTClient_TakeParkedFile(QRTClient *client, char *working, char *destination,
                                       uint32_t size) {
  if (client == nullptr || working == nullptr || destination == nullptr) return Err_Parameter;
  working[0] = destination[0] = '\0';
  if (!client->placement_deferred || client->record.state != QRTClientState_Done ||
      std::strstr(client->record.working_name, fwsdk::kWorkingMark) == nullptr)
    return Err_NotFound;
  char path[fwsdk::kQRTPathSize];
  Err e = iQRTClient_WorkingPath(client, path);
  if (e != Err_None) return e;
  if (String_CopyMax(path, size, working) >= static_cast<int>(size) ||
      String_CopyMax(client->record.local_path, size, destination) >= static_cast<int>(size)) {
    working[0] = destination[0] = '\0';
    return Err_Exceed;
  }
  // The file is the caller's now; the client's record still claims no
  // more than a check until the client moves on to another file.
  client->record.working_name[0] = '\0';
  iQRTClient_Changed(client);
  return Err_None;
}

FWSDK_API Err QRTClient_PlaceWorkingFile(QRTClient *client, const char *working,
                                         const char *destination, char *placed, uint32_t size) {
  if (working == nullptr || destination == nullptr || placed == nullptr || size == 0)
    return Err_Parameter;
  placed[0] = '\0';
  return fwsdk::iplace_working_file(client, working, destination, placed, size);
}

}  // extern "C"
