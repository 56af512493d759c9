#include "wire/number_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace skyweave {
namespace {

std::string formatted(float value) {
  std::string text;
  appendFloat(text, {}, value);
  return text;
}

TEST(NumberFormat, WritesIntegersAndRealsAsTheWireDoes) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.0f, "0"},
      {-0.0f, "-0"},
      {1.0f, "1"},
      {0.5f, "0.5"},
      {0.1f, "0.100000001"},
      {-122.5f, "-122.5"},
      {1e-5f, "9.99999975e-006"},
      {1e9f, "1e+009"},
      {123456789.0f, "123456792"},
      {16777217.0f, "16777216"},  // a tick count past 2^24 shows the rounding
      {std::numeric_limits<float>::max(), "3.40282347e+038"},
      {std::numeric_limits<float>::denorm_min(), "1.40129846e-045"},
      {0.0001f, "9.99999975e-005"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatted(c.value), c.text) << c.text;

  std::string text = "x";
  appendInt(text, "|", -42);
  appendInt(text, "", INT_MIN);
  appendFloat(text, "|", 2.25f);
  EXPECT_EQ(text, "x|-42-2147483648|2.25");
}

// The fast writer must give printf's "%.9g" bytes for every float, with the exponent widened to
// three digits; a sweep over the whole range of bit patterns checks that. A NaN keeps its sign,
// as the C library of Linux prints it (MinGW's printf drops it).
TEST(NumberFormat, RealsMatchPrintfAcrossTheFloatRange) {
  for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 4093) {
    float value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    char printed[64];
    std::snprintf(printed, sizeof printed, "%.9g", static_cast<double>(value));
    std::string expected = std::isnan(value) ? (std::signbit(value) ? "-nan" : "nan") : printed;
    if (auto e = expected.find('e'); e != std::string::npos && expected.size() - (e + 2) < 3) {
      expected.insert(e + 2, 3 - (expected.size() - (e + 2)), '0');
    }
    ASSERT_EQ(formatted(value), expected) << "bits " << bits;
    ASSERT_LE(expected.size(), kMaxFloatChars);
  }
}

// parseFloat reads what atof reads from the same bytes, narrowed to float. Each case is a
// view of the first `length` bytes of its text, so nothing past the view may be read. The
// reference is strtod, which atof is on Linux (MinGW's atof is the system C library's, which
// reads no hexadecimal, inf or nan, while its strtod reads every form Linux's does); text that it
// cannot convert reads as zero.
TEST(NumberFormat, ParseFloatReadsWhatAtofReads) {
  struct Case {
    const char* text;
    std::size_t length;
  };
  const Case cases[] = {
      {"", 0},
      {"47.5", 4},
      {"  1.5", 5},
      {"\t\n\v\f\r -2", 9},
      {"+3", 2},
      {"1e5", 3},
      {"1e", 2},
      {"1e+", 3},
      {".5", 2},
      {"5.", 2},
      {".", 1},
      {"-", 1},
      {"+-1", 3},
      {"--1", 3},
      {"- 1", 3},
      {".e1", 3},
      {"0x1p3", 5},
      {"0X1.8p1", 7},
      {"0x", 2},
      {"0xg", 3},
      {"-0x10", 5},
      {"0x.8", 4},
      {"inf", 3},
      {"-Infinity", 9},
      {"nan", 3},
      {"NaN(123)", 8},
      {"1e400", 5},
      {"-1e400", 6},
      {"1e-400", 6},
      {"1e-310", 6},
      {"3.4028236e38", 12},
      {"47.5abc", 7},
      {"abc", 3},
      {"1,5", 3},
      {"12345678901234567890", 20},
      {"9.99999975e-006", 15},
      {"0.100000001", 11},
      {"1.5e10", 3},
      {"12345", 2},
      {"0x1p4", 3},
      {"inf", 2},
      {"1e5", 2},
      {"nan(abc)", 5},
      {"0.000000000000000000000000000000000000000000001", 47},
  };
  for (const Case& c : cases) {
    std::string view(c.text, c.length);
    char* end = nullptr;
    const double converted = std::strtod(view.c_str(), &end);
    const float expected = end == view.c_str() ? 0.0f : static_cast<float>(converted);
    float read = parseFloat(std::string_view(c.text, c.length));
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(read)) << '"' << view << '"';
    } else {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(read), std::bit_cast<std::uint32_t>(expected))
          << '"' << view << "\" read " << read << " expected " << expected;
    }
  }
}

#ifdef _WIN32
// MinGW's strtod reads with the decimal point of the process's locale, which the simulator or
// another plug-in may have set: the forms it reads for the plug-in still take "." as the point.
TEST(NumberFormat, ParseFloatTakesThePointWhateverTheLocale) {
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  ASSERT_NE(std::setlocale(LC_NUMERIC, "German"), nullptr);
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  struct Case {
    std::string_view text;
    float value;
  };
  const Case cases[] = {{"0x1.8p1", 3.0f}, {"-0x.8", -0.5f}, {"0x1,8p1", 1.0f}, {"1,5e400", 1.0f}};
  for (const Case& c : cases) EXPECT_EQ(parseFloat(c.text), c.value) << c.text;
  std::setlocale(LC_NUMERIC, previous.c_str());
}
#endif

TEST(NumberFormat, ParseIntIsAtoiThatSaturates) {
  struct Case {
    std::string_view text;
    int value;
  };
  const Case cases[] = {
      {"", 0},
      {"42", 42},
      {"  -17x", -17},
      {"\n+5", 5},
      {"--5", 0},
      {"- 5", 0},
      {"x5", 0},
      {"0x10", 0},
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},
      {"-2147483648", INT_MIN},
      {"-2147483649", INT_MIN},
      {"99999999999999999999999", INT_MAX},
      {"-99999999999999999999999", INT_MIN},
      {std::string_view("123", 2), 12},
  };
  for (const Case& c : cases) EXPECT_EQ(parseInt(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace skyweave
