/*
 * Checks the WAV writer against the raw bytes it leaves on disk as well as against read_wav, so
 * that a mistake shared by writer and reader still shows. Small helpers load and store whole files
 * and pick little-endian numbers and four-letter tags out of the bytes. The refusal cases patch or
 * shorten a good file and look for the path and the problem in the WavError message. A writer must
 * be closed, by close() or by its destructor, before its file is read back.
 */
#include "common/wav_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/test_paths.h"

namespace flipbook::common {
namespace {

// A file that cannot be opened gives an empty vector rather than an error, so callers that index
// into the result check its size first or rely on an earlier read having worked.
std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream in{path, std::ios::binary};
  return {std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
}

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out{path, std::ios::binary};
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// There is no bounds check: at + 3 must lie inside b. The top byte is widened to unsigned before
// its shift, since as a promoted int a value of 0x80 or more would run into the sign bit. Bytes 80
// bb 00 00 give 0xbb80, which is 48000.
std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t u16_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::string tag_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::string(b.begin() + at, b.begin() + at + 4);
}

TEST(WavWriter, HeaderDescribes16BitMonoAndIsFilledInAtClose) {
  const auto path = test::scratch_dir("wav_header") / "out.wav";
  WavWriter wav{path};
  // The two writes carry four and two samples, so the sizes in the header must be the sum over
  // both calls, 6 samples or 12 bytes. The values include both ends of the 16-bit range.
  const std::vector<std::int16_t> first{0, 1, -1, 32767};
  const std::vector<std::int16_t> second{-32768, 0x1234};
  wav.write(first);
  wav.write(second);
  EXPECT_EQ(wav.samples_written(), 6u);
  wav.close();

  const auto b = file_bytes(path);
  ASSERT_EQ(b.size(), WAV_HEADER_BYTES + 12);
  EXPECT_EQ(tag_at(b, 0), "RIFF");
  // The RIFF size leaves out its own tag and size field: 44 header bytes less 8 is 36, and the 12
  // data bytes make 48.
  EXPECT_EQ(u32_at(b, 4), 36u + 12u);
  EXPECT_EQ(tag_at(b, 8), "WAVE");
  EXPECT_EQ(tag_at(b, 12), "fmt ");
  EXPECT_EQ(u32_at(b, 16), 16u);
  EXPECT_EQ(u16_at(b, 20), 1u);       // PCM
  EXPECT_EQ(u16_at(b, 22), 1u);       // mono
  EXPECT_EQ(u32_at(b, 24), 48'000u);  // samples a second
  EXPECT_EQ(u32_at(b, 28), 96'000u);  // bytes a second
  EXPECT_EQ(u16_at(b, 32), 2u);       // bytes a sample
  EXPECT_EQ(u16_at(b, 34), 16u);      // bits a sample
  EXPECT_EQ(tag_at(b, 36), "data");
  EXPECT_EQ(u32_at(b, 40), 12u);
  // Samples little-endian, in order.
  const std::vector<std::uint8_t> data(b.begin() + 44, b.end());
  EXPECT_EQ(data, (std::vector<std::uint8_t>{0x00, 0x00, 0x01, 0x00, 0xff, 0xff, 0xff, 0x7f, 0x00, 0x80, 0x34, 0x12}));

  const WavAudio audio = read_wav(path);
  EXPECT_EQ(audio.sample_rate_hz, 48'000u);
  EXPECT_EQ(audio.samples, (std::vector<std::int16_t>{0, 1, -1, 32767, -32768, 0x1234}));
}

TEST(WavWriter, DestructorClosesAndOtherRatesAreWritten) {
  const auto path = test::scratch_dir("wav_destructor") / "out.wav";
  {
    // The inner scope ends the writer's life before read_wav opens the file; there is no call to
    // close() here.
    WavWriter wav{path, 22'050};
    const std::vector<std::int16_t> samples(1000, -5);
    wav.write(samples);
  }
  const WavAudio audio = read_wav(path);
  EXPECT_EQ(audio.sample_rate_hz, 22'050u);
  EXPECT_EQ(audio.samples, std::vector<std::int16_t>(1000, -5));
  // The byte rate has to follow the sample rate: 22050 samples of 2 bytes are 44100 bytes a
  // second.
  EXPECT_EQ(u32_at(file_bytes(path), 28), 44'100u);
}

TEST(WavWriter, ErrorsNameTheFile) {
  const auto dir = test::scratch_dir("wav_errors");
  const auto unwritable = dir / "no_such_folder" / "out.wav";
  try {
    WavWriter wav{unwritable};
    // Reached when the constructor did not throw, so opening the file has to fail there and not
    // wait for the first write.
    FAIL() << "created a file in a missing folder";
  } catch (const WavError& e) {
    EXPECT_NE(std::string{e.what()}.find(unwritable.string()), std::string::npos) << e.what();
  }

  WavWriter closed{dir / "closed.wav"};
  closed.close();
  closed.close();  // a second close does nothing
  const std::vector<std::int16_t> one{1};
  EXPECT_THROW(closed.write(one), WavError);
}

TEST(ReadWav, SkipsOtherChunksAndRefusesBadFiles) {
  const auto dir = test::scratch_dir("wav_read");
  const auto good = dir / "good.wav";
  {
    WavWriter wav{good};
    const std::vector<std::int16_t> samples{7, -7, 300};
    wav.write(samples);
  }
  std::vector<std::uint8_t> bytes = file_bytes(good);

  // A "LIST" chunk of odd size (padded) between the format and the data.
  std::vector<std::uint8_t> with_list(bytes.begin(), bytes.begin() + 36);
  // The stated size is 3, but the chunk takes 4 bytes after its 8-byte head. A reader that steps
  // by 3 alone lands on the padding byte and misses the "data" tag. The first 36 bytes kept above
  // are the 12-byte RIFF head and the 24-byte format chunk.
  with_list.insert(with_list.end(), {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0});
  with_list.insert(with_list.end(), bytes.begin() + 36, bytes.end());
  write_bytes(dir / "list.wav", with_list);
  EXPECT_EQ(read_wav(dir / "list.wav").samples, (std::vector<std::int16_t>{7, -7, 300}));

  struct Bad {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string problem;
  };
  // One sample is dropped from the end while the header still states 6 data bytes, so 4 are left.
  std::vector<std::uint8_t> truncated(bytes.begin(), bytes.end() - 2);
  std::vector<std::uint8_t> stereo = bytes;
  // Offset 22 is the low byte of the channel count, which the header test above reads as 1.
  stereo[22] = 2;
  std::vector<std::uint8_t> not_riff = bytes;
  not_riff[0] = 'X';
  const std::vector<Bad> cases{
      {"truncated.wav", truncated, "truncated"},
      {"stereo.wav", stereo, "16-bit mono"},
      {"not_riff.wav", not_riff, "not a WAV file"},
      {"empty.wav", {}, "not a WAV file"},
  };
  for (const Bad& bad : cases) {
    write_bytes(dir / bad.name, bad.bytes);
    try {
      read_wav(dir / bad.name);
      // A non-fatal failure, so the remaining bad files are still tried.
      ADD_FAILURE() << bad.name << " was read";
    } catch (const WavError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find((dir / bad.name).string()), std::string::npos) << message;
      EXPECT_NE(message.find(bad.problem), std::string::npos) << message;
    }
  }
  EXPECT_THROW(read_wav(dir / "missing.wav"), WavError);
}

}  // namespace
}  // namespace flipbook::common
