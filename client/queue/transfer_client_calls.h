// The transfer client calls a transfer entry makes, as one small interface:
// the program's implementation forwards each to the SDK's QRTClient
// functions; the tests put a scripted client behind it. Every call keeps the
// meaning and the results of the SDK function it is named after.
#pragma once

#include <fwsdk/Base.h>
#include <fwsdk/QRTClient.h>
#include <fwsdk/Traverse.h>

#include <cstdint>
#include <string>

namespace fwc {

class TransferClientCalls {
 public:
  virtual ~TransferClientCalls() = default;

  virtual Err NewDownload(const char *url, const char *local, void *context,
                          const QRTClientMethods *methods, int refuse_duplicate,
                          QRTClient **out) = 0;
  virtual Err NewUpload(const char *local, const char *url, void *context,
                        const QRTClientMethods *methods, QRTClient **out) = 0;
  virtual Err NewDummy(QRTClient **out) = 0;
  virtual Err Read(Traverse *traverse, void *context, const QRTClientMethods *methods,
                   QRTClient **out) = 0;
  virtual Err Write(Traverse *traverse, QRTClient *client) = 0;

  // Worker thread: one step.
  virtual QRTClientIdleResult Idle(QRTClient *client) = 0;
  virtual QRTClientReason GetError(QRTClient *client) = 0;
  virtual Err Stop(QRTClient *client) = 0;
  virtual Err StoppingConnection(QRTClient *client) = 0;
  virtual Err Close(QRTClient *client) = 0;
  virtual Err Delete(QRTClient *client) = 0;
  virtual Err ResetForNextTransfer(QRTClient *client, const char *text) = 0;
  virtual Err MarkTransferAsDone(QRTClient *client) = 0;
  // Placement left to the entry (QRTClient_SetDeferredPlacement and after).
  virtual Err SetDeferredPlacement(QRTClient *client, int on) = 0;
  virtual int PlacementDeferred(QRTClient *client) = 0;
  virtual Err TakeParkedFile(QRTClient *client, std::string *working, std::string *destination) = 0;
  virtual Err PlaceWorkingFile(QRTClient *client, const std::string &working,
                               const std::string &destination, std::string *placed) = 0;
  virtual Err WorkingFileFor(QRTClient *client, const std::string &url, std::string *working,
                             std::string *destination) = 0;
  virtual void CloseAllPreservedConnections() = 0;

  // Texts into std::string ("" on failure).
  virtual std::string SourceURL(QRTClient *client) = 0;
  virtual std::string FileName(QRTClient *client) = 0;
  virtual std::string TransferName(QRTClient *client) = 0;
  virtual std::string LocalFilePath(QRTClient *client) = 0;
  virtual std::string RemoteFilePath(QRTClient *client) = 0;
  virtual std::string ServerName(QRTClient *client) = 0;
  virtual std::string User(QRTClient *client) = 0;
  virtual std::string InfoFileName(QRTClient *client) = 0;
  virtual const char *MessageText(QRTClient *client) = 0;

  virtual Err SetLocalFilePath(QRTClient *client, const char *path) = 0;
  virtual Err SetUser(QRTClient *client, const char *user, const char *password) = 0;
  virtual Err ChangePassword(QRTClient *client, const char *user, const char *old_password,
                             const char *new_password) = 0;
  virtual Err SetMove(QRTClient *client, int move, int remove_parent) = 0;
  virtual int IsMove(QRTClient *client) = 0;
  virtual int RemoveParentFolderAfterMove(QRTClient *client) = 0;
  virtual int IsUpload(QRTClient *client) = 0;
  virtual int ServerSupportsResume(QRTClient *client) = 0;
  virtual int IsQRTServer(QRTClient *client) = 0;
  virtual uint32_t EditFlags(QRTClient *client) = 0;
  virtual Err AddInfo(QRTClient *client, const char *text) = 0;
  virtual Err SetInfoFileName(QRTClient *client, const char *path) = 0;
  virtual void InfoChanged(QRTClient *client) = 0;

  // The retry count and the delay between attempts in minutes of the
  // transfer preferences.
  virtual unsigned RetryCount() = 0;
  virtual unsigned RetryDelayMinutes() = 0;
};

// The SDK's transfer clients.
TransferClientCalls &SdkTransferClientCalls();

}  // namespace fwc
