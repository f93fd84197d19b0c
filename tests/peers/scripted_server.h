// A fake server played from a script, for peers no real server stands in
// for: it listens on 127.0.0.1 (a port of its own), takes the first
// connection and runs its steps one after another on its own thread,
// recording every byte it receives.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fwpeers {

class ScriptedServer {
 public:
  struct Step {
    enum class Kind { ExpectLine, ExpectBytes, Send, Delay, Close, Reset, Accept };
    Kind kind;
    std::string text;                   // ExpectLine: the line; Send: the bytes
    std::size_t count = 0;              // ExpectBytes
    std::chrono::milliseconds time{0};  // Delay
  };

  // The next line from the client, ended by LF or CR LF, must be `line`
  // (given without its ending).
  static Step expect_line(std::string line);
  // The next `count` bytes from the client, whatever they are.
  static Step expect_bytes(std::size_t count);
  static Step send(std::string bytes);
  static Step delay(std::chrono::milliseconds time);
  // A graceful close of the current connection: FIN, then what the client
  // still sends is recorded until it closes too (a quarter second at most).
  static Step close();
  // An abortive close of the current connection (SO_LINGER 0: RST).
  static Step reset();
  // Waits for the next connection, which becomes the current one; earlier
  // ones stay open until the script ends.
  static Step accept();

  // Listens at once and starts the script; every wait for the client (a
  // connection, a line, bytes) is bounded by `step_timeout`.
  explicit ScriptedServer(std::vector<Step> script,
                          std::chrono::milliseconds step_timeout = std::chrono::seconds(60));
  // Stops the script wherever it is and closes everything.
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer &) = delete;
  ScriptedServer &operator=(const ScriptedServer &) = delete;

  uint16_t port() const { return port_; }

  // Waits up to `timeout` for the script to end. Success when every step
  // passed; otherwise the failures and what was received.
  ::testing::AssertionResult finished(
      std::chrono::milliseconds timeout = std::chrono::seconds(120));
  // True once the script has ended (passed or failed) within `timeout`.
  bool wait(std::chrono::milliseconds timeout);
  // True once the first `count` steps have passed (a close done, a reply
  // sent) within `timeout`.
  bool reached(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(120));

  // Every byte received so far, all connections in order of acceptance.
  std::string received() const;
  // The bytes received on each connection, in order of acceptance.
  std::vector<std::string> received_by_connection() const;
  // What went wrong, one text per failed step (the script stops at the
  // first).
  std::vector<std::string> failures() const;

 private:
  void run();
  bool run_step(std::size_t index, const Step &step);
  bool accept_connection(std::string *why);
  bool read_more(std::chrono::steady_clock::time_point deadline, std::string *why);
  bool send_all(const std::string &bytes, std::string *why);
  bool sleep_for(std::chrono::milliseconds time);
  void close_current(bool abortive);
  void fail(std::size_t index, const std::string &what);

  std::vector<Step> script_;
  std::chrono::milliseconds step_timeout_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::vector<int> connections_;  // owned by the script's thread
  int current_ = -1;
  std::string pending_;  // received on the current connection, not consumed yet

  mutable std::mutex state_lock_;  // guards received_, failures_, passed_, done_
  std::condition_variable done_changed_;
  std::vector<std::string> received_;
  std::vector<std::string> failures_;
  std::size_t passed_ = 0;  // steps passed so far
  bool done_ = false;

  std::thread thread_;
};

// A socket listening on a free port of 127.0.0.1 (*port); -1 with errno on
// failure.
int listen_on_loopback(uint16_t *port);

// Bytes shown with C escapes for non-printable ones (for failure texts).
std::string printable(const std::string &bytes);

}  // namespace fwpeers
