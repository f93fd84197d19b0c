// Servers the transfer engine is tested against, beyond the plain real
// servers of tests/peers: the maker's FTP server played by a pyftpdlib
// handler with its SITE extensions, the maker's HTTP server played by a small
// Python server (ranged HEAD answered with Content-MD5, ranged GET with 206,
// PUT with Content-Range), Python's http.server (which ignores Range), and a
// test file of random bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "peers/real_peers.h"

namespace fwengine_peers {

inline constexpr uint64_t kMiB = 1u << 20;

// 16 MiB of pseudo-random bytes, the same in every run.
const std::string &random_content();

struct MakerFtpOptions {
  std::string version = "5.2.1";  // SITE VERS answer and greeting version
  std::string mirrors;            // SITE MIRR answer; empty: refused with 502
  uint64_t send_limit = 0;        // bytes per second of downloads; 0: unlimited
  uint64_t receive_limit = 0;     // bytes per second of uploads; 0: unlimited
  bool anonymous = true;
};
// pyftpdlib greeting as the maker's server and answering SITE FEAT, VERS,
// MIRR, RTCK (MD5 of a byte range) and STCK; every SITE line it gets is also
// appended to site.log in its folder.
std::unique_ptr<fwpeers::ServerProcess> start_maker_ftp(const MakerFtpOptions &options = {});

// Plain pyftpdlib with a bandwidth limit on its data connections.
std::unique_ptr<fwpeers::ServerProcess> start_throttled_ftp(uint64_t bytes_per_second);

struct MakerHttpOptions {
  uint64_t send_limit = 0;  // bytes per second of GET bodies; 0: unlimited
  // Answer a ranged HEAD without Content-MD5 (a maker's server that cannot
  // give a digest).
  bool no_digest = false;
  // The port to listen on (0: a free one) and the folder to serve (empty:
  // its own root()); a server started again after a crash takes both
  // from the one before.
  uint16_t port = 0;
  std::string root;
};
// The maker's HTTP server: Server header naming the maker, HEAD "/~/" for
// the login probe, Features on every answer, HEAD with Range answered with
// the MD5 of the inclusive range in Content-MD5, GET with Range answered 206
// with Content-Range, PUT with Content-Range writing at its start. Every
// request line and its Range / Content-Range header go to requests.log.
std::unique_ptr<fwpeers::ServerProcess> start_maker_http(const MakerHttpOptions &options = {});

// `python3 -m http.server` serving root(): answers every GET with 200 and
// the whole file, whatever the Range.
std::unique_ptr<fwpeers::ServerProcess> start_python_http();

// The text of a file (empty when missing).
std::string read_file(const std::string &path);

}  // namespace fwengine_peers
