/*
 * Groups a number's decimal digits in threes, counted from the right.
 */
#include "platform/drive.h"

namespace flipbook::platform {

std::string with_thousands(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // 1234 gets its comma at i = 1, three digits left; i != 0 keeps 123 bare.
    if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace flipbook::platform
