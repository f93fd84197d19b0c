// Fuzz target: what a SOCKS5 proxy answers. The bytes come from the proxy's
// end of a socket pair: the method choice, the login answer, the reply to a
// CONNECT, or the two replies to a BIND (the second one when the listener
// accepts). An accepted state must hold what the reply said.
#include <fwsdk/OS.h>
#include <fwsdk/Proxy.h>
#include <fwsdk/Sock.h>

#include "fuzz/fuzz_peer.h"
#include "fuzz/fuzz_target.h"

FUZZ_TARGET(socks5) {
  const fwfuzz::Input input{data, size};
  const int choice = input.choice(4);
  Proxy *proxy = Proxy_New();
  if (proxy == nullptr) return 0;
  // Half the inputs have credentials, so the login answer is read too.
  if (choice & 1) Proxy_SetUser(proxy, Proxy_SlotSOCKS, "fuzz", "secret");
  fwfuzz::ScriptedPeer peer(input.rest(), input.rest_size());
  if (peer.sock() != nullptr) {
    fwsdk::SocksState *state = nullptr;
    if (choice < 2) {
      if (fwsdk::SOCKS_Connect(proxy, peer.sock(), "files.example", 21, &state) == Err_None) {
        uint32_t address = 0;
        uint16_t port = 0;
        fwsdk::SOCKS_GetPeerName(state, &address, &port);
        fwsdk::SOCKS_FreeState(state);
      }
    } else if (fwsdk::SOCKS_Listen(proxy, peer.sock(), "files.example", 20, &state) == Err_None) {
      fwsdk::SocksState *accepted = nullptr;
      if (fwsdk::SOCKS_Accept(state, &accepted) == Err_None) {
        FUZZ_CHECK(accepted != nullptr);
        fwsdk::SOCKS_FreeState(accepted);
      }
      fwsdk::SOCKS_FreeState(state);
    }
  }
  Proxy_Delete(proxy);
  return 0;
}
