#include "peers/server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace fwpeers {

namespace {

using Clock = std::chrono::steady_clock;

// The unpacked servers (see scripts/install-servers.sh) live below this.
constexpr const char *kUnpackedRoot = "/opt/fwpeers";

sockaddr_in loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Binds a fresh socket to 127.0.0.1:port (0: any); the socket or -1.
int bound_socket(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address = loopback(port);
  if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool port_is_free(uint16_t port) {
  int fd = bound_socket(port);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::string read_whole_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The inodes of the TCP sockets listening on the port, on any address.
std::set<unsigned long> listening_inodes(uint16_t port) {
  std::set<unsigned long> inodes;
  for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
      unsigned long inode = 0;
      if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode))
        continue;
      size_t colon = local.rfind(':');
      if (colon == std::string::npos || state != "0A") continue;  // 0A: LISTEN
      if (std::stoul(local.substr(colon + 1), nullptr, 16) == port) inodes.insert(inode);
    }
  }
  return inodes;
}

// Whether a process of the group holds one of the sockets; nullopt when the
// processes' descriptors cannot be read (another user's server).
std::optional<bool> group_holds_socket(pid_t group, const std::set<unsigned long> &inodes) {
  bool unreadable = false;
  std::error_code error;
  for (const auto &process : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = process.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = read_whole_file(process.path() / "stat");
    size_t end = stat.rfind(')');
    if (end == std::string::npos) continue;
    std::istringstream fields(stat.substr(end + 1));
    std::string state;
    long parent = 0, process_group = 0;
    if (!(fields >> state >> parent >> process_group) || process_group != group) continue;
    std::error_code fd_error;
    std::filesystem::directory_iterator fds(process.path() / "fd", fd_error);
    if (fd_error) {
      unreadable = true;
      continue;
    }
    for (const auto &fd : fds) {
      std::error_code link_error;
      std::string target = std::filesystem::read_symlink(fd.path(), link_error);
      if (link_error || target.rfind("socket:[", 0) != 0) continue;
      if (inodes.count(std::stoul(target.substr(8)))) return true;
    }
  }
  if (unreadable) return std::nullopt;
  return false;
}

std::string joined(const std::vector<std::string> &argv) {
  std::string text;
  for (const std::string &word : argv) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}

// The exit code of a reaped child: its status, or 128 + the signal.
int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// A fixed environment for servers: the test's own HOME and TMPDIR change
// with every test and are removed after it, while a server lives on.
std::vector<std::string> server_environment(const std::string &folder) {
  return {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=" + folder,
          "TMPDIR=" + folder + "/tmp",          "LANG=C.UTF-8",
          "PYTHONDONTWRITEBYTECODE=1",          "PYTHONUNBUFFERED=1"};
}

std::vector<char *> c_strings(const std::vector<std::string> &words) {
  std::vector<char *> pointers;
  for (const std::string &word : words) pointers.push_back(const_cast<char *>(word.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Spawns argv (argv[0] a full path) in a process group of its own, with
// standard input from /dev/null or `stdin_fd`, and standard output and error
// to `out_fd`. 0 or an errno value.
int spawn(const std::vector<std::string> &argv, const std::vector<std::string> &environment,
          int stdin_fd, int out_fd, pid_t *pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdin_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stdin_fd, STDIN_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_fd, STDERR_FILENO);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGHUP);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<char *> args = c_strings(argv);
  std::vector<char *> env = c_strings(environment);
  int rc = ::posix_spawn(pid, argv[0].c_str(), &actions, &attributes, args.data(), env.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

// Writes to a pipe whose reader may be gone without raising SIGPIPE in
// the test process: the signal stays blocked on this thread for the write
// and one it raised is taken off again. The process-wide disposition is
// left alone, so a test still sees a socket written without MSG_NOSIGNAL.
void write_without_sigpipe(int fd, const std::string &bytes) {
  sigset_t pipe_only, before;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &before);
  ssize_t written = ::write(fd, bytes.data(), bytes.size());
  if (written < 0 && errno == EPIPE) {
    timespec none = {0, 0};
    ::sigtimedwait(&pipe_only, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void make_parents(const std::filesystem::path &file) {
  std::filesystem::path parent = file.parent_path();
  std::filesystem::create_directories(parent);
}

}  // namespace

uint16_t free_port() {
  // Below the ranges of free_port_range() and the ephemeral ports Linux
  // hands to outgoing connections and to listeners bound to port 0 (the
  // scripted servers), so that a port picked here is not taken by one of
  // those between the pick and the server's bind.
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> pick(10000, 19999);
  for (int attempt = 0; attempt < 200; ++attempt) {
    uint16_t port = static_cast<uint16_t>(pick(random));
    if (port_is_free(port)) return port;
  }
  throw PeerError("free_port: no free port between 10000 and 19999");
}

uint16_t free_port_range(int count) {
  // Below 32768, where Linux starts handing out ephemeral ports, so that
  // free_port() and outgoing connections do not collide with the range.
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> base(20000, 32000 - count);
  for (int attempt = 0; attempt < 200; ++attempt) {
    int first = base(random);
    bool all_free = true;
    for (int port = first; port < first + count && all_free; ++port)
      all_free = port_is_free(static_cast<uint16_t>(port));
    if (all_free) return static_cast<uint16_t>(first);
  }
  throw PeerError("free_port_range: no free range of " + std::to_string(count) + " ports");
}

int connect_loopback(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address = loopback(port);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

namespace {

// Whether a connection to the port gets an answer that begins as expected
// to the request, before the deadline.
bool answers_request(uint16_t port, const ServerProcess::Answer &answer,
                     Clock::time_point deadline) {
  int fd = connect_loopback(port);
  if (fd < 0) return false;
  bool sent = true;
  for (size_t done = 0; sent && done < answer.request.size();) {
    ssize_t n =
        ::send(fd, answer.request.data() + done, answer.request.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    sent = n > 0;
    if (sent) done += static_cast<size_t>(n);
  }
  std::string got;
  while (sent && got.size() < answer.begins.size()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd wait{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[256];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return sent && got.compare(0, answer.begins.size(), answer.begins) == 0;
}

}  // namespace

std::vector<pid_t> descendant_processes(pid_t parent) {
  std::vector<pid_t> found;
  std::error_code gone;  // a process that ended meanwhile has no folder any more
  for (const auto &task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(parent) + "/task", gone)) {
    std::ifstream children(task.path() / "children");
    pid_t child;
    while (children >> child) {
      found.push_back(child);
      for (pid_t below : descendant_processes(child)) found.push_back(below);
    }
  }
  return found;
}

bool wait_for_port(uint16_t port, std::chrono::milliseconds timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    int fd = connect_loopback(port);
    bool answered = fd >= 0;
    if (answered) ::close(fd);
    if (answered) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string find_program(const std::string &name) {
  const std::string prefixes[] = {"", kUnpackedRoot};
  for (const std::string &prefix : prefixes) {
    for (const char *folder : {"/usr/sbin/", "/usr/bin/"}) {
      std::string candidate = prefix + folder + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  throw PeerError(name + " is not installed (scripts/install-servers.sh installs it)");
}

ProgramResult run_program(const std::vector<std::string> &argv, const std::string &input) {
  int to_child[2], from_child[2];
  if (::pipe2(to_child, O_CLOEXEC) != 0) throw PeerError("run_program: pipe");
  if (::pipe2(from_child, O_CLOEXEC) != 0) {
    ::close(to_child[0]);
    ::close(to_child[1]);
    throw PeerError("run_program: pipe");
  }
  pid_t pid = -1;
  int rc = spawn(argv, server_environment("/tmp"), to_child[0], from_child[1], &pid);
  ::close(to_child[0]);
  ::close(from_child[1]);
  if (rc != 0) {
    ::close(to_child[1]);
    ::close(from_child[0]);
    throw PeerError("cannot run " + joined(argv) + ": " + std::strerror(rc));
  }
  // The inputs are a few bytes: they fit the pipe, so writing first cannot
  // block on a child that waits for its output to be read.
  if (!input.empty()) write_without_sigpipe(to_child[1], input);
  ::close(to_child[1]);
  ProgramResult result;
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(from_child[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(from_child[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_code = exit_code_of(status);
  return result;
}

std::string password_hash(const std::string &method, const std::string &password) {
  ProgramResult result =
      run_program({find_program("openssl"), "passwd", "-" + method, "-stdin"}, password + "\n");
  std::string hash = result.output;
  while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
  if (result.exit_code != 0 || hash.empty() || hash.find('\n') != std::string::npos)
    throw PeerError("openssl passwd -" + method + " failed: " + result.output);
  return hash;
}

ServerProcess::ServerProcess(std::string name) : name_(std::move(name)) {
  const char *base = std::getenv("FWTEST_TMP");
  std::string pattern = std::string(base ? base : "/tmp") + "/fwpeer-" + name_ + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    throw PeerError("cannot make a folder for " + name_ + ": " + std::strerror(errno));
  folder_ = pattern;
  ::chmod(folder_.c_str(), 0755);
  make_folder("tmp", 0700);
}

ServerProcess::~ServerProcess() {
  stop();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string ServerProcess::path(const std::string &relative) const {
  return folder_ + "/" + relative;
}

std::string ServerProcess::write_file(const std::string &relative, const std::string &content,
                                      mode_t mode) {
  std::string full = path(relative);
  make_parents(full);
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  if (!out) throw PeerError("cannot write " + full);
  ::chmod(full.c_str(), mode);
  return full;
}

std::string ServerProcess::make_folder(const std::string &relative, mode_t mode) {
  std::string full = path(relative);
  std::filesystem::create_directories(full);
  ::chmod(full.c_str(), mode);
  return full;
}

void ServerProcess::give_to(const std::string &absolute_path, const std::string &account) {
  if (::geteuid() != 0) return;
  passwd *owner = ::getpwnam(account.c_str());
  if (owner == nullptr) throw PeerError("no system account " + account);
  if (::chown(absolute_path.c_str(), owner->pw_uid, owner->pw_gid) != 0)
    throw PeerError("cannot hand " + absolute_path + " to " + account + ": " +
                    std::strerror(errno));
}

void ServerProcess::start(const std::vector<std::string> &argv, uint16_t port,
                          std::chrono::milliseconds timeout) {
  if (pid_ > 0) throw PeerError(name_ + " is already running");
  port_ = port;
  argv_ = argv;
  // Session children a server leaves behind when it is killed come back to
  // this process instead of to init, so stop() reaps them too.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  int log_fd = ::open(log_path().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (log_fd < 0) throw PeerError("cannot open " + log_path());
  int rc = spawn(argv, server_environment(folder_), -1, log_fd, &pid_);
  ::close(log_fd);
  if (rc != 0) {
    pid_ = -1;
    throw PeerError("cannot start " + name_ + " (" + joined(argv) + "): " + std::strerror(rc));
  }

  std::string failure;
  Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      failure = "ended with exit code " + std::to_string(exit_code_of(status)) +
                " before its port answered";
      break;
    }
    // Another test's server may hold a port picked at the same time: the
    // port counts as ours only once our process group holds its listener.
    if (wait_for_port(port, std::chrono::milliseconds(0)) &&
        group_holds_socket(pid_, listening_inodes(port)).value_or(true) &&
        (answer_.begins.empty() ||
         answers_request(port, answer_,
                         std::min(deadline, Clock::now() + std::chrono::seconds(5)))))
      return;
    if (Clock::now() >= deadline) {
      failure = "did not answer on 127.0.0.1:" + std::to_string(port) + " within " +
                std::to_string(timeout.count()) + " ms";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  stop();
  throw PeerError(name_ + " " + failure + "\ncommand: " + joined(argv) + "\n--- " + log_path() +
                  " ---\n" + log());
}

void ServerProcess::restart(std::chrono::milliseconds timeout) {
  if (argv_.empty()) throw PeerError(name_ + " was never started");
  const std::vector<std::string> argv = argv_;
  const uint16_t port = port_;
  stop();
  start(argv, port, timeout);
}

void ServerProcess::stop() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGTERM);
  Clock::time_point deadline = Clock::now() + stop_grace;
  bool ended = false;
  while (!ended) {
    // Look without reaping: the leader's pid stays reserved as long as it
    // is not reaped, so the group cannot be reused by another program
    // before the SIGKILL below reaches its stragglers.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) break;
    ended = info.si_pid == pid_;
    if (ended || Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Whatever of the group is left (session children, workers) goes now.
  ::kill(-pid_, SIGKILL);
  int status;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // The rest of the group, dying of the SIGKILL; bounded, in case one of
  // them hangs in the kernel.
  Clock::time_point reap_deadline = Clock::now() + std::chrono::seconds(2);
  for (;;) {
    pid_t reaped = ::waitpid(-pid_, &status, WNOHANG);
    if (reaped < 0 && errno == EINTR) continue;
    if (reaped < 0 || Clock::now() >= reap_deadline) break;
    if (reaped == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
}

bool ServerProcess::running() const {
  if (pid_ <= 0) return false;
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return false;
  return info.si_pid != pid_;
}

std::string ServerProcess::log() const { return read_whole_file(log_path()); }

void SuitePeer::start(const std::function<std::unique_ptr<ServerProcess>()> &launch) {
  server_.reset();
  error_.clear();
  try {
    server_ = launch();
  } catch (const std::exception &error) {
    error_ = error.what();
  }
}

::testing::AssertionResult SuitePeer::ready() const {
  if (server_) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << (error_.empty() ? std::string("the server was not started") : error_);
}

}  // namespace fwpeers
