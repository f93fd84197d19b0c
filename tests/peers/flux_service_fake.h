// A fake remote transfer service: no such service exists to test against,
// so this plays its side of the protocol on 127.0.0.1. It takes one
// connection, answers the open with a chosen Err, hands every request to
// the test's handler and sends the reply it returns (with any bytes the
// handler wants sent before it: events, stray frames), records the answers
// to events and notes the close. Every number is written and read in
// network byte order by hand, apart from the code under test.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fwpeers {

class FluxServiceFake {
 public:
  struct Request {
    uint16_t type = 0;
    uint32_t id = 0;
    uint32_t flux_id = 0;
    std::string arguments;  // the frame body after the two ids
    std::string raw;        // the whole message as received
  };
  struct Reply {
    uint32_t error = 0;
    uint32_t flux_id = 0xFFFFFFFFu;  // 0xFFFFFFFF: the request's own
    std::string results;
    int64_t id = -1;     // -1: the request's own
    std::string before;  // raw bytes sent ahead of the reply
    bool send_reply = true;
  };
  using Handler = std::function<Reply(const Request &)>;

  explicit FluxServiceFake(Handler handler, uint32_t open_error = 0);
  ~FluxServiceFake();
  FluxServiceFake(const FluxServiceFake &) = delete;
  FluxServiceFake &operator=(const FluxServiceFake &) = delete;

  uint16_t port() const { return port_; }
  // Sends raw bytes (a message the test built) on the connection.
  void send(const std::string &bytes);
  // Waits up to timeout for the condition (which may call the getters
  // below), checked whenever something is received.
  bool wait(const std::function<bool()> &condition,
            std::chrono::milliseconds timeout = std::chrono::seconds(60));

  std::string open_bytes() const;
  std::vector<Request> requests() const;
  int count(uint16_t type) const;
  std::vector<std::pair<uint32_t, uint32_t>> answers() const;  // serial, answer
  bool closed() const;

  // ---- Encodings ----
  static std::string be16(uint16_t value);
  static std::string be32(uint32_t value);
  // String and BString: the length with the NUL, the text and the NUL.
  static std::string text(const std::string &value);
  static std::string message(uint16_t type, const std::string &body);
  static std::string event(bool answer_wanted, uint32_t serial, uint16_t kind, uint32_t flux_id,
                           uint32_t a, uint32_t b, const std::string &text_value);

 private:
  void run();
  bool read_exact(size_t count, std::string *out);

  Handler handler_;
  uint32_t open_error_;
  int listener_ = -1;
  int connection_ = -1;
  int wake_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::mutex write_lock_;
  mutable std::mutex state_lock_;  // guards everything below
  std::condition_variable changed_;
  std::string open_bytes_;
  std::vector<Request> requests_;
  std::vector<std::pair<uint32_t, uint32_t>> answers_;
  bool closed_ = false;
  std::thread thread_;
};

}  // namespace fwpeers
