// The header vocabulary of the HTTP client, the request and response
// attribute table of a connection, the writing of request headers and the
// storing of response header lines.
#include <fwsdk/HTTPc.h>
#include <fwsdk/String.h>
#include <fwsdk/Time.h>
#include <inttypes.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "foundation/time_internal.h"
#include "net/http_internal.h"

namespace {

using fwsdk::http_bit;

// One row ties an attribute number to its header spelling and its direction. iname searches the
// rows by number, HTTPAttribute_ToType by name.
struct AttributeName {
  int id;
  const char *name;
  // Direction bits: HTTPAttribute_ToType adds them to the number it returns, and http_store_header
  // uses them to pass over names that belong to requests alone.
  uint32_t kind;
};

constexpr uint32_t kReq = HTTPAttribute_Request;
constexpr uint32_t kResp = HTTPAttribute_Response;

// The numbers double as indexes into request_text and response_text and as bit positions for
// http_bit. Lookups scan the rows, so gaps and row order do no harm; request headers go out in
// number order, not in row order. The names are sent exactly as spelled here but matched without
// regard to case.
const AttributeName kAttributes[] = {
    {1, "Referer", kReq},
    {2, "User-Agent", kReq},
    {3, "Host", kReq},
    {4, "Accept", kReq},
    {5, "Range", kReq},
    // The validator a resumed range depends on: a server whose file changed
    // sends the whole new file instead of the range.
    {6, "If-Range", kReq},
    {7, "Cookie", kReq},
    {8, "Authorization", kReq},
    {9, "Accept-Encoding", kReq},
    {10, "Passwd-Change", kReq},
    {12, "Content-length", kReq | kResp},
    {13, "Connection", kReq | kResp},
    {14, "Proxy-Connection", kReq | kResp},
    {15, "Content-MD5", kReq | kResp},
    {16, "Sync-Request", kReq | kResp},
    {18, "Account-Status", kResp},
    {19, "Content-Disposition", kResp},
    {20, "Server", kResp},
    {21, "Date", kResp},
    {22, "Content-type", kResp},
    {23, "Accept-Ranges", kResp},
    {24, "Last-Modified", kResp},
    {25, "Content-Range", kResp},
    {26, "Location", kResp},
    {27, "Transfer-Encoding", kResp},
    {29, "Set-Cookie", kResp},
    {30, "Features", kResp},
    // Beyond the numbered vocabulary: the entity tag a resume's If-Range
    // names.
    {31, "ETag", kResp},
};

struct ReplyName {
  int code;
  const char *text;
};

const ReplyName kReplies[] = {
    {100, "kHTTPReply_Continue: Client may continue."},
    {101, "kHTTPReply_SwitchingProtocols: Server switching protocols."},
    {200, "kHTTPReply_OK: Request was fulfilled successfully."},
    {201, "kHTTPReply_Created: POST command completed successfully."},
    {202, "kHTTPReply_Accepted: Request accepted for processing."},
    {203, "kHTTPReply_Partial: Partial repsonse from GET command."},
    {204, "kHTTPReply_NoContent: Server has no information."},
    {205, "kHTTPReply_ResetContent: Client should reset content."},
    {206, "kHTTPReply_PartialContent: Partial content (byte ranges)."},
    {300, "kHTTPReply_MulitpleChoice: Pick a new location."},
    {301, "kHTTPReply_Moved: URI has changed."},
    {302, "kHTTPReply_MovedTemporarily: Data on different URI."},
    {303, "kHTTPReply_SeeOther: Data on different URI."},
    {304, "kHTTPReply_NotModified: Document not modified since given date."},
    {305, "kHTTPReply_UseProxy: Must access through proxy."},
    {400, "kHTTPReply_BadRequest: Bad syntax for request."},
    {401, "kHTTPReply_Unauthorized: Access denied, client not authorized."},
    {402, "kHTTPReply_PaymentRequired: Payment required for charging scheme."},
    {403, "kHTTPReply_Forbidden: Access denied, authorization not possible."},
    {404, "kHTTPReply_NotFound: Can't find URI."},
    {405, "kHTTPReply_MethodNotAllowed: Illegal method."},
    {406, "kHTTPReply_NotAcceptable: Request not acceptable."},
    {407, "kHTTPReply_ProxyAthentication: Client must authenticate with proxy."},
    {408, "kHTTPReply_RequestTimeout: Client time out."},
    {409, "kHTTPReply_RequestConflict: Resource conflict."},
    {410, "kHTTPReply_Gone: Resource Gone."},
    {411, "kHTTPReply_LengthRequired: Content-Length must be specified."},
    {412, "kHTTPReply_PreconditionFailed: Request header precondition failed."},
    {413, "kHTTPReply_EntityTooLarge: Server not willing to handle size."},
    {414, "kHTTPReply_RequestURIToolLarge: Server can't handle URI size."},
    {415, "kHTTPReply_UnsupportedMediaType: Server doesn't support media type."},
    {500, "kHTTPReply_InternalError: Unexpected error."},
    {501, "kHTTPReply_NotImplemented: Unsupported facility."},
    {502, "kHTTPReply_BadGateway: Server overloaded."},
    {503, "kHTTPReply_ServiceUnavailable: Server not available."},
    {504, "kHTTPReply_GatewayTimeout: Unexpected error."},
};

// The process-wide user agent and transcript switches.
std::mutex user_agent_lock;  // guards user_agent
// Copied in and out as a whole array under the lock, so a request never picks up a mix of two
// texts.
char user_agent[HTTP_USER_AGENT_SIZE] = "FerrowynSDK/Win32";
// Both switches are plain ints reached through relaxed atomic calls: each stands alone and orders
// no other memory.
int log_enabled = 0;
int log_thread_id = 0;

// Strips the direction bits, so Connection as a request type and Connection as a response type
// give the same number. What remains can still be out of range and has to be checked before it
// indexes a table.
int iid(HTTPAttribute id) {
  return static_cast<int>(id & ~(HTTPAttribute_Request | HTTPAttribute_Response));
}

// Gives null for a number without a row. The text is static, so callers may keep the pointer.
const char *iname(int id) {
  for (const AttributeName &entry : kAttributes)
    if (entry.id == id) return entry.name;
  return nullptr;
}

// Request values kept as texts.
bool irequest_text_id(int id) {
  // This list serves two sides that must agree: HTTPc_SetAttribute stores these values in
  // request_text, and http_write_headers sends them from there. Host is absent because its port
  // has to be added; both sides name it separately.
  switch (id) {
    case HTTPAttribute_Referer:
    case HTTPAttribute_RangeIf:
    case HTTPAttribute_Accept:
    case HTTPAttribute_Authorization:
    case HTTPAttribute_PasswdChange:
    case HTTPAttribute_Connection:
    case HTTPAttribute_ProxyConnection:
    case HTTPAttribute_ContentMD5:
    case HTTPAttribute_SyncRequest:
    case HTTPAttribute_ContentType:
      return true;
    default:
      return false;
  }
}

// Response values kept as texts (Date and Last-Modified are given out as
// times; the version and the cookie have fields of their own).
bool iresponse_text_id(int id) {
  // Asked when a value is read back. http_store_header puts the text of other headers in
  // response_text as well, but those are given out in their parsed form.
  switch (id) {
    case HTTPAttribute_Connection:
    case HTTPAttribute_ProxyConnection:
    case HTTPAttribute_ContentMD5:
    case HTTPAttribute_SyncRequest:
    case HTTPAttribute_AccountStatus:
    case HTTPAttribute_ContentDisposition:
    case HTTPAttribute_Server:
    case HTTPAttribute_ContentType:
    case HTTPAttribute_AcceptRanges:
    case HTTPAttribute_Location:
    case HTTPAttribute_Features:
    case HTTPAttribute_ETag:
      return true;
    default:
      return false;
  }
}

// Values whose cut form would be wrong rather than short: a cut Location
// is another URL, a cut digest another digest, a cut junction another
// path.
bool imust_fit(int id) {
  return id == HTTPAttribute_Location || id == HTTPAttribute_ContentMD5 ||
         id == HTTPAttribute_SyncRequest || id == HTTPAttribute_SetCookie;
}

// The response values given out as fixed-size records.
struct BinaryValue {
  // Points into the connection itself, so it lives no longer than the connection. Null means the
  // attribute has no fixed-size form.
  const void *data;
  uint32_t size;
};

// Says where a value lives, not whether it arrived: HTTPc_GetAttribute tests the presence bit
// before it copies from here.
BinaryValue ibinary_value(const HTTPc *c, int id) {
  switch (id) {
    case HTTPAttribute_Date:
      return {&c->date, sizeof(Time)};
    case HTTPAttribute_LastModified:
      return {&c->last_modified, sizeof(Time)};
    case HTTPAttribute_ContentRange:
      return {&c->response_range, sizeof(HTTPRange)};
    case HTTPAttribute_ContentLength:
      return {&c->response_length, sizeof(uint64_t)};
    case HTTPAttribute_TransferEncoding:
      return {&c->transfer_encoding, sizeof(int)};
    default:
      return {nullptr, 0};
  }
}

const char *iskip_blanks(const char *p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// Decimal digits only, no sign, no overflow.
bool iparse_u64(const char *&p, uint64_t *value) {
  // At least one digit is needed. On success p rests on the first character after the digits,
  // which lets the caller check the separator; on failure *value is untouched.
  if (*p < '0' || *p > '9') return false;
  uint64_t v = 0;
  while (*p >= '0' && *p <= '9') {
    uint64_t digit = static_cast<uint64_t>(*p - '0');
    // Tested before multiplying, because the product would wrap silently. With v at
    // 1844674407370955161 a digit 5 still passes and gives exactly UINT64_MAX, while a digit 6
    // lowers the limit to ...160 and is refused.
    if (v > (UINT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
    ++p;
  }
  *value = v;
  return true;
}

// "bytes first-last/total" after the first blank.
bool iparse_content_range(const char *value, HTTPRange *range, uint64_t *total) {
  // "bytes 0-499/1234" gives start 0, end 499 and total 1234. A '*' in place of the range or of
  // the total is no digit, so such a value fails.
  const char *p = std::strchr(value, ' ');
  if (p == nullptr) return false;
  p = iskip_blanks(p);
  uint64_t first = 0, last = 0, all = 0;
  // The order matters: each number leaves p on its separator, which the next test checks and steps
  // over. The results are written after all three have parsed, so a failure leaves the caller's
  // range as it was.
  if (!iparse_u64(p, &first) || *p++ != '-' || !iparse_u64(p, &last) || *p++ != '/' ||
      !iparse_u64(p, &all))
    return false;
  range->start = first;
  range->end = last;
  *total = all;
  return true;
}

// HTTP dates are universal time ("GMT"): the fields are read as such, not
// as local time.
bool iparse_http_date(const char *text, Time *out) {
  // The first call serves as a check that the text is a date; its result is dropped, since it is
  // the separate fields that time_from_utc needs.
  Time local{};
  TimeData data{};
  if (Time_FromString(text, &local) == nullptr || Time_StringToData(text, &data) == 0) return false;
  // Marks a date text that named no seconds; it counts as second 0.
  const uint32_t kUnset = 0xFFFFFFFFu;
  return fwsdk::time_from_utc(static_cast<int>(data.year), static_cast<int>(data.month),
                              static_cast<int>(data.day), static_cast<int>(data.hour),
                              static_cast<int>(data.minute),
                              data.second == kUnset ? 0 : static_cast<int>(data.second), out);
}

// Logs through http_log_header, which replaces credentials and cookies with dashes in the
// transcript. The value goes out unchecked, so line breaks must have been refused where it was
// set.
Err iwrite_header(HTTPc *c, Stream *stream, const char *name, const char *value) {
  fwsdk::http_log_header(c, "==> ", name, value);
  return Stream_WriteFLine(stream, "%s: %s", name, value);
}

// Set-Cookie contributes its value up to the first ';'; the joined text is
// started afresh when the next value would not fit.
Err istore_cookie(HTTPc *c, const char *value) {
  // "sid=1; Path=/" leaves "sid=1": the cookie's own attributes are dropped, then the blanks
  // before the ';'.
  size_t length = std::strcspn(value, ";");
  while (length > 0 && (value[length - 1] == ' ' || value[length - 1] == '\t')) --length;
  if (length == 0) return Err_None;
  if (length >= HTTP_FIELD_SIZE) return Err_Exceed;
  char pair[HTTP_FIELD_SIZE];
  std::memcpy(pair, value, length);
  pair[length] = '\0';
  // Set ahead of the test for a text already held, so a repeated cookie still counts as received.
  c->presence |= http_bit(HTTPAttribute_SetCookie);
  if (std::strstr(c->cookie, pair) != nullptr) return Err_None;
  size_t used = std::strlen(c->cookie);
  // Room is needed for the comma and the terminator. With 10 characters held and 5 to add, the
  // comma goes to 10, the pair to 11 through 15 and the terminator to 16, so 16 must be below the
  // field size. An empty field takes the other branch and gets no leading comma.
  if (used > 0 && used + 1 + length < HTTP_FIELD_SIZE) {
    c->cookie[used] = ',';
    std::memcpy(c->cookie + used + 1, pair, length + 1);
  } else {
    std::memcpy(c->cookie, pair, length + 1);
  }
  return Err_None;
}

}  // namespace

namespace fwsdk {

// A CR or LF inside a value would end its header line and start another one, and a zero byte would
// cut it. The length is explicit so that an embedded zero is seen; with length 0 the text is not
// touched and may be null.
bool http_has_control(const char *text, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (text[i] == '\r' || text[i] == '\n' || text[i] == '\0') return true;
  return false;
}

// out must hold HTTP_USER_AGENT_SIZE bytes. The caller gets a copy because the shared text may
// change as soon as the lock is released.
const char *http_user_agent(char *out) {
  std::lock_guard<std::mutex> hold(user_agent_lock);
  std::memcpy(out, user_agent, HTTP_USER_AGENT_SIZE);
  return out;
}

// Needs a non-null text and a number that is a valid index into request_text. The mask bit covers
// the next request, as http_write_headers clears it; the text itself stays stored.
Err http_set_text(HTTPc *c, int id, const char *text) {
  size_t length = std::strlen(text);
  if (length >= HTTP_FIELD_SIZE) return Err_Exceed;
  if (http_has_control(text, length)) return Err_Invalid;
  std::memcpy(c->request_text[id], text, length + 1);
  c->request_mask |= http_bit(id);
  return Err_None;
}

// Writes the headers but not the empty line that ends the request head; that is left to the
// caller.
Err http_write_headers(HTTPc *c) {
  Stream *stream = http_stream(c);
  // The headers named here go out with every request that has a value for them. The others, such
  // as Range, need their bit set anew for each request.
  uint32_t mask = c->request_mask | http_bit(HTTPAttribute_UserAgent) |
                  http_bit(HTTPAttribute_Host) | http_bit(HTTPAttribute_Accept) |
                  http_bit(HTTPAttribute_Cookie) | http_bit(HTTPAttribute_Authorization) |
                  http_bit(HTTPAttribute_AcceptEncoding);
  // Cleared before the first write, so a request that fails halfway does not hand its Range or
  // Content-length on to the next one. The loop works from the local copy.
  c->request_mask = 0;
  // The longest form is "bytes " with three 20-digit numbers and two separators: 68 characters and
  // the terminator.
  char number[96];
  char agent[HTTP_USER_AGENT_SIZE];
  for (int id = 1; id < kHTTPIdCount; ++id) {
    if ((mask & http_bit(id)) == 0) continue;
    const char *value = nullptr;
    switch (id) {
      case HTTPAttribute_UserAgent:
        value = http_user_agent(agent);
        break;
      case HTTPAttribute_Range:
        // Both ends are inclusive: 500 and 999 give "bytes=500-999", the second 500 bytes. An open
        // end gives "bytes=500-".
        if (c->range.end == kHTTPOpenEnd)
          std::snprintf(number, sizeof number, "bytes=%" PRIu64 "-", c->range.start);
        else
          std::snprintf(number, sizeof number, "bytes=%" PRIu64 "-%" PRIu64, c->range.start,
                        c->range.end);
        value = number;
        break;
      case HTTPAttribute_Cookie:
        value = c->cookie;
        break;
      case HTTPAttribute_ContentLength:
        std::snprintf(number, sizeof number, "%" PRIu64, c->content_length);
        value = number;
        break;
      case HTTPAttribute_ContentRange:
        // The total is derived as end + 1, which takes the part being sent to be the last of the
        // file: 500 to 999 gives "bytes 500-999/1000".
        if (c->content_range.end == kHTTPOpenEnd)
          std::snprintf(number, sizeof number, "bytes %" PRIu64 "-", c->content_range.start);
        else
          std::snprintf(number, sizeof number, "bytes %" PRIu64 "-%" PRIu64 "/%" PRIu64,
                        c->content_range.start, c->content_range.end, c->content_range.end + 1);
        value = number;
        break;
      default:  // Accept-Encoding carries no value
        if (id == HTTPAttribute_Host || irequest_text_id(id)) value = c->request_text[id];
        break;
    }
    // An empty text drops its header. This keeps Cookie out until a cookie has been stored, and
    // lets a caller withdraw a standing value such as Accept by setting it to "".
    if (value == nullptr || value[0] == '\0') continue;
    Err result = iwrite_header(c, stream, iname(id), value);
    if (result != Err_None) return result;
    // A request by absolute URL through a proxy carries the proxy's
    // credentials too.
    if (id == HTTPAttribute_Host && c->plain_proxy) {
      char credentials[HTTP_FIELD_SIZE];
      if (http_proxy_authorization(c, credentials, sizeof credentials)) {
        result = iwrite_header(c, stream, "Proxy-Authorization", credentials);
        if (result != Err_None) return result;
      }
    }
  }
  return Err_None;
}

// Headers that are unknown, empty or hold an unreadable date or range are passed over with
// Err_None, so they do not spoil a response. Errors are kept for a line without a colon, an
// oversized value that must not be cut, and a bad Content-length. The line must come without its
// CR LF, or the number check on Content-length would fail.
Err http_store_header(HTTPc *c, const char *line) {
  // The first colon is the separator; later ones, as in the time of a Date, belong to the value.
  const char *colon = std::strchr(line, ':');
  if (colon == nullptr) return Err_Invalid;
  char name[64];
  size_t name_length = static_cast<size_t>(colon - line);
  while (name_length > 0 && (line[name_length - 1] == ' ' || line[name_length - 1] == '\t'))
    --name_length;
  if (name_length >= sizeof name) return Err_None;  // no header of ours is that long
  std::memcpy(name, line, name_length);
  name[name_length] = '\0';
  HTTPAttribute type = HTTPAttribute_ToType(name);
  // The -1 test is needed on its own: -1 has every bit set and would pass as a response header.
  if (type == static_cast<HTTPAttribute>(-1) || (type & HTTPAttribute_Response) == 0)
    return Err_None;
  int id = iid(type);
  const char *value = iskip_blanks(colon + 1);
  size_t length = std::strlen(value);
  while (length > 0 && (value[length - 1] == ' ' || value[length - 1] == '\t')) --length;
  // An empty value leaves an earlier one and its presence bit in place.
  if (length == 0) return Err_None;
  // Cookies branch off before the field-size test, since a long line may still hold a short pair
  // ahead of its first ';'. The value is copied without a further length test, so callers must
  // pass lines shorter than kHTTPLineSize.
  if (id == HTTPAttribute_SetCookie) {
    char copy[kHTTPLineSize];
    std::memcpy(copy, value, length);
    copy[length] = '\0';
    return istore_cookie(c, copy);
  }
  if (length >= HTTP_FIELD_SIZE) {
    if (imust_fit(id)) return Err_Exceed;
    length = HTTP_FIELD_SIZE - 1;
  }
  // The trimmed text is stored first and the parsers read that copy. The presence bit comes last,
  // so a value that failed to parse is not reported as newly received.
  char *field = c->response_text[id];
  std::memcpy(field, value, length);
  field[length] = '\0';
  switch (id) {
    case HTTPAttribute_Date:
    case HTTPAttribute_LastModified: {
      Time *time = id == HTTPAttribute_Date ? &c->date : &c->last_modified;
      if (!iparse_http_date(field, time)) return Err_None;
      break;
    }
    case HTTPAttribute_ContentRange:
      if (!iparse_content_range(field, &c->response_range, &c->response_total)) return Err_None;
      break;
    case HTTPAttribute_ContentLength: {
      const char *p = field;
      uint64_t number = 0;
      // The digits must fill the whole value: "12abc" is refused, not read as 12. Unlike a bad
      // date, this fails the call.
      if (!iparse_u64(p, &number) || *p != '\0') return Err_Invalid;
      c->response_length = number;
      break;
    }
    case HTTPAttribute_TransferEncoding:
      // A coding other than "chunked" is stored as -1 and still marked present, so a reader can
      // tell it from a response without the header.
      c->transfer_encoding = HTTPTransferEncoding_ToType(field);
      break;
    default:
      break;
  }
  c->presence |= http_bit(id);
  return Err_None;
}

}  // namespace fwsdk

extern "C" {

// The result carries the direction bits, both of them for a name such as "Connection"; iid takes
// them off again. Null and unknown names give -1.
FWSDK_API HTTPAttribute HTTPAttribute_ToType(const char *name) {
  if (name != nullptr)
    for (const AttributeName &entry : kAttributes)
      if (String_CompareInsensitive(entry.name, name) == 0)
        return static_cast<HTTPAttribute>(entry.id) | entry.kind;
  return static_cast<HTTPAttribute>(-1);
}

FWSDK_API const char *HTTPAttribute_ToString(HTTPAttribute id) { return iname(iid(id)); }

// The whole text must be "chunked", in any case; a list such as "gzip, chunked" gives -1.
FWSDK_API int HTTPTransferEncoding_ToType(const char *text) {
  return text != nullptr && String_CompareInsensitive(text, "chunked") == 0
             ? HTTPTransferEncoding_Chunked
             : -1;
}

FWSDK_API const char *HTTPTransferEncoding_FromType(int type) {
  return type == HTTPTransferEncoding_Chunked ? "chunked" : nullptr;
}

// Codes without a row give null, so a caller needs its own text for those. The result is static
// and is not to be freed.
FWSDK_API const char *HTTPReply_ToString(int code) {
  for (const ReplyName &entry : kReplies)
    if (entry.code == code) return entry.text;
  return nullptr;
}

// The attribute decides the form of the value: text of the given length without a terminator, an
// HTTPRange, or a uint64_t. Each is copied, so the caller's buffer may go afterwards. The
// direction bits in type are ignored.
FWSDK_API Err HTTPc_SetAttribute(HTTPc *c, HTTPAttribute type, uint32_t length, const void *value) {
  if (c == nullptr) return Err_Parameter;
  int id = iid(type);
  const auto *text = static_cast<const char *>(value);
  if (irequest_text_id(id) || id == HTTPAttribute_Host || id == HTTPAttribute_HTTPVersion) {
    // Null with length 0 is allowed and stores an empty text.
    if (value == nullptr && length > 0) return Err_Invalid;
    // Has to come before the formatting, which would stop at an embedded zero and store a
    // shortened value as if it were whole.
    if (fwsdk::http_has_control(text, length)) return Err_Invalid;
    char field[HTTP_FIELD_SIZE];
    int written;
    // Host gets the connection's port: "example" on port 8080 becomes "example:8080". c->port must
    // therefore be set first, as HTTPc_Open does.
    if (id == HTTPAttribute_Host)
      written = std::snprintf(field, sizeof field, "%.*s:%d", static_cast<int>(length),
                              length > 0 ? text : "", c->port);
    else
      written = std::snprintf(field, sizeof field, "%.*s", static_cast<int>(length),
                              length > 0 ? text : "");
    // written is the length the full text needs, even where the field cut it, so this also catches
    // a host that fits alone but not with its port.
    if (length >= HTTP_FIELD_SIZE || written < 0 || static_cast<size_t>(written) >= sizeof field)
      return Err_Exceed;
    // The version is no header line, so it has a field of its own and sets no mask bit.
    if (id == HTTPAttribute_HTTPVersion) {
      std::memcpy(c->http_version, field, static_cast<size_t>(written) + 1);
      return Err_None;
    }
    std::memcpy(c->request_text[id], field, static_cast<size_t>(written) + 1);
    c->request_mask |= http_bit(id);
    return Err_None;
  }
  switch (id) {
    // The value passed in is not used: the text sent is the process-wide one from
    // HTTPc_SetUserAgent.
    case HTTPAttribute_UserAgent:
      c->request_mask |= http_bit(id);
      return Err_None;
    case HTTPAttribute_Range:
    case HTTPAttribute_ContentRange: {
      // The pointer is untyped, so the exact size is the one check on what it points to. memcpy
      // also spares the caller any alignment rule.
      if (length != sizeof(HTTPRange) || value == nullptr) return Err_Invalid;
      HTTPRange range;
      std::memcpy(&range, value, sizeof range);
      // Equal ends are valid and mean one byte. The open-end mark is exempt from the order test.
      if (range.end != fwsdk::kHTTPOpenEnd && range.end < range.start) return Err_Invalid;
      (id == HTTPAttribute_Range ? c->range : c->content_range) = range;
      c->request_mask |= http_bit(id);
      return Err_None;
    }
    case HTTPAttribute_ContentLength:
      if (length != sizeof(uint64_t) || value == nullptr) return Err_Invalid;
      std::memcpy(&c->content_length, value, sizeof(uint64_t));
      c->request_mask |= http_bit(id);
      return Err_None;
    // Response-only attributes land here, and so does Cookie: its text comes from the Set-Cookie
    // headers stored by istore_cookie.
    default:
      return Err_Invalid;
  }
}

FWSDK_API Err HTTPc_SetStringAttribute(HTTPc *c, HTTPAttribute id, const char *text) {
  // Stricter than HTTPc_SetAttribute, which takes a null value of length 0: here an empty text has
  // to be passed as "".
  if (text == nullptr) return Err_Invalid;
  return HTTPc_SetAttribute(c, id, static_cast<uint32_t>(std::strlen(text)), text);
}

// To learn the size first, call with size 0: *length is filled in and Err_Exceed returned. A text
// then needs one byte more than *length for its terminator.
FWSDK_API Err HTTPc_GetAttribute(HTTPc *c, HTTPAttribute type, uint32_t size, uint32_t *length,
                                 void *buffer) {
  if (c == nullptr) return Err_Parameter;
  int id = iid(type);
  // The number comes from the caller and is about to index response_text and pick a presence bit,
  // so the range test must come first.
  if (id <= 0 || id >= fwsdk::kHTTPIdCount) return Err_Invalid;
  const char *text = nullptr;
  if (iresponse_text_id(id))
    text = c->response_text[id];
  else if (id == HTTPAttribute_HTTPVersion)
    text = c->response_version;
  else if (id == HTTPAttribute_SetCookie)
    text = c->cookie;
  const BinaryValue binary = ibinary_value(c, id);
  const void *data = binary.data;
  const uint32_t data_size = binary.size;
  // Two different answers: Err_Invalid for an attribute that cannot be read at all, Err_NotFound
  // for one that has not been received.
  if (text == nullptr && data == nullptr) return Err_Invalid;
  if ((c->presence & http_bit(id)) == 0) return Err_NotFound;
  if (text != nullptr) {
    uint32_t n = static_cast<uint32_t>(std::strlen(text));
    if (length != nullptr) *length = n;
    // A text of 5 characters needs a size of at least 6. Nothing is copied when it does not fit.
    if (size <= n || buffer == nullptr) return Err_Exceed;
    std::memcpy(buffer, text, n + 1);
    return Err_None;
  }
  if (length != nullptr) *length = data_size;
  // Transfer-Encoding wants a buffer of exactly the int's size; the other records accept a larger
  // one and fill its first bytes.
  if (id == HTTPAttribute_TransferEncoding ? size != data_size : size < data_size)
    return Err_Exceed;
  if (buffer == nullptr) return Err_Exceed;
  std::memcpy(buffer, data, data_size);
  return Err_None;
}

FWSDK_API int64_t HTTPc_GetContentLength(HTTPc *c) {
  // -1 keeps "no length given" apart from a real length of 0. The presence bit decides, not the
  // stored number.
  if (c == nullptr || (c->presence & http_bit(HTTPAttribute_ContentLength)) == 0) return -1;
  return static_cast<int64_t>(c->response_length);
}

FWSDK_API Err HTTPc_SetContentLength(HTTPc *c, uint64_t length) {
  return HTTPc_SetAttribute(c, HTTPAttribute_ContentLength, sizeof length, &length);
}

FWSDK_API Err HTTPc_SetHTTPVersion(HTTPc *c, const char *version) {
  return HTTPc_SetStringAttribute(c, HTTPAttribute_HTTPVersion, version);
}

FWSDK_API Err HTTPc_SetUserAgent(const char *text) {
  // Null keeps the current text and counts as success.
  if (text == nullptr) return Err_None;
  char copy[HTTP_USER_AGENT_SIZE];
  // Copied and checked aside, so a refused text leaves the old one in force and the lock is held
  // for one memcpy. The copy has the size of user_agent, which http_user_agent relies on when it
  // copies the full array.
  String_CopyMax(text, sizeof copy, copy);
  if (fwsdk::http_has_control(copy, std::strlen(copy))) return Err_Invalid;
  std::lock_guard<std::mutex> hold(user_agent_lock);
  std::memcpy(user_agent, copy, sizeof copy);
  return Err_None;
}

// Read when a connection is opened: turning it on later starts no transcript for connections
// already open, and turning it off does not close theirs.
FWSDK_API int HTTPc_EnableLog(int on) {
  __atomic_store_n(&log_enabled, on, __ATOMIC_RELAXED);
  return on;
}

// Affects the transcript path, which is built once at opening, so it too applies to later
// connections.
FWSDK_API int HTTPc_UseThreadIDInLogName(int on) {
  __atomic_store_n(&log_thread_id, on, __ATOMIC_RELAXED);
  return on;
}

FWSDK_API int HTTPc_IsLogEnabled(void) { return __atomic_load_n(&log_enabled, __ATOMIC_RELAXED); }

FWSDK_API int HTTPc_IsThreadIDInLogNameEnabled(void) {
  return __atomic_load_n(&log_thread_id, __ATOMIC_RELAXED);
}

}  // extern "C"
