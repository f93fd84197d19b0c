// Helpers of the HTTP client tests: scripted request heads, responses, and
// reading a body stream to its end.
#pragma once

#include <fwsdk/HTTPc.h>
#include <fwsdk/Proxy.h>
#include <fwsdk/Stream.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "peers/scripted_server.h"

namespace httptest {

using Script = std::vector<fwpeers::ScriptedServer::Step>;
using fwpeers::ScriptedServer;

// The head of a request as the client writes it to a server at
// 127.0.0.1:<ephemeral port>: the request line, the user agent, the Host
// line (five port digits, taken as bytes: the port is not known while the
// script is made), the given header lines and the empty line.
inline void expect_request(Script &script, const std::string &line,
                           const std::vector<std::string> &headers = {}) {
  script.push_back(ScriptedServer::expect_line(line));
  script.push_back(ScriptedServer::expect_line("User-Agent: FerrowynSDK/Win32"));
  script.push_back(ScriptedServer::expect_bytes(sizeof "Host: 127.0.0.1:12345\r\n" - 1));
  for (const std::string &header : headers) script.push_back(ScriptedServer::expect_line(header));
  script.push_back(ScriptedServer::expect_line(""));
}

// A response with a Content-length for its body.
inline std::string response(const std::string &status, const std::string &headers,
                            const std::string &body) {
  return "HTTP/1.1 " + status + "\r\n" + headers +
         "Content-length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

inline void send(Script &script, const std::string &bytes) {
  script.push_back(ScriptedServer::send(bytes));
}

// Reads a body stream until it ends; *last gets the final result.
inline std::string read_body(Stream *body, Err *last = nullptr) {
  std::string data;
  Err result = Err_Ended;
  char block[65536];
  for (int i = 0; body != nullptr && i < 100000; ++i) {
    uint32_t got = 0;
    result = Stream_Read(body, sizeof block, block, &got);
    data.append(block, got);
    if (result != Err_None) break;
  }
  if (last != nullptr) *last = result;
  return data;
}

// True when the last response came with Transfer-Encoding: chunked.
inline bool came_chunked(HTTPc *http) {
  int encoding = 0;
  uint32_t length = 0;
  return HTTPc_GetAttribute(http, HTTPAttribute_TransferEncoding, sizeof encoding, &length,
                            &encoding) == Err_None &&
         encoding == HTTPTransferEncoding_Chunked;
}

// The whole content of a local file ("" when it cannot be read).
inline std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// A Proxy whose HTTP slot names 127.0.0.1:port, with the user and password
// when given; deleted at the end of the scope.
struct ProxyFor {
  Proxy *proxy = Proxy_New();
  ProxyFor(int port, const char *user = nullptr, const char *password = nullptr) {
    Proxy_SetEnabled(proxy, 1);
    Proxy_SetServer(proxy, Proxy_SlotHTTP, "127.0.0.1", port);
    if (user != nullptr) Proxy_SetUser(proxy, Proxy_SlotHTTP, user, password);
  }
  ~ProxyFor() { Proxy_Delete(proxy); }
  ProxyFor(const ProxyFor &) = delete;
  ProxyFor &operator=(const ProxyFor &) = delete;
};

// A connection to a scripted server; closed at the end of the scope.
struct Connection;
// What the client sent on the connection, taken once it has closed it: the
// server's script reads until then (one expect_bytes(1) step, which meets
// the end when nothing came).
std::string sent_before_close(fwpeers::ScriptedServer &server, Connection &connection);

struct Connection {
  HTTPc *http = nullptr;
  Err opened = Err_Fail;
  Connection(int port, const char *user = nullptr, const char *password = nullptr,
             const char *path = nullptr, Proxy *proxy = nullptr, const char *host = "127.0.0.1") {
    opened = HTTPc_Open(proxy, host, port, user, password, path, &http);
  }
  ~Connection() {
    if (http != nullptr) HTTPc_Close(http);
  }
  Connection(const Connection &) = delete;
  Connection &operator=(const Connection &) = delete;
};

inline std::string sent_before_close(fwpeers::ScriptedServer &server, Connection &connection) {
  HTTPc_Close(connection.http);
  connection.http = nullptr;
  EXPECT_TRUE(server.wait(std::chrono::seconds(120))) << "the server did not see the close";
  return server.received();
}

}  // namespace httptest
