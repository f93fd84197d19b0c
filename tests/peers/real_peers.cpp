/*
 * Turns an options struct into a running FTP, HTTP, proxy or mail server by composing its command
 * line and, where it needs them, its configuration and password files. Each launcher creates a
 * ServerProcess, gathers folders, ports and file paths from it, states with answer_before_use
 * which reply counts as ready, calls start and hands ownership to the caller. Ports are chosen
 * before the text that names them is built, and the number passed to start has to be the one the
 * server was told to listen on. FTP launchers also reserve a block of passive ports before
 * composing their settings. Failures surface as PeerError, and the unique_ptr then releases the
 * half-prepared server.
 */
#include "peers/real_peers.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fwpeers {

namespace {

constexpr const char *kSystemPython = "/usr/bin/python3";
// squid's helper that checks Basic credentials against an htpasswd file.
constexpr const char *kSquidBasicAuth = "/usr/lib/squid/basic_ncsa_auth";

// The effective id is what decides whether a server may switch accounts. Launchers use this to add
// their "run as nobody" directives only when the switch can succeed; without root the server keeps
// the caller's account.
bool running_as_root() { return ::geteuid() == 0; }

// Ports are uint16_t and widen to int without loss, so one overload serves both them and plain int
// options.
std::string number(int value) { return std::to_string(value); }

// Gives the server its range of passive data ports.
void reserve_data_ports(ServerProcess &server) {
  // Must run before the configuration text is built, because the launchers read both fields while
  // composing it.
  server.data_port_first = free_port_range(kDataPorts);
  // Both ends are inclusive, hence the minus one: a first port of 40000 with kDataPorts = 16 gives
  // a last port of 40015. The sum is computed as int, so the cast narrows it back to the field's
  // type.
  server.data_port_last = static_cast<uint16_t>(server.data_port_first + kDataPorts - 1);
}

// The pyftpdlib server script; the values come from its arguments, so no
// text of the caller is quoted into Python. `extra` goes where it may
// replace Handler.
std::string pyftpdlib_script(const std::string &extra) {
  // The script unpacks exactly seven arguments, so their order and number must match the argument
  // list in start_pyftpdlib. `extra` lands after the default Handler is set and before the
  // authorizer and passive ports are assigned, so a replacement class receives both. The newline
  // that opens the second literal ends the last line of `extra` if the caller left it open.
  // Python's range excludes its end, so ports 40000 to 40015 need range(40000, 40016).
  return R"PY(import logging
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

port, root, user, password, anonymous, first, last = sys.argv[1:8]
authorizer = DummyAuthorizer()
if user:
    authorizer.add_user(user, password, root, perm="elradfmwMT")
if anonymous == "1":
    authorizer.add_anonymous(root)
Handler = FTPHandler
)PY" + extra +
         R"PY(
Handler.authorizer = authorizer
Handler.passive_ports = range(int(first), int(last) + 1)
logging.basicConfig(level=logging.INFO, stream=sys.stderr)
server = FTPServer(("127.0.0.1", int(port)), Handler)
server.serve_forever()
)PY";
}

// Repeated field names survive because values are gathered with getlist into lists. Latin-1 maps
// each byte to the code point of the same number, so binary uploads fit into JSON and can be
// recovered exactly: byte 0xFF becomes U+00FF. "size" counts the raw bytes, not the length of the
// encoded JSON. Threading lets one open connection wait without holding up another.
constexpr const char *kFormEchoScript = R"PY(import json
import sys
from werkzeug.serving import run_simple
from werkzeug.wrappers import Request, Response


@Request.application
def application(request):
    files = {}
    for name in request.files:
        files[name] = []
        for part in request.files.getlist(name):
            data = part.read()
            files[name].append({"filename": part.filename,
                                "content_type": part.content_type,
                                "size": len(data),
                                "data": data.decode("latin-1")})
    answer = {"method": request.method,
              "path": request.path,
              "content_type": request.content_type,
              "form": {name: request.form.getlist(name) for name in request.form},
              "files": files}
    return Response(json.dumps(answer, sort_keys=True), mimetype="application/json")


run_simple("127.0.0.1", int(sys.argv[1]), application, threaded=True)
)PY";

}  // namespace

std::unique_ptr<ServerProcess> start_pyftpdlib(const PyFtpdOptions &options) {
  auto server = std::make_unique<ServerProcess>("pyftpdlib");
  server->make_folder("root");
  reserve_data_ports(*server);
  std::string script = server->write_file("ftpd.py", pyftpdlib_script(options.python));
  uint16_t port = free_port();
  // Caller-supplied Python may change the greeting, so a 220 is demanded only of the stock
  // handler; with custom code any FTP reply shows that the server is up.
  server->answer_before_use(options.python.empty() ? kGreeting220 : kAnyFtpReply);
  // The order here is the order in which the script unpacks sys.argv. An empty user is still
  // passed as an empty argument, which keeps the later positions in place and makes the script
  // skip add_user. The anonymous flag travels as text because the script compares it with "1".
  server->start({kSystemPython, script, number(port), server->root(), options.user,
                 options.password, options.anonymous ? "1" : "0", number(server->data_port_first),
                 number(server->data_port_last)},
                port);
  return server;
}

std::unique_ptr<ServerProcess> start_vsftpd(const VsftpdOptions &options) {
  auto server = std::make_unique<ServerProcess>("vsftpd");
  std::string program = find_program("vsftpd");
  // vsftpd chroots anonymous sessions into root() as the account ftp, and
  // the rest of a session runs as nobody: neither may write root() or the
  // empty secure_chroot_dir.
  server->make_folder("root");
  server->make_folder("empty");
  // Only this subfolder changes owner, so uploads have a place to go while root() itself stays
  // unwritable for the session. The parent has to be made first.
  if (options.anonymous_upload) server->give_to(server->make_folder("root/upload"), "ftp");
  reserve_data_ports(*server);
  uint16_t port = free_port();
  // One flag drives all four write directives together: write_enable is vsftpd's master switch,
  // and the anon_ permissions have no effect while it is NO.
  std::string yes_no_upload = options.anonymous_upload ? "YES" : "NO";
  // vsftpd accepts no spaces around the equals sign, so values are joined directly to their keys.
  // background=NO keeps the started process itself as the server instead of letting it fork away.
  // The caller's lines come last, so a setting repeated there is read after the one given here,
  // and the added newline closes their final line.
  std::string config =
      "listen=YES\n"
      "listen_ipv6=NO\n"
      "listen_address=127.0.0.1\n"
      "listen_port=" +
      number(port) +
      "\n"
      "background=NO\n"
      "anonymous_enable=YES\n"
      "local_enable=NO\n"
      "anon_root=" +
      server->root() +
      "\n"
      "ftp_username=ftp\n"
      "nopriv_user=nobody\n"
      "secure_chroot_dir=" +
      server->path("empty") +
      "\n"
      "seccomp_sandbox=NO\n"
      "pasv_enable=YES\n"
      "pasv_min_port=" +
      number(server->data_port_first) +
      "\n"
      "pasv_max_port=" +
      number(server->data_port_last) +
      "\n"
      "connect_from_port_20=NO\n"
      "write_enable=" +
      yes_no_upload +
      "\n"
      "anon_upload_enable=" +
      yes_no_upload +
      "\n"
      "anon_mkdir_write_enable=" +
      yes_no_upload +
      "\n"
      "anon_other_write_enable=" +
      yes_no_upload +
      "\n"
      "anon_umask=022\n"
      "xferlog_enable=NO\n"
      "syslog_enable=NO\n"
      "tcp_wrappers=NO\n"
      "hide_ids=NO\n"
      "dirmessage_enable=NO\n"
      "use_localtime=NO\n" +
      options.extra_config + "\n";
  std::string conf = server->write_file("vsftpd.conf", config, 0600);
  server->answer_before_use(kGreeting220);
  server->start({program, conf}, port);
  return server;
}

std::unique_ptr<ServerProcess> start_pure_ftpd(const PureFtpdOptions &options) {
  auto server = std::make_unique<ServerProcess>("pure-ftpd");
  std::string program = find_program("pure-ftpd");
  server->give_to(server->make_folder("root"));
  reserve_data_ports(*server);
  uint16_t port = free_port();
  // Options and their values are separate elements, so no shell quoting is involved. -S takes
  // address and port joined by a comma, -A chroots every user, -H skips host name lookups, and -p
  // takes the inclusive passive range, such as 40000:40015.
  std::vector<std::string> argv = {
      program,
      "-S",
      "127.0.0.1," + number(port),
      "-A",
      "-H",
      "-p",
      number(server->data_port_first) + ":" + number(server->data_port_last)};
  // -E turns anonymous logins away; -e, used below when there is no account, does the reverse and
  // admits nothing else.
  if (!options.anonymous) argv.push_back("-E");
  if (!options.user.empty()) {
    // A virtual account of nobody chrooted to root() (the "/./" ending). A
    // crypt(3) SHA-512 hash keeps logins quick, unlike pure-pw's argon2.
    std::string line = options.user + ":" + password_hash("6", options.password) +
                       ":65534:65534::" + server->root() + "/./" + std::string(12, ':') + "\n";
    // The line follows the passwd layout up to the home folder: name, hash, uid, gid, an empty
    // comment field and the home. The twelve colons after it leave the optional quota, bandwidth
    // and access fields empty, so no limits apply.
    std::string passwd = server->write_file("pureftpd.passwd", line, 0600);
    std::string database = server->path("pureftpd.pdb");
    // pure-ftpd reads the compiled database rather than the text file, so pure-pw must have
    // finished before the server starts. Its output goes into the exception, since the server's
    // own log would not show this failure.
    ProgramResult made = run_program({find_program("pure-pw"), "mkdb", database, "-f", passwd});
    if (made.exit_code != 0) throw PeerError("pure-pw mkdb failed: " + made.output);
    argv.push_back("-l");
    argv.push_back("puredb:" + database);
  } else {
    argv.push_back("-e");
  }
  argv.insert(argv.end(), options.extra_args.begin(), options.extra_args.end());
  server->answer_before_use(kGreeting220);
  server->start(argv, port);
  return server;
}

std::unique_ptr<ServerProcess> start_proftpd(const ProftpdOptions &options) {
  auto server = std::make_unique<ServerProcess>("proftpd");
  std::string program = find_program("proftpd");
  server->make_folder("root");
  reserve_data_ports(*server);
  uint16_t port = free_port();
  std::string group = running_as_root() ? "nogroup" : "";
  // DefaultAddress together with SocketBindTight makes proftpd bind the loopback address itself
  // instead of the wildcard address. The pid, scoreboard and log files are moved into the private
  // folder so that servers running side by side do not share the system-wide ones.
  std::string config =
      "ServerName \"fwtest\"\n"
      "ServerType standalone\n"
      "DefaultServer on\n"
      "UseIPv6 off\n"
      "DefaultAddress 127.0.0.1\n"
      "SocketBindTight on\n"
      "Port " +
      number(port) +
      "\n"
      "PassivePorts " +
      number(server->data_port_first) + " " + number(server->data_port_last) +
      "\n"
      "PidFile " +
      server->path("proftpd.pid") +
      "\n"
      "ScoreboardFile " +
      server->path("proftpd.scoreboard") +
      "\n"
      "DelayTable none\n"
      "WtmpLog off\n"
      "UseReverseDNS off\n"
      "RequireValidShell off\n"
      "UseFtpUsers off\n"
      "TransferLog none\n"
      "SystemLog " +
      server->path("proftpd.log") +
      "\n"
      "MaxInstances 30\n"
      "Umask 022\n"
      "AllowOverwrite on\n";
  // Changing account needs root, so the two directives are left out otherwise.
  if (running_as_root()) config += "User nobody\nGroup nogroup\n";
  // The modules are loaded ahead of extra_config because proftpd has to know a module before it
  // meets that module's directives. The IfModule guard skips the whole block on a build without
  // shared module support, where LoadModule would be an unknown directive.
  if (!options.modules.empty()) {
    config += "<IfModule mod_dso.c>\nModulePath /usr/lib/proftpd\n";
    for (const std::string &module : options.modules) config += "LoadModule " + module + "\n";
    config += "</IfModule>\n";
  }
  // Accounts come from our own file first, then from the system (nobody,
  // for the anonymous area).
  config += "AuthOrder mod_auth_file.c mod_auth_unix.c\n";
  // The entry uses the seven passwd fields, with root() as the home folder. The group file
  // supplies the name for gid 65534, and DefaultRoot ~ then confines the session to that home.
  // Without a user none of these files or directives is produced.
  if (!options.user.empty()) {
    std::string line = options.user + ":" + password_hash("6", options.password) +
                       ":65534:65534::" + server->root() + ":/bin/sh\n";
    config += "AuthUserFile " + server->write_file("proftpd.passwd", line, 0600) + "\n";
    config +=
        "AuthGroupFile " + server->write_file("proftpd.group", "nogroup:x:65534:\n", 0600) + "\n";
    config += "DefaultRoot ~\n";
  }
  // The aliases map the login names anonymous and ftp to nobody, the User of this block, which is
  // how proftpd ties such a login to it. The WRITE limit covers uploads, deletions, renames and
  // new folders, so the area is read-only.
  if (options.anonymous) {
    config += "<Anonymous " + server->root() +
              ">\n"
              "  User nobody\n"
              "  Group nogroup\n"
              "  UserAlias anonymous nobody\n"
              "  UserAlias ftp nobody\n"
              "  RequireValidShell off\n"
              "  <Limit WRITE>\n"
              "    DenyAll\n"
              "  </Limit>\n"
              "</Anonymous>\n";
  }
  config += options.extra_config + "\n";
  std::string conf = server->write_file("proftpd.conf", config, 0600);
  server->answer_before_use(kGreeting220);
  server->start({program, "-n", "-c", conf}, port);
  return server;
}

std::unique_ptr<ServerProcess> start_nginx(const NginxOptions &options) {
  auto server = std::make_unique<ServerProcess>("nginx");
  std::string program = find_program("nginx");
  server->make_folder("root");
  server->make_folder("root/private");
  server->make_folder("root/ssi");
  // Worker processes carry out the PUT and DELETE requests, so this folder goes to the account
  // they run as; the rest of root() is only read.
  server->give_to(server->make_folder("root/upload"));
  server->make_folder("logs");
  server->make_folder("temp");
  uint16_t port = free_port();
  std::string prefix = server->folder();
  std::string config;
  if (running_as_root()) config += "user nobody nogroup;\n";
  // The pid file and every temporary path are set explicitly, because the built-in defaults may
  // point to system folders that an ordinary user cannot write. In /upload/ a body size of 0 lifts
  // nginx's limit, which would otherwise answer large uploads with 413.
  config +=
      "worker_processes 1;\n"
      "error_log stderr info;\n"
      "pid " +
      prefix +
      "/nginx.pid;\n"
      "events { worker_connections 64; }\n"
      "http {\n"
      "  access_log " +
      prefix +
      "/logs/access.log;\n"
      "  client_body_temp_path " +
      prefix +
      "/temp/body;\n"
      "  proxy_temp_path " +
      prefix +
      "/temp/proxy;\n"
      "  fastcgi_temp_path " +
      prefix +
      "/temp/fastcgi;\n"
      "  uwsgi_temp_path " +
      prefix +
      "/temp/uwsgi;\n"
      "  scgi_temp_path " +
      prefix +
      "/temp/scgi;\n"
      "  types { text/html html htm shtml; text/plain txt; }\n"
      "  default_type application/octet-stream;\n"
      "  keepalive_timeout 30s;\n"
      "  keepalive_requests " +
      number(options.keepalive_requests) +
      ";\n"
      "  server {\n"
      "    listen 127.0.0.1:" +
      number(port) +
      ";\n"
      "    server_name localhost;\n"
      "    root " +
      server->root() +
      ";\n"
      "    location / { }\n"
      "    location /upload/ {\n"
      "      dav_methods PUT DELETE;\n"
      "      create_full_put_path on;\n"
      "      dav_access user:rw group:r all:r;\n"
      "      client_max_body_size 0;\n"
      "    }\n"
      "    location /ssi/ { ssi on; }\n";
  // Without a user no /private/ block is written, and such requests fall through to "location /",
  // which asks for nothing.
  if (!options.auth_user.empty()) {
    std::string line =
        options.auth_user + ":" + password_hash("apr1", options.auth_password) + "\n";
    // Mode 0644 matters here: workers open the password file while handling a request, after they
    // have become nobody, so a file readable by its owner alone would make authentication fail.
    std::string file = server->write_file("htpasswd", line, 0644);
    config +=
        "    location /private/ {\n"
        "      auth_basic \"fwtest\";\n"
        "      auth_basic_user_file " +
        file +
        ";\n"
        "    }\n";
  }
  // The caller's lines are still inside the server block; the two braces after them close server
  // and then http.
  config += options.extra_server_config + "\n  }\n}\n";
  std::string conf = server->write_file("nginx.conf", config);
  server->answer_before_use(kHttpAnswer);
  // "daemon off;" keeps nginx in the foreground, so the process that was started remains the one
  // serving.
  server->start({program, "-p", prefix, "-c", conf, "-g", "daemon off;"}, port);
  return server;
}

std::unique_ptr<ServerProcess> start_lighttpd(const LighttpdOptions &options) {
  auto server = std::make_unique<ServerProcess>("lighttpd");
  std::string program = find_program("lighttpd");
  server->make_folder("root/cgi");
  // Request bodies are spooled here by the server after it has changed account, so that account
  // must own the folder.
  server->give_to(server->make_folder("temp"));
  uint16_t port = free_port();
  // No server.errorlog: its messages go to standard error, the server's log.
  std::string config;
  if (running_as_root()) config += "server.username = \"nobody\"\nserver.groupname = \"nogroup\"\n";
  // The empty interpreter in cgi.assign means that the file is executed directly, which is why the
  // scripts need their execute bit. The URL condition confines this to /cgi/: /cgi/a.cgi is run,
  // while /a.cgi is sent as a plain octet-stream through the "" fallback type.
  config +=
      "server.document-root = \"" + server->root() +
      "\"\n"
      "server.bind = \"127.0.0.1\"\n"
      "server.port = " +
      number(port) +
      "\n"
      "server.upload-dirs = ( \"" +
      server->path("temp") +
      "\" )\n"
      "server.modules = ( \"mod_cgi\" )\n"
      "server.stream-response-body = 2\n"
      "mimetype.assign = ( \".txt\" => \"text/plain\", \"\" => \"application/octet-stream\" )\n"
      "$HTTP[\"url\"] =~ \"^/cgi/\" { cgi.assign = ( \".cgi\" => \"\" ) }\n" +
      options.extra_config + "\n";
  std::string conf = server->write_file("lighttpd.conf", config);
  server->answer_before_use(kHttpAnswer);
  server->start({program, "-D", "-f", conf}, port);
  return server;
}

std::unique_ptr<ServerProcess> start_squid(const SquidOptions &options) {
  auto server = std::make_unique<ServerProcess>("squid");
  std::string program = find_program("squid");
  std::string var = server->make_folder("var");
  server->give_to(var);
  // No http_port appears in this text. The retry loop puts that line in front on each attempt, so
  // everything else is built just once.
  std::string config = "pid_filename " + var +
                       "/squid.pid\n"
                       "cache_log " +
                       var +
                       "/cache.log\n"
                       "access_log stdio:" +
                       var +
                       "/access.log\n"
                       "cache_store_log none\n"
                       "coredump_dir " +
                       var +
                       "\n"
                       // Memory only, and nothing kept: every answer comes from the server.
                       "cache_mem 8 MB\n"
                       "cache deny all\n"
                       "shutdown_lifetime 0 seconds\n"
                       "pinger_enable off\n"
                       "icp_port 0\n"
                       "htcp_port 0\n"
                       "visible_hostname fwtest\n"
                       // Names resolve through the loopback only (tests use addresses).
                       "dns_nameservers 127.0.0.1\n"
                       "max_filedescriptors 1024\n";
  if (running_as_root()) config += "cache_effective_user nobody\n";
  // cache_peer_access reserves the parent for CONNECT, and never_direct forbids squid to fall back
  // to a direct connection when the parent cannot be reached. Other methods match neither rule and
  // go straight to their server.
  if (options.parent_refuses_connect) {
    // Nothing listens on the parent's port: the tunnel cannot be set up.
    config += "cache_peer 127.0.0.1 parent " + number(free_port()) +
              " 0 no-query no-digest name=refusing\n"
              "cache_peer_access refusing allow CONNECT\n"
              "cache_peer_access refusing deny all\n"
              "never_direct allow CONNECT\n";
  }
  config += "acl from_here src 127.0.0.1/32\n";
  // Squid takes the first http_access line that matches, so these allow rules must precede the
  // final "deny all". ACLs on one line must all hold: a request needs both the loopback source and
  // valid credentials, and one without credentials is challenged with 407.
  if (!options.user.empty()) {
    // Checking the helper up front gives an error that names the missing program instead of a
    // squid that dies while starting.
    if (::access(kSquidBasicAuth, X_OK) != 0)
      throw PeerError(std::string(kSquidBasicAuth) + " is not installed (squid brings it)");
    std::string line = options.user + ":" + password_hash("apr1", options.password) + "\n";
    // The helper runs under squid's effective user, so the file has to be readable by others than
    // its owner.
    std::string file = server->write_file("htpasswd", line, 0644);
    config += "auth_param basic program " + std::string(kSquidBasicAuth) + " " + file +
              "\n"
              "auth_param basic realm fwtest\n"
              "acl signed_in proxy_auth REQUIRED\n"
              "http_access allow from_here signed_in\n";
  } else {
    config += "http_access allow from_here\n";
  }
  config += "http_access deny all\n";
  server->answer_before_use(kHttpAnswer);
  // Squid names its shared memory segments after its service name, the
  // same for every squid unless told: squids of tests running side by side
  // shared them, and one ending removed them under one starting (which then
  // ended at once). Each gets a name of its own, from its private folder.
  std::string service = "fw";
  // Squid accepts only letters and digits in a service name, so other characters are dropped: a
  // folder called peer-a_7 would give "fwpeera7". The cast is needed because isalnum is undefined
  // for negative char values.
  for (char c : std::filesystem::path(server->folder()).filename().string())
    if (std::isalnum(static_cast<unsigned char>(c))) service += c;
  // Squid tells why it ended in its own log. A port another process took
  // between the pick and squid's bind is picked again.
  for (int attempt = 1;; ++attempt) {
    // A new port is picked for every attempt and squid.conf is rewritten with it, so the file and
    // the port given to start stay in step.
    uint16_t port = free_port();
    std::string conf =
        server->write_file("squid.conf", "http_port 127.0.0.1:" + number(port) + "\n" + config);
    try {
      // The same ServerProcess is started again after a failed attempt, keeping its folder,
      // service name and expected answer. The loop is left only by this success or by an
      // exception.
      server->start({program, "-N", "-n", service, "-f", conf}, port);
      return server;
    } catch (const PeerError &error) {
      // If squid ended before creating its log, the stream yields an empty string; that counts as
      // no port conflict, and the error is passed on at once.
      std::ifstream in(var + "/cache.log");
      const std::string said((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
      const bool port_taken = said.find("Address already in use") != std::string::npos;
      // Only a port conflict is retried, and at most twice: attempts 1 and 2 may loop, the third
      // throws. The new exception carries the original text plus squid's log, which start does not
      // know about.
      if (!port_taken || attempt == 3)
        throw PeerError(std::string(error.what()) + "--- " + var + "/cache.log ---\n" + said);
      // A leftover log would still hold the "Address already in use" line, and a different failure
      // on the next attempt would then be mistaken for another conflict.
      std::filesystem::remove(var + "/cache.log");
    }
  }
}

std::unique_ptr<ServerProcess> start_tinyproxy(const ProxyOptions &options) {
  auto server = std::make_unique<ServerProcess>("tinyproxy");
  std::string program = find_program("tinyproxy");
  uint16_t port = free_port();
  std::string config;
  if (running_as_root()) config += "User nobody\nGroup nogroup\n";
  config += "Port " + number(port) +
            "\n"
            "Listen 127.0.0.1\n"
            "Timeout 60\n"
            "MaxClients 50\n"
            "LogLevel Info\n"
            "Allow 127.0.0.1\n";
  // BasicAuth takes the name and the password as plain words separated by a space, so the hashing
  // used for the htpasswd files does not apply, and neither value may contain a space.
  if (!options.user.empty()) config += "BasicAuth " + options.user + " " + options.password + "\n";
  std::string conf = server->write_file("tinyproxy.conf", config);
  server->answer_before_use(kHttpAnswer);
  server->start({program, "-d", "-c", conf}, port);
  return server;
}

std::unique_ptr<ServerProcess> start_microsocks(const ProxyOptions &options) {
  auto server = std::make_unique<ServerProcess>("microsocks");
  std::string program = find_program("microsocks");
  uint16_t port = free_port();
  std::vector<std::string> argv = {program, "-i", "127.0.0.1", "-p", number(port)};
  if (!options.user.empty()) {
    // Name and password are added as a pair, since microsocks requires both or neither.
    argv.insert(argv.end(), {"-u", options.user, "-P", options.password});
  }
  server->answer_before_use(kSocks5Answer);
  server->start(argv, port);
  return server;
}

std::unique_ptr<ServerProcess> start_dante(const DanteOptions &options) {
  auto server = std::make_unique<ServerProcess>("dante");
  std::string program = find_program("danted");
  uint16_t port = free_port();
  std::string method = options.username_method ? "username" : "none";
  std::string config =
      "logoutput: stderr\n"
      "internal: 127.0.0.1 port = " +
      number(port) +
      "\n"
      "external: 127.0.0.1\n"
      "clientmethod: none\n"
      "socksmethod: " +
      method +
      "\n"
      "user.privileged: root\n"
      "user.unprivileged: nobody\n"
      "client pass {\n"
      "  from: 127.0.0.1/32 to: 0.0.0.0/0\n"
      "  log: error\n"
      "}\n"
      // Everything stays on loopback; BIND may name the any-address.
      "socks pass {\n"
      "  from: 127.0.0.1/32 to: 127.0.0.1/32\n"
      "  command: bind connect bindreply\n"
      "  log: error\n"
      "}\n"
      "socks pass {\n"
      "  from: 127.0.0.1/32 to: 0.0.0.0/32\n"
      "  command: bind\n"
      "  log: error\n"
      "}\n";
  std::string conf = server->write_file("danted.conf", config);
  server->answer_before_use(kSocks5Answer);
  // The pid file is placed in the private folder so that it does not collide with that of a
  // system-wide danted.
  server->start({program, "-f", conf, "-p", server->path("danted.pid")}, port);
  return server;
}

std::unique_ptr<ServerProcess> start_aiosmtpd() {
  auto server = std::make_unique<ServerProcess>("aiosmtpd");
  uint16_t port = free_port();
  server->answer_before_use(kGreeting220);
  // -n stops aiosmtpd from switching to the account nobody, which would fail without root.
  // Everything else is on the command line, so no configuration file is written.
  server->start({kSystemPython, "-m", "aiosmtpd", "-n", "-l", "127.0.0.1:" + number(port)}, port);
  return server;
}

std::unique_ptr<ServerProcess> start_form_echo() {
  auto server = std::make_unique<ServerProcess>("werkzeug");
  std::string script = server->write_file("form_echo.py", kFormEchoScript);
  uint16_t port = free_port();
  server->answer_before_use(kHttpAnswer);
  // The port is the script's only argument, read there as sys.argv[1].
  server->start({kSystemPython, script, number(port)}, port);
  return server;
}

}  // namespace fwpeers
