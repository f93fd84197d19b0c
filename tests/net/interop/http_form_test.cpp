// Multipart form posts to a real werkzeug application that echoes the form
// it parsed: text and stream items arrive as sent, also when the caller
// writes the stream data itself between the progress stops; a quote in a
// parameter cannot add a parameter; a short source is an error.
#include <fwsdk/HTTPc.h>
#include <fwsdk/OS.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "net/http_fixture.h"
#include "peers/real_peers.h"

namespace {

using fwpeers::SuitePeer;

// A parameter list in one block, as NameValue_ParseString makes them.
NameValue *parameters(const std::vector<std::pair<std::string, std::string>> &pairs) {
  // The block holds one NameValue more than there are pairs, then the strings, with 2 bytes a pair
  // for the two ending NULs. For {"name", "title"} that is two entries and 4 + 5 + 2 = 11 bytes of
  // text.
  size_t size = (pairs.size() + 1) * sizeof(NameValue);
  for (const auto &pair : pairs) size += pair.first.size() + pair.second.size() + 2;
  // The loop below never writes the entry after the last pair. It keeps its zeros and so marks the
  // end of the list.
  auto *list = static_cast<NameValue *>(Memory_NewZero(size));
  char *text = reinterpret_cast<char *>(list + pairs.size() + 1);
  for (size_t i = 0; i < pairs.size(); ++i) {
    // strcpy returns its destination, so the entry points into the block itself and one release
    // frees the list with its strings. The step of size() + 1 passes the NUL.
    list[i].name = std::strcpy(text, pairs[i].first.c_str());
    text += pairs[i].first.size() + 1;
    list[i].value = std::strcpy(text, pairs[i].second.c_str());
    text += pairs[i].second.size() + 1;
  }
  return list;
}

// The returned item holds raw pointers, so a copy shares the same allocations. Just one of the
// copies may be emptied, which here is the one put into a Form.
HTTPFormData text_item(const std::vector<std::pair<std::string, std::string>> &pairs,
                       const std::string &text) {
  HTTPFormData item;
  HTTPFormData_Init(&item);
  item.parameter_count = static_cast<int>(pairs.size());
  item.parameters = parameters(pairs);
  item.text = static_cast<char *>(Memory_New(text.size() + 1));
  std::strcpy(item.text, text.c_str());
  return item;
}

// The stated length is separate from the data, so a test can state more than the stream holds: 5
// for an empty stream that the caller fills itself, or 100 for a source of ten bytes.
HTTPFormData stream_item(const std::string &name, const std::string &file, const std::string &data,
                         uint64_t stated_length) {
  HTTPFormData item;
  HTTPFormData_Init(&item);
  item.parameter_count = 2;
  item.parameters = parameters({{"name", name}, {"filename", file}});
  const char type[] = "application/octet-stream";
  // sizeof counts the ending NUL of the array, so the strcpy below fits exactly.
  item.content_type = static_cast<char *>(Memory_New(sizeof type));
  std::strcpy(item.content_type, type);
  item.kind = HTTPFormData_Stream;
  item.stream = MemoryStream_New(static_cast<uint32_t>(data.size()), data.data());
  item.stream_length = stated_length;
  return item;
}

// Owns the items pushed into it and empties them once, at its end. A copy of a Form would empty
// the same pointers again, so pass it by reference. The tests declare it before the connection, so
// it is destroyed after the connection that used its streams.
struct Form {
  std::vector<HTTPFormData> items;
  ~Form() {
    for (HTTPFormData &item : items) HTTPFormData_Empty(&item);
  }
  int count() const { return static_cast<int>(items.size()); }
};

// The answer: the message text when the client took the body as one, else
// the body stream.
std::string answer(HTTPc *http, Stream *body) {
  // A std::string must not be built from a null pointer, so no message counts as empty text.
  const char *message = HTTPc_GetMessageText(http);
  std::string text = message != nullptr ? message : "";
  return text + httptest::read_body(body);
}

class HttpForm : public ::testing::Test {
 protected:
  // One echo server serves the whole suite, as starting one for each test would be slow.
  static void SetUpTestSuite() {
    echo_.start([] { return fwpeers::start_form_echo(); });
  }
  static void TearDownTestSuite() { echo_.stop(); }
  // A fatal failure here keeps the test body from running, so port() is not asked of a server that
  // did not start.
  void SetUp() override { ASSERT_TRUE(echo_.ready()); }
  static int port() { return echo_->port(); }
  static SuitePeer echo_;
};
SuitePeer HttpForm::echo_;

TEST_F(HttpForm, ArrivesAsTheFormSent) {
  std::string binary;
  // 37 is odd, so the values run through all of 0 to 127 every 128 bytes (0, 37, 74, 111, 20,
  // ...). The data therefore holds NUL, CR, LF and quotes, which must not end the part early.
  for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 37) & 0x7F);
  Form form;
  form.items.push_back(text_item({{"name", "title"}}, "hello world"));
  form.items.push_back(stream_item("upload", "data.bin", binary, binary.size()));
  form.items.push_back(text_item({{"name", "note"}}, "line one\r\nline two"));
  httptest::Connection connection(port());
  ASSERT_EQ(connection.opened, Err_None);
  ServerReply reply{};
  Stream *body = nullptr;
  ASSERT_EQ(
      HTTPc_PostForm(connection.http, "/form", form.count(), form.items.data(), &reply, &body),
      Err_None);
  EXPECT_EQ(reply.reply_code, 200);
  std::string json = answer(connection.http, body);
  // The searches depend on the exact spacing of the JSON the server prints. In the note below, the
  // doubled backslashes match CR LF as JSON escapes them.
  EXPECT_NE(json.find("\"title\": [\"hello world\"]"), std::string::npos)
      << json.substr(json.size() - 200);
  EXPECT_NE(json.find("\"note\": [\"line one\\r\\nline two\"]"), std::string::npos)
      << json.substr(json.size() - 200);
  EXPECT_NE(json.find("\"filename\": \"data.bin\""), std::string::npos);
  // The stream item is checked by its file name and size; its bytes are not compared here.
  EXPECT_NE(json.find("\"size\": " + std::to_string(binary.size())), std::string::npos);
  EXPECT_NE(json.find("\"content_type\": \"multipart/form-data; boundary=------"),
            std::string::npos)
      << json.substr(0, 200);
  EXPECT_NE(json.find("\"method\": \"POST\""), std::string::npos);
}

TEST_F(HttpForm, TheCallerWritesStreamDataAtTheProgressStops) {
  Form form;
  form.items.push_back(text_item({{"name", "a"}}, "first"));
  // The stream is empty but 5 bytes are stated, so the caller has to supply them at the stop.
  form.items.push_back(stream_item("one", "one.txt", "", 5));
  form.items.push_back(text_item({{"name", "b"}}, "second"));
  form.items.push_back(stream_item("two", "two.txt", "", 3));
  httptest::Connection connection(port());
  ASSERT_EQ(connection.opened, Err_None);
  // No stop has the number -1, so the checks below see that the calls really set it.
  int progress = -1;
  Stream *stream = nullptr;
  ASSERT_EQ(HTTPc_StartPostForm(connection.http, "/form", form.count(), form.items.data(),
                                &progress, &stream),
            Err_None);
  // The stop is the index of the stream item that waits for its data: item 0 is sent, item 1 is
  // next. Exactly its stated length must be written before the form goes on.
  EXPECT_EQ(progress, 1);
  ASSERT_EQ(Stream_WriteSync(stream, 5, "hello", nullptr), Err_None);
  ServerReply reply{};
  Stream *body = nullptr;
  ASSERT_EQ(
      HTTPc_EndPostForm(connection.http, form.count(), form.items.data(), &progress, &reply, &body),
      Err_None);
  // This call sent the text item 2 and stopped at stream item 3. There is no reply yet, hence the
  // null body, and the next write goes to the same stream as the first.
  EXPECT_EQ(progress, 3);
  EXPECT_EQ(body, nullptr);
  ASSERT_EQ(Stream_WriteSync(stream, 3, "xyz", nullptr), Err_None);
  ASSERT_EQ(
      HTTPc_EndPostForm(connection.http, form.count(), form.items.data(), &progress, &reply, &body),
      Err_None);
  // 4 is the item count: nothing is left to send, and the reply has been read.
  EXPECT_EQ(progress, 4);
  EXPECT_EQ(reply.reply_code, 200);
  std::string json = answer(connection.http, body);
  EXPECT_NE(json.find("\"a\": [\"first\"], \"b\": [\"second\"]"), std::string::npos) << json;
  EXPECT_NE(json.find("\"data\": \"hello\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"data\": \"xyz\""), std::string::npos) << json;
}

// A '"' in a parameter value would end the quotes and start a parameter of
// the value's choosing; CR LF would start a header. Both are encoded.
TEST_F(HttpForm, QuotesAndLineBreaksInParametersCannotAddParameters) {
  Form form;
  // Sent raw, this would read name="x"; name="injected" and the server could take the second name.
  form.items.push_back(text_item({{"name", "x\"; name=\"injected"}}, "v1"));
  form.items.push_back(text_item({{"name", "y\r\nContent-Type: text/evil"}}, "v2"));
  httptest::Connection connection(port());
  ASSERT_EQ(connection.opened, Err_None);
  ServerReply reply{};
  Stream *body = nullptr;
  ASSERT_EQ(
      HTTPc_PostForm(connection.http, "/form", form.count(), form.items.data(), &reply, &body),
      Err_None);
  std::string json = answer(connection.http, body);
  // The encoded name has %22 before injected, not a quote, so this search finds the word only if
  // it became a name of its own.
  EXPECT_EQ(json.find("\"injected\""), std::string::npos) << json;
  EXPECT_NE(json.find("x%22; name=%22injected"), std::string::npos) << json;
  EXPECT_NE(json.find("y%0D%0AContent-Type: text/evil"), std::string::npos) << json;
}

TEST_F(HttpForm, ASourceShorterThanItsLengthIsAnError) {
  Form form;
  // The stream holds 10 of the 100 bytes stated.
  form.items.push_back(stream_item("short", "s.bin", "only ten b", 100));
  httptest::Connection connection(port());
  ASSERT_EQ(connection.opened, Err_None);
  ServerReply reply{};
  Stream *body = nullptr;
  EXPECT_EQ(
      HTTPc_PostForm(connection.http, "/form", form.count(), form.items.data(), &reply, &body),
      Err_Ended);
  // A plain post checks its source the same way.
  Stream *source = MemoryStream_New(4, "abcd");
  uint64_t sent = 0;
  // This runs on the connection whose form post has just failed, so it also needs that connection
  // to be usable again. The source ends after 4 of the 10 bytes, and the count of sent bytes says
  // so.
  EXPECT_EQ(HTTPc_Post(connection.http, "/raw", 10, source, &sent, &reply, &body), Err_Ended);
  EXPECT_EQ(sent, 4u);
  Stream_Delete(source);
  // The connection serves the next request (a form the server reads: one
  // that is not read makes the server reset the connection).
  Stream *whole = MemoryStream_New(4, "k=vv");
  // Without this type the server would not parse k=vv as a form field.
  ASSERT_EQ(HTTPc_SetStringAttribute(connection.http, HTTPAttribute_ContentType,
                                     "application/x-www-form-urlencoded"),
            Err_None);
  EXPECT_EQ(HTTPc_Post(connection.http, "/raw", 4, whole, &sent, &reply, &body), Err_None);
  EXPECT_EQ(reply.reply_code, 200);
  std::string json = answer(connection.http, body);
  EXPECT_NE(json.find("\"form\": {\"k\": [\"vv\"]}"), std::string::npos) << json;
  EXPECT_NE(json.find("\"path\": \"/raw\""), std::string::npos) << json;
  Stream_Delete(whole);
}

}  // namespace
