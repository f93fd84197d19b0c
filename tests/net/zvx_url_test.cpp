// zvx URLs: resolving the wrapped URL from its options and splitting the
// post data into form items.
#include <fwsdk/OS.h>
#include <fwsdk/URL.h>
#include <fwsdk/ZVXURL.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The fields borrow the literals passed in, so the record is not for Memory_Delete. User, password
// and host are fixed so that tests can check they pass through unchanged.
URLData record(const char *scheme, int port, const char *path) {
  URLData data{};
  data.scheme = const_cast<char *>(scheme);
  data.user = const_cast<char *>("u");
  data.password = const_cast<char *>("pw");
  data.host = const_cast<char *>("host.example");
  data.port = port;
  data.path = const_cast<char *>(path);
  return data;
}

// Keeps a null apart from an empty text in comparisons; building a std::string from null would be
// undefined.
std::string text_or_null(const char *text) { return text != nullptr ? text : "(null)"; }

TEST(ZVXURL, IsZVXByScheme) {
  URLData zvx = record("ZVX", 0, "/f");
  URLData http = record("http", 80, "/f");
  URLData none = record(nullptr, 0, "/f");
  EXPECT_EQ(1, ZVXURL_IsZVX(&zvx));
  EXPECT_EQ(0, ZVXURL_IsZVX(&http));
  EXPECT_EQ(0, ZVXURL_IsZVX(&none));
}

// The path carries the request as path##options?post: "/f##protocol=http,action=up?a=1#x" gives
// path "/f", protocol http, upload 1 and post data "a=1#x". Quoted separators do not split, and a
// '#' after the '?' belongs to the data. For other known schemes the record is copied as it is,
// "##" included.
TEST(ZVXURL, ParseResolvesTheWrappedURL) {
  struct Case {
    const char *name;
    const char *scheme;
    int port;
    const char *path;
    Err expected;
    const char *resolved_scheme;
    const char *resolved_path;
    int resolved_port;
    // Set by action=up or by an upload scheme such as httpsu. With ftp or qrt, action=up also
    // changes the scheme to ftpu; with http the scheme stays and this value alone tells.
    int upload;
    const char *post;  // "(null)" for none
  } cases[] = {
      {"http upload with post data", "zvx", 0, "/f##protocol=http,action=up?a=1#x", Err_None,
       "http", "/f", 80, 1, "a=1#x"},
      {"ftp upload becomes ftpu", "zvx", 0, "/f##protocol=ftp,action=up", Err_None, "ftpu", "/f",
       21, 1, "(null)"},
      {"qrt upload becomes ftpu, names in any case", "zvx", 0, "/d/f##Protocol=QRT,ACTION=Up?p#d",
       Err_None, "ftpu", "/d/f", 21, 1, "p#d"},
      {"ftp download stays ftp", "zvx", 0, "/f##protocol=ftp", Err_None, "ftp", "/f", 21, 0,
       "(null)"},
      {"upload scheme sets upload", "zvx", 0, "/f##protocol=httpsu", Err_None, "httpsu", "/f", 443,
       1, "(null)"},
      {"quoted protocol value", "zvx", 0, "/f##protocol=\"https\"", Err_None, "https", "/f", 443, 0,
       "(null)"},
      {"quoted '#', '?' and ',' in options", "zvx", 0, "/f##protocol=http,name=\"a,b?c##d\"?x=1#y",
       Err_None, "http", "/f", 80, 0, "x=1#y"},
      {"quoted marker in the path", "zvx", 0, "/\"a##b\"##protocol=http", Err_None, "http",
       "/\"a##b\"", 80, 0, "(null)"},
      {"'?' with nothing after it", "zvx", 0, "/f##protocol=http?", Err_None, "http", "/f", 80, 0,
       "(null)"},
      {"given port kept", "zvx", 8080, "/f##protocol=http", Err_None, "http", "/f", 8080, 0,
       "(null)"},
      {"unknown protocol", "zvx", 0, "/f##protocol=gopher,action=up", Err_Invalid, "", "", 0, 0,
       "(null)"},
      {"protocol naming a host too", "zvx", 0, "/+##protocol=ftp://other.example", Err_Invalid, "",
       "", 0, 0, "(null)"},
      {"protocol with a blank", "zvx", 0, "/f##protocol=\"ftp x\"", Err_Invalid, "", "", 0, 0,
       "(null)"},
      {"other scheme is copied", "ftpu", 2121, "/up/x", Err_None, "ftpu", "/up/x", 2121, 1,
       "(null)"},
      {"other download scheme", "http", 80, "/a##protocol=ftp", Err_None, "http",
       "/a##protocol=ftp", 80, 0, "(null)"},
      {"unknown scheme", "gopher", 70, "/f", Err_Invalid, "", "", 0, 0, "(null)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    URLData in = record(c.scheme, c.port, c.path);
    // These starting values match no expected result, so outputs left unwritten would show, on
    // failure too: there upload is 0 and both pointers are null.
    int upload = -1;
    URLData *resolved = &in;  // must be overwritten
    char *post = reinterpret_cast<char *>(&in);
    ASSERT_EQ(c.expected, ZVXURL_Parse(&in, &upload, &resolved, &post));
    EXPECT_EQ(c.upload, upload);
    EXPECT_EQ(c.post, text_or_null(post));
    if (c.expected != Err_None) {
      EXPECT_EQ(nullptr, resolved);
      continue;
    }
    ASSERT_NE(nullptr, resolved);
    EXPECT_STREQ(c.resolved_scheme, resolved->scheme);
    EXPECT_STREQ(c.resolved_path, resolved->path);
    // Port 0 on the zvx record takes the default of the resolved scheme, 80 for http; a port
    // given, such as 8080, is kept.
    EXPECT_EQ(c.resolved_port, resolved->port);
    EXPECT_STREQ("host.example", resolved->host);
    EXPECT_STREQ("u", resolved->user);
    EXPECT_STREQ("pw", resolved->password);
    // Both results are the caller's to free. post is null in some rows and is passed on all the
    // same.
    Memory_Delete(resolved);
    Memory_Delete(post);
    // Without the optional outputs only upload is given.
    upload = -1;
    EXPECT_EQ(Err_None, ZVXURL_Parse(&in, &upload, nullptr, nullptr));
    EXPECT_EQ(c.upload, upload);
  }
}

TEST(ZVXURL, ParseTakesAParsedURLText) {
  URLData *url = nullptr;
  // The URL parser does not cut the path at '#' or '?', so the options and post data arrive in it
  // whole. The zvx port defaults to 0, which resolving turns into 80 and formatting then drops.
  ASSERT_EQ(Err_None, URL_NewData("zvx://host.example/f##protocol=http,action=up?a=1#x", &url));
  int upload = 0;
  URLData *resolved = nullptr;
  char *post = nullptr;
  ASSERT_EQ(Err_None, ZVXURL_Parse(url, &upload, &resolved, &post));
  char text[URL_TEXT_SIZE];
  ASSERT_EQ(Err_None, URL_FromData(resolved, text));
  EXPECT_STREQ("http://host.example/f", text);
  EXPECT_EQ(1, upload);
  EXPECT_STREQ("a=1#x", post);
  Memory_Delete(post);
  Memory_Delete(resolved);
  Memory_Delete(url);
}

using Pairs = std::vector<std::pair<std::string, std::string>>;
struct Item {
  Pairs parameters;
  std::string text;
  bool operator==(const Item &other) const {
    return parameters == other.parameters && text == other.text;
  }
};

// Copies the texts into strings, so the item stays usable after HTTPFormData_Empty. A value can be
// null but a name cannot: it goes straight into a std::string.
Item item_of(const HTTPFormData &data) {
  Item item;
  for (int i = 0; i < data.parameter_count; ++i)
    item.parameters.emplace_back(data.parameters[i].name, text_or_null(data.parameters[i].value));
  item.text = text_or_null(data.text);
  return item;
}

// Pieces are split at ',', and each needs a '#' between its '+'-separated parameters and its data;
// "a=1,b=2#x" yields one item, since "a=1" has none. Quotes shield both signs.
TEST(ZVXURL, ParseListMakesOneTextItemPerPiece) {
  // 4 characters plus ZVXURL_POST_DATA_MAX - 4, exactly the limit.
  const std::string longest = "a=1#" + std::string(ZVXURL_POST_DATA_MAX - 4, 'd');
  struct Case {
    const char *name;
    std::string post;
    std::vector<Item> expected;
  } cases[] = {
      {"two items",
       "a=1+b=2#hello,c=3#world",
       {{{{"a", "1"}, {"b", "2"}}, "hello"}, {{{"c", "3"}}, "world"}}},
      {"a piece without '#' is skipped", "a=1,b=2#x", {{{{"b", "2"}}, "x"}}},
      {"quoted ',' and '#'", "name=\"x,y#z\"#data", {{{{"name", "x,y#z"}}, "data"}}},
      {"blanks, quotes and '+' trimmed", "+a = 1 +\tb=\"2\" #t", {{{{"a", "1"}, {"b", "2"}}, "t"}}},
      {"a name without value", "flag+a=1#t", {{{{"flag", "(null)"}, {"a", "1"}}, "t"}}},
      {"data only", "#only data", {{{}, "only data"}}},
      {"empty data", "a=1#", {{{{"a", "1"}}, ""}}},
      {"data keeps further '#'", "a=1#x#y", {{{{"a", "1"}}, "x#y"}}},
      {"nothing", "", {}},
      {"longest post data", longest, {{{{"a", "1"}}, longest.substr(4)}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int count = -1;
    // A null array asks for the count, which tells how many items the second call fills.
    ASSERT_EQ(Err_None, ZVXURL_ParseList(c.post.c_str(), &count, nullptr));
    ASSERT_EQ(static_cast<int>(c.expected.size()), count);
    // One spare element gives data() something to point to in the empty row; a null there would
    // turn the call into a count.
    std::vector<HTTPFormData> items(c.expected.size() + 1);
    count = -1;
    ASSERT_EQ(Err_None, ZVXURL_ParseList(c.post.c_str(), &count, items.data()));
    // Has to stop the test on a mismatch, as count bounds the index into c.expected below.
    ASSERT_EQ(static_cast<int>(c.expected.size()), count);
    for (int i = 0; i < count; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(HTTPFormData_Text, items[i].kind);
      EXPECT_EQ(nullptr, items[i].content_type);
      EXPECT_TRUE(c.expected[i] == item_of(items[i])) << item_of(items[i]).text;
      HTTPFormData_Empty(&items[i]);
    }
  }
}

TEST(ZVXURL, ParseListRefusesPostDataLongerThanItsCopy) {
  // One character over the limit: 4 + ZVXURL_POST_DATA_MAX - 3.
  std::string too_long = "a=1#" + std::string(ZVXURL_POST_DATA_MAX - 3, 'd');
  HTTPFormData item;
  // Without this item would be uninitialised and the last check on its text would mean nothing.
  HTTPFormData_Init(&item);
  int count = -1;
  EXPECT_EQ(Err_Exceed, ZVXURL_ParseList(too_long.c_str(), &count, nullptr));
  EXPECT_EQ(0, count);
  count = -1;
  EXPECT_EQ(Err_Exceed, ZVXURL_ParseList(too_long.c_str(), &count, &item));
  EXPECT_EQ(0, count);
  EXPECT_EQ(nullptr, item.text);
}

}  // namespace
