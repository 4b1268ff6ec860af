// varnproj's number text against std::to_chars, the paths it stands in for:
// the exact-integer %.Ng path against to_chars(general, N), and the shortest
// text against to_chars(value): the same text.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "NumberFormat.h"

namespace {

std::string Library(double value, int precision) {
  char buffer[64];
  const auto r =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
  return std::string(buffer, r.ptr);
}

// FixedSignificant's text where it gives one, else FormatNumber's (the whole path).
std::string Ours(double value, int precision) {
  char buffer[64];
  return std::string(buffer, static_cast<size_t>(varnproj::FormatNumber(value, precision, buffer)));
}

std::vector<double> AwkwardValues() {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> values = {
      0.0, -0.0, std::numeric_limits<double>::denorm_min(),
      -std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
      std::nextafter(std::numeric_limits<double>::min(), 0.0), std::numeric_limits<double>::max(),
      -std::numeric_limits<double>::max(), std::numeric_limits<double>::epsilon(), inf, -inf,
      std::numeric_limits<double>::quiet_NaN(),
      // Exact ties at several precisions.
      0.5, 1.5, 2.5, 0.125, 0.375, 1.0 / 1024, 1e11 + 0.5, 999999999999.5, 99999999999.95,
      123456789012.5, 9007199254740993.0, 4503599627370496.5,
      // Rounding up to a new power of ten, and the %g switch points.
      9.9999999999995, 9.99999999999949, 999999.9999999, 0.0001, 0.00009999999999995,
      0.000099999999999949, 1e-5, 1e12, 1e12 - 0.5, 1e15, 1e16, 1e17, 1e-16, 1e-17, 1e-300, 1e300,
      3396190.0, -3376200.0, 90.0, -180.0, 0.1, 0.2, 0.3, 1.0 / 3, 2.0 / 3, M_PI, -M_PI * 1e6};
  for (int k = -25; k <= 25; ++k) {
    const double p = std::pow(10.0, k);
    values.push_back(p);
    values.push_back(std::nextafter(p, 0.0));
    values.push_back(std::nextafter(p, inf));
    values.push_back(-p * 5.5);
  }
  return values;
}

TEST(NumberText, FixedPrecisionTextEqualsTheLibrarysOverAwkwardValues) {
  for (int precision = 1; precision <= 17; ++precision)
    for (double value : AwkwardValues())
      for (double signed_value : {value, -value})
        EXPECT_EQ(Ours(signed_value, precision), Library(signed_value, precision))
            << "precision " << precision << " value " << Library(signed_value, 17);
}

TEST(NumberText, FixedPrecisionTextEqualsTheLibrarysOverRandomDoubles) {
  std::mt19937_64 random(25);
  std::uniform_real_distribution<double> coordinate(-4e6, 4e6);
  std::uniform_int_distribution<int> exponent(-30, 30);
  long fast = 0;
  for (int i = 0; i < 200000; ++i) {
    double values[3];
    values[0] = coordinate(random);
    values[1] = coordinate(random) * std::pow(10.0, exponent(random));
    const uint64_t bits = random();
    std::memcpy(&values[2], &bits, sizeof bits);  // any bit pattern
    for (double value : values)
      for (int precision : {1, 6, 12, 15, 17, 1 + i % 17}) {
        ASSERT_EQ(Ours(value, precision), Library(value, precision))
            << "precision " << precision << " value " << Library(value, 17);
        char buffer[64];
        fast += varnproj::FixedSignificant(value, precision, buffer) != nullptr;
      }
  }
  EXPECT_GT(fast, 0);
}

// Ties in the last kept digit: k + 1/2 units of the last digit, exact in binary.
TEST(NumberText, ExactTiesRoundAsTheLibraryDoes) {
  for (int precision = 1; precision <= 17; ++precision)
    for (int64_t k = 0; k < 2000; ++k)
      for (int scale = -6; scale <= 6; ++scale) {
        const double value = std::ldexp(static_cast<double>(2 * k + 1), scale);
        EXPECT_EQ(Ours(value, precision), Library(value, precision))
            << "precision " << precision << " value " << Library(value, 17);
      }
}

std::string LibraryShortest(double value) {
  char buffer[64];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// The text FormatNumber gives at precision 0: ShortestText's, or the library's where it gives none.
TEST(NumberText, ShortestTextEqualsTheLibrarysOverAwkwardValues) {
  long fast = 0;
  for (double value : AwkwardValues())
    for (double signed_value : {value, -value}) {
      EXPECT_EQ(Ours(signed_value, 0), signed_value == 0.0 ? "0" : LibraryShortest(signed_value));
      char buffer[64];
      fast += varnproj::ShortestText(signed_value, buffer) != nullptr;
    }
  EXPECT_GT(fast, 0);
  // Where fixed and scientific notation are of one length, or one apart; integers from 2^53.
  for (const char *text : {"1e+21",
                           "1e+16",
                           "1e+15",
                           "123456789012345680000",
                           "1.5e+300",
                           "0.0001",
                           "1e-05",
                           "0.00012",
                           "1.2e-05",
                           "1.25e-07",
                           "100000",
                           "1000000",
                           "1e+07",
                           "12300000",
                           "1.23e+08",
                           "5e-324",
                           "2.2250738585072014e-308",
                           "9007199254740992",
                           "9007199254740993",
                           "9007199254740991",
                           "18014398509481984",
                           "1e+22",
                           "-0.5",
                           "123.456"}) {
    double value = 0.0;
    std::from_chars(text, text + std::strlen(text), value);
    EXPECT_EQ(Ours(value, 0), LibraryShortest(value)) << text;
  }
}

// The buffer's contract is 32 characters: the widest texts (a sign and 16
// places of an integer, 17 significant digits with a point and an exponent)
// with the whole-word stores behind them must stay inside it.
TEST(NumberText, ShortestTextStaysWithinItsThirtyTwoCharacters) {
  for (double value : {-9007199254740991.0, -4503599627370495.0, -1234567890123456.0,
                       -1000000000000001.0, -123456789012345.6, -888888888333888.9,
                       -0.00012345678901234567, -1.2345678901234567e-300, -1.7976931348623157e308,
                       -2.2250738585072014e-308, -5e-324, -987654321.0, -12345678.901234567}) {
    char buffer[48];
    std::memset(buffer, '#', sizeof buffer);
    char *end = varnproj::ShortestText(value, buffer);
    ASSERT_NE(end, nullptr) << value;
    EXPECT_EQ(std::string(buffer, end), LibraryShortest(value));
    for (std::size_t i = 32; i < sizeof buffer; ++i)
      EXPECT_EQ(buffer[i], '#') << "written past 32 characters at " << i << " for "
                                << LibraryShortest(value);
  }
}

TEST(NumberText, ShortestTextEqualsTheLibrarysOverRandomDoubles) {
  std::mt19937_64 random(26);
  std::uniform_real_distribution<double> coordinate(-4e6, 4e6);
  std::uniform_int_distribution<int> exponent(-320, 308);
  std::uniform_int_distribution<int64_t> integer(1, 999999999);
  for (int i = 0; i < 100000; ++i) {
    double values[5];
    values[0] = coordinate(random);
    values[1] = coordinate(random) * std::pow(10.0, exponent(random) / 10);
    const uint64_t bits = random();
    std::memcpy(&values[2], &bits, sizeof bits);  // any bit pattern
    // Short decimals (few digits, at any scale), as inputs are often written.
    values[3] = static_cast<double>(integer(random)) / std::pow(10.0, i % 12);
    values[4] = static_cast<double>(integer(random)) * std::pow(10.0, exponent(random));
    for (double value : values) {
      if (value == 0.0)
        continue;
      ASSERT_EQ(Ours(value, 0), LibraryShortest(value));
    }
  }
}

}  // namespace
