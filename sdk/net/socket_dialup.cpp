// Dial-up around socket use: the configured entry is dialled before the
// first name lookup and hung up after the last socket when the SDK dialled
// it and was asked to.
#include <fwsdk/DialUp.h>
#include <fwsdk/Sock.h>
#include <fwsdk/String.h>

#include <cstring>
#include <mutex>

#include "net/socket_internal.h"

namespace {

constexpr size_t kEntrySize = 512;

struct DialState {
  bool enabled = false;
  bool connected = false;
  bool dialled = false;  // the SDK dialled the current connection
  bool hang_up_when_idle = false;
  char entry[kEntrySize] = {};
};

// Guards dial_state; held across dialling so that two threads never dial
// at once.
std::mutex dial_lock;
DialState dial_state;

int iSock_CloseRemoteAccessLocked() {
  if (!(dial_state.connected && dial_state.dialled && dial_state.hang_up_when_idle)) return 1;
  int sockets = fwsdk::sock_count();
  if (sockets > 0) return sockets;
  return RemoteAccess_Disconnect(dial_state.entry);
}

}  // namespace

namespace fwsdk {

Err sock_auto_dial() {
  std::lock_guard<std::mutex> lock(dial_lock);
  if (!dial_state.enabled || !RemoteAccess_IsAvailable() ||
      !RemoteAccess_ValidEntry(dial_state.entry))
    return Err_None;
  if (RemoteAccess_IsConnected(dial_state.entry)) {
    dial_state.connected = true;
    return Err_None;
  }
  dial_state.dialled = false;
  Err result = RemoteAccess_Connect(dial_state.entry, nullptr, nullptr);
  if (result != Err_None) return result;
  dial_state.connected = true;
  dial_state.dialled = true;
  return Err_None;
}

void sock_reset_dial_state() {
  std::lock_guard<std::mutex> lock(dial_lock);
  dial_state = DialState();
}

}  // namespace fwsdk

extern "C" {

FWSDK_API Err Sock_SetRemoteAccess(const char *entry, int hang_up_when_idle) {
  std::lock_guard<std::mutex> lock(dial_lock);
  if (entry == nullptr || entry[0] == '\0') {
    // The line the SDK dialled goes before its name is forgotten, or it
    // could never be hung up.
    if (iSock_CloseRemoteAccessLocked() == 0) dial_state.connected = dial_state.dialled = false;
    dial_state.enabled = false;
    dial_state.entry[0] = '\0';
    return Err_None;
  }
  if (std::strlen(entry) >= kEntrySize) return Err_Exceed;
  if (!RemoteAccess_ValidEntry(entry)) return Err_Invalid;
  if (dial_state.connected && dial_state.dialled && dial_state.hang_up_when_idle) {
    if (fwsdk::sock_count() > 0) return Err_Inited;
    RemoteAccess_Disconnect(dial_state.entry);
    dial_state.connected = dial_state.dialled = false;
  }
  dial_state.enabled = true;
  String_CopyMax(entry, static_cast<int>(kEntrySize), dial_state.entry);
  dial_state.hang_up_when_idle = hang_up_when_idle != 0;
  return Err_None;
}

FWSDK_API int Sock_CloseRemoteAccess(void) {
  std::lock_guard<std::mutex> lock(dial_lock);
  return iSock_CloseRemoteAccessLocked();
}

}  // extern "C"
