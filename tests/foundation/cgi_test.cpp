// CGI form data: form decoding and encoding, and the name/value lists of
// query strings, cookies and POST bodies read from a stream (a scripted
// stream, an endless one, and the process's standard input fed by a pipe).
#include <fwsdk/CGI.h>
#include <fwsdk/OS.h>
#include <fwsdk/URL.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "foundation/test_streams.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The list as pairs; a value-less pair shows as "(none)".
Pairs pairs_of(const NameValue *list) {
  Pairs out;
  // An entry with a null name ends the list, and a null list gives no pairs at all, so a test that
  // cares about the difference has to look at the pointer itself.
  for (; list != nullptr && list->name != nullptr; ++list)
    out.emplace_back(list->name, list->value != nullptr ? list->value : "(none)");
  return out;
}

// The returned length counts the final zero: "x y!" has 4 characters and gives 5. In "%2b+%2B"
// just the bare plus becomes a blank, since blanks are put in before escapes are decoded; the
// other order would turn the decoded pluses into blanks too. Broken escapes such as "%zz" stay as
// text, and "%00" leaves nothing behind, so the result cannot end early.
TEST(CGIText, UnescapeTurnsPlusIntoBlankThenDecodesEscapes) {
  struct Case {
    const char *text;
    const char *decoded;
  };
  const Case cases[] = {
      {"x+y%21", "x y!"}, {"%2b+%2B", "+ +"}, {"a%zz%4", "a%zz%4"}, {"", ""}, {"%41%00b", "Ab"},
  };
  for (const Case &c : cases) {
    char out[64];
    int length = CGI_StringUnescape(c.text, out);
    EXPECT_STREQ(c.decoded, out) << c.text;
    EXPECT_EQ(static_cast<int>(std::strlen(c.decoded)) + 1, length) << c.text;
  }
  // Source and target may be the same buffer, because decoding does not make a text longer: the 7
  // characters here become 5.
  char in_place[] = "a+b%3dc";
  CGI_StringUnescape(in_place, in_place);
  EXPECT_STREQ("a b=c", in_place);
}

TEST(CGIText, EscapeKeepsGivenCharactersAndDecodesBack) {
  struct Case {
    const char *text;
    const char *keep;
    const char *escaped;
  };
  // The middle column lists characters to leave alone. A blank in it has its own meaning: blanks
  // are then written as '+', where a null list gives "%20". Hex digits come out in lower case.
  const Case cases[] = {
      {"a b", nullptr, "a%20b"}, {"a b&c", " ", "a+b%26c"},      {"1+1=2", " ", "1%2b1%3d2"},
      {"1+1", "+", "1+1"},       {"path/x y", "/ ", "path/x+y"},
  };
  for (const Case &c : cases) {
    char out[URL_TEXT_SIZE];
    // Unlike the decoder, the encoder returns the length without the final zero, 5 for "a%20b".
    EXPECT_EQ(static_cast<int>(std::strlen(c.escaped)), CGI_StringEscape(c.text, c.keep, out))
        << c.text;
    EXPECT_STREQ(c.escaped, out) << c.text;
    // A '+' kept as it is would come back as a blank, "1+1" as "1 1", so such cases have no round
    // trip to check.
    if (c.keep == nullptr || std::strchr(c.keep, '+') == nullptr) {
      char back[URL_TEXT_SIZE];
      CGI_StringUnescape(out, back);
      EXPECT_STREQ(c.text, back) << "round trip of " << c.text;
    }
  }
}

TEST(CGIText, EscapeRefusesWhatDoesNotFit) {
  char out[URL_TEXT_SIZE];
  // 400 '+' fit as text but not as 1,200 escaped characters.
  std::string pluses(400, '+');
  EXPECT_EQ(-Err_Exceed, CGI_StringEscape(pluses.c_str(), " ", out));
  // A refused text leaves an empty string, not the part that did fit.
  EXPECT_STREQ("", out);
  // With blanks kept, each one takes a single '+', so this finds the exact edge: 1,023 characters
  // fit and 1,024 do not.
  std::string blanks(1023, ' ');
  EXPECT_EQ(1023, CGI_StringEscape(blanks.c_str(), " ", out));
  EXPECT_EQ(std::string(1023, '+'), out);
  EXPECT_EQ(-Err_Exceed, CGI_StringEscape((blanks + " ").c_str(), " ", out));
}

TEST(CGILists, QueryStringsAndCookiesAreSplitAndDecoded) {
  struct Case {
    const char *text;
    bool cookies;
    Pairs expected;
  };
  // Only the first '=' splits a pair and '&' means nothing in cookies, hence the last row's value
  // "1&b=2". A name without '=' gets a null value, and the empty pieces of "&&" give no pair.
  const Case cases[] = {
      {"a=1&b=x+y%21", false, {{"a", "1"}, {"b", "x y!"}}},
      // Quotes protect separators and lose one level; escaped separators
      // are decoded after the split; blanks around names and values go.
      {" q = \"a&b=c\" &n=%22v%22&%26k=%3D&flag&&",
       false,
       {{"q", "a&b=c"}, {"n", "v"}, {"&k", "="}, {"flag", "(none)"}}},
      {"sid=abc; theme=dark%20blue;  last = \"x;y\" ",
       true,
       {{"sid", "abc"}, {"theme", "dark blue"}, {"last", "x;y"}}},
      {"a=1&b=2", true, {{"a", "1&b=2"}}},
  };
  for (const Case &c : cases) {
    // The junk start value shows that the call sets the list itself; a null here would hide a
    // result that was left unset.
    NameValue *list = reinterpret_cast<NameValue *>(1);
    Err result = c.cookies ? CGI_ParseCookies(c.text, &list) : CGI_ParseQueryString(c.text, &list);
    EXPECT_EQ(0, result) << c.text;
    EXPECT_EQ(c.expected, pairs_of(list)) << c.text;
    // The caller owns the list and gives it back with this one call.
    Memory_Delete(list);
  }
  // Null and empty texts count as success, and the result is a null pointer, not a list with only
  // its end entry.
  NameValue *list = reinterpret_cast<NameValue *>(1);
  EXPECT_EQ(0, CGI_ParseQueryString(nullptr, &list));
  EXPECT_EQ(nullptr, list);
  list = reinterpret_cast<NameValue *>(1);
  EXPECT_EQ(0, CGI_ParseCookies(nullptr, &list));
  EXPECT_EQ(nullptr, list);
  EXPECT_EQ(0, CGI_ParseQueryString("", &list));
  EXPECT_EQ(nullptr, list);
}

// A stream that serves "a=1&" without end.
struct EndlessStream {
  // This has to stay the first member: the methods get a Stream pointer and cast it back to the
  // whole object.
  Stream header;
  uint64_t served = 0;

  static Err read(Stream *stream, uint32_t n, void *buffer, uint32_t *count) {
    auto *self = reinterpret_cast<EndlessStream *>(stream);
    auto *out = static_cast<char *>(buffer);
    // Counting from the bytes served so far keeps the pattern whole over any split: after a read
    // of 3 bytes the next one starts with '&'.
    for (uint32_t i = 0; i < n; ++i) out[i] = "a=1&"[(self->served + i) % 4];
    self->served += n;
    *count = n;
    return Err_None;
  }
  // Stream_Delete ends up here, so the object must come from new, as it does in create.
  static void destroy(Stream *stream) { delete reinterpret_cast<EndlessStream *>(stream); }
  static EndlessStream *create() {
    // The table is static because its address goes into Stream_Init and the stream is used after
    // create has returned.
    static const StreamMethodTable table = {destroy, read, nullptr, nullptr, nullptr};
    auto *self = new EndlessStream;
    Stream_Init(FWSDK_TAG('e', 'n', 'd', 'l'), &table, &self->header);
    return self;
  }
};

// The request is described by environment variables, which the whole process shares. Each test
// therefore starts from a valid form POST without a length and changes what it needs, and TearDown
// clears the variables for the tests that follow.
class CGIPost : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("REQUEST_METHOD", "POST", 1);
    ::setenv("CONTENT_TYPE", "application/x-www-form-urlencoded", 1);
    ::unsetenv("CONTENT_LENGTH");
  }
  void TearDown() override {
    ::unsetenv("REQUEST_METHOD");
    ::unsetenv("CONTENT_TYPE");
    ::unsetenv("CONTENT_LENGTH");
    Memory_Delete(list_);
  }
  // Parses a body served in chunks (3 bytes unless it is large).
  Err parse(const std::string &body, int *reads = nullptr) {
    // Chunks of 3 bytes cut through names and escapes, so "a=1&b=2" arrives as "a=1", "&b=" and
    // "2"; large bodies use big chunks to keep the number of reads low.
    size_t chunk = body.size() > 4096 ? 65536 : 3;
    fwtest::ScriptStream *source = fwtest::ScriptStream::create(fwtest::chunked(body, chunk));
    // The list of an earlier parse is freed before the junk value overwrites the pointer; tests
    // call parse several times.
    Memory_Delete(list_);
    list_ = reinterpret_cast<NameValue *>(1);
    Err result = CGI_ParsePOST(source->stream(), &list_);
    // The counter lives in the stream object, so it is copied before the stream is deleted.
    if (reads != nullptr) *reads = source->reads;
    Stream_Delete(source->stream());
    return result;
  }
  NameValue *list_ = nullptr;
};

TEST_F(CGIPost, ReadsTheBodyToItsEndOrByContentLength) {
  // The line end after the last pair is not part of its value, and the quotes around name and
  // value go, while the escaped ones in msg stay.
  ASSERT_EQ(0, parse("name=J.+Doe&msg=%22hi%22+there&\"q\"=\"a&b\"\r\n"));
  EXPECT_EQ((Pairs{{"name", "J. Doe"}, {"msg", "\"hi\" there"}, {"q", "a&b"}}), pairs_of(list_));
  ::setenv("CONTENT_LENGTH", "", 1);
  // An empty CONTENT_LENGTH works like a missing one: the body is read to its end.
  ASSERT_EQ(0, parse("a=1"));
  EXPECT_EQ((Pairs{{"a", "1"}}), pairs_of(list_));
  // Exactly CONTENT_LENGTH bytes are read, the rest left alone.
  ::setenv("CONTENT_LENGTH", "5", 1);
  ASSERT_EQ(0, parse("a=1&b=2"));
  // Five bytes are "a=1&b", which leaves b without a value.
  EXPECT_EQ((Pairs{{"a", "1"}, {"b", "(none)"}}), pairs_of(list_));
  ::setenv("CONTENT_LENGTH", "0", 1);
  ASSERT_EQ(0, parse("a=1"));
  EXPECT_EQ(nullptr, list_);
}

TEST_F(CGIPost, MethodAndTypeAreCheckedBeforeReading) {
  // Starting at -1 tells a count of 0 apart from one that was not filled in.
  int reads = -1;
  ::setenv("REQUEST_METHOD", "GET", 1);
  EXPECT_EQ(Err_Invalid, parse("a=1", &reads));
  EXPECT_EQ(0, reads);
  EXPECT_EQ(nullptr, list_);
  ::setenv("REQUEST_METHOD", "post", 1);
  // The method name is compared with its case, so "post" is not POST.
  EXPECT_EQ(Err_Invalid, parse("a=1"));
  ::unsetenv("REQUEST_METHOD");
  ::setenv("CONTENT_LENGTH", "junk", 1);
  EXPECT_EQ(Err_Invalid, parse("a=1"));
  ::setenv("REQUEST_METHOD", "POST", 1);
  ::setenv("CONTENT_LENGTH", "3", 1);
  ::setenv("CONTENT_TYPE", "multipart/form-data; boundary=x", 1);
  EXPECT_EQ(Err_Unsupported, parse("a=1", &reads));
  EXPECT_EQ(0, reads);
  ::unsetenv("CONTENT_TYPE");
  // A missing type is refused like a foreign one; there is no fallback to form data.
  EXPECT_EQ(Err_Unsupported, parse("a=1"));
}

TEST_F(CGIPost, BadOrHugeContentLengthIsRefusedWithoutReading) {
  // Only plain digits pass, so signs and a leading blank are invalid. Of the large values, 1048577
  // is one above the highest length accepted, 4294967296 would become 0 if cut to 32 bits, and the
  // last one does not fit 64 bits either.
  const struct {
    const char *length;
    Err expected;
  } cases[] = {
      {"12x", Err_Invalid},
      {"-1", Err_Invalid},
      {" 3", Err_Invalid},
      {"+3", Err_Invalid},
      {"1048577", Err_Exceed},
      {"4294967296", Err_Exceed},
      {"99999999999999999999999999", Err_Exceed},
  };
  for (const auto &c : cases) {
    ::setenv("CONTENT_LENGTH", c.length, 1);
    int reads = -1;
    EXPECT_EQ(c.expected, parse("a=1", &reads)) << c.length;
    EXPECT_EQ(0, reads) << c.length;
    EXPECT_EQ(nullptr, list_);
  }
}

TEST_F(CGIPost, StreamErrorsAreReturnedAsTheyCome) {
  // The stream ends before CONTENT_LENGTH bytes, also at the largest length.
  for (const char *length : {"10", "1048576"}) {
    ::setenv("CONTENT_LENGTH", length, 1);
    EXPECT_EQ(Err_Ended, parse("a=1&b=2")) << length;
    // Pairs that did arrive are not handed out when the body is short.
    EXPECT_EQ(nullptr, list_);
  }
  ::unsetenv("CONTENT_LENGTH");
  fwtest::ScriptStream *source =
      fwtest::ScriptStream::create({{Err_None, "a=1&"}, {Err_Fail, "b"}});
  // The parse before left list_ null, so nothing is lost by overwriting it.
  list_ = reinterpret_cast<NameValue *>(1);
  EXPECT_EQ(Err_Fail, CGI_ParsePOST(source->stream(), &list_));
  EXPECT_EQ(nullptr, list_);
  Stream_Delete(source->stream());
}

TEST_F(CGIPost, BodyWithoutLengthIsReadUpToTheLimitOnly) {
  // A body of exactly the limit is read whole.
  std::string body = "k=";
  // The name and '=' take 2 bytes, which makes the body exactly CGI_POST_LIMIT long.
  body += std::string(CGI_POST_LIMIT - 2, 'v');
  ASSERT_EQ(0, parse(body));
  ASSERT_EQ(1u, pairs_of(list_).size());
  EXPECT_EQ(CGI_POST_LIMIT - 2, std::strlen(list_[0].value));
  EXPECT_EQ(Err_Exceed, parse(body + "v"));
  EXPECT_EQ(nullptr, list_);
  // A stream that never ends is given up after one byte past the limit.
  EndlessStream *endless = EndlessStream::create();
  list_ = reinterpret_cast<NameValue *>(1);
  EXPECT_EQ(Err_Exceed, CGI_ParsePOST(&endless->header, &list_));
  EXPECT_EQ(nullptr, list_);
  // The one extra byte is needed to tell a body of just the limit from a longer one.
  EXPECT_EQ(CGI_POST_LIMIT + 1, endless->served);
  Stream_Delete(&endless->header);
}

// The body of a real request arrives on standard input: the child's stdin
// is a pipe holding the body, read through the standard-input stream; the
// child reports the pairs on stderr.
void parse_standard_input(const char *body, const char *length) {
  int fds[2];
  // Exit code 2 marks a failed setup, apart from 0 and 1 for the parse result.
  if (::pipe(fds) != 0) _exit(2);
  size_t n = std::strlen(body);
  // The whole body goes into the pipe before anything reads it, so it must be short enough for the
  // pipe to hold.
  if (::write(fds[1], body, n) != static_cast<ssize_t>(n)) _exit(2);
  ::close(fds[1]);
  // The write end is closed by now, so a read past the body finds the end of input instead of
  // waiting for more.
  if (::dup2(fds[0], 0) < 0) _exit(2);
  ::setenv("REQUEST_METHOD", "POST", 1);
  ::setenv("CONTENT_TYPE", "application/x-www-form-urlencoded", 1);
  if (length != nullptr) ::setenv("CONTENT_LENGTH", length, 1);
  Stream *input = StdioStream_New();
  NameValue *list = nullptr;
  Err result = CGI_ParsePOST(input, &list);
  std::string report = "result " + std::to_string(result);
  for (const auto &pair : pairs_of(list)) report += " [" + pair.first + "=" + pair.second + "]";
  std::fprintf(stderr, "%s\n", report.c_str());
  // Leaving through _exit skips the exit handlers of the test program; the report is already out,
  // as stderr does not hold it back in a full buffer.
  _exit(result == Err_None ? 0 : 1);
}

TEST(CGIPostStandardInput, BodyComesFromAPipe) {
  // In this style the child starts the test program afresh instead of going on from a fork of the
  // running one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(parse_standard_input("user=a+b&pw=%26%3D", nullptr), ::testing::ExitedWithCode(0),
              "result 0 \\[user=a b\\] \\[pw=&=\\]");
  // Eight bytes are "user=a+b"; the rest stays in the pipe and must not show up as a pair.
  EXPECT_EXIT(parse_standard_input("user=a+b&pw=x", "8"), ::testing::ExitedWithCode(0),
              "result 0 \\[user=a b\\]\n");
  // Only 6 of the 60 promised bytes come, so the parse fails and no pair follows the number.
  EXPECT_EXIT(parse_standard_input("user=a", "60"), ::testing::ExitedWithCode(1), "result 9\n");
}

}  // namespace
