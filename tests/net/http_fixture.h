// Helpers of the HTTP client tests: scripted request heads, responses, and
// reading a body stream to its end.
#pragma once

#include <fwsdk/HTTPc.h>
#include <fwsdk/Stream.h>
#include <gtest/gtest.h>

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

// A connection to a scripted server; closed at the end of the scope.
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

}  // namespace httptest
