// Sockets as streams against loopback peers: data both ways, short reads,
// small reads served from what arrived together, the peer's end, time-outs,
// cancellation from another thread, graceful and abortive closes, options
// and the error mapping.
#include <arpa/inet.h>
#include <fcntl.h>
#include <fwsdk/Sock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "../../sdk/net/socket_internal.h"
#include "net/sock_fixture.h"
#include "peers/scripted_server.h"
#include "peers/server_process.h"

namespace {

using fwpeers::ScriptedServer;
using socktest::Listener;
using std::chrono::milliseconds;

struct Pair {
  Listener listener;
  Sock *client = nullptr;
  Sock *server = nullptr;
  Pair() {
    EXPECT_EQ(Sock_OpenConnect("127.0.0.1", listener.port, &client), 0);
    EXPECT_EQ(Sock_Accept(listener.sock, &server), 0);
  }
  ~Pair() {
    Sock_Delete(client);
    Sock_Delete(server);
  }
};

// Waits (bounded) until the socket holds n bytes to read.
bool wait_for_readable(Sock *sock, uint32_t n) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (Sock_ReadAvail(sock) < n) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

// Waits (bounded) until a call of another thread is inside the socket: a
// busy machine may take long to start the thread.
bool wait_until_inside(Sock *sock) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(sock->guard);
      if (sock->calls > 0) return true;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
}

TEST(Sockets, DataBothWaysThroughTheStream) {
  Pair pair;
  ASSERT_NE(pair.client, nullptr);
  ASSERT_NE(pair.server, nullptr);
  uint32_t done = 0;
  EXPECT_EQ(Sock_Write(pair.client, 5, "hello", &done), 0);
  EXPECT_EQ(done, 5u);
  EXPECT_EQ(socktest::read_exactly(pair.server, 5), "hello");
  EXPECT_EQ(Stream_Write(Sock_GetStream(pair.server), 3, "abc", &done), 0);
  EXPECT_EQ(socktest::read_exactly(pair.client, 3), "abc");
  EXPECT_EQ(Sock_FromStream(Sock_GetStream(pair.client)), pair.client);
  EXPECT_TRUE(Sock_IsValid(pair.client));
  EXPECT_FALSE(Sock_IsSOCKS(pair.client));

  uint32_t address = 0;
  uint16_t port = 0;
  ASSERT_EQ(Sock_GetPeerName(pair.client, &address, &port), 0);
  EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(ntohs(port), pair.listener.port);
}

TEST(Sockets, ShortReadSucceedsWithWhatArrived) {
  Pair pair;
  uint32_t done = 0;
  ASSERT_EQ(Sock_Write(pair.server, 40, std::string(40, 'x').data(), &done), 0);
  char buffer[100];
  // Let all 40 bytes arrive before the read.
  ASSERT_TRUE(wait_for_readable(pair.client, 40));
  EXPECT_EQ(Sock_ReadAvail(pair.client), 40u);
  EXPECT_EQ(Sock_Read(pair.client, sizeof buffer, buffer, &done), 0);
  EXPECT_EQ(done, 40u);
}

// Bytes the kernel holds for the socket's descriptor, without what the
// socket received ahead.
int kernel_pending(Sock *sock) {
  int pending = -1;
  ::ioctl(Sock_GetDescriptor(sock), FIONREAD, &pending);
  return pending;
}

// A line read byte by byte takes what arrived in one receive and hands the
// rest out from there, in order, also to larger reads that follow; what it
// holds counts as readable.
TEST(Sockets, SmallReadsAreServedFromWhatArrivedTogether) {
  Pair pair;
  std::string sent;
  for (int i = 0; i < 20000; ++i) sent += static_cast<char>('a' + i % 26);
  uint32_t done = 0;
  ASSERT_EQ(Sock_Write(pair.server, 100, sent.data(), &done), 0);
  ASSERT_TRUE(wait_for_readable(pair.client, 100));

  std::string got;
  char byte = 0;
  ASSERT_EQ(Sock_Read(pair.client, 1, &byte, &done), 0);
  ASSERT_EQ(done, 1u);
  got += byte;
  EXPECT_EQ(kernel_pending(pair.client), 0) << "the rest was received with the first byte";
  EXPECT_EQ(Sock_ReadAvail(pair.client), 99u);
  EXPECT_EQ(Sock_SelectRead(pair.client, Time{0, 0}), 0);
  got += socktest::read_exactly(pair.client, 9);
  EXPECT_EQ(Sock_ReadAvail(pair.client), 90u);

  // A large read takes what is ahead first, then what the kernel holds.
  ASSERT_EQ(
      Sock_Write(pair.server, static_cast<uint32_t>(sent.size() - 100), sent.data() + 100, &done),
      0);
  ASSERT_TRUE(wait_for_readable(pair.client, static_cast<uint32_t>(sent.size()) - 10));
  std::string rest(sent.size(), '\0');
  while (got.size() < sent.size()) {
    ASSERT_EQ(
        Sock_Read(pair.client, static_cast<uint32_t>(sent.size() - got.size()), rest.data(), &done),
        0);
    ASSERT_GT(done, 0u);
    got.append(rest.data(), done);
  }
  EXPECT_EQ(got, sent);
  EXPECT_EQ(Sock_ReadAvail(pair.client), 0u);

  // Once everything is handed out, the peer's end ends the next read.
  Sock_Delete(pair.server);
  pair.server = nullptr;
  EXPECT_EQ(Sock_Read(pair.client, 1, &byte, &done), 9);
}

// Bytes received ahead do not outlive a close: reads and waits end as they
// would on an empty socket.
TEST(Sockets, BytesAheadGiveWayToAClose) {
  uint32_t done = 0;
  char byte = 0;
  Pair closed;
  ASSERT_EQ(Sock_Write(closed.server, 6, "abcdef", &done), 0);
  ASSERT_TRUE(wait_for_readable(closed.client, 6));
  EXPECT_EQ(socktest::read_exactly(closed.client, 1), "a");
  ASSERT_EQ(Sock_Close(closed.client), 0);
  EXPECT_EQ(Sock_ReadAvail(closed.client), 0u);
  EXPECT_EQ(Sock_Read(closed.client, 1, &byte, &done), 14);
  EXPECT_EQ(Sock_SelectRead(closed.client, Time{0, 0}), 14);
}

TEST(Sockets, PeerCloseEndsTheRead) {
  Pair pair;
  Sock_Delete(pair.server);
  pair.server = nullptr;
  char buffer[10];
  uint32_t done = 7;
  EXPECT_EQ(Sock_Read(pair.client, sizeof buffer, buffer, &done), 9);
  EXPECT_EQ(done, 0u);
}

TEST(Sockets, SilentPeerTimesOutWithinTheTimeout) {
  Pair pair;
  ASSERT_EQ(Sock_SetTimeouts(pair.client, 300, -1), 0);
  char buffer[10];
  uint32_t done = 0;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Sock_Read(pair.client, sizeof buffer, buffer, &done), 15);
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(250));
  EXPECT_EQ(Sock_SelectRead(pair.client, Time{0, 200}), 15);
  EXPECT_EQ(Sock_SelectWrite(pair.client, Time{0, 200}), 0);
}

TEST(Sockets, CloseFromAnotherThreadEndsABlockedRead) {
  Pair pair;
  std::atomic<int> result{-1};
  std::thread reader([&] {
    char buffer[10];
    uint32_t done = 0;
    result = Sock_Read(pair.client, sizeof buffer, buffer, &done);
  });
  // Closed once the read is really blocked inside.
  EXPECT_TRUE(wait_until_inside(pair.client));
  ASSERT_EQ(Sock_Close(pair.client), 0);
  reader.join();
  EXPECT_EQ(result.load(), 14);
  EXPECT_FALSE(Sock_IsValid(pair.client));
  EXPECT_EQ(Sock_GetDescriptor(pair.client), -1);
  char buffer[4];
  uint32_t done = 0;
  EXPECT_EQ(Sock_Read(pair.client, sizeof buffer, buffer, &done), 14);
  EXPECT_EQ(Sock_Write(pair.client, 1, "x", &done), 14);
}

TEST(Sockets, CloseWaitsForTheCallInsideBeforeFreeingTheDescriptor) {
  Pair pair;
  ASSERT_EQ(Sock_SetTimeouts(pair.client, 120000, -1), 0);
  std::atomic<int> result{-1};
  std::thread reader([&] {
    EXPECT_EQ(Sock_SelectRead(pair.client, Time{120, 0}), 14);
    result = 0;
  });
  // Close only once the reader is really inside the wait.
  EXPECT_TRUE(wait_until_inside(pair.client));
  auto start = std::chrono::steady_clock::now();
  Sock_Close(pair.client);
  // By the time the close returns the waiter has left the descriptor (no
  // call is inside any more), so a new descriptor with the same number
  // cannot be read by it; the close woke it well before its two-minute
  // wait would have ended. (The reader thread's own next statement may still be
  // to come.)
  {
    std::lock_guard<std::mutex> lock(pair.client->guard);
    EXPECT_EQ(pair.client->calls, 0);
    EXPECT_EQ(pair.client->handle, -1);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(60000));
  reader.join();
  EXPECT_EQ(result.load(), 0);
}

TEST(Sockets, RefusedAndUnresolvedConnections) {
  Sock *sock = reinterpret_cast<Sock *>(1);
  {
    Listener closed;
    int port = closed.port;
    Sock_Delete(closed.sock);
    closed.sock = nullptr;
    EXPECT_EQ(Sock_OpenConnect("127.0.0.1", port, &sock), 13);
    EXPECT_EQ(sock, nullptr);
  }
  EXPECT_EQ(Sock_OpenConnect("255.255.255.255", 80, &sock), 4);
  EXPECT_EQ(Sock_OpenConnect("no-such-host.invalid", 80, &sock), 8);
}

TEST(Sockets, ResetByThePeerGivesNotInited) {
  ScriptedServer server({ScriptedServer::expect_bytes(2), ScriptedServer::reset()});
  Sock *sock = nullptr;
  ASSERT_EQ(Sock_OpenConnect("127.0.0.1", server.port(), &sock), 0);
  uint32_t done = 0;
  ASSERT_EQ(Sock_Write(sock, 2, "hi", &done), 0);
  EXPECT_TRUE(server.finished());
  char buffer[4];
  EXPECT_EQ(Sock_Read(sock, sizeof buffer, buffer, &done), 6);
  Sock_Delete(sock);
}

TEST(Sockets, LargeUploadArrivesWholeAfterAGracefulClose) {
  Listener listener;
  const uint32_t size = 10u << 20;
  std::string sent(size, '\0');
  for (uint32_t i = 0; i < size; ++i) sent[i] = static_cast<char>(i * 2654435761u >> 24);
  std::string received;
  std::thread sink([&] {
    Sock *server = nullptr;
    ASSERT_EQ(Sock_Accept(listener.sock, &server), 0);
    char buffer[65536];
    uint32_t done = 0;
    Err result;
    while ((result = Sock_Read(server, sizeof buffer, buffer, &done)) == 0)
      received.append(buffer, done);
    EXPECT_EQ(result, 9);
    Sock_Delete(server);
  });
  Sock *client = nullptr;
  ASSERT_EQ(Sock_OpenConnect("127.0.0.1", listener.port, &client), 0);
  uint32_t done = 0;
  ASSERT_EQ(Sock_Write(client, size, sent.data(), &done), 0);
  EXPECT_EQ(done, size);
  Sock_Delete(client);
  sink.join();
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent);
}

// A listening socket of the test's own on 127.0.0.1 (no socket layer
// between); its port.
int raw_listener(int *port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

// Whether the connection is reset (bounded: 60 s): its state, which
// reads and writes do not all show once the peer's end has come first.
bool reset_comes(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return false;
    if (info.tcpi_state == TCP_CLOSE) return true;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return false;
}

// A socket that never carried a byte has nothing a peer could lose: its
// close does not wait for the end of a peer that keeps its side open.
// Told without a clock: a close that waits reads on after its end of
// stream, taking in what the peer sends then, while a descriptor closed at
// once answers that data with a reset.
TEST(Sockets, AConnectionThatCarriedNothingClosesAtOnce) {
  int port = 0;
  const int listener = raw_listener(&port);
  ASSERT_GE(listener, 0);
  Sock *sock = nullptr;
  ASSERT_EQ(Sock_OpenConnect("127.0.0.1", port, &sock), 0);
  const int peer = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  std::thread closer([sock] { Sock_Delete(sock); });
  // The close's end of stream, then one byte the other way; the peer keeps
  // its side open (a close that waits takes the byte in and ends without a
  // reset).
  pollfd readable{peer, POLLIN, 0};
  ASSERT_EQ(::poll(&readable, 1, 60000), 1);
  char byte;
  EXPECT_EQ(::recv(peer, &byte, 1, 0), 0);
  ASSERT_EQ(::send(peer, "x", 1, MSG_NOSIGNAL), 1);
  EXPECT_TRUE(reset_comes(peer)) << "the close waited for the peer's end";
  closer.join();
  ::close(peer);
  ::close(listener);
}

// A listener never carries a byte, so its close does not wait: the wait
// reads until the peer's end, and on a listener, which has no peer, it
// would last its whole bound. Told without a clock: the record that
// decides it, and the connection still in the listener's queue, reset as
// the close returns.
TEST(Sockets, AListenerNeverCarriesAndClosesAtOnce) {
  Pair pair;  // a connection taken: its socket carries once it has read
  uint32_t done = 0;
  ASSERT_EQ(Sock_Write(pair.client, 1, "x", &done), 0);
  EXPECT_EQ(socktest::read_exactly(pair.server, 1), "x");
  auto carried = [](Sock *sock) {
    std::lock_guard<std::mutex> lock(sock->guard);
    return sock->carried;
  };
  EXPECT_TRUE(carried(pair.server));
  EXPECT_FALSE(carried(pair.listener.sock));

  auto *listener = new Listener;
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(listener->port));
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  EXPECT_FALSE(carried(listener->sock));
  delete listener;  // the connection was never taken
  EXPECT_TRUE(reset_comes(client)) << "the waiting connection was not reset";
  ::close(client);
}

// Listening binds the asked port on a socket not bound yet; port 0 takes
// any free one, and a socket bound before keeps its port.
TEST(Sockets, ListeningTakesTheAskedPort) {
  const int asked = fwpeers::free_port();
  struct Case {
    const char *what;
    int port;
    bool bind_first;
    Err result;
    int expected_port;  // 0: any but 0
  };
  const Case cases[] = {
      {"asked port", asked, false, Err_None, asked},
      {"any free port", 0, false, Err_None, 0},
      {"bound before", asked, true, Err_None, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Sock *listener = nullptr;
    if (c.bind_first) {
      ASSERT_EQ(Sock_NewCreate(&listener), 0);
      uint32_t loopback = htonl(INADDR_LOOPBACK);
      ASSERT_EQ(Sock_Bind(listener, reinterpret_cast<const char *>(&loopback), 0), 0);
      ASSERT_EQ(Sock_SetupListen(listener, c.port, 0), c.result);
    } else {
      ASSERT_EQ(Sock_OpenListen(c.port, 0, &listener), c.result);
    }
    uint16_t network_port = 0;
    ASSERT_EQ(Sock_GetSockName(listener, nullptr, &network_port), 0);
    const int port = ntohs(network_port);
    EXPECT_NE(port, 0);
    if (c.expected_port != 0) {
      EXPECT_EQ(port, c.expected_port);
    }
    if (c.bind_first) {
      EXPECT_NE(port, c.port);
    }
    // It listens where it says.
    Sock *client = nullptr;
    Sock *served = nullptr;
    ASSERT_EQ(Sock_OpenConnect("127.0.0.1", port, &client), 0);
    EXPECT_EQ(Sock_Accept(listener, &served), 0);
    Sock_Delete(served);
    Sock_Delete(client);
    Sock_Delete(listener);
  }
  // A port another socket listens on is taken.
  Listener holder;
  Sock *second = nullptr;
  EXPECT_EQ(Sock_OpenListen(holder.port, 0, &second), Err_Exists);
  EXPECT_EQ(second, nullptr);
  Sock_Delete(second);
}

TEST(Sockets, OptionsAndReceiveBufferKinds) {
  // What the kernel makes of a receive buffer size on a plain socket.
  auto kernel_size = [](int bytes) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (bytes > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    int value = 0;
    socklen_t length = sizeof value;
    ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &value, &length);
    ::close(fd);
    return value;
  };
  struct Case {
    int kind;
    int size;
    int asked;  // 0: left alone
  };
  for (Case c : {Case{0, 0, 0}, Case{1, 0, 1024}, Case{2, 0, 4096}, Case{3, 8192, 8192}}) {
    Sock *sock = nullptr;
    ASSERT_EQ(Sock_NewCreate(&sock), 0);
    Sock *out = nullptr;
    ASSERT_EQ(Sock_NewBuffer(sock, c.kind, c.size, &out), 0);
    EXPECT_EQ(out, sock);
    int value = 0;
    socklen_t length = sizeof value;
    ::getsockopt(Sock_GetDescriptor(sock), SOL_SOCKET, SO_RCVBUF, &value, &length);
    EXPECT_EQ(value, kernel_size(c.asked)) << "kind " << c.kind;
    Sock_Delete(sock);
  }
  Sock *sock = nullptr;
  ASSERT_EQ(Sock_NewCreate(&sock), 0);
  EXPECT_EQ(Sock_SetKeepAlive(sock, 1), 4);
  EXPECT_EQ(Sock_OutOfBand(sock), sock);
  EXPECT_EQ(Sock_Shutdown(nullptr, Sock_ShutdownBoth), 1);
  Sock_Delete(sock);
}

TEST(Sockets, WinSockErrorTable) {
  struct Case {
    uint32_t error;
    Err expected;
  };
  for (Case c : {Case{0, 0},     Case{10004, 14}, Case{10038, 14}, Case{10014, 4},  Case{10024, 3},
                 Case{10055, 3}, Case{10035, 11}, Case{10036, 16}, Case{11002, 16}, Case{10037, 5},
                 Case{10048, 7}, Case{10050, 2},  Case{10051, 2},  Case{11004, 2},  Case{10053, 9},
                 Case{10054, 6}, Case{10057, 6},  Case{10060, 15}, Case{10061, 13}, Case{11001, 8},
                 Case{10065, 1}, Case{12345, 1}})
    EXPECT_EQ(WinOSError_FromSocket("test", "call", c.error), c.expected) << c.error;
}

}  // namespace
