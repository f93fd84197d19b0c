// An upload's last bytes are never dropped: a 10 MiB PUT to a real nginx,
// with the socket deleted right after the last write (a graceful close:
// shut down writing, drain, close), arrives whole.
#include <fwsdk/Sock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "peers/real_peers.h"

namespace {

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(UploadToNginx, TenMebibytesArriveWholeAfterAGracefulClose) {
  auto nginx = fwpeers::start_nginx();
  std::string body(10u << 20, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 131 + i / 4099) & 0xFF);
  std::string request = "PUT /upload/big.bin HTTP/1.1\r\nHost: localhost\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";

  Sock *sock = nullptr;
  ASSERT_EQ(Sock_OpenConnect("127.0.0.1", nginx->port(), &sock), 0);
  ASSERT_EQ(Sock_SetTimeouts(sock, 10000, 10000), 0);
  for (const std::string *part : {&request, &body}) {
    size_t at = 0;
    while (at < part->size()) {
      uint32_t done = 0;
      uint32_t n = static_cast<uint32_t>(std::min<size_t>(part->size() - at, 1u << 16));
      ASSERT_EQ(Sock_Write(sock, n, part->data() + at, &done), 0);
      at += done;
    }
  }
  Sock_Delete(sock);  // no read of the answer: the close itself must keep the tail

  // nginx moves the finished body into place; wait for it, bounded.
  std::string path = nginx->root() + "/upload/big.bin";
  std::string stored;
  for (int i = 0; i < 2400 && stored.size() != body.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stored = read_file(path);
  }
  ASSERT_EQ(stored.size(), body.size());
  EXPECT_TRUE(stored == body);
}

}  // namespace
