// A loopback listener made with the socket layer itself, and helpers shared
// by the socket tests.
#pragma once

#include <arpa/inet.h>
#include <fwsdk/Sock.h>
#include <gtest/gtest.h>

#include <string>

namespace socktest {

// A listening socket on 127.0.0.1 and a free port.
struct Listener {
  Sock *sock = nullptr;
  int port = 0;
  Listener() {
    EXPECT_EQ(Sock_NewCreate(&sock), 0);
    uint32_t loopback = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(Sock_Bind(sock, reinterpret_cast<const char *>(&loopback), 0), 0);
    EXPECT_EQ(Sock_Listen(sock, nullptr, 0, 0), 0);
    uint16_t network_port = 0;
    EXPECT_EQ(Sock_GetSockName(sock, nullptr, &network_port), 0);
    port = ntohs(network_port);
  }
  ~Listener() { Sock_Delete(sock); }
};

inline std::string read_exactly(Sock *sock, uint32_t n) {
  std::string data(n, '\0');
  uint32_t got = 0;
  EXPECT_EQ(Stream_ReadSync(Sock_GetStream(sock), n, data.data(), &got), 0);
  data.resize(got);
  return data;
}

}  // namespace socktest
