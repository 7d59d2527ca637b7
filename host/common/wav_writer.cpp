/*
 * Streams 16-bit mono PCM samples into a WAV file and reads such files back into memory. The
 * constructor writes a header that states no sound data, write() appends samples and counts them,
 * and close() goes back to offset 0 and writes the header again from that count. file_ doubles as
 * the open flag: once it is null, write() throws and close() returns at once. read_wav() needs no
 * writer; it loads the whole file and walks its chunks up to the sound data. Problems are thrown
 * as WavError with the path in front.
 */
#include "common/wav_writer.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace flipbook::common {
namespace {

constexpr std::uint16_t FORMAT_PCM = 1;
constexpr std::uint16_t CHANNELS = 1;
constexpr std::uint16_t BITS_PER_SAMPLE = 16;
constexpr std::uint32_t BYTES_PER_SAMPLE = BITS_PER_SAMPLE / 8 * CHANNELS;
// The RIFF size field is 32 bits and counts everything after itself.
constexpr std::uint64_t MAX_DATA_BYTES = std::numeric_limits<std::uint32_t>::max() - (WAV_HEADER_BYTES - 8);

void put_u16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint16_t get_u16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }

std::uint32_t get_u32(const std::uint8_t* at) {
  // The bytes are widened before they are shifted: as a plain int, a top byte of 0x80 or more
  // would be shifted into the sign bit.
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
         (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

std::array<std::uint8_t, WAV_HEADER_BYTES> make_header(std::uint32_t sample_rate_hz, std::uint32_t data_bytes) {
  std::array<std::uint8_t, WAV_HEADER_BYTES> header{};
  std::uint8_t* h = header.data();
  std::memcpy(h, "RIFF", 4);
  // The 8 bytes of the RIFF id and of this field are left out: 100 samples are 200 data bytes,
  // which gives 36 + 200 = 236.
  put_u32(h + 4, static_cast<std::uint32_t>(WAV_HEADER_BYTES - 8 + data_bytes));
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  put_u32(h + 16, 16);
  put_u16(h + 20, FORMAT_PCM);
  put_u16(h + 22, CHANNELS);
  put_u32(h + 24, sample_rate_hz);
  // Bytes per second: 48,000 Hz at 2 bytes a sample gives 96,000.
  put_u32(h + 28, sample_rate_hz * BYTES_PER_SAMPLE);
  put_u16(h + 32, static_cast<std::uint16_t>(BYTES_PER_SAMPLE));
  put_u16(h + 34, BITS_PER_SAMPLE);
  std::memcpy(h + 36, "data", 4);
  put_u32(h + 40, data_bytes);
  return header;
}

}  // namespace

WavWriter::WavWriter(const std::filesystem::path& path, std::uint32_t sample_rate_hz)
    : path_(path), sample_rate_hz_(sample_rate_hz) {
  if (sample_rate_hz == 0) throw WavError{path_.string() + ": sample rate must not be 0"};
  file_ = std::fopen(path_.c_str(), "wb");
  if (file_ == nullptr) fail("cannot create");
  const auto header = make_header(sample_rate_hz_, 0);
  if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
    // The file is closed here because a constructor that throws runs no destructor. fclose() may
    // change errno, which fail() reads, so the value is kept and put back.
    const int error = errno;
    std::fclose(std::exchange(file_, nullptr));
    errno = error;
    fail("cannot write");
  }
}

WavWriter::~WavWriter() {
  if (file_ == nullptr) return;
  try {
    close();
  } catch (const WavError&) {
    // Reported only to callers of close().
  }
}

// The message takes its reason from errno, so nothing that may change errno can come between the
// failed call and this one.
void WavWriter::fail(const char* what) const {
  throw WavError{path_.string() + ": " + what + ": " + std::strerror(errno)};
}

void WavWriter::write(std::span<const std::int16_t> samples) {
  if (file_ == nullptr) throw WavError{path_.string() + ": written after it was closed"};
  // Checked before the first byte goes out, so a refused call leaves the file and the count as
  // they were. The limit is 4,294,967,259 bytes, or 2,147,483,629 samples, and it keeps the 32-bit
  // cast in close() from losing bits.
  if ((samples_written_ + samples.size()) * BYTES_PER_SAMPLE > MAX_DATA_BYTES) {
    throw WavError{path_.string() + ": too long for a WAV file (its sizes are 32-bit)"};
  }
  // Little-endian bytes whatever the host's byte order.
  std::array<std::uint8_t, 4096> bytes{};
  while (!samples.empty()) {
    // A block holds 2,048 samples, so 5,000 samples go out as 2,048, 2,048 and 904.
    const std::size_t count = std::min(samples.size(), bytes.size() / 2);
    for (std::size_t i = 0; i < count; ++i) put_u16(bytes.data() + 2 * i, static_cast<std::uint16_t>(samples[i]));
    if (std::fwrite(bytes.data(), 2, count, file_) != count) fail("cannot write");
    samples_written_ += count;
    samples = samples.subspan(count);
  }
}

void WavWriter::close() {
  if (file_ == nullptr) return;
  // Cleared before anything can fail, so the destructor does not try a second time after close()
  // has thrown.
  std::FILE* file = std::exchange(file_, nullptr);
  const auto header = make_header(sample_rate_hz_, static_cast<std::uint32_t>(samples_written_ * BYTES_PER_SAMPLE));
  bool ok = std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
            std::fflush(file) == 0;
  int error = ok ? 0 : errno;
  // The file is closed even when the header could not be written. The first error is the one
  // reported; one from fclose() counts when all went well before it.
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    errno = error;
    fail("cannot write");
  }
}

WavAudio read_wav(const std::filesystem::path& path) {
  const std::string name = path.string();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw WavError{name + ": cannot open: " + std::strerror(errno)};
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 65536> buffer{};
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
  // fread() gives 0 both at the end of the file and on an error; ferror() tells them apart, and
  // must be asked before the file is closed.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) throw WavError{name + ": cannot read"};

  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    throw WavError{name + ": not a WAV file (no RIFF WAVE header)"};
  }
  WavAudio audio;
  bool have_format = false;
  bool have_data = false;
  std::size_t at = 12;
  // Stops at the first data chunk, so chunks after it are not looked at. Fewer than 8 bytes left
  // over cannot be a chunk header and are ignored.
  while (at + 8 <= bytes.size() && !have_data) {
    const std::uint8_t* chunk = bytes.data() + at;
    const std::uint32_t size = get_u32(chunk + 4);
    const std::size_t body = at + 8;
    // Compared by subtraction, which cannot wrap because the loop has made sure that body is
    // within the file.
    if (size > bytes.size() - body) throw WavError{name + ": truncated (a chunk runs past the end of the file)"};
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16) throw WavError{name + ": format chunk too short"};
      const std::uint8_t* format = bytes.data() + body;
      if (get_u16(format) != FORMAT_PCM || get_u16(format + 2) != CHANNELS || get_u16(format + 14) != BITS_PER_SAMPLE) {
        throw WavError{name + ": not 16-bit mono PCM"};
      }
      audio.sample_rate_hz = get_u32(format + 4);
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_format) throw WavError{name + ": sound data before the format chunk"};
      // An odd size drops its last byte: 5 bytes give 2 samples.
      audio.samples.resize(size / 2);
      for (std::size_t i = 0; i < audio.samples.size(); ++i) {
        audio.samples[i] = static_cast<std::int16_t>(get_u16(bytes.data() + body + 2 * i));
      }
      have_data = true;
    }
    // A chunk at 36 with 5 bytes has its body at 44, and the next chunk starts at 44 + 5 + 1 = 50.
    at = body + size + (size & 1);  // chunks are padded to even sizes
  }
  if (!have_data) throw WavError{name + ": no sound data"};
  return audio;
}

}  // namespace flipbook::common
