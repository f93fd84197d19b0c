// URL parsing and formatting, escaping, comparison and copies.
#include <fwsdk/OS.h>
#include <fwsdk/URL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// nullptr in an expectation means the field is NULL.
struct ParseCase {
  const char *text;
  const char *scheme;
  const char *user;
  const char *password;
  const char *host;
  int port;
  const char *path;
  const char *formatted;  // URL_FromData of the parsed record
};

// Keeps null and empty apart: a null expectation needs a null pointer, while any other, even "",
// needs a non-null one. The helper returns void, which ASSERT requires, and a failed ASSERT leaves
// the helper but not the calling loop.
void ExpectText(const char *actual, const char *expected, const char *what, const char *text) {
  if (expected == nullptr) {
    EXPECT_EQ(actual, nullptr) << what << " of " << text;
  } else {
    ASSERT_NE(actual, nullptr) << what << " of " << text;
    EXPECT_STREQ(actual, expected) << what << " of " << text;
  }
}

// The last column shows what formatting normalises: a port equal to the scheme's default is
// dropped (":80" for http), as are an empty and a non-numeric port, escapes come out with
// lower-case digits (%2F to %2f), and '?' and '=' in a path are escaped while '&' and '#' are not.
// Outer blanks go, but the case of scheme and host stays. file has no host and port 0, so "C|"
// after two slashes becomes part of the path, with '/' put before it.
const ParseCase kParses[] = {
    {"ftp://joe:pw@ftp.example.com/dir/f.txt", "ftp", "joe", "pw", "ftp.example.com", 21,
     "/dir/f.txt", "ftp://joe:pw@ftp.example.com/dir/f.txt"},
    {"http://host:8080", "http", nullptr, nullptr, "host", 8080, nullptr, "http://host:8080"},
    {"http://10.0.0.7:80/index.html", "http", nullptr, nullptr, "10.0.0.7", 80, "/index.html",
     "http://10.0.0.7/index.html"},
    {"ftp://us%40er:p%3aw%2F@h/x", "ftp", "us@er", "p:w/", "h", 21, "/x",
     "ftp://us%40er:p%3aw%2f@h/x"},
    {"ftp://user@h/", "ftp", "user", nullptr, "h", 21, "/", "ftp://user@h/"},
    {"ftp://h:/x", "ftp", nullptr, nullptr, "h", 21, "/x", "ftp://h/x"},
    {"ftp://h:abc/x", "ftp", nullptr, nullptr, "h", 21, "/x", "ftp://h/x"},
    {"ftp://h/a%20b/c%25d", "ftp", nullptr, nullptr, "h", 21, "/a b/c%d", "ftp://h/a%20b/c%25d"},
    {"  \tHTTP://Host/P?q=1&r#frag\r\n", "HTTP", nullptr, nullptr, "Host", 80, "/P?q=1&r#frag",
     "HTTP://Host/P%3fq%3d1&r#frag"},
    {"httpu://h/up", "httpu", nullptr, nullptr, "h", 80, "/up", "httpu://h/up"},
    {"https://h/", "https", nullptr, nullptr, "h", 443, "/", "https://h/"},
    {"httpsu://h:8443/", "httpsu", nullptr, nullptr, "h", 8443, "/", "httpsu://h:8443/"},
    {"ftpu://h/in", "ftpu", nullptr, nullptr, "h", 21, "/in", "ftpu://h/in"},
    {"qrt://h/x", "qrt", nullptr, nullptr, "h", 21, "/x", "qrt://h/x"},
    {"QRTU://h/x", "QRTU", nullptr, nullptr, "h", 21, "/x", "QRTU://h/x"},
    {"ldap://dir.example", "ldap", nullptr, nullptr, "dir.example", 389, nullptr,
     "ldap://dir.example"},
    {"zvx://h:9000/s", "zvx", nullptr, nullptr, "h", 9000, "/s", "zvx://h:9000/s"},
    {"mailto:someone@mail.example", "mailto", "someone", nullptr, "mail.example", 25, nullptr,
     "mailto:someone@mail.example"},
    {"file:///C|/dir/a%20b", "file", nullptr, nullptr, nullptr, 0, "/C|/dir/a b",
     "file:///C|/dir/a%20b"},
    {"file://C|/x", "file", nullptr, nullptr, nullptr, 0, "/C|/x", "file:///C|/x"},
    {"file:///C|/x", "file", nullptr, nullptr, nullptr, 0, "/C|/x", "file:///C|/x"},
    {"ftp://h:65535/x", "ftp", nullptr, nullptr, "h", 65535, "/x", "ftp://h:65535/x"},
};

TEST(URLParse, PartsAndFormatting) {
  for (const ParseCase &c : kParses) {
    char text[URL_TEXT_SIZE];
    // The table holds literals, while URL_ToData gets a writable buffer. strcpy has no bound, so a
    // row must stay shorter than URL_TEXT_SIZE.
    std::strcpy(text, c.text);
    URLData data;
    ASSERT_EQ(URL_ToData(text, &data), 0) << c.text;
    ExpectText(data.scheme, c.scheme, "scheme", c.text);
    ExpectText(data.user, c.user, "user", c.text);
    ExpectText(data.password, c.password, "password", c.text);
    ExpectText(data.host, c.host, "host", c.text);
    EXPECT_EQ(data.port, c.port) << c.text;
    ExpectText(data.path, c.path, "path", c.text);
    char out[URL_TEXT_SIZE];
    ASSERT_EQ(URL_FromData(&data, out), 0) << c.text;
    EXPECT_STREQ(out, c.formatted);
    // What is formatted parses back into the same record.
    URLData again;
    ASSERT_EQ(URL_ToData(out, &again), 0) << c.formatted;
    // Holds even where formatting dropped the port: http with port 80 is written without it, and
    // parsing puts the default 80 back.
    EXPECT_EQ(URL_CompareData(&data, &again), 0) << c.formatted;
    // The other two formatters give the same text.
    char server[URL_TEXT_SIZE];
    char hidden[URL_TEXT_SIZE];
    ASSERT_EQ(URL_ServerFromData(&data, server), 0);
    ASSERT_EQ(URL_HiddenFromData(&data, hidden), 0);
    EXPECT_STREQ(server, c.formatted);
    EXPECT_STREQ(hidden, c.formatted);
  }
}

// Port numbers outside 1 to 65535 are errors, and the 20-digit one must not wrap round into range.
// That differs from a port that is empty or not a number, which the parse table accepts as the
// default.
TEST(URLParse, MalformedTextsAndBadPortsAreRefused) {
  struct Case {
    const char *text;
    Err expected;
  } cases[] = {
      {"ftp:/host/x", Err_Invalid},
      {"gopher://h/x", Err_Invalid},
      {"no colon here", Err_Invalid},
      {"://h/x", Err_Invalid},
      {"", Err_Invalid},
      {"http:h", Err_Invalid},
      {"file:/x", Err_Invalid},
      {"ftp://h:0/x", Err_Invalid},
      {"ftp://h:65536/x", Err_Invalid},
      {"http://h:99999999999999999999/", Err_Invalid},
  };
  for (const Case &c : cases) {
    char text[URL_TEXT_SIZE];
    std::strcpy(text, c.text);
    URLData data;
    EXPECT_EQ(URL_ToData(text, &data), c.expected) << c.text;
    // data was not initialised, so a failed parse has to write these values itself: a null scheme
    // and port -1, the value for an unset port.
    EXPECT_EQ(data.scheme, nullptr) << c.text;
    EXPECT_EQ(data.port, -1) << c.text;
    URLData *made = reinterpret_cast<URLData *>(1);
    EXPECT_EQ(URL_NewData(c.text, &made), c.expected) << c.text;
    EXPECT_EQ(made, nullptr);
  }
}

TEST(URLParse, NewDataHoldsRecordAndTextInOneBlock) {
  const char original[] = "ftp://u:p@h:2121/d/f";
  URLData *data = nullptr;
  ASSERT_EQ(URL_NewData(original, &data), 0);
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(data->host, "h");
  EXPECT_EQ(data->port, 2121);
  EXPECT_STREQ(original, "ftp://u:p@h:2121/d/f");  // the caller's text is untouched
  URLData *copy = URL_DuplicateData(data);
  ASSERT_NE(copy, nullptr);
  // Deleted before the copy is read, so a field still pointing into the first block would be a use
  // of freed memory. One call frees record and text together.
  Memory_Delete(data);  // the copy lives on alone
  EXPECT_STREQ(copy->user, "u");
  EXPECT_STREQ(copy->password, "p");
  EXPECT_STREQ(copy->path, "/d/f");
  // Bytes for the texts with their NULs: "ftp" 4, "u", "p" and "h" 2 each, "/d/f" 5, in total 15.
  // The record itself is not counted.
  EXPECT_EQ(URL_SizeData(copy), 4 + 2 + 2 + 2 + 5);
  Memory_Delete(copy);
}

TEST(URLParse, CopyKeepsNullFieldsAndPort) {
  URLData source = {const_cast<char *>("http"), nullptr, nullptr,
                    const_cast<char *>("h"),    81,      nullptr};
  // Needs 7 bytes: 5 for "http" and 2 for "h"; null fields take none. copy points into buffer,
  // which must outlive it.
  char buffer[16];
  ASSERT_LE(URL_SizeData(&source), static_cast<int>(sizeof buffer));
  URLData copy;
  URL_CopyData(&source, buffer, &copy);
  EXPECT_EQ(copy.scheme, buffer);
  EXPECT_STREQ(copy.host, "h");
  EXPECT_EQ(copy.host, buffer + 5);
  EXPECT_EQ(copy.user, nullptr);
  EXPECT_EQ(copy.path, nullptr);
  EXPECT_EQ(copy.port, 81);
}

// qrt and ftp share type 5, qrtu and ftpu type 6, so a type does not tell which scheme was given.
// A bare scheme or one with just a colon is enough, in upper or lower case, but the whole name has
// to match: ftpx is no ftp.
TEST(URLProtocol, TypesAndDefaultPortsBySchemeAndByType) {
  struct Case {
    const char *text;
    ProtocolType type;
    int port;
  } cases[] = {
      {"file:///x", 0, 0},    {"http://h", 1, 80},  {"httpu://h", 2, 80},   {"https://h", 3, 443},
      {"httpsu://h", 4, 443}, {"ftp://h", 5, 21},   {"ftpu://h", 6, 21},    {"mailto:a@b", 7, 25},
      {"zvx://h", 8, 0},      {"ldap://h", 9, 389}, {"qrt://h", 5, 21},     {"qrtu://h", 6, 21},
      {"FTP", 5, 21},         {"HttpS:", 3, 443},   {"gopher://h", -1, -1}, {"", -1, -1},
      {"ftpx://h", -1, -1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(URL_GetProtocolType(c.text), c.type) << c.text;
    EXPECT_EQ(URL_GetProtocolPort(c.text), c.port) << c.text;
  }
  // file (0) and zvx (8) have no default port: this lookup answers -1 for them, while
  // URL_GetProtocolPort answers 0, leaving -1 for unknown schemes.
  const int by_type[] = {-1, 80, 80, 443, 443, 21, 21, 25, -1, 389};
  for (int type = 0; type < 10; ++type) EXPECT_EQ(URL_GetProtocolTypePort(type), by_type[type]);
  EXPECT_EQ(URL_GetProtocolTypePort(-1), -1);
  EXPECT_EQ(URL_GetProtocolTypePort(10), -1);
  std::string long_scheme(URL_TEXT_SIZE, 'h');
  EXPECT_EQ(URL_GetProtocolType(long_scheme.c_str()), -1);
}

TEST(URLFormat, UnsetAndBadPortsAndOverflow) {
  URLData data = {const_cast<char *>("ftp"), nullptr, nullptr,
                  const_cast<char *>("h"),   -1,      const_cast<char *>("x")};
  char out[URL_TEXT_SIZE];
  ASSERT_EQ(URL_FromData(&data, out), 0);
  EXPECT_STREQ(out, "ftp://h/x");  // an unset port is not written; the '/' is added
  // For ftp, -1 passes as unset but -2 does not. out still holds the URL from the success above,
  // so the first round proves that a failure clears it.
  for (int port : {0, 65536, -2}) {
    data.port = port;
    EXPECT_EQ(URL_FromData(&data, out), Err_Invalid) << port;
    EXPECT_STREQ(out, "");
  }
  // A host that fits as text but not once escaped.
  std::string wide(400, ' ');
  // The loop left port at -2; a valid port is needed for the length to be the reason of refusal.
  // The 400 blanks take 1,200 characters once escaped.
  data.port = 21;
  data.host = const_cast<char *>(wide.c_str());
  EXPECT_EQ(URL_FromData(&data, out), Err_Exceed);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(URL_DataToCompareURL(&data, out), Err_Exceed);
  // The longest text that fits is written whole.
  std::string host(URL_TEXT_SIZE - 1 - 6, 'a');
  data.host = const_cast<char *>(host.c_str());
  data.path = nullptr;
  ASSERT_EQ(URL_FromData(&data, out), 0);
  EXPECT_EQ(std::strlen(out), static_cast<size_t>(URL_TEXT_SIZE - 1));
  host.push_back('a');
  // Taken again because push_back may move the string's storage.
  data.host = const_cast<char *>(host.c_str());
  EXPECT_EQ(URL_FromData(&data, out), Err_Exceed);
}

// A host that decodes to nothing ("%00": the escaped NUL is dropped) with a
// port of its own: written as "zvx://:9004/x" the port would read back as
// the host, so the text is refused; with its scheme's port it is written
// and reads back as the same text.
TEST(URLFormat, AnEmptyHostWithAPortIsNotWritten) {
  struct Case {
    const char *text;
    Err format;
    const char *formatted;
  } cases[] = {
      {"zvx://%00:9004/otp/ac:", Err_Invalid, ""},
      {"ftp://u@%00:2121/x", Err_Invalid, ""},
      {"ftp://%00:21/x", Err_None, "ftp:///x"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    URLData *parsed = nullptr;
    ASSERT_EQ(URL_NewData(c.text, &parsed), Err_None);
    EXPECT_STREQ(parsed->host, "");
    char out[URL_TEXT_SIZE];
    EXPECT_EQ(URL_FromData(parsed, out), c.format);
    EXPECT_STREQ(out, c.formatted);
    if (c.format == Err_None) {
      URLData *again = nullptr;
      ASSERT_EQ(URL_NewData(out, &again), Err_None);
      char twice[URL_TEXT_SIZE];
      ASSERT_EQ(URL_FromData(again, twice), Err_None);
      EXPECT_STREQ(twice, out);
      Memory_Delete(again);
    }
    Memory_Delete(parsed);
  }
}

TEST(URLEscape, EscapeAndUnescapeTables) {
  struct EscapeCase {
    const char *text;
    const char *keep;
    const char *escaped;
  } escapes[] = {
      {"plain-text_1.2", nullptr, "plain-text_1.2"},
      {"a b;c/d?e:f@g&h=i", nullptr, "a%20b%3bc%2fd%3fe%3af%40g%26h%3di"},
      {"/dir/a b&c#d", "/&#", "/dir/a%20b&c#d"},
      {"\t\x01\xff", nullptr, "%09%01%ff"},
      {"100%", nullptr, "100%"},
      {"", nullptr, ""},
  };
  for (const EscapeCase &c : escapes) {
    char out[URL_TEXT_SIZE];
    // Returns the length without the NUL, unlike URL_Unescape, which counts it: "a%00b" gives "ab"
    // and 3. A lone '%' is left as it is here, so "100%" comes back unchanged.
    EXPECT_EQ(URL_Escape(c.text, c.keep, out), static_cast<int>(std::strlen(c.escaped)));
    EXPECT_STREQ(out, c.escaped);
  }
  struct UnescapeCase {
    const char *text;
    const char *plain;
  } unescapes[] = {
      {"a%00b", "ab"},    {"a%2Fb%2fc", "a/b/c"}, {"50%", "50%"}, {"%zz%4", "%zz%4"},
      {"%41%42C", "ABC"}, {"%%41", "%A"},         {"", ""},
  };
  // A '%' without two hex digits after it is copied as text and reading goes on at the next
  // character, so "%%41" becomes "%A".
  for (const UnescapeCase &c : unescapes) {
    char out[URL_TEXT_SIZE];
    EXPECT_EQ(URL_Unescape(c.text, out), static_cast<int>(std::strlen(c.plain) + 1)) << c.text;
    EXPECT_STREQ(out, c.plain);
  }
}

TEST(URLEscape, InPlaceAndOverflow) {
  char text[URL_TEXT_SIZE] = "a b";
  // Escaping in place makes the text grow, so the array must have room for the result and not just
  // for "a b".
  EXPECT_EQ(URL_Escape(text, nullptr, text), 5);
  EXPECT_STREQ(text, "a%20b");
  EXPECT_EQ(URL_Unescape(text, text), 4);
  EXPECT_STREQ(text, "a b");

  // 341 blanks escape to 1,023 characters, one more does not fit.
  std::string blanks(341, ' ');
  char out[URL_TEXT_SIZE];
  EXPECT_EQ(URL_Escape(blanks.c_str(), nullptr, out), 1023);
  blanks.push_back(' ');
  EXPECT_EQ(URL_Escape(blanks.c_str(), nullptr, out), -Err_Exceed);
  EXPECT_STREQ(out, "");
  // A text longer than a URL text is refused even when nothing needs escaping.
  std::string longest(URL_TEXT_SIZE - 1, 'x');
  EXPECT_EQ(URL_Escape(longest.c_str(), nullptr, out), URL_TEXT_SIZE - 1);
  longest.push_back('x');
  EXPECT_EQ(URL_Escape(longest.c_str(), nullptr, out), -Err_Exceed);
}

TEST(URLEscape, FileToURL) {
  char out[URL_TEXT_SIZE];
  ASSERT_EQ(URL_FileToURL("/C|/dir", out), 0);
  EXPECT_STREQ(out, "file:///C|/dir");
  ASSERT_EQ(URL_FileToURL("/C|/my files/a&b#1;100%", out), 0);
  // Here '%' becomes %25, which URL_Escape leaves alone, so that a file name holding '%' and
  // digits is not decoded into something else on parsing.
  EXPECT_STREQ(out, "file:///C|/my%20files/a&b#1%3b100%25");
  URLData data;
  ASSERT_EQ(URL_ToData(out, &data), 0);
  EXPECT_STREQ(data.path, "/C|/my files/a&b#1;100%");
  std::string wide(340, ' ');
  EXPECT_EQ(URL_FileToURL(wide.c_str(), out), Err_Exceed);
  EXPECT_STREQ(out, "");
}

// A null part sorts after a set one, for user and path alike, and an unparsable text before a good
// one. Ports count with their defaults: 21 for the first row's left side is below 2121. Case
// matters in user and path, except in file paths.
TEST(URLCompare, OrderingRules) {
  struct Case {
    const char *a;
    const char *b;
    int sign;  // -1, 0 or 1; 2 for "non-zero"
  } cases[] = {
      {"ftp://h/x", "ftp://h:2121/x", -1},
      {"http://HOST/x", "http://host/x", 0},
      {"HTTP://h/x", "http://h/x", 0},
      {"ftp://h/X", "ftp://h/x", 2},
      {"file:///C|/X", "file:///C|/x", 0},
      {"ftp://u@h/x", "ftp://h/x", -1},  // a set user sorts first
      {"ftp://h/x", "ftp://u@h/x", 1},
      {"ftp://U@h/x", "ftp://u@h/x", 2},
      {"ftp://u:a@h/x", "ftp://u:b@h/x", -1},
      {"ftp://h", "ftp://h/x", 1},
      {"ftp://h/x", "http://h/x", -1},
      {"bad", "ftp://h/x", -1},
      {"ftp://h/x", "bad", 1},
  };
  auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
  for (const Case &c : cases) {
    int result = URL_Compare(c.a, c.b);
    if (c.sign == 2)
      EXPECT_NE(result, 0) << c.a << " vs " << c.b;
    else
      EXPECT_EQ(sign(result), c.sign) << c.a << " vs " << c.b;
  }
  std::string too_long = "ftp://h/" + std::string(URL_TEXT_SIZE, 'x');
  EXPECT_EQ(URL_Compare(too_long.c_str(), "ftp://h/x"), -1);
}

// The key lowers what URL_Compare takes without regard to case; user, password and non-file paths
// keep theirs.
TEST(URLCompare, CompareURLLowersSchemeHostAndFilePaths) {
  struct Case {
    const char *text;
    const char *key;
  } cases[] = {
      {"HTTP://Files.Example.COM/Dir/F", "http://files.example.com/Dir/F"},
      {"FTP://User:PW@Host:2121/X", "ftp://User:PW@host:2121/X"},
      {"File:///C|/Dir/A", "file:///c|/dir/a"},
  };
  for (const Case &c : cases) {
    URLData *data = nullptr;
    ASSERT_EQ(URL_NewData(c.text, &data), 0);
    char out[URL_TEXT_SIZE];
    ASSERT_EQ(URL_DataToCompareURL(data, out), 0);
    EXPECT_STREQ(out, c.key);
    Memory_Delete(data);
  }
}

}  // namespace
