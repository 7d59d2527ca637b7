// Doubles as decimal text and back, by integer arithmetic of this file's own,
// so that every build reads and writes the input log's stick positions
// alike: the C++ libraries the hosts are built with do not all convert
// floating point (emscripten's libc++ has no std::from_chars or
// std::to_chars for double), and the C library's strtod and printf follow
// the locale.
//
// Both give exactly what std::from_chars and std::to_chars give where those
// exist: the tests hold them to libstdc++'s on the forms the logs use and on
// random doubles of every magnitude.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace flipbook::common {

// The double nearest to a decimal number (halves to even), when the whole
// text is one as std::from_chars reads it in its general format: an optional
// '-', digits with an optional '.' (at least one digit on one side of it),
// and an optional exponent ('e' or 'E', an optional sign, digits). Nothing
// for any other text, for a number beyond the largest double, and for a
// number other than zero so small that it rounds to zero; "inf" and "nan"
// give nothing too.
std::optional<double> parse_decimal_double(std::string_view text);

// The shortest text that parse_decimal_double reads back as exactly `value`,
// as std::to_chars(first, last, value) writes it: the fixed form ("0.25",
// "-1", "0.0078125") or the scientific one ("1e-05", "2.5e+20"), whichever
// is shorter (the fixed one when they are as long). "inf", "-inf" and "nan"
// for those.
std::string format_decimal_double(double value);

}  // namespace flipbook::common
