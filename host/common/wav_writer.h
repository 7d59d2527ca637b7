// WAV files of the speaker: 16-bit mono PCM, 48 kHz unless told otherwise.
// The writer streams samples to the file as they come and fills in the
// RIFF sizes when it closes, so a run of any length needs no buffer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <vector>

namespace flipbook::common {

// A problem with a WAV file; the message names the file.
struct WavError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr std::uint32_t WAV_SAMPLE_RATE_HZ = 48'000;
inline constexpr std::size_t WAV_HEADER_BYTES = 44;

class WavWriter {
 public:
  // Creates (or replaces) the file and writes a header whose sizes close()
  // fills in.
  explicit WavWriter(const std::filesystem::path& path, std::uint32_t sample_rate_hz = WAV_SAMPLE_RATE_HZ);
  // Closes the file if close() was not called, ignoring errors (a
  // destructor cannot report them): call close() to learn of them.
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  void write(std::span<const std::int16_t> samples);
  // Fills in the header's sizes and closes the file. Later calls do nothing.
  void close();

  std::uint64_t samples_written() const { return samples_written_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  [[noreturn]] void fail(const char* what) const;

  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  std::uint32_t sample_rate_hz_ = WAV_SAMPLE_RATE_HZ;
  std::uint64_t samples_written_ = 0;
};

// A 16-bit mono PCM WAV file read back, for tests and tools that compare
// sound. Chunks other than "fmt " and "data" are passed over.
struct WavAudio {
  std::uint32_t sample_rate_hz = 0;
  std::vector<std::int16_t> samples;
};
WavAudio read_wav(const std::filesystem::path& path);

}  // namespace flipbook::common
