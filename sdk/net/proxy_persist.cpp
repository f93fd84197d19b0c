// The 'pxdt' record of a Proxy: tag, version, enabled, slot count and per
// slot server, port, user, scrambled password and (from version 2) flags.
// The exclusion list and the references are not stored.
#include <fwsdk/Proxy.h>
#include <fwsdk/Traverse.h>

#include <mutex>
#include <new>

#include "net/proxy_record.h"

namespace {

using fwsdk::ProxyRecordSlot;

constexpr uint32_t kProxyTag = fwsdk::tag("pxdt");
constexpr uint32_t kProxyVersion = 2;

bool iProxy_Stopped(Traverse *traverse) {
  Err error = Traverse_GetError(traverse);
  return error != Err_None && error != Err_Exceed;
}

// The fields of one slot in their stored order.
void iProxy_Slot(Traverse *traverse, uint32_t version, ProxyRecordSlot *slot) {
  Traverse_String(traverse, PROXY_SERVER_SIZE, slot->server);
  uint32_t port = static_cast<uint32_t>(slot->port);
  Traverse_Uns32(traverse, &port);
  slot->port = static_cast<int>(port);
  Traverse_String(traverse, PROXY_USER_SIZE, slot->user);
  Traverse_String(traverse, PROXY_PASSWORD_SIZE, slot->password);
  uint32_t flags = static_cast<uint32_t>(slot->flags);
  if (version >= 2) Traverse_Uns32(traverse, &flags);
  slot->flags = static_cast<int>(flags);
}

// The record body after tag and version, in Read or Write mode.
void iProxy_Body(Traverse *traverse, uint32_t version, int *enabled, ProxyRecordSlot *slots) {
  Traverse_Bool(traverse, enabled);
  uint32_t count = Proxy_SlotCount;
  Traverse_Uns32(traverse, &count);
  ProxyRecordSlot discarded;
  for (uint32_t i = 0; i < count && !iProxy_Stopped(traverse); ++i) {
    ProxyRecordSlot *slot = i < Proxy_SlotCount ? &slots[i] : &discarded;
    if (slot == &discarded) discarded = ProxyRecordSlot{};
    iProxy_Slot(traverse, version, slot);
    // A port no connection could use makes the record invalid.
    if (!iProxy_Stopped(traverse))
      Traverse_Validate(traverse, slot->port >= 0 && slot->port <= 65535);
  }
}

}  // namespace

extern "C" {

FWSDK_API Err Traverse_Proxy(Traverse *traverse, Proxy **proxy) {
  if (iProxy_Stopped(traverse)) return Traverse_GetError(traverse);
  TraverseMode mode = Traverse_GetMode(traverse);
  switch (mode) {
    case TraverseMode_Init:
      *proxy = nullptr;
      break;
    case TraverseMode_Delete:
      Proxy_Delete(*proxy);
      *proxy = nullptr;
      break;
    case TraverseMode_New:
    case TraverseMode_Read: {
      // The record is a block of the traversal: a failed read frees it.
      // Its mutex and counter need no clean-up beyond the block itself.
      *proxy = nullptr;
      void **block = reinterpret_cast<void **>(proxy);
      if (Traverse_MemoryStart(traverse, sizeof(Proxy), block) != Err_None || *block == nullptr)
        break;
      Proxy *record = new (*block) Proxy();
      if (mode == TraverseMode_New) break;
      uint32_t tag = 0;
      uint32_t version = 0;
      Traverse_Tag(traverse, kProxyTag, &tag);
      Traverse_Version(traverse, kProxyVersion, &version);
      if (!iProxy_Stopped(traverse))
        iProxy_Body(traverse, version, &record->enabled, record->slots);
      break;
    }
    case TraverseMode_Write: {
      // Written from a copy taken under the lock, so that a change on
      // another thread cannot tear the record.
      int enabled = 0;
      ProxyRecordSlot slots[Proxy_SlotCount];
      {
        std::lock_guard<std::mutex> hold((*proxy)->lock);
        enabled = (*proxy)->enabled;
        for (int i = 0; i < Proxy_SlotCount; ++i) slots[i] = (*proxy)->slots[i];
      }
      uint32_t tag = kProxyTag;
      uint32_t version = kProxyVersion;
      Traverse_Tag(traverse, kProxyTag, &tag);
      Traverse_Version(traverse, kProxyVersion, &version);
      iProxy_Body(traverse, kProxyVersion, &enabled, slots);
      break;
    }
    default:
      break;
  }
  return Traverse_GetError(traverse);
}

}  // extern "C"
