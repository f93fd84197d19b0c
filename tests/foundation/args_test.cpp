// Option reading over argument lists and argument vectors built in blocks.
#include <fwsdk/Args.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// One ArgIn_Parse result and what ArgIn_GetArg gives right after it
// (nullptr: NULL expected).
struct Step {
  // The code is the option's letter, 0 at the end of the options, or a prefix code that comes
  // before the letters when the prefix differs from the one before: 255 for '-', 254 for '+', 253
  // for '/'.
  int code;
  const char *value;
};

// The arguments hold no program name: reading starts at the first element, so {"file", "-a"} ends
// at once with 0.
struct ParseCase {
  // Becomes the suffix of the generated test's name, so it must be unique among the cases and made
  // of letters, digits or underscores.
  const char *name;
  // A letter followed by ':' takes the next argument as its value, one followed by '_' takes the
  // rest of its own argument, and a bare letter takes none. A letter that is not listed is still
  // returned, as 'z' shows.
  const char *specification;
  std::vector<std::string> arguments;
  std::vector<Step> steps;  // the last one is the 0 that ends the options
  // Everything from the first argument that is neither an option nor a claimed value, in order. A
  // later "-a" stays in here unread.
  std::vector<std::string> remaining;
};

// Makes values comparable as text and keeps std::string from being built from a null pointer. An
// empty value stays "" and so differs from a missing one, which the case with a bare "-c" relies
// on.
std::string show(const char *value) { return value == nullptr ? "(null)" : value; }

// An argument array over owned copies of the texts.
class Arguments {
 public:
  // The pointers are taken only after texts_ is complete. Adding a string later could reallocate
  // the vector and leave array_ pointing at freed characters.
  explicit Arguments(std::vector<std::string> texts) : texts_(std::move(texts)) {
    for (std::string &text : texts_) array_.push_back(text.data());
  }
  // The array has no closing NULL, so the count passed here is its only bound.
  ArgIn *reader(const char *specification) {
    return ArgIn_New(static_cast<int>(array_.size()), array_.data(), specification);
  }

 private:
  std::vector<std::string> texts_;
  std::vector<char *> array_;
};

// Frees the reader and gives the arguments it hands back.
std::vector<std::string> rest_of(ArgIn *argin) {
  // The start value -1 makes the check below fail if ArgIn_Delete leaves both outputs untouched,
  // since then rest is null while count is not 0.
  int count = -1;
  char **rest = nullptr;
  // This ends the reader's life, so it has to be the last call on argin. The remaining texts are
  // copied into strings before returning.
  ArgIn_Delete(argin, &count, &rest);
  EXPECT_EQ(count == 0, rest == nullptr);
  return count > 0 ? std::vector<std::string>(rest, rest + count) : std::vector<std::string>{};
}

class ArgInSequence : public ::testing::TestWithParam<ParseCase> {};

// ArgIn_GetArg is called after every step, also where no value is expected. That call is what
// claims a following value, so leaving it out would change what the next ArgIn_Parse returns.
TEST_P(ArgInSequence, GivesLettersValuesAndTheRest) {
  const ParseCase &c = GetParam();
  Arguments arguments(c.arguments);
  ArgIn *argin = arguments.reader(c.specification);
  ASSERT_NE(argin, nullptr);
  for (size_t i = 0; i < c.steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    EXPECT_EQ(c.steps[i].code, ArgIn_Parse(argin));
    EXPECT_EQ(show(c.steps[i].value), show(ArgIn_GetArg(argin)));
  }
  // Once the options end, further calls keep saying so.
  EXPECT_EQ(0, ArgIn_Parse(argin));
  EXPECT_EQ(c.remaining, rest_of(argin));
}

// In the first case "-a" gives 255 for its prefix and then 'a'. "-b" gives 'b' without a new 255,
// "value" is claimed by ArgIn_GetArg, "-cXYZ" gives 'c' with "XYZ", and "plain" ends the options.
// With "-ab", "/c", "-c" the prefix changes twice, so 253 precedes the first 'c' and 255 the
// second.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgInSequence,
    ::testing::Values(
        ParseCase{"FollowingAndAttachedValues",
                  "ab:c_",
                  {"-a", "-b", "value", "-cXYZ", "plain"},
                  {{255, nullptr}, {'a', nullptr}, {'b', "value"}, {'c', "XYZ"}, {0, nullptr}},
                  {"plain"}},
        ParseCase{"PrefixChangeReadsTheArgumentAgain",
                  "ab",
                  {"-a", "+b"},
                  {{255, nullptr}, {'a', nullptr}, {254, nullptr}, {'b', nullptr}, {0, nullptr}},
                  {}},
        ParseCase{"SeveralLettersAfterOnePrefix",
                  "abc",
                  {"-ab", "/c", "-c"},
                  {{255, nullptr},
                   {'a', nullptr},
                   {'b', nullptr},
                   {253, nullptr},
                   {'c', nullptr},
                   {255, nullptr},
                   {'c', nullptr},
                   {0, nullptr}},
                  {}},
        ParseCase{"FollowingValueMayNotLookLikeAnOption",
                  "a b:",
                  {"-b", "-a", "-b", "/x", "-b"},
                  {{255, nullptr},
                   {'b', nullptr},
                   {'a', nullptr},
                   {'b', nullptr},
                   {253, nullptr},
                   {'x', nullptr},
                   {255, nullptr},
                   {'b', nullptr},
                   {0, nullptr}},
                  {}},
        ParseCase{"AttachedValueEndsTheLetters",
                  "c_a",
                  {"-cab", "-c", "-a"},
                  {{255, nullptr}, {'c', "ab"}, {'c', ""}, {'a', nullptr}, {0, nullptr}},
                  {}},
        ParseCase{"LonePrefixSkippedUnknownLetterGiven",
                  "a",
                  {"-", "-z", "-a", "file", "-a"},
                  {{255, nullptr}, {'z', nullptr}, {'a', nullptr}, {0, nullptr}},
                  {"file", "-a"}},
        ParseCase{
            "FirstArgumentWithoutPrefix", "a", {"file", "-a"}, {{0, nullptr}}, {"file", "-a"}},
        ParseCase{"NoArguments", "a", {}, {{0, nullptr}}, {}}),
    [](const ::testing::TestParamInfo<ParseCase> &info) { return info.param.name; });

// Covers both kinds of value: the attached "XYZ" and the following "next". A second ArgIn_GetArg
// gives NULL each time, and parsing goes on behind the value.
TEST(ArgIn, ValuesAreHandedOutOnce) {
  Arguments arguments({"-cXYZ", "-b", "next", "plain"});
  ArgIn *argin = arguments.reader("b:c_");
  ASSERT_NE(argin, nullptr);
  EXPECT_EQ(255, ArgIn_Parse(argin));
  EXPECT_EQ('c', ArgIn_Parse(argin));
  EXPECT_STREQ("XYZ", ArgIn_GetArg(argin));
  EXPECT_EQ(nullptr, ArgIn_GetArg(argin));
  EXPECT_EQ('b', ArgIn_Parse(argin));
  EXPECT_STREQ("next", ArgIn_GetArg(argin));
  EXPECT_EQ(nullptr, ArgIn_GetArg(argin));
  // The consumed value is not read again.
  EXPECT_EQ(0, ArgIn_Parse(argin));
  EXPECT_EQ(std::vector<std::string>{"plain"}, rest_of(argin));
}

// The letter 'b' alone does not consume "value". The next ArgIn_Parse meets it as a plain argument
// and returns 0, so "-a" is never read as an option.
TEST(ArgIn, UnclaimedFollowingValueStopsTheOptions) {
  // Without ArgIn_GetArg the value stays an argument of its own.
  Arguments arguments({"-b", "value", "-a"});
  ArgIn *argin = arguments.reader("ab:");
  ASSERT_NE(argin, nullptr);
  EXPECT_EQ(255, ArgIn_Parse(argin));
  EXPECT_EQ('b', ArgIn_Parse(argin));
  EXPECT_EQ(0, ArgIn_Parse(argin));
  // The outer parentheses keep the preprocessor from splitting the macro's arguments at the comma
  // inside the braces.
  EXPECT_EQ((std::vector<std::string>{"value", "-a"}), rest_of(argin));
}

// A negative count, or a positive one without an array, gives no reader. A count of 0 needs
// neither array nor specification and gives a reader that ends at once.
TEST(ArgIn, RefusesBadListsAndToleratesNulls) {
  EXPECT_EQ(nullptr, ArgIn_New(-1, nullptr, "a"));
  EXPECT_EQ(nullptr, ArgIn_New(2, nullptr, "a"));
  ArgIn *argin = ArgIn_New(0, nullptr, nullptr);
  ASSERT_NE(argin, nullptr);
  EXPECT_EQ(0, ArgIn_Parse(argin));
  ArgIn_Delete(argin, nullptr, nullptr);
  EXPECT_EQ(0, ArgIn_Parse(nullptr));
  EXPECT_EQ(nullptr, ArgIn_GetArg(nullptr));
}

// Copies the vector's current content without changing it, so a test can call it in the middle of
// building and go on adding. The slot at count is read even for an empty vector, so an array is
// needed there too.
std::vector<std::string> vector_of(ArgOut *argout) {
  int count = -1;
  char **array = ArgOut_GetArg(argout, &count);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.emplace_back(array[i]);
  EXPECT_EQ(nullptr, array[count]) << "no NULL after the last argument";
  return out;
}

TEST(ArgOut, GrowsPastItsFirstSlotsAndEndsWithNull) {
  ArgOut *argout = ArgOut_New(0, 0);
  ASSERT_NE(argout, nullptr);
  std::vector<std::string> expected;
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(0, ArgOut_AddArg(argout, "arg%d-%s", i, "x"));
    expected.push_back("arg" + std::to_string(i) + "-x");
  }
  EXPECT_EQ(expected, vector_of(argout));
  // Many more arguments than one block holds: earlier strings stay intact
  // when new blocks are started.
  for (int i = 20; i < 400; ++i) {
    // The prefix length runs from 0 to 49, so the strings fill the blocks unevenly: i = 49 adds 49
    // letters and "49", i = 50 only "50".
    ASSERT_EQ(0, ArgOut_AddArg(argout, "%s%d", std::string(i % 50, 'q').c_str(), i));
    expected.push_back(std::string(i % 50, 'q') + std::to_string(i));
  }
  EXPECT_EQ(expected, vector_of(argout));
  ArgOut_Delete(argout);
}

// The limit counts the characters without the closing NUL: exactly ArgOut_ArgumentMax of them fit
// and one more gives Err_Exceed.
TEST(ArgOut, ArgumentsUpToTheLimitFitLongerOnesAreRefused) {
  ArgOut *argout = ArgOut_New(16, 2048);
  ASSERT_NE(argout, nullptr);
  std::string longest(ArgOut_ArgumentMax, 'L');
  ASSERT_EQ(0, ArgOut_AddArg(argout, "a"));
  // Needs a block of its own beyond the partly used one.
  ASSERT_EQ(0, ArgOut_AddArg(argout, "%s", longest.c_str()));
  EXPECT_EQ(Err_Exceed, ArgOut_AddArg(argout, "%sX", longest.c_str()));
  // A word that is too long stops the whole call: the short "b" after it is not added either, as
  // the comparison below shows.
  EXPECT_EQ(Err_Exceed, ArgOut_Parse(argout, (longest + "X b").c_str()));
  ASSERT_EQ(0, ArgOut_AddArg(argout, "%s", ""));
  EXPECT_EQ((std::vector<std::string>{"a", longest, ""}), vector_of(argout));
  ArgOut_Delete(argout);
}

TEST(ArgOut, ParseSplitsWordsAndResetReusesTheVector) {
  ArgOut *argout = ArgOut_New(4, 100);
  ASSERT_NE(argout, nullptr);
  // Runs of blanks, tabs and line ends count as one separator, and those at either end give no
  // empty words. A null or blank text succeeds and adds nothing.
  ASSERT_EQ(0, ArgOut_Parse(argout, "  one\ttwo\r\nthree  "));
  ASSERT_EQ(0, ArgOut_Parse(argout, nullptr));
  ASSERT_EQ(0, ArgOut_Parse(argout, " \t\r\n"));
  EXPECT_EQ((std::vector<std::string>{"one", "two", "three"}), vector_of(argout));
  // Each argument is a number padded with zeros to 200 characters, twice the 100 given to
  // ArgOut_New, so the reset has a vector to clear that has grown well past its start.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(0, ArgOut_AddArg(argout, "%0200d", i));
  ArgOut_Reset(argout);
  EXPECT_EQ(std::vector<std::string>{}, vector_of(argout));
  ASSERT_EQ(0, ArgOut_Parse(argout, "again here"));
  EXPECT_EQ((std::vector<std::string>{"again", "here"}), vector_of(argout));
  ArgOut_Reset(argout);
  ArgOut_Reset(argout);
  EXPECT_EQ(std::vector<std::string>{}, vector_of(argout));
  ArgOut_Delete(argout);
  ArgOut_Delete(nullptr);
  ArgOut_Reset(nullptr);
}

}  // namespace
