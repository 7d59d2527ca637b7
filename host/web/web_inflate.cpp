// inflate_raw for the browser build: the browser's own inflater,
// DecompressionStream("deflate-raw"), read piece by piece into the entry's
// bytes and stopped as soon as it would give more than they hold. (The
// native builds use zlib, host/common/zip_inflate_zlib.cpp.)
#include <emscripten.h>

#include "common/zip_archive.h"

namespace {

enum InflateResult : int { INFLATED = 0, CORRUPT = 1, TOO_LONG = 2, TOO_SHORT = 3, NO_INFLATER = 4 };

}  // namespace

// clang-format off
EM_ASYNC_JS(int, js_inflate_raw, (const std::uint8_t* packed, int packed_size, std::uint8_t* out, int out_size), {
  if (typeof DecompressionStream === "undefined") return 4;
  const input = HEAPU8.slice(packed, packed + packed_size);
  let reader;
  try {
    reader = new Blob([input]).stream().pipeThrough(new DecompressionStream("deflate-raw")).getReader();
  } catch (e) {
    return 4;
  }
  let at = 0;
  try {
    for (;;) {
      const piece = await reader.read();
      if (piece.done) break;
      if (at + piece.value.length > out_size) {
        reader.cancel().catch(() => {});
        return 2;
      }
      HEAPU8.set(piece.value, out + at);
      at += piece.value.length;
    }
  } catch (e) {
    return 1;
  }
  return at === out_size ? 0 : 3;
});
// clang-format on

namespace flipbook::common {

std::optional<std::string> inflate_raw(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  switch (js_inflate_raw(in.data(), static_cast<int>(in.size()), out.data(), static_cast<int>(out.size()))) {
    case INFLATED:
      return std::nullopt;
    case CORRUPT:
      return "its deflate data is corrupt or cut short";
    case TOO_LONG:
      return "its deflate data inflates to more than its stated size";
    case TOO_SHORT:
      return "its deflate data ends before its stated size";
    default:
      return "this browser cannot inflate deflated data (it has no DecompressionStream)";
  }
}

}  // namespace flipbook::common
