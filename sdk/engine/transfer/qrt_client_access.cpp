// Getters and setters of a transfer client: sizes, names, paths, the user
// and password, edit flags, the move flags, the agent list and the switches
// of the protocol transcripts.
#include <fwsdk/Agent.h>
#include <fwsdk/FTPc.h>
#include <fwsdk/HTTPc.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>
#include <fwsdk/URL.h>

#include <cstring>

#include "engine/agents/agent_internal.h"
#include "engine/transfer/qrt_client_internal.h"

namespace {

// Zero counts as unknown just like the all-ones value, so a caller can fall back to another source
// in both cases.
bool known(uint64_t size) { return size != 0 && size != fwsdk::kQRTUnknownSize; }

void clear(char *out) {
  if (out != nullptr) out[0] = '\0';
}

// Copies a login text into its record field; 10 when it does not fit.
Err copy_login(const char *text, char (&field)[fwsdk::kQRTLoginSize]) {
  // The result is compared with the field size, NUL included: with a 256-byte field a result of
  // 255 is accepted and 256 is refused. A refused text is emptied, so a cut login is never kept.
  if (String_CopyMax(text, sizeof field, field) >= static_cast<int>(sizeof field)) {
    field[0] = '\0';
    return Err_Exceed;
  }
  return Err_None;
}

// The agent-list semaphore around one operation on the list.
template <typename Operation> Err with_agent_list(Operation operation) {
  Err waited = fwsdk::agent_lists_wait();
  // A failed wait means the semaphore was not taken, so the operation is skipped and nothing is
  // signalled.
  if (waited != Err_None) return waited;
  Err result = operation();
  fwsdk::agent_lists_signal();
  return result;
}

}  // namespace

extern "C" {

// The table is copied, so the caller's structure need not outlive the call. A null table zeroes
// the slots, and zeroed slots are skipped when reporting.
FWSDK_API Err QRTClient_SetMethods(QRTClient *c, void *context, const QRTClientMethods *methods) {
  if (c == nullptr) return Err_Parameter;
  c->context = context;
  if (methods != nullptr)
    c->methods = *methods;
  else
    std::memset(&c->methods, 0, sizeof c->methods);
  // The size and the seconds remaining are reported at once, so newly set methods start from the
  // current values instead of waiting for the next change.
  iQRTClient_ReportSize(c);
  iQRTClient_ReportSecondsRemaining(c);
  return Err_None;
}

// The transfer's own size comes first: the local one for an upload, the remote one for a download.
// The size from QRTClient_SetSize only fills the gap: a download with remote_size all ones and
// caller_size 5000 gives 5000, and with caller_size 0 it gives kQRTUnknownSize.
FWSDK_API uint64_t QRTClient_GetSize64(QRTClient *c) {
  if (c == nullptr) return fwsdk::kQRTUnknownSize;
  uint64_t size = c->record.upload ? c->record.local_size : c->record.remote_size;
  if (known(size)) return size;
  if (c->record.caller_size != 0) return c->record.caller_size;
  return fwsdk::kQRTUnknownSize;
}

FWSDK_API uint64_t QRTClient_GetSize(QRTClient *c) { return QRTClient_GetSize64(c); }

FWSDK_API Err QRTClient_SetSize(QRTClient *c, uint32_t size) {
  if (c == nullptr) return Err_Parameter;
  // The caller's size is accepted up to and including the TransferMode state. Setting 0 withdraws
  // an earlier value, because QRTClient_GetSize64 ignores a zero.
  if (c->record.state > QRTClientState_TransferMode) return Err_NoAccess;
  c->record.caller_size = size;
  iQRTClient_Changed(c);
  return Err_None;
}

FWSDK_API Err QRTClient_AddMirrors(QRTClient *c, const char *text) {
  if (c == nullptr || text == nullptr) return Err_Parameter;
  if (c->record.mirrors == nullptr || c->url_in_use == nullptr) return Err_NotInited;
  int added = 0;
  // Mirror lists are guarded by the list lock, under which no other lock and no network call is
  // allowed, so it covers just the addition.
  iQRTClientSystem_Lock();
  Err result = iMirrorList_Add(c->record.mirrors, text, &added);
  iQRTClientSystem_Unlock();
  // The count decides here, not the result, so an addition reported together with an error still
  // marks the record as changed.
  if (added) iQRTClient_Changed(c);
  return result;
}

FWSDK_API int QRTClient_IsUpload(QRTClient *c) { return c != nullptr && c->record.upload != 0; }

FWSDK_API int QRTClient_IsQRTServer(QRTClient *c) {
  return c != nullptr && c->record.own_server != 0;
}

FWSDK_API int QRTClient_ServerSupportsResume(QRTClient *c) {
  // In text mode a restart also needs text_resume_allowed: with resume_supported 1, text_mode 1
  // and text_resume_allowed 0 the answer is 0.
  return c != nullptr && c->resume_supported && (!c->text_mode || c->text_resume_allowed);
}

// The answer follows the protocol of the open connection. Without one the protocol is -1 and the
// result is 0. The output byte is zeroed even for a null client.
FWSDK_API int QRTClient_IsSecure(QRTClient *c, unsigned char *out) {
  if (out != nullptr) *out = 0;
  return c != nullptr &&
         (c->protocol == ProtocolType_HTTPS || c->protocol == ProtocolType_HTTPSUpload);
}

FWSDK_API Err QRTClient_GetUser(QRTClient *c, char *out) {
  if (c == nullptr || out == nullptr) return Err_Parameter;
  // A user named in the URL in use wins over the stored one, even when it is an empty string; only
  // a null pointer falls back to the record. QRTClient_GetPassword chooses separately by the same
  // rule, so the two values can come from different places.
  const char *user = c->url_in_use != nullptr && c->url_in_use->user != nullptr
                         ? c->url_in_use->user
                         : c->record.user;
  return iQRTClient_CopyText(user, out);
}

FWSDK_API Err QRTClient_GetPassword(QRTClient *c, char *out) {
  if (c == nullptr || out == nullptr) return Err_Parameter;
  const char *password = c->url_in_use != nullptr && c->url_in_use->password != nullptr
                             ? c->url_in_use->password
                             : c->record.password;
  return iQRTClient_CopyText(password, out);
}

// Needs the QRTClientEdit_User flag and a state no later than Login; otherwise nothing is stored.
// A null user or password clears that field, and the record is marked changed for it only if there
// was something to clear. A password text is taken only when the user was cleared or fitted.
FWSDK_API Err QRTClient_SetUser(QRTClient *c, const char *user, const char *password) {
  if (c == nullptr) return Err_Parameter;
  if ((c->record.edit_flags & QRTClientEdit_User) == 0) return Err_NoAccess;
  if (c->record.state > QRTClientState_Login) {
    QRT_MESSAGE(c, AlreadyAuthenticated);
    return Err_Inited;
  }
  Err result = Err_None;
  if (user == nullptr) {
    if (c->record.user[0] != '\0') iQRTClient_Changed(c);
    c->record.user[0] = '\0';
  } else {
    result = copy_login(user, c->record.user);
    iQRTClient_Changed(c);
  }
  if (password == nullptr) {
    if (c->record.password[0] != '\0') iQRTClient_Changed(c);
    // The whole field is zeroed, not just its first byte, so no part of the old password stays in
    // the record. Memory_Set takes the value first, then the size and the pointer.
    Memory_Set(0, sizeof c->record.password, c->record.password);
  } else if (result == Err_None) {
    result = copy_login(password, c->record.password);
    iQRTClient_Changed(c);
  }
  // The credentials belong to the server they were given for.
  const URLData *server = c->url_in_use != nullptr       ? c->url_in_use
                          : c->record.mirrors != nullptr ? &c->record.mirrors->url
                                                         : nullptr;
  // This counts as an answer only if credentials had been asked for. A later refusal of what was
  // given is then final.
  c->credentials_answered = c->credentials_asked != 0;
  // Host and port are recorded as a pair. They start out as empty and -1, and the port is filled
  // in only after the host was copied uncut. An empty host stands for the server of the first
  // mirror.
  c->credentials_host[0] = '\0';
  c->credentials_port = -1;
  if (server != nullptr && server->host != nullptr &&
      String_CopyMax(server->host, sizeof c->credentials_host, c->credentials_host) <
          static_cast<int>(sizeof c->credentials_host))
    c->credentials_port = server->port;
  else
    c->credentials_host[0] = '\0';
  return result;
}

// A pending change is dropped before the other arguments are checked, so a call with a null text
// withdraws it and still returns Err_Parameter.
FWSDK_API Err QRTClient_ChangePassword(QRTClient *c, const char *user, const char *old_password,
                                       const char *new_password) {
  if (c == nullptr) return Err_Parameter;
  if (c->password_change != nullptr) {
    Memory_Set(0, std::strlen(c->password_change), c->password_change);
    Memory_Delete(c->password_change);
    c->password_change = nullptr;
  }
  if (user == nullptr || old_password == nullptr || new_password == nullptr) return Err_Parameter;
  // Each length includes its NUL, since the three texts lie back to back in one block. For "ann",
  // "old" and "newer" the lengths are 4, 4 and 6: the block has 14 bytes and the texts start at 0,
  // 4 and 8.
  size_t a = std::strlen(user) + 1, b = std::strlen(old_password) + 1,
         n = std::strlen(new_password) + 1;
  auto *block = static_cast<char *>(Memory_New(a + b + n));
  if (block == nullptr) return Err_Memory;
  std::memcpy(block, user, a);
  std::memcpy(block + a, old_password, b);
  std::memcpy(block + a + b, new_password, n);
  c->password_change = block;
  c->credentials_answered = c->credentials_asked != 0;
  return Err_None;
}

FWSDK_API Err QRTClient_GetSourceURL(QRTClient *c, char *out) {
  if (c == nullptr || out == nullptr) return Err_Parameter;
  out[0] = '\0';
  if (c->url_in_use == nullptr) return Err_NoAccess;
  // This is a shallow copy whose pointers still belong to the URL in use and the record, so it
  // must not be freed. It lets the stored login replace the URL's own for display without altering
  // the URL in use.
  URLData shown = *c->url_in_use;
  if (iQRTClient_StoredCredentialsFor(c, c->url_in_use)) {
    shown.user = c->record.user;
    // An empty stored password is passed as null, meaning no password rather than an empty one.
    shown.password = c->record.password[0] != '\0' ? c->record.password : nullptr;
  }
  return URL_FromData(&shown, out);
}

FWSDK_API Err QRTClient_GetServerName(QRTClient *c, char *out) {
  if (c == nullptr || out == nullptr) return Err_Parameter;
  out[0] = '\0';
  if (c->url_in_use == nullptr) return Err_NoAccess;
  // Only scheme, host and port are filled in. The other fields stay zeroed, which keeps the user,
  // password and path out of the text.
  URLData server{};
  server.scheme = c->url_in_use->scheme;
  server.host = c->url_in_use->host;
  server.port = c->url_in_use->port;
  return URL_FromData(&server, out);
}

FWSDK_API Err QRTClient_GetRemoteFilePath(QRTClient *c, char *out) {
  if (c == nullptr || out == nullptr) return Err_Parameter;
  // Without a URL in use this gives an empty text, while QRTClient_GetSourceURL and
  // QRTClient_GetServerName return Err_NoAccess.
  return iQRTClient_CopyText(c->url_in_use != nullptr ? c->url_in_use->path : "", out);
}

FWSDK_API Err QRTClient_GetLocalFilePath(QRTClient *c, char *out) {
  if (c == nullptr || out == nullptr) return Err_Parameter;
  return iQRTClient_CopyText(c->record.local_path, out);
}

FWSDK_API Err QRTClient_SetLocalFilePath(QRTClient *c, const char *path) {
  if (c == nullptr) return Err_Parameter;
  // A finished transfer is refused first, with its own code. After that only a download whose
  // QRTClientEdit_LocalPath flag is set may change its destination.
  if (c->record.state == QRTClientState_Done) return Err_Inited;
  if (c->record.upload || (c->record.edit_flags & QRTClientEdit_LocalPath) == 0)
    return Err_NoAccess;
  return iQRTClient_ApplyLocalPath(c, path);
}

FWSDK_API Err QRTClient_GetFileName(QRTClient *c, char *out) {
  if (c == nullptr || out == nullptr) return Err_Parameter;
  out[0] = '\0';
  if (c->record.upload) {
    // The name is what follows the last slash: "/data/a.txt" gives "a.txt", and a path without a
    // slash is used whole.
    const char *slash = std::strrchr(c->record.local_path, '/');
    return iQRTClient_CopyText(slash != nullptr ? slash + 1 : c->record.local_path, out);
  }
  // Between attempts url_in_use is null, so the first mirror supplies the name. With neither, the
  // null URL yields an empty name and still Err_None.
  const URLData *url = c->url_in_use != nullptr       ? c->url_in_use
                       : c->record.mirrors != nullptr ? &c->record.mirrors->url
                                                      : nullptr;
  iQRTClient_URLFileName(url, out);
  return Err_None;
}

FWSDK_API Err QRTClient_GetTransferName(QRTClient *c, char *out) {
  if (c == nullptr || out == nullptr) return Err_Parameter;
  if (c->record.transfer_name[0] != '\0') return iQRTClient_CopyText(c->record.transfer_name, out);
  return QRTClient_GetFileName(c, out);
}

FWSDK_API Err QRTClient_SetTransferName(QRTClient *c, const char *name) {
  if (c == nullptr) return Err_Parameter;
  Err result = iQRTClient_CopyText(name, c->record.transfer_name);
  // A name that was cut is dropped altogether, so QRTClient_GetTransferName goes back to the file
  // name instead of showing a truncated one.
  if (result != Err_None) c->record.transfer_name[0] = '\0';
  iQRTClient_Changed(c);
  return result;
}

FWSDK_API Err QRTClient_SetUploadFileName(QRTClient *c, const char *name) {
  if (c == nullptr) return Err_Parameter;
  if (!c->record.upload) return Err_Invalid;
  // This flag works the other way round from the User and LocalPath flags: a set bit forbids the
  // change.
  if ((c->record.edit_flags & QRTClientEdit_ServerNameLocked) != 0) return Err_NoAccess;
  if (c->record.state > QRTClientState_StartTransfer) return Err_Inited;
  Err result = iQRTClient_CopyText(name, c->record.server_file_name);
  if (result != Err_None) c->record.server_file_name[0] = '\0';
  iQRTClient_Changed(c);
  return result;
}

FWSDK_API Err QRTClient_GetServerFileName(QRTClient *c, char *out) {
  if (c == nullptr || out == nullptr) return Err_Parameter;
  if (c->record.upload && c->record.server_file_name[0] != '\0')
    return iQRTClient_CopyText(c->record.server_file_name, out);
  return QRTClient_GetFileName(c, out);
}

FWSDK_API uint32_t QRTClient_GetEditFlags(QRTClient *c) {
  return c != nullptr ? c->record.edit_flags : 0;
}

FWSDK_API Err QRTClient_SetEditFlags(QRTClient *c, uint32_t flags) {
  if (c == nullptr) return Err_Parameter;
  // The whole mask is replaced. To change one bit, start from the value of QRTClient_GetEditFlags.
  c->record.edit_flags = flags;
  iQRTClient_Changed(c);
  return Err_None;
}

FWSDK_API Err QRTClient_SetMove(QRTClient *c, int move, int remove_parent) {
  if (c == nullptr) return Err_Parameter;
  c->record.move = move ? 1 : 0;
  c->record.remove_parent = remove_parent ? 1 : 0;
  iQRTClient_Changed(c);
  return Err_None;
}

FWSDK_API int QRTClient_IsMove(QRTClient *c) { return c != nullptr && c->record.move != 0; }

FWSDK_API int QRTClient_RemoveParentFolderAfterMove(QRTClient *c) {
  return c != nullptr && c->record.remove_parent != 0;
}

FWSDK_API Err QRTClient_AddAgent(QRTClient *c, Agent *agent) {
  if (c == nullptr || agent == nullptr) return Err_Parameter;
  return with_agent_list([&]() -> Err {
    // The larger array is filled before the old one is released, so a failed allocation leaves the
    // list as it was and the agent with the caller. Once added, the agent belongs to the client,
    // and QRTClient_RemoveAgent deletes it.
    auto *grown = static_cast<Agent **>(Memory_New((c->record.agent_count + 1) * sizeof(Agent *)));
    if (grown == nullptr) return Err_Memory;
    if (c->record.agent_count != 0)
      std::memcpy(grown, c->record.agents, c->record.agent_count * sizeof(Agent *));
    grown[c->record.agent_count] = agent;
    Memory_Delete(c->record.agents);
    c->record.agents = grown;
    ++c->record.agent_count;
    iQRTClient_Changed(c);
    return Err_None;
  });
}

// Returns the first agent in list order whose class matches without regard to case. The client
// keeps ownership, so the pointer is good only until that agent is removed. Null means no match or
// a failed wait for the semaphore.
FWSDK_API Agent *QRTClient_GetAgent(QRTClient *c, const char *class_name) {
  if (c == nullptr || class_name == nullptr) return nullptr;
  Agent *found = nullptr;
  with_agent_list([&]() -> Err {
    for (uint32_t i = 0; i < c->record.agent_count && found == nullptr; ++i)
      if (String_CompareInsensitive(Agent_Class(c->record.agents[i]), class_name) == 0)
        found = c->record.agents[i];
    return Err_None;
  });
  return found;
}

FWSDK_API Err QRTClient_RemoveAgent(QRTClient *c, const char *class_name) {
  if (c == nullptr || class_name == nullptr) return Err_Parameter;
  Agent *removed = nullptr;
  Err result = with_agent_list([&]() -> Err {
    fwsdk::QRTClientRecord &r = c->record;
    for (uint32_t i = 0; i < r.agent_count; ++i) {
      if (String_CompareInsensitive(Agent_Class(r.agents[i]), class_name) != 0) continue;
      removed = r.agents[i];
      // Closes the gap: removing index 1 of 3 moves one pointer, and removing the last moves none.
      // The block is not shrunk, so agent_count alone tells how many entries count.
      std::memmove(&r.agents[i], &r.agents[i + 1], (r.agent_count - i - 1) * sizeof(Agent *));
      --r.agent_count;
      // agent_notify is the index of the next agent to be told. With agents A, B, C and
      // agent_notify 2, removing A lowers it to 1, which is still C. If the removed agent was
      // itself next, the index stays and now means its successor.
      if (r.agent_notify > i) --r.agent_notify;
      iQRTClient_Changed(c);
      return Err_None;
    }
    return Err_NotFound;
  });
  // The agent's own "delete" runs outside the semaphore: it may call back.
  if (removed != nullptr) Agent_Delete(removed, "forever", AGENT_VALUE(1), AGENT_ARGS_END);
  return result;
}

FWSDK_API Err QRTClient_AgentError(QRTClient *c, QRTClientReason reason) {
  if (c == nullptr) return Err_Parameter;
  // The reason is run-time state outside the record, so nothing is marked changed. While one is
  // set, the disconnect does not preserve the FTP connection.
  c->reason = reason;
  return Err_None;
}

FWSDK_API QRTClientReason QRTClient_GetError(QRTClient *c) {
  return c != nullptr ? c->reason : QRTClientReason_None;
}

FWSDK_API const char *QRTClient_GetMessageText(QRTClient *c) {
  // Hands out the client's own text rather than a copy, so the caller must not free it. It can be
  // null.
  return c != nullptr ? c->message_text : nullptr;
}

FWSDK_API int QRTClient_EnableLog(int on) {
  // Both protocol logs are switched together but only the FTP result is returned, and
  // QRTClient_IsLogEnabled likewise asks FTP alone. The thread ID switch below follows the same
  // pattern.
  HTTPc_EnableLog(on);
  return FTPc_EnableLog(on);
}

FWSDK_API int QRTClient_IsLogEnabled(void) { return FTPc_IsLogEnabled(); }

FWSDK_API int QRTClient_UseThreadIDInLogName(int on) {
  HTTPc_UseThreadIDInLogName(on);
  return FTPc_UseThreadIDInLogName(on);
}

FWSDK_API int QRTClient_IsThreadIDInLogNameEnabled(void) {
  return FTPc_IsThreadIDInLogNameEnabled();
}

FWSDK_API Err QRTClient_GetXMLFile(QRTClient *, char *out) {
  // The output is emptied even though the call is unsupported, so a caller that ignores the result
  // reads an empty text. A null output is accepted.
  clear(out);
  return Err_Unsupported;
}

FWSDK_API int QRTClient_IsUseDigitalReceipt(QRTClient *) { return 0; }

FWSDK_API void QRTClient_UseDigitalReceipt(QRTClient *, int) {}

}  // extern "C"
