/*
 * Parses text into an array of name and value pairs and then looks pairs up by name. The array
 * ends with a pair whose name is null, which is how the walk below finds its end. An empty result
 * is a null list, and the lookups accept that as well.
 */
#include <fwsdk/NameValue.h>
#include <fwsdk/OS.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A value of "<null>" stands for a NULL value.
using Pairs = std::vector<std::pair<std::string, std::string>>;

struct ParseCase {
  const char *text;
  Pairs expected;
};

void PrintTo(const ParseCase &c, std::ostream *out) { *out << '"' << c.text << '"'; }

class NameValueParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(NameValueParse, SplitsPairsOutsideQuotes) {
  const ParseCase &c = GetParam();
  // The junk pointer and the count of -1 show that the call sets both outputs even when it finds
  // no pairs.
  NameValue *list = reinterpret_cast<NameValue *>(1);
  int count = -1;
  ASSERT_EQ(NameValue_ParseString(c.text, '=', ';', "\"\"", " ", &count, &list), Err_None);
  ASSERT_EQ(count, static_cast<int>(c.expected.size()));
  if (c.expected.empty()) {
    EXPECT_EQ(list, nullptr);
    return;
  }
  ASSERT_NE(list, nullptr);
  Pairs got;
  for (const NameValue *pair = list; pair->name != nullptr; ++pair)
    got.emplace_back(pair->name, pair->value != nullptr ? pair->value : "<null>");
  EXPECT_EQ(list[count].value, nullptr);
  EXPECT_EQ(got, c.expected);
  Memory_Delete(list);  // one block holds the pairs and the texts
}

// Only the first separator splits, so "k=v=w" gives the value "v=w", and quotes stay in the text.
// "b" without a separator has a null value, while "name=" has an empty one. Empty pieces are
// dropped, but a piece holding just a space counts as a pair with an empty name.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameValueParse,
    ::testing::Values(
        ParseCase{"a = 1; b ; c=\"x;y\"", {{"a", "1"}, {"b", "<null>"}, {"c", "\"x;y\""}}},
        ParseCase{";;a=1;;", {{"a", "1"}}}, ParseCase{"k=v=w", {{"k", "v=w"}}},
        ParseCase{"\"a=b\"=c", {{"\"a=b\"", "c"}}}, ParseCase{"name=", {{"name", ""}}},
        ParseCase{" ; ", {{"", "<null>"}, {"", "<null>"}}},
        ParseCase{"a=\"open;b=2", {{"a", "\"open;b=2"}}},  // an unclosed quote runs on
        ParseCase{"", {}}, ParseCase{";;;", {}}));

TEST(NameValue, NullTextAndNoCountGiveAnEmptyList) {
  NameValue *list = reinterpret_cast<NameValue *>(1);
  int count = -1;
  EXPECT_EQ(NameValue_ParseString(nullptr, '=', ';', nullptr, nullptr, &count, &list), Err_None);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(NameValue_ParseString("x:1,y", ':', ',', nullptr, nullptr, nullptr, &list), Err_None);
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(NameValue_FindValue(list, "x"), "1");
  // The value lookup returns null both for a missing name and for a name without a value. Only the
  // pair lookup tells the two apart.
  EXPECT_EQ(NameValue_FindPair(list, "y"), &list[1]);
  EXPECT_EQ(NameValue_FindValue(list, "y"), nullptr);
  Memory_Delete(list);
}

TEST(NameValue, FindMatchesTheFirstPairByNameWithOrWithoutCase) {
  NameValue *list = nullptr;
  ASSERT_EQ(
      NameValue_ParseString("Host=a; host=b; Port=21", '=', ';', nullptr, " ", nullptr, &list),
      Err_None);
  // The exact search passes over "Host" and finds b, whereas the search that ignores case stops at
  // "Host" and gives a.
  EXPECT_STREQ(NameValue_FindValue(list, "host"), "b");
  EXPECT_STREQ(NameValue_FindValueInsensitive(list, "HOST"), "a");
  EXPECT_EQ(NameValue_FindValue(list, "PORT"), nullptr);
  EXPECT_EQ(NameValue_FindPairInsensitive(list, "PORT"), &list[2]);
  EXPECT_EQ(NameValue_FindPair(list, "missing"), nullptr);
  EXPECT_EQ(NameValue_FindValue(nullptr, "host"), nullptr);
  EXPECT_EQ(NameValue_FindPairInsensitive(nullptr, "host"), nullptr);
  Memory_Delete(list);
}

}  // namespace
