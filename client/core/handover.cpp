/*
 * Turns a parsed command line into a list of named values and back, and packs such a list or one
 * of the smaller messages into a length-prefixed binary frame. A request passes through
 * SaveCommandLineInfo, EncodeFrame, a FrameReader and LoadCommandLineInfo, in that order.
 * EncodeFrame and decode_payload handle the fields of each kind in the same order, and saving and
 * loading walk the same switch table. A change to one half therefore needs its counterpart in the
 * other.
 */
#include "core/handover.h"

#include <cstring>

namespace fwc {

namespace {

constexpr const char *kShowSplash = "m_bShowSplash";
constexpr const char *kRunEmbedded = "m_bRunEmbedded";
constexpr const char *kRunAutomated = "m_bRunAutomated";
constexpr const char *kShellCommand = "m_nShellCommand";
constexpr const char *kFileName = "m_strFileName";

// The first match wins when a name occurs twice. The result points into values, so it holds only
// while that vector is unchanged.
const NamedValue *find(const NamedValues &values, const std::string &name) {
  for (const NamedValue &v : values)
    if (v.name == name) return &v;
  return nullptr;
}

int int_value(const NamedValues &values, const std::string &name, int default_value) {
  const NamedValue *v = find(values, name);
  // std::get throws on the other alternative, so the type is checked first.
  if (v && std::holds_alternative<int>(v->value)) return std::get<int>(v->value);
  return default_value;
}

std::string text_value(const NamedValues &values, const std::string &name) {
  const NamedValue *v = find(values, name);
  if (v && std::holds_alternative<std::string>(v->value)) return std::get<std::string>(v->value);
  return "";
}

// Writes the lowest byte first whatever the machine's byte order, as PayloadCursor::u32 reads it
// back.
void put_u32(std::string &out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void put_text(std::string &out, const std::string &text) {
  put_u32(out, static_cast<uint32_t>(text.size()));
  out += text;
}

// Reads the fields of one payload, failing on any overrun.
class PayloadCursor {
 public:
  // Keeps only a reference, so the payload must outlive the cursor. A failed read may already have
  // moved at_ (text() consumes the length first), so decoding has to stop at the first false.
  explicit PayloadCursor(const std::string &payload) : p_(payload) {}
  bool u8(uint8_t *v) {
    if (at_ + 1 > p_.size()) return false;
    *v = static_cast<uint8_t>(p_[at_++]);
    return true;
  }
  bool u32(uint32_t *v) {
    if (at_ + 4 > p_.size()) return false;
    *v = 0;
    for (int i = 0; i < 4; ++i) *v |= uint32_t{static_cast<uint8_t>(p_[at_++])} << (8 * i);
    return true;
  }
  bool i32(int *v) {
    uint32_t u;
    if (!u32(&u)) return false;
    // Copies the bit pattern, so negative numbers survive the trip: -1 travels as FF FF FF FF.
    std::memcpy(v, &u, sizeof *v);
    return true;
  }
  bool text(std::string *out) {
    uint32_t n;
    // at_ is never beyond p_.size(), so the subtraction cannot wrap, whereas at_ + n could where
    // size_t has 32 bits.
    if (!u32(&n) || n > p_.size() - at_) return false;
    *out = p_.substr(at_, n);
    at_ += n;
    return true;
  }
  bool done() const { return at_ == p_.size(); }

 private:
  const std::string &p_;
  size_t at_ = 0;
};

// On failure the message may be partly filled; Next then drops it.
bool decode_payload(const std::string &payload, HandoverMessage *message) {
  PayloadCursor in(payload);
  uint8_t kind;
  if (!in.u8(&kind)) return false;
  // FrameKind has a fixed underlying type, so any byte may be cast; an unknown one ends in the
  // default case.
  message->kind = static_cast<FrameKind>(kind);
  switch (message->kind) {
    case FrameKind::kRequest: {
      uint32_t count;
      // A value takes at least 9 bytes (type, name length, then a number or a text length), so a
      // count above the payload size can never be met and is refused before the loop.
      if (!in.u32(&count) || count > payload.size()) return false;
      for (uint32_t i = 0; i < count; ++i) {
        uint8_t type;
        NamedValue v;
        if (!in.u8(&type) || !in.text(&v.name)) return false;
        if (type == 'i') {
          int n;
          if (!in.i32(&n)) return false;
          v.value = n;
        } else if (type == 's') {
          std::string s;
          if (!in.text(&s)) return false;
          v.value = std::move(s);
        } else {
          return false;
        }
        message->values.push_back(std::move(v));
      }
      break;
    }
    case FrameKind::kExplore:
      if (!in.text(&message->text) || message->text.size() > kExploreNameLimit) return false;
      break;
    case FrameKind::kPurge: {
      uint8_t received;
      if (!in.u8(&received) || received > 1 || !in.i32(&message->number)) return false;
      message->received = received;
      break;
    }
    case FrameKind::kCommand:
    case FrameKind::kAck:
      if (!in.i32(&message->number)) return false;
      break;
    default:
      return false;
  }
  // Bytes left over after the last field also make the payload malformed.
  return in.done();
}

}  // namespace

NamedValues SaveCommandLineInfo(const CommandLineOptions &options) {
  NamedValues values;
  values.push_back({kShowSplash, options.show_splash ? 1 : 0});
  values.push_back({kShellCommand, options.shell_command});
  values.push_back({"m_tCmdlineEnableLogging", options.log});
  if (options.run_embedded) values.push_back({kRunEmbedded, 1});
  if (options.run_automated) values.push_back({kRunAutomated, 1});
  if (!options.file_name.empty()) values.push_back({kFileName, options.file_name});
  for (const SwitchInfo &entry : switch_table()) {
    // The log setting was stored above as a number, which can tell "not given" (-1) from off and
    // on; a plain 1 could not.
    if (entry.forwarded_as == nullptr || entry.id == kSwitchLog) continue;
    if (entry.takes_value) {
      // An empty text is not sent, because loading derives "given" from the text being non-empty.
      if (!options.value(entry.id).empty())
        values.push_back({entry.forwarded_as, options.value(entry.id)});
    } else if (options.has(entry.id)) {
      values.push_back({entry.forwarded_as, 1});
    }
  }
  return values;
}

CommandLineOptions LoadCommandLineInfo(const NamedValues &values) {
  CommandLineOptions options;
  options.show_splash = int_value(values, kShowSplash, 1) != 0;
  options.run_embedded = int_value(values, kRunEmbedded, 0) != 0;
  options.run_automated = int_value(values, kRunAutomated, 0) != 0;
  options.shell_command = int_value(values, kShellCommand, 1);
  options.file_name = text_value(values, kFileName);
  options.log = int_value(values, "m_tCmdlineEnableLogging", -1);
  for (const SwitchInfo &entry : switch_table()) {
    if (entry.forwarded_as == nullptr || entry.id == kSwitchLog) continue;
    size_t id = static_cast<size_t>(entry.id);
    if (entry.takes_value) {
      options.values[id] = text_value(values, entry.forwarded_as);
      options.given[id] = !options.values[id].empty();
    } else {
      options.given[id] = int_value(values, entry.forwarded_as, 0) != 0;
    }
  }
  // The loop skipped this switch, so its flag comes from the number: with log 0 the flag is false
  // while options.log still holds 0.
  options.given[kSwitchLog] = options.log == 1;
  return options;
}

// For example, kCommand with 33007 (0x80EF) has the 5-byte payload 04 EF 80 00 00 and gives the
// frame 05 00 00 00 04 EF 80 00 00.
std::string EncodeFrame(const HandoverMessage &message) {
  std::string payload(1, static_cast<char>(message.kind));
  switch (message.kind) {
    case FrameKind::kRequest:
      put_u32(payload, static_cast<uint32_t>(message.values.size()));
      for (const NamedValue &v : message.values) {
        bool is_int = std::holds_alternative<int>(v.value);
        payload += is_int ? 'i' : 's';
        put_text(payload, v.name);
        if (is_int)
          put_u32(payload, static_cast<uint32_t>(std::get<int>(v.value)));
        else
          put_text(payload, std::get<std::string>(v.value));
      }
      break;
    case FrameKind::kExplore:
      if (message.text.size() > kExploreNameLimit) return "";
      put_text(payload, message.text);
      break;
    case FrameKind::kPurge:
      payload += static_cast<char>(message.received ? 1 : 0);
      put_u32(payload, static_cast<uint32_t>(message.number));
      break;
    case FrameKind::kCommand:
    case FrameKind::kAck:
      put_u32(payload, static_cast<uint32_t>(message.number));
      break;
  }
  // FrameReader fails for good on a larger length, so such a frame must not go out.
  if (payload.size() > kFrameLimit) return "";
  std::string frame;
  put_u32(frame, static_cast<uint32_t>(payload.size()));
  return frame + payload;
}

// Takes at most one frame per call, so call it until it returns nothing; failed() then tells a
// malformed stream from one that needs more bytes. failed_ is never reset.
std::optional<HandoverMessage> FrameReader::Next() {
  if (failed_ || buffer_.size() < 4) return std::nullopt;
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i)
    length |= uint32_t{static_cast<uint8_t>(buffer_[static_cast<size_t>(i)])} << (8 * i);
  // A payload holds at least its kind byte, so 0 is malformed. Checking the limit before the
  // buffer size keeps the reader from waiting for a huge announced length.
  if (length == 0 || length > kFrameLimit) {
    failed_ = true;
    return std::nullopt;
  }
  if (buffer_.size() < 4 + size_t{length}) return std::nullopt;
  HandoverMessage message;
  if (!decode_payload(buffer_.substr(4, length), &message)) {
    failed_ = true;
    return std::nullopt;
  }
  // Bytes behind this frame belong to the next one and stay in the buffer.
  buffer_.erase(0, 4 + size_t{length});
  return message;
}

}  // namespace fwc
