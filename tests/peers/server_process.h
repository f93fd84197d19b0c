// Real servers for the interoperability tests: free ports on 127.0.0.1, a
// server process with its own private folder, started from an argument
// vector and stopped by its process id.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fwpeers {

// Thrown when a server cannot be set up or started; the text carries the
// command and the server's log.
class PeerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A TCP port on 127.0.0.1 that nothing listens on right now (the kernel
// picks it).
uint16_t free_port();

// The first of `count` consecutive ports on 127.0.0.1 that are free right
// now, below the kernel's ephemeral range (for passive-mode data ports).
uint16_t free_port_range(int count);

// A TCP connection to 127.0.0.1:port, or -1 (errno set).
int connect_loopback(uint16_t port);

// True once a TCP connection to 127.0.0.1:port succeeds within `timeout`.
bool wait_for_port(uint16_t port, std::chrono::milliseconds timeout);

// The processes below a process: its children, theirs, ... (none for a
// process that has ended).
std::vector<pid_t> descendant_processes(pid_t parent);

// The full path of an installed server program: /usr/sbin, /usr/bin, then
// the unpacked servers under /opt/fwpeers. Throws PeerError when missing.
std::string find_program(const std::string &name);

// Runs a program to its end without a shell, `input` on its standard input;
// its standard output and error are returned together.
struct ProgramResult {
  int exit_code = -1;  // 128 + signal when a signal ended it
  std::string output;
};
ProgramResult run_program(const std::vector<std::string> &argv, const std::string &input = "");

// An encrypted password line for htpasswd-style files (`openssl passwd`,
// method "apr1" for nginx, "6" for crypt(3) of proftpd and pure-ftpd).
std::string password_hash(const std::string &method, const std::string &password);

// One server process. The constructor makes a private folder (mode 0755, so
// servers that drop privileges to nobody can reach their files) where the
// configuration, the log and the served files live; start() spawns the
// server in its own process group with its output going to the log and
// waits until its port answers; the destructor stops it and removes the
// folder.
class ServerProcess {
 public:
  explicit ServerProcess(std::string name);
  ~ServerProcess();
  ServerProcess(const ServerProcess &) = delete;
  ServerProcess &operator=(const ServerProcess &) = delete;

  const std::string &name() const { return name_; }
  const std::string &folder() const { return folder_; }
  // folder() + "/" + relative.
  std::string path(const std::string &relative) const;
  // The folder the server serves files from: folder()/root (made by the
  // launchers; empty for servers that serve no files).
  std::string root() const { return path("root"); }

  // Writes a file below the folder (parents made 0755) and returns its path.
  std::string write_file(const std::string &relative, const std::string &content,
                         mode_t mode = 0644);
  // Makes a folder below the folder (parents too) and returns its path.
  std::string make_folder(const std::string &relative, mode_t mode = 0755);
  // Hands a file or folder to a system account (for upload folders of
  // servers that drop root); nothing when not run as root.
  void give_to(const std::string &absolute_path, const std::string &account = "nobody");

  // What the server must answer before start() counts it as started: the
  // bytes sent on a connection of its own (none for a server that speaks
  // first) and how its answer begins. The kernel completes connections as
  // soon as the port listens, which may be well before the server (or the
  // worker process that serves) takes them on a busy machine. Without it,
  // a completed connection is enough.
  struct Answer {
    std::string request;
    std::string begins;
  };
  void answer_before_use(Answer answer) { answer_ = std::move(answer); }

  // Starts argv[0] (a full path) with the arguments and waits up to
  // `timeout` for 127.0.0.1:port to answer (as answer_before_use says).
  // Throws PeerError with the log when the program cannot start, ends
  // early or never answers.
  void start(const std::vector<std::string> &argv, uint16_t port,
             std::chrono::milliseconds timeout = std::chrono::seconds(120));
  // SIGTERM to its process group, a bounded wait, then SIGKILL; reaps it.
  void stop();
  // Stops the server and starts it again as it was started last, on the
  // same port (a server gone in the middle of a transfer and back).
  void restart(std::chrono::milliseconds timeout = std::chrono::seconds(120));

  pid_t pid() const { return pid_; }
  uint16_t port() const { return port_; }
  bool running() const;
  // What the server wrote to its standard output and error so far.
  std::string log() const;
  std::string log_path() const { return path("server.log"); }

  // How long stop() waits after SIGTERM before it sends SIGKILL.
  std::chrono::milliseconds stop_grace = std::chrono::seconds(5);

  // Further ports the server was configured with (passive data ports).
  uint16_t data_port_first = 0;
  uint16_t data_port_last = 0;

 private:
  std::string name_;
  std::string folder_;
  std::vector<std::string> argv_;  // as last started
  Answer answer_;
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

// What the usual servers answer once they serve: an HTTP server or proxy
// any request, FTP and SMTP servers their greeting, a SOCKS5 proxy the
// offer of its methods.
inline const ServerProcess::Answer kHttpAnswer{"HEAD / HTTP/1.0\r\n\r\n", "HTTP/1."};
inline const ServerProcess::Answer kGreeting220{"", "220"};
// An FTP server of a test's own handler may greet with any reply, or
// none (a 421 that turns clients away): no answer is asked of it, a
// completed connection is enough.
inline const ServerProcess::Answer kAnyFtpReply{"", ""};
inline const ServerProcess::Answer kSocks5Answer{std::string("\x05\x01\x00", 3), "\x05"};

// A server started once for a test suite. Call start() in SetUpTestSuite
// and stop() in TearDownTestSuite; each test begins with
// ASSERT_TRUE(peer.ready()), which fails it with the start error and the
// server's log when the server could not start. Never skips.
class SuitePeer {
 public:
  void start(const std::function<std::unique_ptr<ServerProcess>()> &launch);
  void stop() { server_.reset(); }
  ::testing::AssertionResult ready() const;
  ServerProcess *operator->() const { return server_.get(); }
  ServerProcess &operator*() const { return *server_; }
  ServerProcess *get() const { return server_.get(); }

 private:
  std::unique_ptr<ServerProcess> server_;
  std::string error_;
};

}  // namespace fwpeers
