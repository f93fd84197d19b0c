// The layout of a Proxy record, shared by its accessors and its serializer.
#pragma once

#include <fwsdk/Proxy.h>

#include <atomic>
#include <mutex>

namespace fwsdk {

struct ProxyRecordSlot {
  char user[PROXY_USER_SIZE];
  char password[PROXY_PASSWORD_SIZE];  // scrambled, as stored
  char server[PROXY_SERVER_SIZE];      // empty when the slot is not set
  int port;
  int flags;  // slot 1: the FTP login type
};

}  // namespace fwsdk

struct Proxy {
  // References beyond the first owner; the last Proxy_Delete frees.
  std::atomic<int> extra_references{0};
  // Guards every field below.
  std::mutex lock;
  int enabled = 0;
  fwsdk::ProxyRecordSlot slots[Proxy_SlotCount] = {};
  char exclusions[PROXY_EXCLUSIONS_SIZE] = {};
};
