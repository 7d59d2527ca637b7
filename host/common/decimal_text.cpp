#include "common/decimal_text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace flipbook::common {
namespace {

// A number is exact once it has this many significant digits: the halfway
// points between doubles have at most 767, so digits beyond a nonzero 800th
// can only decide on which side of a halfway point the number lies, which a
// single nonzero digit in their place decides the same way.
constexpr std::size_t MAX_SIGNIFICANT_DIGITS = 800;
// Beyond these decimal exponents of the first digit every double is 0 or
// infinite; an exponent written with more digits is clamped to them.
constexpr long MAX_DECIMAL_EXPONENT = 310;
constexpr long MIN_DECIMAL_EXPONENT = -330;
constexpr long EXPONENT_CLAMP = 100'000;

constexpr int MANTISSA_BITS = 53;
constexpr int SMALLEST_EXPONENT = -1074;  // of the last bit of a subnormal
constexpr int LARGEST_EXPONENT = 1024;    // 2^1024 is beyond every double

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An unsigned integer of any size, 32 bits a limb, least significant first,
// with no zero limb at the top.
class BigUint {
 public:
  BigUint() = default;
  explicit BigUint(std::uint64_t value) {
    while (value != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(value));
      value >>= 32;
    }
  }

  bool is_zero() const { return limbs_.empty(); }

  std::size_t bit_length() const {
    if (limbs_.empty()) return 0;
    return 32 * (limbs_.size() - 1) + static_cast<std::size_t>(std::bit_width(limbs_.back()));
  }

  void multiply_add(std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = static_cast<std::uint64_t>(limb) * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
    trim();
  }

  void multiply_pow10(std::size_t n) {
    for (; n >= 9; n -= 9) multiply_add(1'000'000'000, 0);
    std::uint32_t rest = 1;
    for (; n > 0; --n) rest *= 10;
    multiply_add(rest, 0);
  }

  void multiply_pow5(std::size_t n) {
    for (; n >= 13; n -= 13) multiply_add(1'220'703'125, 0);  // 5^13
    std::uint32_t rest = 1;
    for (; n > 0; --n) rest *= 5;
    multiply_add(rest, 0);
  }

  void shift_left(std::size_t bits) {
    if (limbs_.empty() || bits == 0) return;
    const std::size_t whole = bits / 32;
    const unsigned part = static_cast<unsigned>(bits % 32);
    if (part != 0) {
      std::uint32_t carry = 0;
      for (std::uint32_t& limb : limbs_) {
        const std::uint32_t next = limb >> (32 - part);
        limb = (limb << part) | carry;
        carry = next;
      }
      if (carry != 0) limbs_.push_back(carry);
    }
    limbs_.insert(limbs_.begin(), whole, 0);
  }

  void shift_right_one() {
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      limbs_[i] >>= 1;
      if (i + 1 < limbs_.size()) limbs_[i] |= limbs_[i + 1] << 31;
    }
    trim();
  }

  // this -= other; other is at most this.
  void subtract(const BigUint& other) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::int64_t difference = static_cast<std::int64_t>(limbs_[i]) - borrow;
      if (i < other.limbs_.size()) difference -= other.limbs_[i];
      borrow = difference < 0 ? 1 : 0;
      limbs_[i] = static_cast<std::uint32_t>(difference + (borrow << 32));
    }
    trim();
  }

  // Divides by `divisor` in place; gives the remainder.
  std::uint32_t divide_small(std::uint32_t divisor) {
    std::uint64_t remainder = 0;
    for (std::size_t i = limbs_.size(); i-- > 0;) {
      const std::uint64_t current = (remainder << 32) | limbs_[i];
      limbs_[i] = static_cast<std::uint32_t>(current / divisor);
      remainder = current % divisor;
    }
    trim();
    return static_cast<std::uint32_t>(remainder);
  }

  std::string to_decimal() const {
    if (limbs_.empty()) return "0";
    BigUint rest = *this;
    std::string reversed;
    while (!rest.is_zero()) {
      std::uint32_t chunk = rest.divide_small(1'000'000'000);
      for (int i = 0; i < 9 && (chunk != 0 || !rest.is_zero()); ++i) {
        reversed.push_back(static_cast<char>('0' + chunk % 10));
        chunk /= 10;
      }
    }
    return {reversed.rbegin(), reversed.rend()};
  }

  friend int compare(const BigUint& a, const BigUint& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (std::size_t i = a.limbs_.size(); i-- > 0;) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    }
    return 0;
  }

 private:
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }

  std::vector<std::uint32_t> limbs_;
};

// floor(numerator / denominator) when it is below 2^63; `numerator` becomes
// the remainder.
std::uint64_t divide_small_quotient(BigUint& numerator, BigUint denominator) {
  constexpr int QUOTIENT_BITS = 63;
  denominator.shift_left(QUOTIENT_BITS - 1);
  std::uint64_t quotient = 0;
  for (int bit = QUOTIENT_BITS - 1; bit >= 0; --bit) {
    if (compare(numerator, denominator) >= 0) {
      numerator.subtract(denominator);
      quotient |= std::uint64_t{1} << bit;
    }
    denominator.shift_right_one();
  }
  return quotient;
}

// The double nearest to digits x 10^exponent, halves to even; `digits` has
// no leading or trailing zero and is not empty. Nothing when it rounds to
// zero or to infinity.
std::optional<double> nearest_double(const std::string& digits, long exponent) {
  const long first_digit_exponent = static_cast<long>(digits.size()) + exponent;
  if (first_digit_exponent > MAX_DECIMAL_EXPONENT || first_digit_exponent < MIN_DECIMAL_EXPONENT) return std::nullopt;
  BigUint numerator;
  for (char c : digits) numerator.multiply_add(10, static_cast<std::uint32_t>(c - '0'));
  BigUint denominator{1};
  if (exponent >= 0) {
    numerator.multiply_pow10(static_cast<std::size_t>(exponent));
  } else {
    denominator.multiply_pow10(static_cast<std::size_t>(-exponent));
  }
  // The value is q x 2^-shift with q of 53 bits (fewer for a subnormal), and
  // the remainder decides the rounding.
  long shift =
      MANTISSA_BITS - (static_cast<long>(numerator.bit_length()) - static_cast<long>(denominator.bit_length()));
  shift = std::min<long>(shift, -SMALLEST_EXPONENT);
  if (shift >= 0) {
    numerator.shift_left(static_cast<std::size_t>(shift));
  } else {
    denominator.shift_left(static_cast<std::size_t>(-shift));
  }
  BigUint remainder = numerator;
  std::uint64_t quotient = divide_small_quotient(remainder, denominator);
  if (quotient >> MANTISSA_BITS != 0) {
    // One bit too many: the quotient of twice the denominator.
    --shift;
    denominator.shift_left(1);
    remainder = numerator;
    quotient = divide_small_quotient(remainder, denominator);
  }
  remainder.shift_left(1);
  const int half = compare(remainder, denominator);
  if (half > 0 || (half == 0 && (quotient & 1) != 0)) ++quotient;
  if (quotient >> MANTISSA_BITS != 0) {
    quotient >>= 1;
    --shift;
  }
  if (quotient == 0) return std::nullopt;
  if (static_cast<long>(std::bit_width(quotient)) - shift > LARGEST_EXPONENT) return std::nullopt;
  return std::ldexp(static_cast<double>(quotient), static_cast<int>(-shift));
}

// A decimal number: its significant digits, and the power of ten its first
// digit stands for.
struct Decimal {
  std::string digits;     // significant digits, no leading or trailing zero
  long first_exponent{};  // the first digit stands for 10^first_exponent
};

std::string scientific_text(const Decimal& d) {
  std::string text(1, d.digits[0]);
  if (d.digits.size() > 1) text += "." + d.digits.substr(1);
  const long e = d.first_exponent;
  text += e < 0 ? "e-" : "e+";
  const std::string magnitude = std::to_string(e < 0 ? -e : e);
  if (magnitude.size() < 2) text += "0";
  return text + magnitude;
}

std::string fixed_text(const Decimal& d) {
  const long e = d.first_exponent;
  const auto count = static_cast<long>(d.digits.size());
  if (e < 0) return "0." + std::string(static_cast<std::size_t>(-e - 1), '0') + d.digits;
  if (count <= e + 1) return d.digits + std::string(static_cast<std::size_t>(e + 1 - count), '0');
  return d.digits.substr(0, static_cast<std::size_t>(e + 1)) + "." + d.digits.substr(static_cast<std::size_t>(e + 1));
}

// A number as decimal digits times a power of ten: int(digits) x
// 10^last_exponent, exactly.
struct ExactDecimal {
  std::string digits;  // no leading zero
  long last_exponent = 0;

  long first_exponent() const { return static_cast<long>(digits.size()) - 1 + last_exponent; }
  Decimal to_decimal() const {
    std::string d = digits;
    while (d.size() > 1 && d.back() == '0') d.pop_back();
    return {d, first_exponent()};
  }
};

// mantissa x 2^binary_exponent, exactly; the mantissa is not 0.
ExactDecimal exact_decimal(std::uint64_t mantissa, int binary_exponent) {
  BigUint exact{mantissa};
  if (binary_exponent >= 0) {
    exact.shift_left(static_cast<std::size_t>(binary_exponent));
    return {exact.to_decimal(), 0};
  }
  exact.multiply_pow5(static_cast<std::size_t>(-binary_exponent));
  return {exact.to_decimal(), binary_exponent};
}

int compare(const ExactDecimal& a, const ExactDecimal& b) {
  if (a.first_exponent() != b.first_exponent()) return a.first_exponent() < b.first_exponent() ? -1 : 1;
  const std::size_t length = std::max(a.digits.size(), b.digits.size());
  for (std::size_t i = 0; i < length; ++i) {
    const char da = i < a.digits.size() ? a.digits[i] : '0';
    const char db = i < b.digits.size() ? b.digits[i] : '0';
    if (da != db) return da < db ? -1 : 1;
  }
  return 0;
}

// `digits` with one added to its last digit.
std::string increment(std::string digits) {
  std::size_t i = digits.size();
  while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
  if (i == 0) {
    digits.insert(digits.begin(), '1');
  } else {
    ++digits[i - 1];
  }
  return digits;
}

}  // namespace

std::optional<double> parse_decimal_double(std::string_view text) {
  std::size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  std::string digits;        // the mantissa's digits, without leading zeros
  long digits_exponent = 0;  // value = digits x 10^digits_exponent
  bool any_digit = false;
  bool sticky = false;  // a nonzero digit beyond MAX_SIGNIFICANT_DIGITS
  auto take_digit = [&](char c, bool after_point) {
    any_digit = true;
    if (digits.empty() && c == '0') {
      if (after_point) --digits_exponent;
      return;
    }
    if (digits.size() < MAX_SIGNIFICANT_DIGITS) {
      digits.push_back(c);
      if (after_point) --digits_exponent;
    } else {
      sticky |= c != '0';
      if (!after_point) ++digits_exponent;
    }
  };
  while (i < text.size() && is_digit(text[i])) take_digit(text[i++], false);
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) take_digit(text[i++], true);
  }
  if (!any_digit) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
    if (i >= text.size() || !is_digit(text[i])) return std::nullopt;
    long exponent = 0;
    while (i < text.size() && is_digit(text[i])) {
      exponent = std::min(exponent * 10 + (text[i++] - '0'), EXPONENT_CLAMP);
    }
    digits_exponent += exponent_negative ? -exponent : exponent;
  }
  if (i != text.size()) return std::nullopt;
  if (sticky) {
    digits.push_back('1');
    --digits_exponent;
  }
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++digits_exponent;
  }
  if (digits.empty()) return negative ? -0.0 : 0.0;
  const std::optional<double> magnitude = nearest_double(digits, digits_exponent);
  if (!magnitude) return std::nullopt;
  return negative ? -*magnitude : *magnitude;
}

std::string format_decimal_double(double value) {
  const std::string sign = std::signbit(value) ? "-" : "";
  if (std::isnan(value)) return sign + "nan";
  if (std::isinf(value)) return sign + "inf";
  if (value == 0.0) return sign + "0";

  // The value is mantissa x 2^binary_exponent. Every number strictly between
  // the midpoints to its neighbours reads back as it, and the midpoints too
  // when the mantissa is even (halves go to even). Below a power of two the
  // neighbour is half as far.
  const double magnitude = std::fabs(value);
  std::uint64_t bits = 0;  // std::bit_cast is not in every library yet
  std::memcpy(&bits, &magnitude, sizeof bits);
  const auto biased = static_cast<int>(bits >> 52);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int binary_exponent = SMALLEST_EXPONENT;
  if (biased != 0) {
    mantissa |= std::uint64_t{1} << 52;
    binary_exponent = biased - 1075;
  }
  const bool closer_below = mantissa == std::uint64_t{1} << 52 && biased > 1;
  const ExactDecimal exact = exact_decimal(mantissa, binary_exponent);
  const ExactDecimal low = closer_below ? exact_decimal(4 * mantissa - 1, binary_exponent - 2)
                                        : exact_decimal(2 * mantissa - 1, binary_exponent - 1);
  const ExactDecimal high = exact_decimal(2 * mantissa + 1, binary_exponent - 1);
  const bool bounds_read_back = mantissa % 2 == 0;
  auto reads_back = [&](const ExactDecimal& candidate) {
    const int above_low = compare(candidate, low);
    const int below_high = compare(candidate, high);
    return bounds_read_back ? above_low >= 0 && below_high <= 0 : above_low > 0 && below_high < 0;
  };

  // The fewest digits that read back as the value; of the two candidates of
  // that length on either side of it, the nearer (halves to even).
  Decimal shortest = exact.to_decimal();
  for (std::size_t count = 1; count < exact.digits.size(); ++count) {
    const std::string head = exact.digits.substr(0, count);
    const std::string tail = exact.digits.substr(count);
    const std::string half = "5" + std::string(tail.size() - 1, '0');
    const int against_half = tail.compare(half) < 0 ? -1 : tail == half ? 0 : 1;
    const bool round_up = against_half > 0 || (against_half == 0 && (head.back() - '0') % 2 != 0);
    const long last_exponent = exact.last_exponent + static_cast<long>(tail.size());
    const ExactDecimal down{head, last_exponent};
    const ExactDecimal up{increment(head), last_exponent};
    const ExactDecimal& nearer = round_up ? up : down;
    const ExactDecimal& farther = round_up ? down : up;
    if (reads_back(nearer)) {
      shortest = nearer.to_decimal();
      break;
    }
    if (reads_back(farther)) {
      shortest = farther.to_decimal();
      break;
    }
  }
  // The fixed form is printf's "%.Nf" with the fewest decimals N that read
  // back: for a whole number that is every digit of it, which from 2^53 up
  // (where doubles are 2 or more apart) are more than the shortest digits.
  const std::string fixed = binary_exponent >= 0 ? exact.digits : fixed_text(shortest);
  const std::string scientific = scientific_text(shortest);
  return sign + (fixed.size() <= scientific.size() ? fixed : scientific);
}

}  // namespace flipbook::common
