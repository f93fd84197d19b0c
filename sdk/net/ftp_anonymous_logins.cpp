// Which anonymous name each FTP server accepted: every anonymous login to a
// server learnt once starts with that name rather than with the first of
// the list, so a server that refuses "ftp" (and delays each refusal) is not
// asked for it again by every later session, the transfer client's and the
// folder browser's alike.
#include <fwsdk/String.h>

#include <mutex>
#include <string>
#include <vector>

#include "net/ftp_session_state.h"

namespace fwsdk {

namespace {

struct AcceptedName {
  std::string host;  // compared without regard to case
  int port;
  size_t index;
};

// Bounded: the oldest server learnt goes first when it is full.
constexpr size_t kRememberedServers = 64;

std::mutex accepted_lock;  // guards accepted_names
std::vector<AcceptedName> accepted_names;

std::vector<AcceptedName>::iterator ifind_locked(const char *host, int port) {
  for (auto at = accepted_names.begin(); at != accepted_names.end(); ++at)
    if (at->port == port && String_CompareInsensitive(at->host.c_str(), host) == 0) return at;
  return accepted_names.end();
}

}  // namespace

void ftp_anonymous_order(const char *host, int port, size_t order[kFtpAnonymousUserCount]) {
  size_t first = 0;
  if (host != nullptr) {
    std::lock_guard<std::mutex> lock(accepted_lock);
    auto found = ifind_locked(host, port);
    if (found != accepted_names.end()) first = found->index;
  }
  size_t next = 0;
  order[next++] = first;
  for (size_t i = 0; i < kFtpAnonymousUserCount; ++i)
    if (i != first) order[next++] = i;
}

void ftp_anonymous_accepted(const char *host, int port, size_t index) {
  if (host == nullptr) return;
  std::lock_guard<std::mutex> lock(accepted_lock);
  auto found = ifind_locked(host, port);
  if (index >= kFtpAnonymousUserCount) {
    if (found != accepted_names.end()) accepted_names.erase(found);
    return;
  }
  if (found != accepted_names.end()) {
    found->index = index;
    return;
  }
  if (accepted_names.size() >= kRememberedServers) accepted_names.erase(accepted_names.begin());
  accepted_names.push_back(AcceptedName{host, port, index});
}

}  // namespace fwsdk
