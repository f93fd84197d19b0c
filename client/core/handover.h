// What a second start of the program hands to the running instance, and
// the frames that carry it over the instance socket. The request is the set
// of named values of a parsed command line (the standard fields and one
// value per forwarded switch); it travels in memory only and is never
// written to disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/command_line.h"

namespace fwc {

struct NamedValue {
  std::string name;
  std::variant<int, std::string> value;
  bool operator==(const NamedValue &) const = default;
};
using NamedValues = std::vector<NamedValue>;

// Always "m_bShowSplash", "m_nShellCommand" and "m_tCmdlineEnableLogging";
// then, only when set, "m_bRunEmbedded", "m_bRunAutomated", "m_strFileName"
// and every forwarded switch in table order.
NamedValues SaveCommandLineInfo(const CommandLineOptions &options);

// The options a forwarded request stands for: missing values take their
// defaults ("m_bShowSplash" 1, "m_nShellCommand" 1, "m_tCmdlineEnableLogging"
// -1, everything else 0 or empty), so a request without /hidden clears
// hidden mode. Values of the wrong type count as missing.
CommandLineOptions LoadCommandLineInfo(const NamedValues &values);

// Commands a second instance sends.
enum HandoverCommand : int {
  kCommandQuit = 33002,
  kCommandUninstall = 33007,
  kCommandUpdate = 33008,
};

enum class FrameKind : uint8_t {
  kRequest = 1,  // the named values of a command line
  kExplore = 2,  // an explore profile name to open
  kPurge = 3,    // remove completed entries: received flag, days
  kCommand = 4,  // one of HandoverCommand
  kAck = 5,      // the running instance has taken a frame
};

struct HandoverMessage {
  FrameKind kind = FrameKind::kAck;
  NamedValues values;  // kRequest
  std::string text;    // kExplore
  int received = 0;    // kPurge: 0 sent entries, 1 received entries
  int number = 0;      // kPurge: days; kCommand: the command; kAck: result
  bool operator==(const HandoverMessage &) const = default;
};

// The longest explore profile name that is handed over.
constexpr size_t kExploreNameLimit = 1023;
// No frame's payload is larger.
constexpr uint32_t kFrameLimit = 256 * 1024;

// One frame: a 4-byte little-endian payload length, then the payload (the
// kind byte and the kind's fields). Empty when the message cannot be sent
// (an explore name over the limit, or a payload over kFrameLimit).
std::string EncodeFrame(const HandoverMessage &message);

// Collects bytes and takes whole frames out of them.
class FrameReader {
 public:
  void Append(const char *data, size_t n) { buffer_.append(data, n); }
  // The next whole frame; nothing while it is incomplete. A malformed frame
  // sets failed() and ends the reading.
  std::optional<HandoverMessage> Next();
  bool failed() const { return failed_; }

 private:
  std::string buffer_;
  bool failed_ = false;
};

}  // namespace fwc
