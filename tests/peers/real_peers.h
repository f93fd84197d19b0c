// Launchers of the real servers the network code is tested against. Each
// writes its configuration into the server's private folder, starts the
// server on a free port of 127.0.0.1 and returns it running; files it
// serves go below root(). A server that cannot start throws PeerError with
// its log (use SuitePeer to turn that into a test failure).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "peers/server_process.h"

namespace fwpeers {

// The account the FTP, HTTP and proxy servers accept unless told otherwise.
inline constexpr const char *kUser = "fwuser";
inline constexpr const char *kPassword = "fwpass";

// Passive-mode data ports each FTP server gets (data_port_first/last).
inline constexpr int kDataPorts = 16;

struct PyFtpdOptions {
  std::string user = kUser;  // full rights on root()
  std::string password = kPassword;
  bool anonymous = true;  // read-only on root()
  // Python run after the imports and before the server starts; may set
  // `Handler` to a subclass of FTPHandler (new or changed proto_cmds, a
  // ThrottledDTPHandler as Handler.dtp_handler, ...). In scope: FTPHandler,
  // ThrottledDTPHandler, DummyAuthorizer, FTPServer and `Handler`.
  std::string python;
};
// pyftpdlib run by /usr/bin/python3 (Debian's modules are seen only by it).
std::unique_ptr<ServerProcess> start_pyftpdlib(const PyFtpdOptions &options = {});

struct VsftpdOptions {
  // Lets anonymous users upload, make folders, rename and delete below
  // root()/upload (handed to the account ftp).
  bool anonymous_upload = false;
  std::string extra_config;  // more vsftpd.conf lines
};
// vsftpd as root with anonymous logins only (USER anonymous or ftp, any
// PASS), served as the system account ftp from root(); local accounts
// would need PAM and a system account with a password.
std::unique_ptr<ServerProcess> start_vsftpd(const VsftpdOptions &options = {});

struct PureFtpdOptions {
  std::string user = kUser;  // a virtual account (PureDB) chrooted to root()
  std::string password = kPassword;
  // Anonymous logins: pure-ftpd serves them from the home folder of the
  // system account ftp (/srv/ftp), not from root().
  bool anonymous = true;
  std::vector<std::string> extra_args;
};
// pure-ftpd in the foreground: `pure-ftpd -S 127.0.0.1,PORT ...`; its 220
// greeting and 226 replies are multi-line.
std::unique_ptr<ServerProcess> start_pure_ftpd(const PureFtpdOptions &options = {});

struct ProftpdOptions {
  std::string user = kUser;  // an AuthUserFile account with home root()
  std::string password = kPassword;
  bool anonymous = true;  // anonymous (and ftp) read-only on root()
  // Modules loaded from /usr/lib/proftpd; mod_digest answers HASH, XMD5,
  // XCRC ...; mod_proxy does firewall-style logins.
  std::vector<std::string> modules = {"mod_digest.c"};
  std::string extra_config;  // more proftpd.conf lines (server context)
};
// proftpd in the foreground: `proftpd -n -c CONF`.
std::unique_ptr<ServerProcess> start_proftpd(const ProftpdOptions &options = {});

struct NginxOptions {
  // With a user, /private/ needs HTTP basic authentication (a password
  // file from `openssl passwd -apr1`); without one /private/ is open.
  std::string auth_user = kUser;
  std::string auth_password = kPassword;
  int keepalive_requests = 100;
  std::string extra_server_config;  // more lines in the server block
};
// nginx: `nginx -p DIR -c CONF -g 'daemon off;'`, serving root() with
//   /upload/   PUT and DELETE (dav_methods), parents made as needed;
//   /private/  basic authentication when a user is set;
//   /ssi/      server-side includes on, so bodies go out chunked.
std::unique_ptr<ServerProcess> start_nginx(const NginxOptions &options = {});

struct LighttpdOptions {
  std::string extra_config;  // more lighttpd.conf lines
};
// lighttpd in the foreground: `lighttpd -D -f CONF`, serving root() (ranges
// too) with
//   /cgi/  CGI programs (files ending in .cgi, mode 0755, written by the
//          test). Their output is passed on as it comes
//          (server.stream-response-body = 2), so an answer without a
//          Content-Length goes out chunked, one chunk per piece.
std::unique_ptr<ServerProcess> start_lighttpd(const LighttpdOptions &options = {});

struct SquidOptions {
  // With a user, every request needs Basic proxy authentication, checked by
  // basic_ncsa_auth against a password file from `openssl passwd -apr1`.
  std::string user;
  std::string password;
  // CONNECT may go only through a parent proxy that refuses every
  // connection, so tunnels are answered with 5xx; other requests (absolute
  // URLs) still go straight to the server.
  bool parent_refuses_connect = false;
};
// squid in the foreground (`squid -N -f CONF`) without a disk cache and
// caching nothing; its pid, logs and core files stay in folder()/var, which
// its effective user (nobody when run as root) owns. CONNECT reaches any
// port; names resolve only through the loopback.
std::unique_ptr<ServerProcess> start_squid(const SquidOptions &options = {});

struct ProxyOptions {
  std::string user;  // empty: no authentication
  std::string password;
};
// tinyproxy: `tinyproxy -d -c CONF`, Allow 127.0.0.1, optional BasicAuth,
// no ConnectPort lines (CONNECT reaches any port).
std::unique_ptr<ServerProcess> start_tinyproxy(const ProxyOptions &options = {});
// microsocks: SOCKS5 CONNECT, with RFC 1929 user/password when a user is set.
std::unique_ptr<ServerProcess> start_microsocks(const ProxyOptions &options = {});

struct DanteOptions {
  // Method "username" (RFC 1929 against the system's accounts) instead of
  // "none".
  bool username_method = false;
};
// dante as root: `danted -f CONF`, SOCKS5 with bind, connect and bindreply
// allowed from and to 127.0.0.1.
std::unique_ptr<ServerProcess> start_dante(const DanteOptions &options = {});

// aiosmtpd: `/usr/bin/python3 -m aiosmtpd -n -l 127.0.0.1:PORT`; the
// messages it receives are printed to its log.
std::unique_ptr<ServerProcess> start_aiosmtpd();

// A WSGI application on werkzeug.serving.run_simple that answers every
// request with JSON: {"method", "path", "content_type", "form": {name:
// [values]}, "files": {name: [{"filename", "content_type", "size",
// "data" (latin-1)}]}}.
std::unique_ptr<ServerProcess> start_form_echo();

}  // namespace fwpeers
