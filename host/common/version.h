// The version of this flipbook: the project's version, and the git commit
// it was built from when built from a checkout ("0.1.0+3cce204a1b2c", with
// ".dirty" when the checkout had changes). One word: recordings carry it.
#pragma once

#include <string_view>

namespace flipbook::common {

std::string_view flipbook_version();

}  // namespace flipbook::common
