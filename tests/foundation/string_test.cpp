/*
 * Exercises the SDK's C string functions for copying, searching, tokenizing and number parsing. A
 * typical check calls a function on a local buffer, then compares both the returned number and the
 * text left behind, since the number may be a length, an index or a count depending on the
 * function. Table-driven tests loop over local cases and name the failing input in many of the
 * messages. Tests share no state, but steps inside one test often build on the text left by the
 * step before, so their order matters. Strings returned on the heap are released with
 * Memory_Delete.
 */
#include <fwsdk/OS.h>
#include <fwsdk/String.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// ---- Copy and build ----

TEST(StringCopy, CopyMaxCutsAndReturnsTheSourceLength) {
  struct Case {
    const char *source;
    // The size counts the terminating NUL: size 4 leaves room for "012" and its NUL, and
    // "0123456789" needs 11 to arrive whole.
    int size;
    const char *expected;
  } cases[] = {
      {"0123456789", 4, "012"},
      {"0123456789", 11, "0123456789"},
      {"0123456789", 10, "012345678"},
      {"abc", 1, ""},
      {"", 4, ""},
  };
  for (const Case &c : cases) {
    char buffer[16];
    // The fill makes stray writes visible, because a byte that is still '#' after the call was not
    // changed.
    std::memset(buffer, '#', sizeof buffer);
    // The result is the full source length even when the copy is cut, so a caller can detect
    // truncation: 10 returned for size 4 means seven characters were left out.
    EXPECT_EQ(String_CopyMax(c.source, c.size, buffer), static_cast<int>(std::strlen(c.source)));
    EXPECT_STREQ(buffer, c.expected) << c.source << " size " << c.size;
    // Nothing beyond the given size is touched.
    for (size_t i = static_cast<size_t>(c.size); i < sizeof buffer; ++i)
      EXPECT_EQ(buffer[i], '#') << c.source << " size " << c.size << " byte " << i;
  }
}

TEST(StringCopy, CopyMaxWithNoRoomWritesNothing) {
  // With size 0 or less not even a NUL is written, so the buffer never becomes a C string and has
  // to be compared with memcmp.
  char buffer[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(String_CopyMax("abc", 0, buffer), 3);
  EXPECT_EQ(String_CopyMax("abc", -5, buffer), 3);
  EXPECT_EQ(std::memcmp(buffer, "####", 4), 0);
}

TEST(StringCopy, CopyAndInsertHandleOverlap) {
  char text[32] = "abcdef";
  // Source and destination share one array here. Moving "cdef" and its NUL down two places gives
  // the right text only if the copy tolerates overlap.
  EXPECT_EQ(String_Copy(text + 2, text), 4);
  EXPECT_STREQ(text, "cdef");
  // Insertion puts the new text in front, so the four old characters and their NUL must move up
  // two places first. The result is the new total length, 2 + 4 = 6.
  EXPECT_EQ(String_Insert("xy", text), 6);
  EXPECT_STREQ(text, "xycdef");
  EXPECT_EQ(String_Cat(text, "!"), 7);
  EXPECT_STREQ(text, "xycdef!");
  // The cut copy must add its own NUL. The array still holds "xycdef!", so without one it would
  // read "heldef!".
  EXPECT_EQ(String_CopyLength(3, "hello", text), 3);
  EXPECT_STREQ(text, "hel");
}

TEST(StringCopy, DuplicatesAndJoins) {
  char *a = String_Duplicate("abc");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a, "abc");
  // The returned pointer replaces the old one, and only the result is deleted below.
  a = String_CatDel(a, "def");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a, "abcdef");
  Memory_Delete(a);

  char *b = String_DuplicateLength(2, "xyz");
  EXPECT_STREQ(b, "xy");
  Memory_Delete(b);
  // A length beyond the end of the text stops at its NUL, so asking for 10 characters of "xyz"
  // yields three.
  char *c = String_DuplicateLength(10, "xyz");
  EXPECT_STREQ(c, "xyz");
  Memory_Delete(c);
  char *d = String_DuplicateCat("ab", "cd");
  EXPECT_STREQ(d, "abcd");
  Memory_Delete(d);
  EXPECT_EQ(String_Duplicate(nullptr), nullptr);
}

TEST(StringCopy, ArrayCatJoinsWithTheSeparator) {
  const char *words[] = {"a", "bc", "", "d", nullptr};
  // A count of -1 takes words up to the null entry. The empty word still gets its separators,
  // which gives the two adjacent commas in the expected text.
  char *joined = String_ArrayCat(", ", -1, words);
  EXPECT_STREQ(joined, "a, bc, , d");
  Memory_Delete(joined);
  joined = String_ArrayCat(nullptr, 2, words);
  EXPECT_STREQ(joined, "abc");
  Memory_Delete(joined);
  // Joining no words gives null rather than an empty string, whether the count is 0 or the list
  // starts with its null entry.
  EXPECT_EQ(String_ArrayCat("-", 0, words), nullptr);
  const char *none[] = {nullptr};
  EXPECT_EQ(String_ArrayCat("-", -1, none), nullptr);
}

TEST(StringCopy, SetReplacesFreesAndClears) {
  char *slot = nullptr;
  EXPECT_EQ(String_Set("first", &slot), Err_None);
  EXPECT_STREQ(slot, "first");
  // The new text must be copied before the old one is freed, or this call would read released
  // memory.
  EXPECT_EQ(String_Set(slot, &slot), Err_None);  // its own text
  EXPECT_STREQ(slot, "first");
  // An empty text clears the slot to null, just as a null source does. The slot is therefore null
  // when the test ends and nothing is left to delete.
  EXPECT_EQ(String_Set("", &slot), Err_None);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(String_Set("x", &slot), Err_None);
  EXPECT_EQ(String_Set(nullptr, &slot), Err_None);
  EXPECT_EQ(slot, nullptr);
}

TEST(StringCopy, QuoteLowerConvert) {
  char out[32];
  EXPECT_EQ(String_Quote("abc", "<>", out), 5);
  EXPECT_STREQ(out, "<abc>");
  // Only the ASCII letters change; the byte 0xC9 passes through. The hex escape ends before 'z',
  // which is not a hex digit, so the text is five bytes long.
  EXPECT_EQ(String_ToLower("AbC\xC9z", out), 5);
  EXPECT_STREQ(out, "abc\xC9z");
  // Unlike the two calls above, the result counts the characters converted, not the length of the
  // output.
  EXPECT_EQ(String_Convert("a\\b\\c", "\\", "/", out), 2);
  EXPECT_STREQ(out, "a/b/c");
}

TEST(StringCopy, UnquoteStripsWholePairsOnly) {
  struct Case {
    const char *text;
    // Characters are read two at a time as opening and closing mark, so "()''" defines two pairs.
    // They can be stripped in turn: "('abc')" loses the parentheses, then the quotes. A lone quote
    // stays, since one character cannot be both ends of a pair.
    const char *pairs;
    const char *expected;
  } cases[] = {
      {"\"abc\"", "\"\"", "abc"},
      {"\"\"abc\"\"", "\"\"", "abc"},                    // two pairs stripped
      {"\"a\" text \"b\"", "\"\"", "\"a\" text \"b\""},  // quoted part, text, quoted part
      {"('abc')", "()''", "abc"},
      {"(abc'", "()''", "(abc'"},  // mismatched pair
      {"\"\"", "\"\"", ""},
      {"\"", "\"\"", "\""},
      {"abc", "\"\"", "abc"},
      {"\"x\"", "()", "\"x\""},
  };
  for (const Case &c : cases) {
    char out[64];
    EXPECT_EQ(String_Unquote(c.text, c.pairs, out), static_cast<int>(std::strlen(c.expected)));
    EXPECT_STREQ(out, c.expected) << c.text;
  }
}

TEST(StringCopy, StripRemovesSetCharacters) {
  char out[32];
  EXPECT_EQ(String_StripLeft("  a b  ", " ", out), 5);
  EXPECT_STREQ(out, "a b  ");
  EXPECT_EQ(String_StripRight("  a b  ", " ", out), 5);
  EXPECT_STREQ(out, "  a b");
  EXPECT_EQ(String_StripEnds(" \t a b\r\n", " \t\r\n", out), 3);
  EXPECT_STREQ(out, "a b");
  EXPECT_EQ(String_StripEnds("    ", " ", out), 0);
  EXPECT_STREQ(out, "");
  // A writable array is needed because the source is also the destination; the kept "hi" has to
  // move to the front.
  char in_place[] = "xxhixx";
  EXPECT_EQ(String_StripEnds(in_place, "x", in_place), 2);
  EXPECT_STREQ(in_place, "hi");
}

TEST(StringCopy, DelimCatAddsOneDelimiter) {
  struct Case {
    const char *first;
    const char *second;
    const char *expected;
  } cases[] = {
      {"/a/", "b", "/a/b"},
      {"/a", "b", "/a/b"},
      {"", "b", "b"},
      {"a", "", "a/"},
  };
  // A delimiter is added unless the first part is empty or already ends with one. An empty second
  // part does not suppress it, so "a" and "" give "a/".
  for (const Case &c : cases) {
    char out[32];
    EXPECT_EQ(String_DelimCat(c.first, c.second, '/', out),
              static_cast<int>(std::strlen(c.expected)));
    EXPECT_STREQ(out, c.expected);
  }
  // The destination may be either input.
  char first[32] = "dir";
  EXPECT_EQ(String_DelimCat(first, "file", '/', first), 8);
  EXPECT_STREQ(first, "dir/file");
  char second[32] = "file";
  // With the second part as destination, "file" must move up four places before "dir/" is written,
  // or its characters would be overwritten unread.
  EXPECT_EQ(String_DelimCat("dir/", second, '/', second), 8);
  EXPECT_STREQ(second, "dir/file");
}

TEST(StringCopy, OrdinalsAndIntegers) {
  // Numbers whose last two digits are 11 to 13 take "th"; otherwise the last digit decides, so 101
  // gives "101st" but 111 gives "111th". The sign does not affect the suffix. INT_MIN is included
  // because its magnitude does not fit an int, so simply negating it would overflow.
  struct Case {
    int value;
    const char *expected;
  } cases[] = {
      {0, "0th"},
      {1, "1st"},
      {2, "2nd"},
      {3, "3rd"},
      {4, "4th"},
      {11, "11th"},
      {12, "12th"},
      {13, "13th"},
      {19, "19th"},
      {21, "21st"},
      {22, "22nd"},
      {23, "23rd"},
      {101, "101st"},
      {111, "111th"},
      {112, "112th"},
      {-1, "-1st"},
      {-12, "-12th"},
      {-22, "-22nd"},
      {INT_MIN, "-2147483648th"},
  };
  for (const Case &c : cases) {
    char out[32];
    EXPECT_EQ(iString_FromOrdinal(c.value, out), static_cast<int>(std::strlen(c.expected)));
    EXPECT_STREQ(out, c.expected);
  }
  char out[32];
  EXPECT_EQ(String_FromInteger(-42, out), 3);
  EXPECT_STREQ(out, "-42");
}

TEST(StringCopy, TimePrintsAndScansBack) {
  char out[32];
  Time t{1700000000, 5};
  EXPECT_EQ(String_PrintTime(&t, out), 12);
  // Milliseconds are printed as a plain integer without padding: ".5" here means 5 milliseconds,
  // not half a second.
  EXPECT_STREQ(out, "1700000000.5");
  Time infinite{4294967295u, 999};
  String_PrintTime(&infinite, out);
  EXPECT_STREQ(out, "4294967295.999");
  Time back{};
  // The scan returns the characters consumed: ten digits, the dot and three digits make 14. Text
  // lacking the dot and milliseconds gives a negative result.
  EXPECT_EQ(String_ScanTime(out, &back), 14);
  EXPECT_EQ(back.seconds, 4294967295u);
  EXPECT_EQ(back.milliseconds, 999u);
  EXPECT_LT(String_ScanTime("123", &back), 0);
  EXPECT_LT(String_ScanTime("", &back), 0);
}

// ---- Search ----

TEST(StringSearch, FindCharAndString) {
  EXPECT_EQ(String_FindChar(-1, "a/b/c", '/', 0), 1);
  EXPECT_EQ(String_FindChar(-1, "a/b/c", '/', String_FindLast), 3);
  // The first argument limits how much text is searched, with -1 meaning up to the NUL. Here only
  // "ab" is seen, so the 'c' at index 2 is not found.
  EXPECT_EQ(String_FindChar(2, "abcb", 'c', 0), -1);
  EXPECT_EQ(String_FindChar(-1, "abC", 'c', String_IgnoreCase), 2);
  EXPECT_EQ(String_FindString(-1, "one two one", -1, "one", 0), 0);
  EXPECT_EQ(String_FindString(-1, "one two one", -1, "one", String_FindLast), 8);
  EXPECT_EQ(String_FindString(-1, "One", -1, "one", 0), -1);
  EXPECT_EQ(String_FindString(-1, "xONE", -1, "one", String_IgnoreCase), 1);
  // An empty pattern counts as not found, unlike strstr, which would match at the start.
  EXPECT_EQ(String_FindString(-1, "abc", -1, "", 0), -1);
  EXPECT_EQ(String_FindString(-1, "ab", -1, "abc", 0), -1);
  EXPECT_EQ(String_FindString(4, "abcdef", 2, "ef", 0), -1);
}

TEST(StringSearch, FindUnquotedCharSkipsQuotedParts) {
  struct Case {
    const char *text;
    // A null pairs string turns quoting off. An opening mark without its close hides the rest of
    // the text, and in the last-match case even the space at index 1, before the mark, is not
    // reported.
    const char *pairs;
    int flags;
    int expected;
  } cases[] = {
      {"a \"b c\" d", "\"\"", 0, 1},
      {"\"b c\" d", "\"\"", 0, 5},
      {"\"b c\" d e", "\"\"", String_FindLast, 7},
      {"(a b) c", "()", 0, 5},
      {"\"unclosed text", "\"\"", 0, -1},
      {"x \"unclosed", "\"\"", String_FindLast, -1},
      {"a b", nullptr, 0, 1},
      {"nospace", "\"\"", 0, -1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(String_FindUnquotedChar(-1, c.text, c.pairs, ' ', c.flags), c.expected) << c.text;
}

TEST(StringSearch, StartsEndsAndNotChars) {
  // A prefix match returns the index just past the prefix, where the rest begins, while the suffix
  // match below returns where the suffix starts, the place to cut.
  EXPECT_EQ(String_FindStart("http://x", "http://"), 7);
  EXPECT_EQ(String_FindStart("http", "http://"), -1);
  EXPECT_EQ(String_FindStartInsensitive("HTTP://x", "http://"), 7);
  EXPECT_EQ(String_FindEnd("file.txt", ".txt"), 4);
  EXPECT_EQ(String_FindEnd("txt", ".txt"), -1);
  EXPECT_EQ(String_FindEndInsensitive("FILE.TXT", ".txt"), 4);
  EXPECT_EQ(String_FindFirstNotChar("  ab ", " "), 2);
  EXPECT_EQ(String_FindLastNotChar("  ab ", " "), 3);
  EXPECT_EQ(String_FindFirstNotChar("   ", " "), -1);
}

TEST(StringSearch, MarkedSpans) {
  int span = -1;
  // The innermost pair is "(c)" at index 3. The span includes both marks, so the outer search
  // below reports 7 for "(b(c)d)".
  EXPECT_EQ(String_FindInnerQuotedString(-1, "a(b(c)d)e", "(", ")", 0, &span), 3);
  EXPECT_EQ(span, 3);
  EXPECT_EQ(String_FindOuterQuotedString(-1, "a(b(c)d)e", "(", ")", 0, &span), 1);
  EXPECT_EQ(span, 7);
  // The first parenthesis never closes, so the outermost complete pair is "(a)", starting at index
  // 1.
  EXPECT_EQ(String_FindOuterQuotedString(-1, "((a)", "(", ")", 0, &span), 1);
  EXPECT_EQ(span, 3);
  EXPECT_EQ(String_FindOuterQuotedString(-1, "(a)(b)", "(", ")", String_FindLast, &span), 3);
  EXPECT_EQ(span, 3);
  EXPECT_EQ(String_FindOuterQuotedString(-1, "(abc", "(", ")", 0, &span), -1);
  EXPECT_EQ(String_FindInnerQuotedString(-1, "x <!--a--> y", "<!--", "-->", 0, &span), 2);
  // Marks may be longer than one character: 4 for the opening, 1 for the content and 3 for the
  // closing make 8.
  EXPECT_EQ(span, 8);
  EXPECT_EQ(String_FindUnquotedString(-1, "k(=)=v", -1, "=", "(", ")", 0), 4);
  EXPECT_EQ(String_FindUnquotedString(-1, "a=b (=) =c", -1, "=", "(", ")", String_FindLast), 8);
  // The same string can serve as opening and closing mark. The '=' at index 2 is inside the
  // quotes, so the one at index 5 is found.
  EXPECT_EQ(String_FindUnquotedString(-1, "\"a=b\"=c", -1, "=", "\"", "\"", 0), 5);
  EXPECT_EQ(String_FindUnquotedString(-1, "(a=b)", -1, "=", "(", ")", 0), -1);
}

// ---- Tokens and numbers ----

TEST(StringTokens, GrabTokenWalksTheText) {
  char text[64] = "  one, two ,three  ";
  char token[64];
  const char *expected[] = {"one", "two", "three"};
  for (const char *word : expected) {
    // The remainder is written back over the input, so each pass takes the next word. The loop
    // depends on this aliasing being supported.
    ASSERT_GE(String_GrabToken(text, " ,", token, text), 0);
    EXPECT_STREQ(token, word);
  }
  EXPECT_EQ(String_GrabToken(text, " ,", token, text), -1);
  EXPECT_EQ(String_GrabToken(" , ,, ", " ,", token, nullptr), -1);
  // The result is the index just past the token, counting skipped leading separators: one space
  // plus "ab" gives 3. Both outputs may be null.
  EXPECT_EQ(String_GrabToken(" ab cd", " ", nullptr, nullptr), 3);
  char rest[64];
  EXPECT_EQ(String_GrabToken("ab,cd", ",", token, rest), 2);
  EXPECT_STREQ(token, "ab");
  // The remainder keeps the separator that ended the token; the next call skips it as a leading
  // one.
  EXPECT_STREQ(rest, ",cd");
}

TEST(StringTokens, GrabLastToken) {
  struct Case {
    const char *text;
    const char *token;
    // Measured from the end of the text: the characters from the token's start onward, plus one.
    // For "a/b/cd//" the token starts at 4 of 8, giving 8 - 4 + 1 = 5.
    int result;
  } cases[] = {
      {"a/b/c", "c", 2}, {"a/b/cd//", "cd", 5}, {"word", "word", 5}, {"///", "", -1}, {"", "", -1},
  };
  for (const Case &c : cases) {
    // The junk shows that a failed grab still clears the token to an empty string.
    char token[32] = "junk";
    char work[32];
    EXPECT_EQ(String_GrabLastToken(c.text, "/", token, work), c.result) << c.text;
    EXPECT_STREQ(token, c.token) << c.text;
  }
  char token[32];
  EXPECT_EQ(String_GrabLastToken("x y", " ", token, nullptr), 2);
  EXPECT_STREQ(token, "y");
}

TEST(StringTokens, SplitCutsAtTheCharacter) {
  // Splitting edits the text itself, so the inputs are arrays, not literals. The separator
  // disappears from both halves.
  char text[] = "k=v=w";
  char *rest = String_SplitFirstChar(text, '=');
  ASSERT_NE(rest, nullptr);
  EXPECT_STREQ(text, "k");
  EXPECT_STREQ(rest, "v=w");
  char last[] = "a/b/c";
  EXPECT_STREQ(String_SplitLastChar(last, '/'), "c");
  EXPECT_STREQ(last, "a/b");
  char quoted[] = "\"a=b\"=c";
  EXPECT_STREQ(String_SplitFirstUnquotedChar(quoted, "\"\"", '='), "c");
  EXPECT_STREQ(quoted, "\"a=b\"");
  char none[] = "abc";
  EXPECT_EQ(String_SplitFirstChar(none, '='), nullptr);
  EXPECT_EQ(String_SplitFirstChar(nullptr, '='), nullptr);
}

TEST(StringTokens, ToIntegerTakesTheFirstRunOfDigits) {
  struct Case {
    const char *text;
    int expected;
    // Index just past the last digit used, or -1 if there is no digit. A value out of range is
    // clamped but its digits are still all consumed, so "2147483648" gives INT_MAX and 10. A minus
    // counts even with a space before the digits, as in "- 5".
    int consumed;
  } cases[] = {
      {"abc-12x", -12, 6},
      {"abc", 0, -1},
      {"", 0, -1},
      {"42", 42, 2},
      {"- 5", 5, 3},
      {"x-0", 0, 3},
      {"7-8", 7, 1},
      {"--9", -9, 3},
      {"2147483647", INT_MAX, 10},
      {"2147483648", INT_MAX, 10},
      {"-2147483648", INT_MIN, 11},
      {"-99999999999999999999", INT_MIN, 21},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(String_ToInteger(c.text), c.expected) << c.text;
    // The nonzero start value proves that a scan finding no digits stores 0 instead of leaving the
    // variable alone.
    int value = 123;
    EXPECT_EQ(iString_ScanInteger(c.text, &value), c.consumed) << c.text;
    EXPECT_EQ(value, c.expected) << c.text;
  }
  EXPECT_EQ(String_ToInteger64("size 4294967296 bytes"), INT64_C(4294967296));
  EXPECT_EQ(String_ToInteger64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(String_ToInteger64("99999999999999999999"), INT64_MAX);
}

TEST(StringTokens, ReplaceFirst) {
  char out[32];
  EXPECT_EQ(String_ReplaceFirst("a-b-c", "-", "+=", out), 1);
  EXPECT_STREQ(out, "a+=b-c");
  char in_place[32] = "aXXb";
  EXPECT_EQ(String_ReplaceFirst(in_place, "XX", "", in_place), 1);
  EXPECT_STREQ(in_place, "ab");
  // Without a match the text is still copied to the output; only the result of -1, in place of the
  // match index, tells the difference.
  EXPECT_EQ(String_ReplaceFirst("abc", "z", "y", out), -1);
  EXPECT_STREQ(out, "abc");
}

// A buffer with a guard area after the capacity, so that a write past it
// shows as a changed canary.
struct Guarded {
  static constexpr int kGuard = 16;
  // Room for a capacity of up to 64 plus the guard. With capacity 10 the canary is bytes 10 to 25.
  char bytes[64 + kGuard];
  int capacity;
  Guarded(const char *text, int cap) : capacity(cap) {
    std::memset(bytes, '#', sizeof bytes);
    // Must follow the fill, and the text with its NUL must fit the capacity, or the canary would
    // be broken before the test begins.
    std::strcpy(bytes, text);
  }
  bool canary_intact() const {
    for (int i = capacity; i < capacity + kGuard; ++i)
      if (bytes[i] != '#') return false;
    return true;
  }
};

TEST(StringTokens, ReplaceAllCountsAndStopsWhenOutOfRoom) {
  struct Case {
    const char *text;
    const char *pattern;
    const char *replacement;
    int capacity;
    // The number of replacements made, or a negative value when room runs out. Then it is minus
    // the number made, but -1 if none was: capacity 9 stops after one replacement with -1, and
    // capacity 10 in the last case stops after two with -2. So -1 alone does not tell none from
    // one; the expected text does.
    int result;
    const char *expected;
  } cases[] = {
      {"a.b.c", ".", "::", 32, 2, "a::b::c"},
      {"a.b.c", ".", "", 6, 2, "abc"},
      {"aaa", "a", "aa", 32, 3, "aaaaaa"},  // searching goes on after the replacement
      {"abc", "x", "yy", 4, 0, "abc"},
      {"a.b", ".", "12345", 8, 1, "a12345b"},  // room for it and the NUL, barely
      {"a.b", ".", "12345", 7, -1, "a.b"},     // the first does not fit: unchanged
      {"a.b.c", ".", "123", 10, 2, "a123b123c"},
      {"a.b.c", ".", "123", 9, -1, "a123b.c"},      // the second does not fit
      {"x.x.x.x", ".", "--", 10, -2, "x--x--x.x"},  // the third does not fit
  };
  for (const Case &c : cases) {
    Guarded g(c.text, c.capacity);
    EXPECT_EQ(String_ReplaceAll(c.pattern, c.replacement, c.capacity, g.bytes), c.result)
        << c.text << " cap " << c.capacity;
    EXPECT_STREQ(g.bytes, c.expected) << c.text << " cap " << c.capacity;
    EXPECT_TRUE(g.canary_intact()) << c.text << " cap " << c.capacity;
  }
}

TEST(StringTokens, ReplaceAllDynamicGrows) {
  char *text = String_Duplicate("a.b.c");
  // The result must replace the old pointer, since growing may move the text to a new block.
  text = String_ReplaceAllDynamic(".", "...", text);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "a...b...c");
  text = String_ReplaceAllDynamic("...", "", text);
  EXPECT_STREQ(text, "abc");
  Memory_Delete(text);

  // Many replacements force more than one growth step.
  std::string big(3000, 'x');
  char *many = String_Duplicate(big.c_str());
  many = String_ReplaceAllDynamic("x", "yz", many);
  ASSERT_NE(many, nullptr);
  EXPECT_EQ(std::strlen(many), 6000u);
  EXPECT_EQ(std::string(many), [] {
    std::string s;
    for (int i = 0; i < 3000; ++i) s += "yz";
    return s;
  }());
  Memory_Delete(many);
  // A null text is accepted and gives null back.
  EXPECT_EQ(String_ReplaceAllDynamic("a", "b", nullptr), nullptr);
}

}  // namespace
