// URL parsing, formatting, copying and comparison.
#include <fwsdk/OS.h>
#include <fwsdk/String.h>
#include <fwsdk/URL.h>

#include <cstdio>
#include <cstring>

#include "net/url_internal.h"

namespace {

// One known scheme. The port serves twice: parsing fills it in when a URL names none, and
// formatting leaves a port equal to it out of the text.
struct SchemeRow {
  const char *name;
  ProtocolType type;
  int port;  // default port by scheme
};

// Searched by name, so several names may share a type: ftp and qrt both give ProtocolType_FTP with
// port 21. The names are unique, so row order does not affect a lookup.
constexpr SchemeRow kSchemes[] = {
    {"file", ProtocolType_File, 0},
    {"http", ProtocolType_HTTP, 80},
    {"httpu", ProtocolType_HTTPUpload, 80},
    {"https", ProtocolType_HTTPS, 443},
    {"httpsu", ProtocolType_HTTPSUpload, 443},
    {"ftp", ProtocolType_FTP, 21},
    {"ftpu", ProtocolType_FTPUpload, 21},
    {"mailto", ProtocolType_Mail, 25},
    {"zvx", ProtocolType_ZVX, 0},
    {"ldap", ProtocolType_LDAP, 389},
    {"qrt", ProtocolType_FTP, 21},
    {"qrtu", ProtocolType_FTPUpload, 21},
};

// Default port by type; file and zvx have none here.
constexpr int kTypePorts[] = {-1, 80, 80, 443, 443, 21, 21, 25, -1, 389};

constexpr char kTrimmed[] = " \n\r\t";

// The row of the scheme given by its first length characters, or nullptr.
const SchemeRow *iURL_FindScheme(const char *scheme, size_t length) {
  if (length == 0 || length >= URL_TEXT_SIZE) return nullptr;
  for (const SchemeRow &row : kSchemes) {
    // The length is compared first because the scheme is usually followed by more text, not a NUL.
    // It also keeps "http" from matching the "https" row.
    if (std::strlen(row.name) == length &&
        String_CompareLengthInsensitive(static_cast<int>(length), row.name, scheme) == 0)
      return &row;
  }
  return nullptr;
}

// The row of the text's scheme: the part before its first ':', else all.
const SchemeRow *iURL_SchemeOfText(const char *text) {
  if (text == nullptr) return nullptr;
  return iURL_FindScheme(text, std::strcspn(text, ":"));
}

// Port -1 marks a port that is not set, which iURL_Format does not write. iURL_Parse sets just the
// fields it finds, so its callers clear the record first.
void iURL_Clear(URLData *urldata) {
  urldata->scheme = nullptr;
  urldata->user = nullptr;
  urldata->password = nullptr;
  urldata->host = nullptr;
  urldata->port = -1;
  urldata->path = nullptr;
}

// A port text: the default when it does not start with a digit, else its
// leading decimal number, which must lie in 1-65535.
Err iURL_ReadPort(const char *text, int default_port, int32_t *port) {
  if (!Char_IsDigit(static_cast<unsigned char>(text[0]))) {
    *port = default_port;
    return Err_None;
  }
  long value = 0;
  for (const char *c = text; Char_IsDigit(static_cast<unsigned char>(*c)); ++c) {
    value = value * 10 + (*c - '0');
    // Tested after each digit, so a long run of digits cannot overflow: value is at most 65535
    // before a step and 655359 after it. Digits end at the first other character, so "80x" reads
    // as 80.
    if (value > 65535) return Err_Invalid;
  }
  if (value < 1) return Err_Invalid;
  *port = static_cast<int32_t>(value);
  return Err_None;
}

// The authority "user:password@host:port", NUL-ended, into the record.
Err iURL_ParseAuthority(char *authority, int default_port, URLData *urldata) {
  char *host = authority;
  // The first '@' ends the user part, so one inside a user name or password must arrive as %40.
  // Unescaping comes after the split.
  char *at = std::strchr(authority, '@');
  if (at != nullptr) {
    *at = '\0';
    urldata->user = authority;
    // The '@' is already a NUL, so this search stays within the user part and cannot find the ':'
    // of the port.
    char *colon = std::strchr(authority, ':');
    if (colon != nullptr) {
      *colon = '\0';
      urldata->password = colon + 1;
    }
    host = at + 1;
  }
  urldata->host = host;
  // Searching from the second character leaves a leading ':' in the host: ":9004" is a host with
  // the default port. The test for an empty host keeps host + 1 from stepping past the NUL.
  char *colon = host[0] != '\0' ? std::strchr(host + 1, ':') : nullptr;
  if (colon == nullptr) {
    urldata->port = default_port;
    return Err_None;
  }
  *colon = '\0';
  return iURL_ReadPort(colon + 1, default_port, &urldata->port);
}

// Splits text in place by writing NULs over its separators. The record's fields then point into
// text, which must outlive them. A failure can leave some fields set, so callers clear the record
// again.
Err iURL_Parse(char *text, URLData *urldata) {
  text += std::strspn(text, kTrimmed);
  size_t length = std::strlen(text);
  while (length > 0 && std::strchr(kTrimmed, text[length - 1]) != nullptr) --length;
  text[length] = '\0';

  char *colon = std::strchr(text, ':');
  if (colon == nullptr) return Err_Invalid;
  const SchemeRow *row = iURL_FindScheme(text, static_cast<size_t>(colon - text));
  if (row == nullptr) return Err_Invalid;
  *colon = '\0';
  urldata->scheme = text;
  char *rest = colon + 1;
  // Mail URLs have no "//". For the others rest[1] is read only after rest[0] proved to be '/', so
  // a text ending at the colon is not overrun.
  if (row->type != ProtocolType_Mail && (rest[0] != '/' || rest[1] != '/')) return Err_Invalid;

  if (row->type == ProtocolType_File) {
    // file://C|/x and file:///C|/x both name /C|/x.
    urldata->port = 0;
    // With rest "//C|/x" the path starts at the second '/', with "///C|/x" at the third. A file
    // URL gets no host: whatever follows the slashes belongs to the path.
    urldata->path = rest[2] != '/' ? rest + 1 : rest + 2;
    URL_Unescape(urldata->path, urldata->path);
    return Err_None;
  }

  char *authority = rest;
  if (row->type != ProtocolType_Mail) {
    // The authority moves one place left over the second '/' to make room
    // for its NUL, so that the path keeps its leading '/' where it stands.
    authority = rest + 2;
    char *slash = std::strchr(authority, '/');
    if (slash != nullptr) {
      // For "//h/p" the length is 1: "h" moves from offset 2 to 1, its NUL lands at offset 2, and
      // the path "/p" stays at offset 3. Source and target overlap, hence memmove.
      size_t authority_length = static_cast<size_t>(slash - authority);
      std::memmove(rest + 1, authority, authority_length);
      rest[1 + authority_length] = '\0';
      authority = rest + 1;
      urldata->path = slash;
    }
  }
  Err result = iURL_ParseAuthority(authority, row->port, urldata);
  if (result != Err_None) return result;
  // Unescaping must follow all splitting, or a decoded %40 or %3A would be taken for a separator.
  // Each text can only shrink, so decoding in place does not reach its neighbour.
  char *decoded[] = {urldata->user, urldata->password, urldata->host, urldata->path};
  for (char *field : decoded)
    if (field != nullptr) URL_Unescape(field, field);
  return Err_None;
}

bool iURL_Append(const char *text, char *out, size_t size, size_t *length) {
  size_t n = std::strlen(text);
  // The >= reserves the byte for the NUL: with size 8 and length 3, four more characters fit and
  // five do not. On failure out and *length stay unchanged.
  if (*length + n >= size) return false;
  std::memcpy(out + *length, text, n + 1);
  *length += n;
  return true;
}

// Formats into result (URL_TEXT_SIZE bytes).
Err iURL_Format(const URLData *urldata, char *result) {
  constexpr size_t kSize = URL_TEXT_SIZE;
  size_t length = 0;
  result[0] = '\0';
  if (urldata == nullptr || urldata->scheme == nullptr) return Err_Invalid;
  // An unknown scheme is still formatted: it takes "://" and has no default port, so a port other
  // than -1 is written out.
  const SchemeRow *row = iURL_SchemeOfText(urldata->scheme);
  bool mail = row != nullptr && row->type == ProtocolType_Mail;
  // '%' is escaped as well, so that a decoded text holding one comes back
  // unchanged when the formatted URL is parsed again.
  auto escape = [&](const char *text, const char *keep) {
    return fwsdk::url_escape_append(text, keep, true, result, kSize, &length);
  };
  if (!iURL_Append(urldata->scheme, result, kSize, &length) ||
      !iURL_Append(mail ? ":" : "://", result, kSize, &length))
    return Err_Exceed;
  if (urldata->host != nullptr) {
    if (urldata->user != nullptr) {
      if (!escape(urldata->user, nullptr)) return Err_Exceed;
      if (urldata->password != nullptr &&
          (!iURL_Append(":", result, kSize, &length) || !escape(urldata->password, nullptr)))
        return Err_Exceed;
      if (!iURL_Append("@", result, kSize, &length)) return Err_Exceed;
    }
    if (!escape(urldata->host, nullptr)) return Err_Exceed;
    int default_port = row != nullptr ? row->port : -1;
    // A default port is dropped because parsing restores it: http with 80 writes nothing, with
    // 8080 it writes ":8080".
    if (urldata->port != -1 && urldata->port != default_port) {
      if (urldata->port < 1 || urldata->port > 65535) return Err_Invalid;
      // Without a host the port would read back as the host (":9004"), so
      // the text would name another URL than the record.
      if (urldata->host[0] == '\0') return Err_Invalid;
      char port_text[16];
      std::snprintf(port_text, sizeof port_text, ":%d", static_cast<int>(urldata->port));
      if (!iURL_Append(port_text, result, kSize, &length)) return Err_Exceed;
    }
  }
  if (urldata->path != nullptr) {
    // Puts the missing '/' between host "h" and path "a". The scheme separator has been written by
    // now, so length - 1 is a valid index.
    if (result[length - 1] != '/' && urldata->path[0] != '/' &&
        !iURL_Append("/", result, kSize, &length))
      return Err_Exceed;
    if (!escape(urldata->path, fwsdk::kURLPathKept)) return Err_Exceed;
  }
  return Err_None;
}

// NULL texts are equal; a set one sorts before a NULL one.
int iURL_CompareText(const char *a, const char *b, bool ignore_case) {
  if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? 1 : -1);
  return ignore_case ? String_CompareInsensitive(a, b) : String_Compare(a, b);
}

void iURL_LowerInPlace(char *text) {
  if (text == nullptr) return;
  for (; *text != '\0'; ++text)
    *text = static_cast<char>(Char_ToLower(static_cast<unsigned char>(*text)));
}

// Parses a bounded copy of text held in buffer (URL_TEXT_SIZE bytes).
Err iURL_ParseCopy(const char *text, char *buffer, URLData *urldata) {
  iURL_Clear(urldata);
  if (text == nullptr) return Err_Invalid;
  if (String_CopyMax(text, URL_TEXT_SIZE, buffer) >= URL_TEXT_SIZE) return Err_Exceed;
  Err result = iURL_Parse(buffer, urldata);
  // A failed parse may have left pointers into buffer, so they are dropped along with the port.
  if (result != Err_None) iURL_Clear(urldata);
  return result;
}

}  // namespace

namespace fwsdk {

size_t url_authority_offset(const char *url) {
  const char *mark = std::strstr(url, "://");
  return mark == nullptr ? 0 : static_cast<size_t>(mark - url) + 3;
}

}  // namespace fwsdk

extern "C" {

FWSDK_API ProtocolType URL_GetProtocolType(const char *text) {
  const SchemeRow *row = iURL_SchemeOfText(text);
  return row != nullptr ? row->type : ProtocolType_Unknown;
}

FWSDK_API int URL_GetProtocolPort(const char *text) {
  const SchemeRow *row = iURL_SchemeOfText(text);
  return row != nullptr ? row->port : -1;
}

FWSDK_API int URL_GetProtocolTypePort(ProtocolType type) {
  // The table is indexed by the enum's value, so its entries must keep the order of ProtocolType.
  // Values outside it have no port.
  if (type < 0 || type >= static_cast<int>(sizeof kTypePorts / sizeof kTypePorts[0])) return -1;
  return kTypePorts[type];
}

// Modifies text and leaves the record pointing into it, so the caller must keep text alive and
// unchanged while using the record. After an error the record is cleared.
FWSDK_API Err URL_ToData(char *text, URLData *urldata) {
  iURL_Clear(urldata);
  if (text == nullptr) return Err_Invalid;
  Err result = iURL_Parse(text, urldata);
  if (result != Err_None) iURL_Clear(urldata);
  return result;
}

FWSDK_API Err URL_NewData(const char *text, URLData **urldata) {
  *urldata = nullptr;
  if (text == nullptr) return Err_Invalid;
  size_t length = std::strlen(text);
  // Record and text share one block, with the text right behind the record. The parsed fields
  // point into that block, so a single Memory_Delete frees everything.
  auto *record = static_cast<URLData *>(Memory_New(sizeof(URLData) + length + 1));
  if (record == nullptr) return Err_Memory;
  char *copy = reinterpret_cast<char *>(record + 1);
  std::memcpy(copy, text, length + 1);
  Err result = URL_ToData(copy, record);
  if (result != Err_None) {
    Memory_Delete(record);
    return result;
  }
  *urldata = record;
  return Err_None;
}

FWSDK_API Err URL_FromData(const URLData *urldata, char *out) {
  // Built apart, so that out may hold one of the record's texts.
  char result[URL_TEXT_SIZE];
  Err error = iURL_Format(urldata, result);
  if (error != Err_None) {
    out[0] = '\0';
    return error;
  }
  std::memcpy(out, result, std::strlen(result) + 1);
  return Err_None;
}

FWSDK_API Err URL_ServerFromData(const URLData *urldata, char *out) {
  return URL_FromData(urldata, out);
}

FWSDK_API Err URL_HiddenFromData(const URLData *urldata, char *out) {
  return URL_FromData(urldata, out);
}

// The bytes URL_CopyData needs for its buffer: each set text with its NUL. Scheme "http", host "h"
// and path "/p" take 5 + 2 + 3 = 10.
FWSDK_API int URL_SizeData(const URLData *urldata) {
  const char *texts[] = {urldata->scheme, urldata->user, urldata->password, urldata->host,
                         urldata->path};
  size_t size = 0;
  for (const char *text : texts)
    if (text != nullptr) size += std::strlen(text) + 1;
  return static_cast<int>(size);
}

FWSDK_API void URL_CopyData(const URLData *urldata, char *buffer, URLData *copy) {
  // All pointers and the port are read before a field is written, so copy may be the same record
  // as urldata. The entries of texts and fields must stay in the same order.
  const char *const texts[] = {urldata->scheme, urldata->user, urldata->password, urldata->host,
                               urldata->path};
  char **fields[] = {&copy->scheme, &copy->user, &copy->password, &copy->host, &copy->path};
  int32_t port = urldata->port;
  for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
    if (texts[i] == nullptr) {
      *fields[i] = nullptr;
      continue;
    }
    size_t n = std::strlen(texts[i]) + 1;
    std::memmove(buffer, texts[i], n);
    *fields[i] = buffer;
    buffer += n;
  }
  copy->port = port;
}

FWSDK_API URLData *URL_DuplicateData(const URLData *urldata) {
  size_t size = static_cast<size_t>(URL_SizeData(urldata));
  auto *record = static_cast<URLData *>(Memory_New(sizeof(URLData) + size));
  if (record == nullptr) return nullptr;
  URL_CopyData(urldata, reinterpret_cast<char *>(record + 1), record);
  return record;
}

FWSDK_API int URL_CompareData(const URLData *a, const URLData *b) {
  int result = iURL_CompareText(a->scheme, b->scheme, true);
  if (result == 0) result = iURL_CompareText(a->user, b->user, false);
  if (result == 0) result = iURL_CompareText(a->password, b->password, false);
  if (result == 0) result = iURL_CompareText(a->host, b->host, true);
  if (result == 0) {
    bool file = URL_GetProtocolType(a->scheme) == ProtocolType_File;
    result = iURL_CompareText(a->path, b->path, file);
  }
  if (result == 0) result = a->port - b->port;
  return result;
}

FWSDK_API int URL_Compare(const char *a, const char *b) {
  char buffer_a[URL_TEXT_SIZE];
  char buffer_b[URL_TEXT_SIZE];
  URLData data_a;
  URLData data_b;
  // A text that does not parse or is too long never yields 0: a bad a gives -1, even when b is the
  // same text, and a bad b gives 1.
  if (iURL_ParseCopy(a, buffer_a, &data_a) != Err_None) return -1;
  if (iURL_ParseCopy(b, buffer_b, &data_b) != Err_None) return 1;
  return URL_CompareData(&data_a, &data_b);
}

FWSDK_API Err URL_DataToCompareURL(const URLData *urldata, char *out) {
  char text[URL_TEXT_SIZE];
  char buffer[URL_TEXT_SIZE];
  URLData copy;
  Err error = iURL_Format(urldata, text);
  // Parsing the formatted text gives a private copy that can be lowered without touching the
  // caller's strings.
  if (error == Err_None) error = iURL_ParseCopy(text, buffer, &copy);
  if (error != Err_None) {
    out[0] = '\0';
    return error;
  }
  iURL_LowerInPlace(copy.scheme);
  iURL_LowerInPlace(copy.host);
  if (URL_GetProtocolType(copy.scheme) == ProtocolType_File) iURL_LowerInPlace(copy.path);
  return URL_FromData(&copy, out);
}

}  // extern "C"
