// rlc info --window's simulation of the stream window against the game's own
// stream window playing the same stream.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "anim/decoder.h"
#include "assets/stream_window.h"
#include "authoring/stream_encoder.h"
#include "authoring/stream_reader.h"
#include "game/game.h"
#include "platform/host_folder_drive.h"
#include "support/test_paths.h"

namespace flipbook::authoring {
namespace {

// Encodes one stream, simulates its windows, then has the game decode the same bytes from disk and
// compares the base offset of each window in order.
TEST(WindowSimulation, RefillsFallWhereTheGamesWindowPutsThem) {
  // Pictures of growing change, so that chunk sizes vary.
  StreamEncoderOptions options;
  options.method = anim::FrameMethod::METHOD_CELLS_VERTICAL;
  options.pack = false;
  StreamEncoder encoder(options);
  for (int k = 0; k < 30; ++k) {
    Picture p;
    // The stripes widen from 8 to 37 pixels over the 30 pictures, while adding k shifts the
    // colours each time.
    for (std::size_t y = 0; y < PICTURE_HEIGHT; ++y)
      for (std::size_t x = 0; x < PICTURE_WIDTH; ++x)
        p.set(x, y, static_cast<std::uint8_t>(((x / (8 + k)) + y / 16 + static_cast<std::size_t>(k)) % 16));
    ASSERT_TRUE(encoder.add_picture(p).ok);
  }
  const auto& bytes = encoder.bytes();
  auto dir = test::scratch_dir("window_simulation");
  {
    // The inner scope closes the file, which flushes it before the game reads it.
    std::ofstream out(dir / "r04.rlc", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const auto windows = simulate_stream_window(scan_stream(bytes));
  // Three windows mean at least two refills to compare.
  ASSERT_GE(windows.size(), 3u);

  platform::HostFolderDrive drive(dir);
  platform::Pc pc;
  pc.set_drive(2, &drive);
  auto game = std::make_unique<game::Game>(pc);
  anim::build_decode_tables(game->decoder.tables);
  game->session.attract_mode = false;
  display::set_video_mode(*game);
  ASSERT_TRUE(assets::load_stream_start(*game));
  // The first window is in place after loading, so its base is recorded before any frame is
  // decoded.
  std::vector<std::uint32_t> bases = {game->window.base_offset};
  for (std::size_t i = 0; i < encoder.chunks().size(); ++i) {
    anim::decode_next_frame(*game);
    // A refill shows up as a changed base offset, so each new base is noted once.
    if (game->window.base_offset != bases.back()) bases.push_back(game->window.base_offset);
  }
  // Equal lengths are required first because the loop below indexes both lists.
  ASSERT_EQ(bases.size(), windows.size());
  for (std::size_t i = 0; i < windows.size(); ++i) EXPECT_EQ(bases[i], windows[i].base_offset) << i;
  EXPECT_TRUE(windows.back().complete);
}

}  // namespace
}  // namespace flipbook::authoring
