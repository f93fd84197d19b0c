/*
 * Passes each call of a transfer entry on to the matching QRTClient function and converts between
 * the SDK's character buffers and std::string. Single texts come back empty on failure, while
 * calls that return paths through pointers leave the caller's strings untouched. The retry
 * settings are read from the shared transfer preferences at each request. The implementing object
 * has no data of its own, so one instance serves all entries and threads, and any locking of a
 * client is up to the caller.
 */
#include "queue/transfer_client_calls.h"

#include <fwsdk/QRTPrefs.h>

namespace fwc {

namespace {

// The getter is told no buffer size, so the buffer must have the full QRTCLIENT_TEXT_SIZE. A null
// client is answered before the getter runs. An empty result can mean a failure or a text that is
// really empty; callers cannot tell the two apart.
std::string text_of(Err (*get)(QRTClient *, char *), QRTClient *client) {
  char out[QRTCLIENT_TEXT_SIZE] = "";
  if (client == nullptr || get(client, out) != 0) return "";
  return out;
}

class SdkCalls final : public TransferClientCalls {
 public:
  Err NewDownload(const char *url, const char *local, void *context,
                  const QRTClientMethods *methods, int refuse_duplicate, QRTClient **out) override {
    return QRTClient_NewDownload(url, local, context, methods, refuse_duplicate, out);
  }
  // The source comes first, so the local path precedes the URL here and follows it in NewDownload.
  // Both are plain character pointers, and a swap would compile.
  Err NewUpload(const char *local, const char *url, void *context, const QRTClientMethods *methods,
                QRTClient **out) override {
    return QRTClient_NewUpload(local, url, context, methods, out);
  }
  Err NewDummy(QRTClient **out) override { return QRTClient_NewDummy(out); }
  Err Read(Traverse *traverse, void *context, const QRTClientMethods *methods,
           QRTClient **out) override {
    return QRTClient_Read(traverse, context, methods, out);
  }
  Err Write(Traverse *traverse, QRTClient *client) override {
    return QRTClient_Write(traverse, client);
  }
  QRTClientIdleResult Idle(QRTClient *client) override { return QRTClient_Idle(client); }
  QRTClientReason GetError(QRTClient *client) override { return QRTClient_GetError(client); }
  Err Stop(QRTClient *client) override { return QRTClient_Stop(client); }
  Err StoppingConnection(QRTClient *client) override {
    return QRTClient_StoppingConnection(client);
  }
  Err Close(QRTClient *client) override { return QRTClient_Close(client); }
  Err Delete(QRTClient *client) override { return QRTClient_Delete(client); }
  Err ResetForNextTransfer(QRTClient *client, const char *text) override {
    return QRTClient_ResetForNextTransfer(client, text);
  }
  Err MarkTransferAsDone(QRTClient *client) override {
    return QRTClient_MarkTransferAsDone(client);
  }
  Err SetDeferredPlacement(QRTClient *client, int on) override {
    return QRTClient_SetDeferredPlacement(client, on);
  }
  int PlacementDeferred(QRTClient *client) override { return QRTClient_PlacementDeferred(client); }
  Err TakeParkedFile(QRTClient *client, std::string *working, std::string *destination) override {
    char from[QRTCLIENT_TEXT_SIZE], to[QRTCLIENT_TEXT_SIZE];
    // One size is passed for both buffers, so they must keep the same length.
    Err result = QRTClient_TakeParkedFile(client, from, to, sizeof from);
    // The buffers start uninitialised and are read only after a success.
    // CTransferEntry::FileFinished takes a result of 0 to mean that the file was parked, and any
    // other result to mean that it was not.
    if (result == 0) {
      *working = from;
      *destination = to;
    }
    return result;
  }
  Err PlaceWorkingFile(QRTClient *client, const std::string &working,
                       const std::string &destination, std::string *placed) override {
    char out[QRTCLIENT_TEXT_SIZE];
    Err result =
        QRTClient_PlaceWorkingFile(client, working.c_str(), destination.c_str(), out, sizeof out);
    // The path reported back is the one CommitParkedFiles announces as the completed file, so it
    // is copied out rather than assumed equal to the destination asked for.
    if (result == 0) *placed = out;
    return result;
  }
  Err WorkingFileFor(QRTClient *client, const std::string &url, std::string *working,
                     std::string *destination) override {
    char from[QRTCLIENT_TEXT_SIZE], to[QRTCLIENT_TEXT_SIZE];
    // Finds both paths again from the URL alone, which is how resolve_checked_files settles
    // checked files whose parked record is no longer in memory.
    Err result = QRTClient_WorkingFileFor(client, url.c_str(), from, to, sizeof from);
    if (result == 0) {
      *working = from;
      *destination = to;
    }
    return result;
  }
  void CloseAllPreservedConnections() override { QRTClient_CloseAllPreservedConnections(); }

  std::string SourceURL(QRTClient *client) override {
    return text_of(QRTClient_GetSourceURL, client);
  }
  std::string FileName(QRTClient *client) override {
    return text_of(QRTClient_GetFileName, client);
  }
  std::string TransferName(QRTClient *client) override {
    return text_of(QRTClient_GetTransferName, client);
  }
  std::string LocalFilePath(QRTClient *client) override {
    return text_of(QRTClient_GetLocalFilePath, client);
  }
  std::string RemoteFilePath(QRTClient *client) override {
    return text_of(QRTClient_GetRemoteFilePath, client);
  }
  std::string ServerName(QRTClient *client) override {
    return text_of(QRTClient_GetServerName, client);
  }
  std::string User(QRTClient *client) override { return text_of(QRTClient_GetUser, client); }
  std::string InfoFileName(QRTClient *client) override {
    char out[QRTCLIENT_TEXT_SIZE] = "";
    // This getter takes a size before the buffer, so it does not fit text_of and repeats its null
    // check and empty default.
    if (client == nullptr || QRTClient_GetInfoFileName(client, sizeof out, out) != 0) return "";
    return out;
  }
  // Hands on the SDK's pointer without a copy, unlike the other texts, so its lifetime is the
  // SDK's to decide.
  const char *MessageText(QRTClient *client) override { return QRTClient_GetMessageText(client); }
  Err SetLocalFilePath(QRTClient *client, const char *path) override {
    return QRTClient_SetLocalFilePath(client, path);
  }
  Err SetUser(QRTClient *client, const char *user, const char *password) override {
    return QRTClient_SetUser(client, user, password);
  }
  Err ChangePassword(QRTClient *client, const char *user, const char *old_password,
                     const char *new_password) override {
    return QRTClient_ChangePassword(client, user, old_password, new_password);
  }
  Err SetMove(QRTClient *client, int move, int remove_parent) override {
    return QRTClient_SetMove(client, move, remove_parent);
  }
  int IsMove(QRTClient *client) override { return QRTClient_IsMove(client); }
  int RemoveParentFolderAfterMove(QRTClient *client) override {
    return QRTClient_RemoveParentFolderAfterMove(client);
  }
  int IsUpload(QRTClient *client) override { return QRTClient_IsUpload(client); }
  int ServerSupportsResume(QRTClient *client) override {
    return QRTClient_ServerSupportsResume(client);
  }
  int IsQRTServer(QRTClient *client) override { return QRTClient_IsQRTServer(client); }
  uint32_t EditFlags(QRTClient *client) override { return QRTClient_GetEditFlags(client); }
  Err AddInfo(QRTClient *client, const char *text) override {
    return QRTClient_AddInfo(client, text);
  }
  Err SetInfoFileName(QRTClient *client, const char *path) override {
    return QRTClient_SetInfoFileName(client, path);
  }
  void InfoChanged(QRTClient *client) override { QRTClient_InfoChanged(client); }

  // RetryOrFail compares this with the attempts made: with a count of 2, an unforced failure after
  // 0 or 1 attempts is tried again, and after 2 the attempts are used up. A count of 0 allows no
  // retry.
  unsigned RetryCount() override { return prefs_byte(&QRTPrefs::retry_count); }
  // One byte of minutes, so RetryOrFail adds at most 255 * 60 = 15300 seconds.
  unsigned RetryDelayMinutes() override { return prefs_byte(&QRTPrefs::retry_delay); }

 private:
  // The member pointer selects which byte to read, so both settings share one access sequence.
  static unsigned prefs_byte(uint8_t QRTPrefs::*field) {
    QRTPrefs *prefs = QRTPrefs_BeginAccess();
    // Without preferences both settings read as 0, and EndAccess is skipped because no access was
    // obtained.
    if (prefs == nullptr) return 0;
    // The value is copied out before the access ends; the record must not be read after that.
    unsigned value = prefs->*field;
    QRTPrefs_EndAccess();
    return value;
  }
};

}  // namespace

TransferClientCalls &SdkTransferClientCalls() {
  // Built on the first call, which C++ makes safe between threads, and kept until the program
  // ends, so entries may hold the reference.
  static SdkCalls calls;
  return calls;
}

}  // namespace fwc
