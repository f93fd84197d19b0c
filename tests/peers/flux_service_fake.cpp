#include "peers/flux_service_fake.h"

#include "peers/scripted_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace fwpeers {

namespace {

uint32_t get32(const std::string &bytes, size_t at) {
  if (bytes.size() < at + 4) return 0;
  return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3]));
}

constexpr uint16_t kOpen = 240;
constexpr uint16_t kClose = 241;
constexpr uint16_t kAnswer = 242;

}  // namespace

std::string FluxServiceFake::be16(uint16_t value) {
  return std::string{static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

std::string FluxServiceFake::be32(uint32_t value) {
  return be16(static_cast<uint16_t>(value >> 16)) + be16(static_cast<uint16_t>(value & 0xFFFF));
}

std::string FluxServiceFake::text(const std::string &value) {
  return be32(static_cast<uint32_t>(value.size() + 1)) + value + std::string(1, '\0');
}

std::string FluxServiceFake::message(uint16_t type, const std::string &body) {
  return be16(type) + be32(static_cast<uint32_t>(body.size())) + body;
}

std::string FluxServiceFake::event(bool answer_wanted, uint32_t serial, uint16_t kind,
                                   uint32_t flux_id, uint32_t a, uint32_t b,
                                   const std::string &text_value) {
  return message(0, std::string(1, answer_wanted ? 1 : 0) + be32(serial) + be16(kind) +
                        be32(flux_id) + be32(a) + be32(b) + text(text_value));
}

FluxServiceFake::FluxServiceFake(Handler handler, uint32_t open_error)
    : handler_(std::move(handler)), open_error_(open_error) {
  listener_ = listen_on_loopback(&port_);
  if (listener_ < 0 || ::pipe(wake_) != 0)
    throw std::runtime_error("FluxServiceFake: cannot listen on 127.0.0.1");
  thread_ = std::thread([this] { run(); });
}

FluxServiceFake::~FluxServiceFake() {
  char byte = 1;
  (void)!::write(wake_[1], &byte, 1);
  thread_.join();
  if (connection_ >= 0) ::close(connection_);
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void FluxServiceFake::send(const std::string &bytes) {
  std::lock_guard<std::mutex> hold(write_lock_);
  size_t done = 0;
  while (connection_ >= 0 && done < bytes.size()) {
    ssize_t n = ::send(connection_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

bool FluxServiceFake::wait(const std::function<bool()> &condition,
                           std::chrono::milliseconds timeout) {
  // The condition reads the fake's own getters, so it runs without the
  // state lock; changes wake the wait early.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::unique_lock<std::mutex> hold(state_lock_);
    changed_.wait_for(hold, std::chrono::milliseconds(20));
  }
}

std::string FluxServiceFake::open_bytes() const {
  std::lock_guard<std::mutex> hold(state_lock_);
  return open_bytes_;
}

std::vector<FluxServiceFake::Request> FluxServiceFake::requests() const {
  std::lock_guard<std::mutex> hold(state_lock_);
  return requests_;
}

int FluxServiceFake::count(uint16_t type) const {
  std::lock_guard<std::mutex> hold(state_lock_);
  int n = 0;
  for (const Request &request : requests_)
    if (request.type == type) ++n;
  return n;
}

std::vector<std::pair<uint32_t, uint32_t>> FluxServiceFake::answers() const {
  std::lock_guard<std::mutex> hold(state_lock_);
  return answers_;
}

bool FluxServiceFake::closed() const {
  std::lock_guard<std::mutex> hold(state_lock_);
  return closed_;
}

// Reads count bytes; false when the connection ends or the fake stops.
bool FluxServiceFake::read_exact(size_t count, std::string *out) {
  out->clear();
  while (out->size() < count) {
    int fd = connection_ >= 0 ? connection_ : listener_;
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, 120000) <= 0 || (fds[1].revents & POLLIN)) return false;
    char buffer[4096];
    size_t want = std::min(sizeof buffer, count - out->size());
    ssize_t n = ::recv(connection_, buffer, want, 0);
    if (n <= 0) return false;
    out->append(buffer, static_cast<size_t>(n));
  }
  return true;
}

void FluxServiceFake::run() {
  pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  if (::poll(fds, 2, 120000) <= 0 || (fds[1].revents & POLLIN)) return;
  connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection_ < 0) return;
  std::string head;
  std::string body;
  // The open: type, frame.
  if (!read_exact(6, &head) || !read_exact(get32(head, 2), &body)) return;
  {
    std::lock_guard<std::mutex> hold(state_lock_);
    open_bytes_ = head + body;
  }
  changed_.notify_all();
  std::string answer = be32(1) + be32(open_error_);
  send(be32(static_cast<uint32_t>(answer.size())) + answer);
  if (open_error_ != 0) return;
  for (;;) {
    if (!read_exact(6, &head) || !read_exact(get32(head, 2), &body)) break;
    uint16_t type =
        static_cast<uint16_t>(static_cast<uint8_t>(head[0]) << 8 | static_cast<uint8_t>(head[1]));
    if (type == kClose) {
      std::lock_guard<std::mutex> hold(state_lock_);
      closed_ = true;
      break;
    }
    if (type == kAnswer) {
      {
        std::lock_guard<std::mutex> hold(state_lock_);
        answers_.emplace_back(get32(body, 0), get32(body, 4));
      }
      changed_.notify_all();
      continue;
    }
    Request request;
    request.type = type;
    request.id = get32(body, 0);
    request.flux_id = get32(body, 4);
    request.arguments = body.size() > 8 ? body.substr(8) : std::string();
    request.raw = head + body;
    {
      std::lock_guard<std::mutex> hold(state_lock_);
      requests_.push_back(request);
    }
    changed_.notify_all();
    Reply reply = handler_(request);
    std::string out = reply.before;
    if (reply.send_reply) {
      uint32_t id = reply.id >= 0 ? static_cast<uint32_t>(reply.id) : request.id;
      uint32_t flux = reply.flux_id != 0xFFFFFFFFu ? reply.flux_id : request.flux_id;
      out += message(2, be32(id) + be32(flux) + be32(reply.error) + reply.results);
    }
    send(out);
  }
  changed_.notify_all();
}

}  // namespace fwpeers
