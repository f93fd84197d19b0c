/*
 * Plain-socket downloads that set the yardstick for real clients. Each public function wraps a
 * port in a callback, which limit_contender ties to the work folder. Running the callback connects
 * to loopback, speaks just enough HTTP or FTP to reach the body, and hands the socket and a new
 * output file to a copy loop that runs until end of stream. Failures travel up as texts, an empty
 * one meaning success, and descriptors close by scope on early returns too.
 */
#include "loopback_limit.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "peers/server_process.h"

namespace fwbench {

namespace {

constexpr size_t kBlock = size_t{1} << 20;

// A descriptor closed when it goes.
struct Fd {
  int fd = -1;
  explicit Fd(int value) : fd(value) {}
  // A negative value, as a failed open gives, is held but not closed, so callers can construct
  // first and test fd afterwards.
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
};

bool send_all(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    // MSG_NOSIGNAL turns a connection closed by the server into an error return; a SIGPIPE would
    // end the process by default.
    ssize_t put = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

bool write_all(int fd, const char *bytes, size_t size) {
  while (size > 0) {
    ssize_t put = ::write(fd, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    // errno is left as write set it, because read_write_rest turns it into the failure text.
    if (put <= 0) return false;
    // A write may take only part: of 1048576 bytes, a first call that takes 1000000 leaves 48576
    // for the next.
    bytes += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

// Everything left on the socket into the file, through a 1 MiB buffer.
std::string read_write_rest(int from, int to, char *buffer) {
  for (;;) {
    ssize_t got = ::read(from, buffer, kBlock);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::string("read: ") + std::strerror(errno);
    // End of stream is the only end mark here. A connection that ends early looks the same, and
    // the size check in timed_download tells a short body.
    if (got == 0) return "";
    if (!write_all(to, buffer, static_cast<size_t>(got)))
      return std::string("write: ") + std::strerror(errno);
  }
}

// Everything left on the socket into the file, by splice through a pipe.
std::string splice_rest(int from, int to) {
  int ends[2];
  // splice needs a pipe on one side of each call, so socket to file takes two calls with this pipe
  // between them.
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::string("pipe: ") + std::strerror(errno);
  Fd in(ends[0]), out(ends[1]);
  ::fcntl(out.fd, F_SETPIPE_SZ, static_cast<int>(kBlock));
  // The pipe size is only a wish: with a smaller pipe each round moves less, and the loop works
  // the same.
  for (;;) {
    ssize_t got = ::splice(from, nullptr, out.fd, nullptr, kBlock, SPLICE_F_MOVE | SPLICE_F_MORE);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::string("splice from the socket: ") + std::strerror(errno);
    if (got == 0) return "";
    // got counts the bytes still in the pipe. They must all leave before the next fill, since this
    // thread is the pipe's only reader and a full pipe would block it.
    while (got > 0) {
      ssize_t put = ::splice(in.fd, nullptr, to, nullptr, static_cast<size_t>(got), SPLICE_F_MOVE);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return std::string("splice into the file: ") + std::strerror(errno);
      got -= put;
    }
  }
}

int create_output(const std::string &path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

// An HTTP/1.0 GET of the served file into `output`; "" or what failed.
std::string http_get(uint16_t port, const std::string &output, bool splice) {
  Fd sock(fwpeers::connect_loopback(port));
  if (sock.fd < 0) return std::string("connect: ") + std::strerror(errno);
  // Asking with version 1.0 avoids a chunked body, whose framing the copy loops would write into
  // the file; the server's close then marks the end.
  if (!send_all(sock.fd, std::string("GET /") + kServedName +
                             " HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"))
    return "cannot send the request";
  Fd file(create_output(output));
  if (file.fd < 0) return "cannot create " + output;
  std::unique_ptr<char[]> buffer(new char[kBlock]);
  // The head is read in small pieces, so that the body after it is the
  // loop's work (and, for splice, stays in the kernel).
  std::string head;
  // Reading stops on the very byte that completes the blank line, so head never holds body bytes
  // that would be missing from the file.
  while (head.find("\r\n\r\n") == std::string::npos) {
    char byte;
    ssize_t got = ::read(sock.fd, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return "the connection ended in the reply's head";
    head += byte;
  }
  // Twelve characters cover version and status; a shorter head compares unequal. A 404 gives
  // "reply: " and the status line up to its carriage return.
  if (head.compare(0, 12, "HTTP/1.1 200") != 0 && head.compare(0, 12, "HTTP/1.0 200") != 0)
    return "reply: " + head.substr(0, head.find('\r'));
  return splice ? splice_rest(sock.fd, file.fd) : read_write_rest(sock.fd, file.fd, buffer.get());
}

// Reads one FTP reply (a multi-line one to its last line); its code, 0
// when the connection failed.
int ftp_reply(int fd, std::string *text) {
  std::string line;
  std::string code;
  for (;;) {
    char byte;
    ssize_t got = ::read(fd, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 0;
    if (byte != '\n') {
      line += byte;
      continue;
    }
    *text = line;
    // The first line fixes the code. After "220-Welcome" the dash keeps the loop reading, and only
    // a line starting with "220 " ends the reply and returns 220.
    if (code.empty() && line.size() >= 4) code = line.substr(0, 3);
    bool last = line.size() >= 4 && line.compare(0, 3, code) == 0 && line[3] == ' ';
    line.clear();
    if (last) return std::atoi(code.c_str());
  }
}

std::string ftp_get(uint16_t port, const std::string &output) {
  Fd control(fwpeers::connect_loopback(port));
  if (control.fd < 0) return std::string("connect: ") + std::strerror(errno);
  std::string text;
  if (ftp_reply(control.fd, &text) != 220) return "greeting: " + text;
  const struct {
    const char *command;
    int expected;
  } login[] = {{"USER ftp", 331}, {"PASS bench@example.org", 230}, {"TYPE I", 200}};
  // Each reply must match exactly, so a server that answers USER with 230, wanting no password,
  // counts as failed.
  for (const auto &step : login) {
    if (!send_all(control.fd, std::string(step.command) + "\r\n") ||
        ftp_reply(control.fd, &text) != step.expected)
      return std::string(step.command) + ": " + text;
  }
  if (!send_all(control.fd, "PASV\r\n") || ftp_reply(control.fd, &text) != 227)
    return "PASV: " + text;
  unsigned h1, h2, h3, h4, p1, p2;
  // The wording before the parenthesis differs between servers, so parsing starts at it.
  size_t open = text.find('(');
  if (open == std::string::npos ||
      std::sscanf(text.c_str() + open, "(%u,%u,%u,%u,%u,%u)", &h1, &h2, &h3, &h4, &p1, &p2) != 6)
    return "PASV: " + text;
  // The port comes as two bytes: 195,80 gives 195 * 256 + 80 = 50000. The address in the reply is
  // parsed but not used; the connection goes to loopback.
  Fd data(fwpeers::connect_loopback(static_cast<uint16_t>(p1 * 256 + p2)));
  if (data.fd < 0) return std::string("data connection: ") + std::strerror(errno);
  if (!send_all(control.fd, std::string("RETR ") + kServedName + "\r\n")) return "RETR not sent";
  int code = ftp_reply(control.fd, &text);
  if (code != 150 && code != 125) return "RETR: " + text;
  Fd file(create_output(output));
  if (file.fd < 0) return "cannot create " + output;
  std::unique_ptr<char[]> buffer(new char[kBlock]);
  // The data connection is drained before the closing 226 is awaited, as the server sends that
  // only once the transfer is over.
  std::string failed = read_write_rest(data.fd, file.fd, buffer.get());
  if (!failed.empty()) return failed;
  if (ftp_reply(control.fd, &text) != 226) return "end of the transfer: " + text;
  send_all(control.fd, "QUIT\r\n");
  return "";
}

Contender limit_contender(const char *name, const WorkFolder &work,
                          std::function<std::string(const std::string &)> get) {
  // work is held by reference and must outlive the contender; get is copied.
  auto download = [&work, get](const std::string &output_name) {
    return get(work.file(output_name));
  };
  // Neither flag is set, so the output is checked for its size but not compared byte for byte.
  return {name, download, false, false, {}};
}

}  // namespace

Contender http_read_write_limit(const WorkFolder &work, uint16_t port) {
  return limit_contender("read/write", work, [port](const std::string &output) {
    return http_get(port, output, false);
  });
}

Contender http_splice_limit(const WorkFolder &work, uint16_t port) {
  return limit_contender(
      "splice", work, [port](const std::string &output) { return http_get(port, output, true); });
}

Contender ftp_read_write_limit(const WorkFolder &work, uint16_t port) {
  return limit_contender("ftp read/write", work,
                         [port](const std::string &output) { return ftp_get(port, output); });
}

}  // namespace fwbench
