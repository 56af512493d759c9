/*
 * Exercises Pattern, a regular expression compiled for one mode (Consume, FullMatch or Search).
 * Its calls write capture groups into typed targets passed as pointers. consume matches only at
 * the start of a view and advances the view past the match, fullMatch needs the whole text to
 * match, and search takes the first match anywhere. replaceAll appends the text with every match
 * replaced and returns the count. Misuse aborts the process.
 */
#include "wire/pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace skyweave {
namespace {

TEST(Pattern, ConsumeMatchesAtTheStartAndMovesPastTheMatch) {
  const Pattern pair("(\\w+)=(\\d+);", Pattern::Mode::Consume);
  std::string_view text = "a=1;bb=22;c=x;";
  std::string_view key;
  int value = 0;
  ASSERT_TRUE(pair.consume(text, &key, &value));
  EXPECT_EQ(key, "a");
  EXPECT_EQ(value, 1);
  ASSERT_TRUE(pair.consume(text, &key, &value));
  EXPECT_EQ(key, "bb");
  EXPECT_EQ(value, 22);
  EXPECT_EQ(text, "c=x;");
  // The "x" fails the digit group, so the call returns false and the view is left unmoved.
  EXPECT_FALSE(pair.consume(text, &key, &value));
  EXPECT_EQ(text, "c=x;");

  std::string_view later = "x a=1;";  // anchored: no match further on
  EXPECT_FALSE(pair.consume(later));
  EXPECT_EQ(later, "x a=1;");
}

// A conversion that fails fails the whole match: no target changes and nothing is consumed.
TEST(Pattern, AFailedConversionAssignsNothing) {
  // -?\d+ accepts any run of digits, but int conversion fails outside int range. 2147483648 is
  // INT_MAX plus one, so the whole match fails and even the already-matched name stays "kept".
  const Pattern head("(\\w+)\\|(-?\\d+)\\|", Pattern::Mode::Consume);
  for (std::string_view input : {"name|2147483648|", "name|-2147483649|", "name|99999999999999|"}) {
    std::string_view text = input;
    std::string name = "kept";
    int number = 7;
    EXPECT_FALSE(head.consume(text, &name, &number)) << input;
    EXPECT_EQ(name, "kept");
    EXPECT_EQ(number, 7);
    EXPECT_EQ(text, input);
  }
  std::string_view text = "name|-2147483648|rest";
  std::string name;
  int number = 0;
  ASSERT_TRUE(head.consume(text, &name, &number));
  // INT_MIN itself converts exactly, and the view moves past the second bar.
  EXPECT_EQ(number, -2147483648);
  EXPECT_EQ(text, "rest");
}

TEST(Pattern, FullMatchSearchAndUnsetCaptures) {
  const Pattern whole("(\\d+)(?:\\|(\\w))?", Pattern::Mode::FullMatch);
  int number = 0;
  std::string_view letter = "unchanged";
  EXPECT_TRUE(whole.fullMatch("12", &number, &letter));
  EXPECT_EQ(number, 12);
  EXPECT_EQ(letter, "");  // a group that took no part reads as empty
  EXPECT_TRUE(whole.fullMatch("12|c", &number, &letter));
  EXPECT_EQ(letter, "c");
  EXPECT_FALSE(whole.fullMatch("12|c|"));
  EXPECT_FALSE(whole.fullMatch("x12"));
  EXPECT_FALSE(whole.fullMatch(""));

  // In Search mode the first match wins, so 42 is read and 7 is ignored.
  const Pattern digits("(\\d+)", Pattern::Mode::Search);
  EXPECT_TRUE(digits.search("abc 42 7", &number));
  EXPECT_EQ(number, 42);
  EXPECT_FALSE(digits.search("none"));
  EXPECT_FALSE(digits.search({}));
}

TEST(Pattern, ReplaceAllReplacesEveryMatchLiterally) {
  struct Case {
    const char* expression;
    std::string_view text;
    std::string_view replaced;
    int count;
  };
  // "$1" is copied literally rather than read as a group reference, and the output is appended
  // after the existing ">". For "x*" on "ab", empty matches before "a" and before "b" give
  // "$1a$1b" with a count of 2, with none added at the end.
  const Case cases[] = {
      {"[\\r\\n]+", "a\r\nb\n\n\rc\r", "a$1b$1c$1", 3},
      {"[\\r\\n]+", "plain", "plain", 0},
      {"[\\r\\n]+", "", "", 0},
      {"x*", "ab", "$1a$1b", 2},  // empty matches: once per position before a character
  };
  for (const Case& c : cases) {
    const Pattern pattern(c.expression, Pattern::Mode::Search);
    std::string out = ">";
    EXPECT_EQ(pattern.replaceAll(c.text, "$1", out), c.count) << c.text;
    EXPECT_EQ(out, ">" + std::string(c.replaced));
  }
}

TEST(PatternDeathTest, ProgrammingErrorsFailLoudly) {
  // Each death test checks its text against what the dying process writes to stderr.
  EXPECT_DEATH(Pattern("(unclosed", Pattern::Mode::Search), "does not compile");
  const Pattern oneCapture("(a)", Pattern::Mode::Search);
  std::string_view first;
  std::string_view second;
  EXPECT_DEATH(oneCapture.search("a", &first, &second), "more targets than captures");
  std::string_view text = "a";
  // A pattern compiled for Search cannot be used with consume.
  EXPECT_DEATH(oneCapture.consume(text), "not compiled for");
}

}  // namespace
}  // namespace skyweave
