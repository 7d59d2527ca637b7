// inflate_raw for the native builds: zlib. (The browser build supplies its
// own, host/web/web_inflate.cpp, and leaves this file out.)
#include <zlib.h>

#include <limits>

#include "common/zip_archive.h"

namespace flipbook::common {

std::optional<std::string> inflate_raw(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  if (in.size() > std::numeric_limits<uInt>::max() || out.size() > std::numeric_limits<uInt>::max()) {
    return "too large to inflate";
  }
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return "zlib cannot start inflating";
  stream.next_in = const_cast<Bytef*>(in.data());
  stream.avail_in = static_cast<uInt>(in.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  int result = inflate(&stream, Z_FINISH);
  std::optional<std::string> problem;
  if (result == Z_STREAM_END) {
    if (stream.avail_out != 0) {
      problem = "its deflate data ends before its stated size";
    } else if (stream.avail_in != 0) {
      // As the browser's inflater sees it too.
      problem = "its deflate data goes on after its end";
    }
  } else if (result == Z_DATA_ERROR) {
    problem = std::string("its deflate data is corrupt (") + (stream.msg != nullptr ? stream.msg : "zlib") + ")";
  } else if (stream.avail_out == 0) {
    // The stated size is full: one byte more tells whether the data goes on.
    std::uint8_t extra = 0;
    stream.next_out = &extra;
    stream.avail_out = 1;
    result = inflate(&stream, Z_FINISH);
    if (result == Z_DATA_ERROR) {
      problem = std::string("its deflate data is corrupt (") + (stream.msg != nullptr ? stream.msg : "zlib") + ")";
    } else if (stream.avail_out == 0) {
      problem = "its deflate data inflates to more than its stated size";
    } else if (result != Z_STREAM_END) {
      problem = "its deflate data is cut short";
    } else if (stream.avail_in != 0) {
      problem = "its deflate data goes on after its end";
    }
  } else {
    problem = "its deflate data is cut short";
  }
  inflateEnd(&stream);
  return problem;
}

}  // namespace flipbook::common
