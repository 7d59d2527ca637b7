/*
 * Paints the demo's screens, a short animation and a one-plane banner as images of palette
 * indexes, then packs them into bytes. Painting runs back to front: background, frames or scenery,
 * figures, and lettering where it has to stay readable. The title leaves as a raw FrameBuffer and
 * the banner as packed bits, while the panel, prompt, ending and animation go through to_picture
 * into a DemoStream. For those streams the palette has to be complete before to_picture gets it.
 * Stream errors are not examined here but travel back in FixedStream beside the bytes, so a caller
 * has to look at them.
 */
#include "authoring/demo/fixed_files.h"

#include <cmath>

#include "anim/frame_buffer.h"
#include "authoring/demo/font.h"
#include "authoring/demo/hero.h"
#include "authoring/demo/image.h"
#include "authoring/demo/obstacles.h"
#include "authoring/demo/scenery.h"
#include "authoring/picture.h"

namespace flipbook::authoring::demo {

namespace {

using anim::FrameMethod;

// A box for a number: black inside (the digits are drawn in colour 1 over
// it), a frame of `edge` around it.
void number_box(Image& image, int first_row, int half_width, std::uint8_t edge, std::uint8_t inner_edge) {
  // The box reaches 6 rows above and below the digits. On the panel the score box (first row 52,
  // half width 126) has its black part at columns 50 to 301 and rows 46 to 89.
  const int x0 = NUMBER_CENTRE_X - half_width;
  const int y0 = first_row - 6;
  const int w = 2 * half_width;
  const int h = NUMBER_ROWS + 12;
  // The three fills are nested and must run from largest to smallest, as each one covers the
  // middle of the one before. What stays visible is two pixels of edge, one of inner_edge, then
  // black.
  fill_rect(image, x0 - 3, y0 - 3, w + 6, h + 6, edge);
  fill_rect(image, x0 - 1, y0 - 1, w + 2, h + 2, inner_edge);
  fill_rect(image, x0, y0, w, h, 0);
}

// Scatters count single pixels over the columns of the screen and the rows up to y_limit. Columns
// and rows take neighbouring seeds, so that a star's row does not simply follow its column.
void stars(Image& image, int count, std::uint32_t seed, int y_limit, std::uint8_t colour) {
  for (int i = 0; i < count; ++i) {
    const int x = hash_range(i, seed, 320);
    const int y = hash_range(i, seed + 1, y_limit);
    image.set(x, y, colour);
    // Stars 0, 7, 14 and so on grow into a plus of five pixels, which breaks up the even look of
    // single dots.
    if (i % 7 == 0) {
      image.set(x - 1, y, colour);
      image.set(x + 1, y, colour);
      image.set(x, y - 1, colour);
      image.set(x, y + 1, colour);
    }
  }
}

}  // namespace

// Returns pixels only, without a palette, so the indexes below have to agree with TITLE_PALETTE. A
// colour moved there must be moved here too.
std::vector<std::uint8_t> title_picture() {
  // Colours of the title palette: 0 black, 1 blue, 2 azure, 3 grey, 5 sea
  // green, 11 brown, 13 lime.
  constexpr std::uint8_t BLACK = 0, BLUE = 1, AZURE = 2, GREY = 3, SEA = 5, BROWN = 11, LIME = 13;
  Image image(320, 200, BLACK);
  vertical_gradient(image, 0, 150, {BLACK, BLUE, BLUE, AZURE});
  stars(image, 70, 4242, 90, GREY);
  // Hills and the ground.
  hills(image, 40, 168, 26, 40, 13, BLUE, BLACK, 6, AZURE);
  fill_rect(image, 0, 170, 320, 30, BROWN);
  hline(image, 0, 319, 170, LIME);
  // Grass blades every nine columns, with their tops varied by a small remainder: x = 3 starts at
  // row 169, x = 12 at 166, x = 21 at 167. All of them end on the lime line at row 170.
  for (int x = 3; x < 320; x += 9) {
    vline(image, x, 166 + (x * 5) % 4, 170, LIME);
  }
  // The name.
  draw_text_centred(image, "FLIPBOOK", 160, 18, TextStyle{5, LIME, BLACK, SEA});
  draw_text_centred(image, "THE DEMO GAME", 160, 66, TextStyle{2, GREY, BLACK, CLEAR});
  // A flip-book: a brown cover and fanned pages, a running figure on each.
  polygon(image, {{110, 150}, {210, 150}, {222, 162}, {98, 162}}, BROWN);
  // Pages are 34 pixels wide at the foot but only 24 apart, so each later page covers 10 columns
  // of the one before. The black left edge keeps the overlapping grey pages apart.
  for (int k = 0; k < 4; ++k) {
    const int x0 = 116 + k * 24;
    polygon(image, {{x0, 148}, {x0 + 34, 148}, {x0 + 30 - k * 2, 100 + k * 3}, {x0 - 4 - k * 2, 104 + k * 3}}, GREY);
    line(image, x0, 148, x0 - 4 - k * 2, 104 + k * 3, BLACK);
    HeroLook pip;
    pip.action = HeroAction::run;
    // Phases 0, 2, 4 and 6 are quarter steps of the eight-phase run in pose_for, so the four pages
    // show one whole stride.
    pip.phase = k * 2;
    Image figure(48, 48);
    paint_hero(figure, pip, 24, 46);
    // The hero as a silhouette in the title's colours.
    for (int y = 0; y < figure.height(); ++y) {
      for (int x = 0; x < figure.width(); ++x) {
        const std::uint8_t c = figure.at(x, y);
        if (c == CLEAR) continue;
        // Halving x and y folds up to four figure pixels into one, and the last one that is not
        // CLEAR wins. The feet at figure row 46 land on row 141 + 2k, thus 147 on the last page,
        // just above the page's foot at 148. The hero's own indexes mean other colours in the
        // title palette, so outline becomes black, red becomes brown and everything else sea
        // green.
        image.set(x0 + 4 - k + x / 2, 118 + k * 2 + y / 2, c == HERO_OUTLINE ? BLACK : (c == HERO_RED ? BROWN : SEA));
      }
    }
  }
  draw_text_centred(image, "A GAME MADE WITH FLIPBOOK'S OWN TOOLS", 160, 176, TextStyle{1, GREY, CLEAR, CLEAR});
  // The arrows are no typed keys: they do not start a game, Space and Enter do.
  draw_text_centred(image, "ARROW KEYS MOVE - ENTER FIRES - SPACE PLAYS", 160, 188, TextStyle{1, SEA, CLEAR, CLEAR});

  anim::FrameBuffer buffer{};
  constexpr std::size_t FIRST_SHOWN_ROW = 30;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // VIEW_FIRST_COLUMN counts groups of eight pixels, hence the factor 8. Image row 0 goes to
      // buffer row 30 and row 199 to row 229; the rows around them are not written here.
      set_frame_buffer_pixel(buffer, 8 * anim::VIEW_FIRST_COLUMN + static_cast<std::size_t>(x),
                             FIRST_SHOWN_ROW + static_cast<std::size_t>(y), image.at(x, y));
    }
  }
  return std::vector<std::uint8_t>(buffer.begin(), buffer.end());
}

FixedStream panel_stream() {
  // Colour 1 is the digits' colour, over the black boxes.
  constexpr std::uint8_t NIGHT = 2, BLUE = 3, SKY = 4, GOLD = 5, STONE = 6, LIGHT = 7;
  // Not const, because set_hero_colours still has to write the hero's entries over the zeros at
  // the end. Digits are drawn in entry 1 later, so no artwork here uses it.
  platform::Palette palette = {ega(0, 0, 0),
                               ega(3, 3, 1),
                               ega(0, 0, 1),
                               ega(0, 0, 2),
                               ega(1, 1, 3),
                               ega(3, 2, 0),
                               ega(1, 1, 2),
                               ega(2, 2, 3),
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0};
  // Has to come before to_picture below, or the hero would be converted with black in place of his
  // colours. It also rewrites entry 0.
  set_hero_colours(palette);
  Image image(320, 200, NIGHT);
  vertical_gradient(image, 0, 199, {NIGHT, NIGHT, BLUE});
  stars(image, 40, 99, 200, SKY);
  // A stone frame around the whole panel.
  frame_rect(image, 4, 4, 312, 192, STONE);
  frame_rect(image, 6, 6, 308, 188, LIGHT);
  // The last 0 is a black shadow, not a missing one; only CLEAR turns a shadow or an outline off.
  draw_text_centred(image, "SCORE", NUMBER_CENTRE_X, 28, TextStyle{2, GOLD, CLEAR, 0});
  number_box(image, SCORE_ROWS_FIRST, 126, GOLD, STONE);
  draw_text_centred(image, "LIVES", NUMBER_CENTRE_X, 113, TextStyle{2, GOLD, CLEAR, 0});
  number_box(image, LIVES_ROWS_FIRST, 46, GOLD, STONE);
  HeroLook pip;
  // Phase 3 is the top of the cheer's bounce, where the hip is highest, so the still picture
  // catches him in mid-jump.
  pip.action = HeroAction::cheer;
  pip.phase = 3;
  pip.scale = 2;
  paint_hero(image, pip, 62, 186);
  // Between the lives box (its edge ends at column 224) and the frame (its
  // inner line at column 313), with six pixels of room on either side.
  constexpr int NOTE_CENTRE_X = 269;
  draw_text_centred(image, "FLIPBOOK DEMO", NOTE_CENTRE_X, 150, TextStyle{1, LIGHT, CLEAR, CLEAR});
  draw_text_centred(image, "ARROWS, ENTER", NOTE_CENTRE_X, 164, TextStyle{1, SKY, CLEAR, CLEAR});
  draw_text_centred(image, "ESC ENDS", NOTE_CENTRE_X, 174, TextStyle{1, SKY, CLEAR, CLEAR});
  DemoStream stream("edb.1", StreamStart::nothing_known);
  stream.full_picture(to_picture(image, palette), FullOptions{FrameMethod::METHOD_FULL_COLUMNS, S0_M0, true});
  return FixedStream{stream.bytes(), stream.chunks(), stream.errors()};
}

// Copies the ten glyphs, 10 x 192 = 1920 bytes, from the fixed array into a vector, without any
// header.
std::vector<std::uint8_t> digit_font_file() {
  const auto font = digit_font();
  return std::vector<std::uint8_t>(font.begin(), font.end());
}

FixedStream prompt_stream() {
  // Colour 1 is the disk number's colour; the picture is black around it.
  constexpr std::uint8_t WHITE = 2, GREY = 3, BLUE = 4, LABEL = 5;
  const platform::Palette palette = {ega(0, 0, 0),
                                     ega(3, 3, 1),
                                     ega(3, 3, 3),
                                     ega(2, 2, 2),
                                     ega(0, 1, 3),
                                     ega(3, 1, 1),
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0};
  Image image(320, 200, 0);
  draw_text_centred(image, "INSERT DISK", 160, 34, TextStyle{3, WHITE, CLEAR, BLUE});
  // A floppy disk.
  fill_rect(image, 138, 74, 44, 46, BLUE);
  fill_rect(image, 148, 74, 24, 14, GREY);
  fill_rect(image, 164, 77, 5, 8, BLUE);
  fill_rect(image, 145, 96, 30, 20, WHITE);
  fill_rect(image, 148, 100, 24, 2, LABEL);
  // The frame's lines lie at rows 133 and 172, clear of the disk number, which takes rows 137 to
  // 168. Number and frame use the same header constants and so move together.
  frame_rect(image, NUMBER_CENTRE_X - 40, LIVES_ROWS_FIRST - 4, 80, NUMBER_ROWS + 8, GREY);
  draw_text_centred(image, "AND PRESS A KEY", 160, 182, TextStyle{2, GREY, CLEAR, CLEAR});
  // This start is only true where the prompt is presented over a cleared background. Shown over
  // anything else, the stream would rest on a wrong assumption.
  DemoStream stream("edb.2", StreamStart::background_cleared);
  // Puts the palette into the stream ahead of the frame that needs it. The hero animation, in
  // contrast, only assumes a palette and writes none.
  stream.palette(palette);
  FrameOptions options;
  options.compositions = {S0_M2};
  options.methods = {FrameMethod::METHOD_CELLS_VERTICAL, FrameMethod::METHOD_COLUMN_PIXELS,
                     FrameMethod::METHOD_COLUMN_PLANES, FrameMethod::METHOD_CELLS_HORIZONTAL};
  stream.frame(to_picture(image, palette), options);
  return FixedStream{stream.bytes(), stream.chunks(), stream.errors()};
}

// Builds its picture like panel_stream, with the same score box rows and half width, so the score
// is drawn at the same place on both screens.
FixedStream ending_stream() {
  // Colour 1 is the score's colour, over the black box.
  constexpr std::uint8_t NIGHT = 2, PURPLE = 3, GOLD = 5, ROSE = 6, LIGHT = 7, DRAGON = 8, DRAGON_DARK = 9;
  platform::Palette palette = {ega(0, 0, 0),
                               ega(3, 3, 1),
                               ega(0, 0, 1),
                               ega(1, 0, 2),
                               ega(0, 0, 0),
                               ega(3, 2, 0),
                               ega(3, 1, 2),
                               ega(2, 2, 3),
                               ega(0, 2, 1),
                               ega(0, 1, 0),
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0};
  set_hero_colours(palette);
  Image image(320, 200, NIGHT);
  vertical_gradient(image, 0, 199, {NIGHT, PURPLE, ROSE});
  stars(image, 60, 1234, 140, LIGHT);
  // The outline adds one scaled pixel on every side: letters at rows 4 to 24 become rows 1 to 27
  // at scale 3, which still clears the next text at row 30.
  draw_text_centred(image, "THE END", 160, 4, TextStyle{3, GOLD, 0, CLEAR});
  draw_text_centred(image, "YOUR SCORE", NUMBER_CENTRE_X, 30, TextStyle{1, LIGHT, CLEAR, CLEAR});
  number_box(image, SCORE_ROWS_FIRST, 126, GOLD, PURPLE);
  // The tamed dragon curled up on the right, Pip cheering on the left.
  ellipse(image, 258, 172, 46, 20, DRAGON_DARK);
  // The lighter body sits four rows higher and is a little smaller, which leaves a dark rim at the
  // sides and below. Its lowest row is 185, directly above the ground that is filled from row 186
  // on.
  ellipse(image, 258, 168, 42, 17, DRAGON);
  thick_line(image, 222, 168, 208, 140, 7, DRAGON);
  disc(image, 204, 134, 12, DRAGON);
  fill_rect(image, 196, 130, 4, 3, 0);
  polygon(image, {{214, 124}, {222, 110}, {220, 128}}, DRAGON_DARK);
  polygon(image, {{262, 152}, {280, 128}, {290, 156}}, DRAGON_DARK);
  for (int k = 0; k < 4; ++k) polygon(image, {{236 + k * 14, 152}, {242 + k * 14, 144}, {248 + k * 14, 153}}, GOLD);
  hline(image, 196, 206, 141, 0);
  // Comes after the dragon, to cut its underside off flat, and before the hero, whose feet at row
  // 188 stand in front of the ground.
  fill_rect(image, 0, 186, 320, 14, DRAGON_DARK);
  HeroLook pip;
  pip.action = HeroAction::cheer;
  pip.phase = 3;
  pip.scale = 2;
  paint_hero(image, pip, 110, 188);
  paint_burst(image, 76, 110, 3, GOLD, HERO_WHITE);
  paint_burst(image, 146, 104, 2, ROSE, HERO_WHITE);
  // Drawn last because the text spans columns 98 to 222 and rows 100 to 106, across the centre of
  // the second burst and the hero's raised arms.
  draw_text_centred(image, "THANK YOU FOR PLAYING", 160, 100, TextStyle{1, LIGHT, CLEAR, 0});
  DemoStream stream("edb.6", StreamStart::nothing_known);
  stream.full_picture(to_picture(image, palette), FullOptions{FrameMethod::METHOD_FULL_ROWS, S0_M0, true});
  return FixedStream{stream.bytes(), stream.chunks(), stream.errors()};
}

FixedStream hero_animation_stream() {
  // Drawn with the entries every level palette shares (0 and 11 to 15), as
  // the animation is shown with the palette of the level that plays it.
  platform::Palette palette = platform::DEFAULT_MODE_0D_PALETTE;
  set_hero_colours(palette);
  DemoStream stream("vasklr", StreamStart::nothing_known);
  // No palette chunk: the animation keeps the level's colours.
  stream.assume_palette(palette);
  constexpr int FRAMES = 22;
  for (int i = 0; i < FRAMES; ++i) {
    Image image(320, 200, 0);
    HeroLook pip;
    pip.action = HeroAction::cheer;
    pip.phase = i;
    pip.scale = 2;
    // The sine's absolute value gives a hop every seven frames: 0 at i = 0, 7, 14 and 21, and 18
    // pixels at i = 3 and 4. The last frame therefore ends on the ground. The bounce inside the
    // cheer pose repeats every six phases, so the two movements drift against each other.
    const int hop = static_cast<int>(std::lround(18 * std::fabs(std::sin(i * 3.14159265358979 / 7))));
    paint_hero(image, pip, 160, 150 - hop);
    hline(image, 120, 200, 151, HERO_GOLD);
    for (int k = 0; k < 3; ++k) {
      // The three bursts share a cycle of nine frames, set three apart: ages 0, 3, 6 at i = 0 and
      // 1, 4, 7 at i = 1. One of them is thus always young.
      const int age = (i + k * 3) % 9;
      paint_burst(image, 100 + k * 60, 50 + (k % 2) * 24, age, k == 1 ? HERO_RED : HERO_GOLD, HERO_WHITE);
    }
    if (i >= 4) draw_text_centred(image, "HOORAY!", 160, 168, TextStyle{3, HERO_GOLD, CLEAR, HERO_RED});
    FrameOptions options;
    // Only the first frame has to stand on its own. The others may build on what was shown before,
    // so frames must be added in playing order.
    options.independent = i == 0;
    options.methods = {FrameMethod::METHOD_CELLS_VERTICAL, FrameMethod::METHOD_COLUMN_PIXELS,
                       FrameMethod::METHOD_CELLS_HORIZONTAL};
    stream.frame(to_picture(image, palette), options);
  }
  // The mark belongs on the final frame's chunk, so it follows the loop, and it must be set before
  // bytes() is read.
  stream.mark_last_chunk();
  return FixedStream{stream.bytes(), stream.chunks(), stream.errors()};
}

std::vector<std::uint8_t> attract_banner() {
  constexpr int W = 240;
  constexpr int H = 34;
  Image image(W, H, 0);
  fill_rect(image, 0, 0, 4, H, 1);
  fill_rect(image, W - 4, 0, 4, H, 1);
  hline(image, 0, W - 1, 0, 1);
  hline(image, 0, W - 1, H - 1, 1);
  // The name, then the keys that start a game (a typed key: the arrows do
  // not), each line clear of the border and of the other.
  draw_text_centred(image, "FLIPBOOK DEMO", W / 2, 4, TextStyle{2, 1, CLEAR, CLEAR});
  draw_text_centred(image, "PRESS SPACE OR ENTER TO PLAY", W / 2, 22, TextStyle{1, 1, CLEAR, CLEAR});
  // One bit per pixel: 240 / 8 = 30 bytes a row, 30 x 34 = 1020 in all. W has to stay a multiple
  // of 8, or the last columns would run into the next row.
  std::vector<std::uint8_t> banner(static_cast<std::size_t>(W / 8 * H), 0);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      if (image.at(x, y) == 1) {
        // Bit 7 is the leftmost pixel. For x = 10, y = 2 the byte is 2 x 30 + 1 = 61 and the bit
        // is 0x80 >> 2 = 0x20. Bits are only ever added, which is why the banner starts at zero.
        banner[static_cast<std::size_t>(y * (W / 8) + x / 8)] |= static_cast<std::uint8_t>(0x80U >> (x % 8));
      }
    }
  }
  return banner;
}

}  // namespace flipbook::authoring::demo
