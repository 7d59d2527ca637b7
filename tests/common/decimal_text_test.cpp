#include "common/decimal_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace flipbook::common {
namespace {

// What libstdc++'s std::from_chars reads, with the input log's rule that
// the whole text is the number.
std::optional<double> library_parse(std::string_view text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string library_format(double value) {
  char text[64] = {};
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  EXPECT_EQ(error, std::errc{});
  return std::string(text, end);
}

bool same_bits(std::optional<double> a, std::optional<double> b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || std::bit_cast<std::uint64_t>(*a) == std::bit_cast<std::uint64_t>(*b);
}

void expect_parse_as_library(const std::string& text) {
  const std::optional<double> ours = parse_decimal_double(text);
  const std::optional<double> library = library_parse(text);
  // The library reads "inf" and "nan"; this parser does not (no log may hold them).
  if (library && !std::isfinite(*library)) {
    EXPECT_FALSE(ours) << text;
    return;
  }
  EXPECT_TRUE(same_bits(ours, library)) << "'" << text << "': " << (ours ? library_format(*ours) : "nothing")
                                        << " against " << (library ? library_format(*library) : "nothing");
}

void expect_format_as_library(double value) {
  const std::string text = format_decimal_double(value);
  EXPECT_EQ(text, library_format(value)) << std::bit_cast<std::uint64_t>(value);
  EXPECT_TRUE(same_bits(parse_decimal_double(text), value)) << text;
}

TEST(DecimalText, ReadsTheFormsTheLibraryReads) {
  const char* const cases[] = {
      // What logs hold: stick positions as the player writes them, and as people type them.
      "0", "1", "-1", "0.5", "-0.25", "0.01", "-0.99", "0.30000000000000004", "1e-05", "-3.0517578125e-05", "0.0001",
      "1.0", "-0", "00.5", "007", ".5", "5.", "-.5", "1E-3", "1.5e-0005", "2.5e+2",
      "0.1000000000000000055511151231257827",
      // Edges of the double range: subnormals, the halfway point below the
      // smallest, the largest, overflow and underflow.
      "4.9e-324", "2.4703282292062327e-324", "2.4703282292062328e-324", "2.2250738585072011e-308",
      "2.2250738585072014e-308", "1.7976931348623157e308", "1.7976931348623159e308", "1e-400", "1e400", "0e999999",
      "1e99999999999999999999", "1e-99999999999999999999",
      // Halfway between two doubles, and just off it.
      "9007199254740993", "9007199254740993.0000000001", "9007199254740995", "0.500000000000000027755575615628914",
      // Not numbers, or not whole ones.
      "", "-", ".", "-.", "+1", " 1", "1 ", "1e", "1e+", "e5", "1.2.3", "0x1p3", "1e5x", "inf", "-inf", "nan",
      "infinity", "1,5", "--1"};
  for (const char* text : cases) expect_parse_as_library(text);
}

TEST(DecimalText, ReadsManyDigitsExactly) {
  // 0.1 written out exactly, 0.1 with 900 digits, and the halfway point
  // between 1 and the next double with a nonzero digit far behind it.
  std::string exact_tenth = "0.1000000000000000055511151231257827021181583404541015625";
  std::string long_tenth = "0." + std::string(1, '1') + std::string(899, '0') + "1";
  std::string halfway = "1.00000000000000011102230246251565404236316680908203125";
  std::string past_halfway = halfway + std::string(1000, '0') + "1";
  std::string integer_digits = std::string(850, '1') + "e-840";
  for (const std::string& text : {exact_tenth, long_tenth, halfway, past_halfway, integer_digits}) {
    expect_parse_as_library(text);
  }
  EXPECT_TRUE(same_bits(parse_decimal_double(halfway), 1.0));  // halves to even
  EXPECT_TRUE(same_bits(parse_decimal_double(past_halfway), std::nextafter(1.0, 2.0)));
}

TEST(DecimalText, WritesTheStickPositionsAsTheLibraryDoes) {
  // Every position a controller gives (the player quantises them to 0.01,
  // other hosts may not), and the raw axis fractions.
  for (int i = -100; i <= 100; ++i) expect_format_as_library(i * 0.01);
  for (int i = -32768; i <= 32767; i += 7) {
    expect_format_as_library(i < 0 ? i / 32768.0 : i / 32767.0);
  }
  constexpr double LARGEST = std::numeric_limits<double>::max();
  constexpr double SMALLEST_NORMAL = std::numeric_limits<double>::min();
  const double edges[] = {0.0,     -0.0,        1.0,
                          -1.0,    0.5,         1e-4,
                          1e-5,    0.001,       1e-7,
                          1e21,    1e22,        1e-300,
                          5e-324,  123456789.0, 0.000123,
                          1.0 / 3, 0.1 + 0.2,   9007199254740993.0,
                          0x1p60,  LARGEST,     SMALLEST_NORMAL};
  for (double v : edges) expect_format_as_library(v);
  EXPECT_EQ(format_decimal_double(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(format_decimal_double(-std::numeric_limits<double>::infinity()), "-inf");
  EXPECT_EQ(format_decimal_double(std::numeric_limits<double>::quiet_NaN()), "nan");
}

TEST(DecimalText, AgreesWithTheLibraryOnRandomDoubles) {
  std::mt19937_64 random{20240611};
  std::uniform_real_distribution<double> unit{-1.0, 1.0};
  auto check = [&random](double v) {
    expect_format_as_library(v);
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v);
    expect_parse_as_library(text);
    std::snprintf(text, sizeof text, "%.*e", static_cast<int>(random() % 25), v);
    expect_parse_as_library(text);
  };
  // Uniform over [-1, 1], where stick positions are; then random bits over
  // every magnitude, and the powers of two (where the gaps on either side of
  // a double differ).
  for (int i = 0; i < 10000; ++i) check(unit(random));
  for (int i = 0; i < 1000; ++i) {
    double any = std::bit_cast<double>(random());
    if (!std::isfinite(any)) any = 0.0;
    check(any);
    check(std::ldexp(1.0, static_cast<int>(random() % 2098) - 1074));
  }
}

TEST(DecimalText, AgreesWithTheLibraryOnRandomText) {
  std::mt19937_64 random{7};
  for (int i = 0; i < 20000; ++i) {
    std::string text = random() % 2 ? "-" : "";
    const int whole = static_cast<int>(random() % 4);
    for (int d = 0; d < whole; ++d) text += static_cast<char>('0' + random() % 10);
    if (random() % 3 != 0) {
      text += ".";
      const int fraction = static_cast<int>(random() % 30);
      for (int d = 0; d < fraction; ++d) text += static_cast<char>('0' + random() % 10);
    }
    if (random() % 2) text += "e" + std::to_string(static_cast<int>(random() % 700) - 350);
    expect_parse_as_library(text);
  }
}

}  // namespace
}  // namespace flipbook::common
