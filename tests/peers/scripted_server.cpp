#include "peers/scripted_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace fwpeers {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll() takes a negative timeout as "wait forever"; a deadline already
// passed must mean "look once, don't wait".
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

// Works byte by byte, so a UTF-8 character comes out as several escapes: "é" becomes \xc3\xa9. The
// unsigned char keeps bytes from 0x80 up positive for the comparisons and for %02x.
std::string printable(const std::string &bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c == '\r')
      text += "\\r";
    else if (c == '\n')
      text += "\\n";
    else if (c == '\t')
      text += "\\t";
    else if (c == '\\')
      text += "\\\\";
    else if (c == '"')
      text += "\\\"";
    else if (c < 0x20 || c >= 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      text += escaped;
    } else {
      text += static_cast<char>(c);
    }
  }
  return text;
}

// The step makers only fill in a description; nothing touches a socket until the script's thread
// reaches that step.
ScriptedServer::Step ScriptedServer::expect_line(std::string line) {
  return {Step::Kind::ExpectLine, std::move(line), 0, {}};
}
ScriptedServer::Step ScriptedServer::expect_bytes(std::size_t count) {
  return {Step::Kind::ExpectBytes, {}, count, {}};
}
ScriptedServer::Step ScriptedServer::send(std::string bytes) {
  return {Step::Kind::Send, std::move(bytes), 0, {}};
}
ScriptedServer::Step ScriptedServer::delay(std::chrono::milliseconds time) {
  return {Step::Kind::Delay, {}, 0, time};
}
ScriptedServer::Step ScriptedServer::close() { return {Step::Kind::Close, {}, 0, {}}; }
ScriptedServer::Step ScriptedServer::reset() { return {Step::Kind::Reset, {}, 0, {}}; }
ScriptedServer::Step ScriptedServer::accept() { return {Step::Kind::Accept, {}, 0, {}}; }

// The zeroed address leaves the port at 0, so the kernel picks one at bind and getsockname() reads
// it back. *port is written only on success.
int listen_on_loopback(uint16_t *port) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
      ::listen(listener, 8) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
    // close() may overwrite errno, and the caller builds its message from it.
    int saved = errno;
    if (listener >= 0) ::close(listener);
    errno = saved;
    return -1;
  }
  *port = ntohs(address.sin_port);
  return listener;
}

ScriptedServer::ScriptedServer(std::vector<Step> script, std::chrono::milliseconds step_timeout)
    : script_(std::move(script)), step_timeout_(step_timeout) {
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("ScriptedServer: pipe");
  listener_ = listen_on_loopback(&port_);
  if (listener_ < 0) {
    // The destructor doesn't run for a constructor that throws, so the pipe is closed here, after
    // the error text has been taken from errno.
    std::string why = std::strerror(errno);
    ::close(wake_[0]);
    ::close(wake_[1]);
    throw std::runtime_error("ScriptedServer: cannot listen on 127.0.0.1: " + why);
  }
  // Started last, since run() uses the listener, the pipe and the script at once. A client may
  // connect as soon as the constructor returns, even before the thread reaches its first accept:
  // the connection waits in the listen queue.
  thread_ = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer() {
  // Nobody reads this byte back, so the pipe stays readable and every later poll in the script
  // sees the stop as well. The join must come before the closes, as the thread still uses these
  // descriptors.
  char wake = 1;
  ssize_t written = ::write(wake_[1], &wake, 1);
  (void)written;
  thread_.join();
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

bool ScriptedServer::wait(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(state_lock_);
  return done_changed_.wait_for(hold, timeout, [this] { return done_; });
}

// A script that fails early never raises passed_ again: if step 2 fails, reached(2) waits out its
// whole timeout before returning false.
bool ScriptedServer::reached(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(state_lock_);
  return done_changed_.wait_for(hold, timeout, [this, count] { return passed_ >= count; });
}

::testing::AssertionResult ScriptedServer::finished(std::chrono::milliseconds timeout) {
  // wait() takes and releases state_lock_ itself, so it must be called before the lock below; the
  // mutex isn't recursive.
  bool ended = wait(timeout);
  std::lock_guard<std::mutex> hold(state_lock_);
  if (ended && failures_.empty()) return ::testing::AssertionSuccess();
  ::testing::AssertionResult result = ::testing::AssertionFailure();
  if (!ended) result << "the script did not end within " << timeout.count() << " ms\n";
  for (const std::string &failure : failures_) result << failure << "\n";
  for (std::size_t i = 0; i < received_.size(); ++i)
    result << "received on connection " << i + 1 << ": \"" << printable(received_[i]) << "\"\n";
  return result;
}

std::string ScriptedServer::received() const {
  std::lock_guard<std::mutex> hold(state_lock_);
  std::string all;
  for (const std::string &bytes : received_) all += bytes;
  return all;
}

std::vector<std::string> ScriptedServer::received_by_connection() const {
  std::lock_guard<std::mutex> hold(state_lock_);
  return received_;
}

std::vector<std::string> ScriptedServer::failures() const {
  std::lock_guard<std::mutex> hold(state_lock_);
  return failures_;
}

// Takes state_lock_, so callers must not hold it. Index 0 is reported as "step 1".
void ScriptedServer::fail(std::size_t index, const std::string &what) {
  std::lock_guard<std::mutex> hold(state_lock_);
  failures_.push_back("step " + std::to_string(index + 1) + ": " + what);
}

void ScriptedServer::run() {
  std::string why;
  // The first connection is taken without a step of its own and doesn't count in passed_, so even
  // an empty script waits for a client. Its failure is reported under step 1.
  bool passed = accept_connection(&why);
  if (!passed) fail(0, "no connection: " + why);
  for (std::size_t i = 0; passed && i < script_.size(); ++i) {
    passed = run_step(i, script_[i]);
    if (!passed) break;
    // Held only to the end of this iteration; the next step needs the same lock to record bytes or
    // failures.
    std::lock_guard<std::mutex> hold(state_lock_);
    ++passed_;
    done_changed_.notify_all();
  }
  for (int fd : connections_) {
    if (fd < 0) continue;
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
  }
  connections_.clear();
  // Set after the connections are closed, so a test that sees the script ended knows the sockets
  // are gone too.
  std::lock_guard<std::mutex> hold(state_lock_);
  done_ = true;
  done_changed_.notify_all();
}

bool ScriptedServer::run_step(std::size_t index, const Step &step) {
  std::string why;
  // One deadline for the whole step: a client that trickles bytes doesn't extend it.
  Clock::time_point deadline = Clock::now() + step_timeout_;
  switch (step.kind) {
    case Step::Kind::ExpectLine: {
      for (;;) {
        // Looks in the buffer before reading, since one read may bring several lines. "A\r\nB\r\n"
        // arriving together serves two steps; for the first, end is 2, three bytes are erased and
        // the CR is dropped, leaving "A".
        std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
          std::string line = pending_.substr(0, end);
          pending_.erase(0, end + 1);
          if (!line.empty() && line.back() == '\r') line.pop_back();
          if (line == step.text) return true;
          fail(index, "expected the line \"" + printable(step.text) + "\", got \"" +
                          printable(line) + "\"");
          return false;
        }
        if (!read_more(deadline, &why)) {
          fail(index, "expected the line \"" + printable(step.text) + "\": " + why +
                          " (unfinished: \"" + printable(pending_) + "\")");
          return false;
        }
      }
    }
    case Step::Kind::ExpectBytes:
      while (pending_.size() < step.count) {
        if (!read_more(deadline, &why)) {
          fail(index, "expected " + std::to_string(step.count) + " bytes: " + why + " after " +
                          std::to_string(pending_.size()));
          return false;
        }
      }
      // Surplus bytes stay for the next step: with 14 buffered and a count of 10, 4 remain.
      pending_.erase(0, step.count);
      return true;
    case Step::Kind::Send:
      if (send_all(step.text, &why)) return true;
      fail(index, "send \"" + printable(step.text) + "\": " + why);
      return false;
    case Step::Kind::Delay:
      if (sleep_for(step.time)) return true;
      fail(index, "stopped during a delay");
      return false;
    case Step::Kind::Close:
    case Step::Kind::Reset:
      // Negative only before any accept. Closing a connection that is already closed passes,
      // because close_current() then does nothing.
      if (current_ < 0) {
        fail(index, "no connection to close");
        return false;
      }
      close_current(step.kind == Step::Kind::Reset);
      return true;
    case Step::Kind::Accept:
      if (accept_connection(&why)) return true;
      fail(index, "no further connection: " + why);
      return false;
  }
  return false;
}

bool ScriptedServer::accept_connection(std::string *why) {
  pollfd waits[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  int ready = ::poll(waits, 2, static_cast<int>(step_timeout_.count()));
  if (ready == 0) {
    *why = "timed out";
    return false;
  }
  // The stop is checked before the listener, so it wins when both are ready.
  if (ready < 0 || (waits[1].revents & POLLIN)) {
    *why = "stopped";
    return false;
  }
  int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  connections_.push_back(fd);
  // An index, not a descriptor. connections_ and received_ grow together, so it selects the same
  // connection in both.
  current_ = static_cast<int>(connections_.size()) - 1;
  // Bytes the script left unconsumed on the previous connection can't match later steps, but they
  // remain in received_.
  pending_.clear();
  std::lock_guard<std::mutex> hold(state_lock_);
  received_.emplace_back();
  return true;
}

// Does a single recv, so callers loop until they have enough. On false, *why holds the reason and
// the buffer is unchanged.
bool ScriptedServer::read_more(Clock::time_point deadline, std::string *why) {
  if (current_ < 0 || connections_[current_] < 0) {
    *why = "the connection is closed";
    return false;
  }
  int fd = connections_[current_];
  pollfd waits[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  int ready = ::poll(waits, 2, remaining_ms(deadline));
  if (ready == 0) {
    *why = "timed out";
    return false;
  }
  if (ready < 0 || (waits[1].revents & POLLIN)) {
    *why = "stopped";
    return false;
  }
  char buffer[4096];
  ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
  if (got == 0) {
    *why = "the client closed the connection";
    return false;
  }
  if (got < 0) {
    *why = std::strerror(errno);
    return false;
  }
  pending_.append(buffer, static_cast<std::size_t>(got));
  std::lock_guard<std::mutex> hold(state_lock_);
  received_[current_].append(buffer, static_cast<std::size_t>(got));
  return true;
}

bool ScriptedServer::send_all(const std::string &bytes, std::string *why) {
  if (current_ < 0 || connections_[current_] < 0) {
    *why = "the connection is closed";
    return false;
  }
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // send() may take only part of the bytes, hence the offset. MSG_NOSIGNAL turns a write to a
    // broken connection into an EPIPE error instead of a SIGPIPE that could end the test process.
    ssize_t done =
        ::send(connections_[current_], bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) {
      *why = std::strerror(errno);
      return false;
    }
    sent += static_cast<std::size_t>(done);
  }
  return true;
}

bool ScriptedServer::sleep_for(std::chrono::milliseconds time) {
  pollfd wake = {wake_[0], POLLIN, 0};
  // Zero from poll() means the full time passed; a stop request makes the pipe readable and cuts
  // the delay short.
  return ::poll(&wake, 1, static_cast<int>(time.count())) == 0;
}

void ScriptedServer::close_current(bool abortive) {
  int fd = connections_[current_];
  if (fd < 0) return;
  if (abortive) {
    linger hard = {1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  } else {
    // Unread bytes would turn close() into a reset: half-close, then take
    // what the client still sends until it closes too.
    ::shutdown(fd, SHUT_WR);
    std::string ignored;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(250);
    // Needs the descriptor still in connections_, where read_more() looks it up. Client close,
    // error and timeout all just end the draining, so the reason is dropped.
    while (read_more(deadline, &ignored)) {
    }
  }
  ::close(fd);
  // Marks the slot as closed, so run() doesn't close a descriptor number the process may have
  // reused by then. The slot itself stays, keeping later indexes in step with received_.
  connections_[current_] = -1;
  pending_.clear();
}

}  // namespace fwpeers
