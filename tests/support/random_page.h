// A graphics page of random bytes on a bare Pc, for tests of what the
// screen shows.
#pragma once

#include <cstdint>
#include <random>

#include "platform/pc.h"

namespace flipbook::test {

// Random bytes in every plane of display memory, and the display's page at
// `start`, latched at the retrace that follows (the Pc in mode 0Dh).
void show_random_page(platform::Pc& pc, std::mt19937& rng, std::uint16_t start);

}  // namespace flipbook::test
