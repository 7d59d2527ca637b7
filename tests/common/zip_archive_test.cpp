/*
 * Tests zip reading at two levels: ZipArchive, which lists and extracts entries, and
 * read_zip_game, which picks a game's files out of them. Most archives are built in memory by
 * make_zip, whose entries can be given false sizes, CRCs, flags or methods, and some finished
 * archives are then cut or patched at fixed offsets. One test uses the zip command instead, as a
 * check that does not depend on that writer. Refusals become strings through zip_error and are
 * compared with the expected text, whole or in part.
 */
#include "common/zip_archive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "common/zip_data_set.h"
#include "support/test_paths.h"
#include "support/zip_writer.h"

namespace flipbook::common {
namespace {

using test::make_zip;
using test::ZipWriterEntry;
using test::ZipWriterOptions;

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// The same seed gives the same bytes on every run. Seven values need less than 3 bits a byte, so
// deflate has something to gain, which the compressed size check on the 100000-byte entry relies
// on.
std::vector<std::uint8_t> noise(std::size_t count, unsigned seed) {
  std::mt19937 random{seed};
  std::vector<std::uint8_t> bytes(count);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random() % 7);  // compressible, not trivially
  return bytes;
}

// The message of the ZipError that `f` throws, or "" when it throws none.
template <typename F>
std::string zip_error(F f) {
  // Another type of exception is not caught and ends the calling test. The empty result for no
  // throw fails the callers' comparisons too, as they expect some text.
  try {
    f();
  } catch (const GameFilesError& e) {
    return e.what();
  }
  return "";
}

TEST(Crc32, IsTheCrcZipAndPngUse) {
  EXPECT_EQ(crc32(bytes_of("")), 0u);
  // 0xCBF43926 is the published check value of this CRC for the digits 1 to 9.
  EXPECT_EQ(crc32(bytes_of("123456789")), 0xCBF43926u);
  // Going on from a CRC gives the CRC of the whole.
  EXPECT_EQ(crc32(bytes_of("6789"), crc32(bytes_of("12345"))), 0xCBF43926u);
}

TEST(ZipArchive, ReadsStoredDeflatedEmptyAndFolderEntries) {
  const std::vector<std::uint8_t> big = noise(100000, 1);
  // The third value is the zip method, 0 for stored and 8 for deflated. The empty file is marked
  // as deflated, so a stream that yields no bytes has to be accepted.
  const std::vector<ZipWriterEntry> written = {
      {"game/", {}, 0},
      {"game/r04.gcl", bytes_of("a scene script"), 0},
      {"game/r04.rlc", big, 8},
      {"game/empty", {}, 8},
      {"game/edb.1", noise(300, 2), 8, 0, std::nullopt, std::nullopt, true},  // zip64 sizes
  };
  for (bool zip64_end : {false, true}) {
    // The archive comment puts 9 bytes after the end record, so the reader has to search backwards
    // for the record instead of expecting it in the last 22 bytes.
    const auto archive_bytes = make_zip(written, ZipWriterOptions{zip64_end, 0, "a comment"});
    const ZipArchive archive(archive_bytes, "game.zip");
    ASSERT_EQ(archive.entries().size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
      const ZipEntry& e = archive.entries()[i];
      EXPECT_EQ(e.name, written[i].name);
      EXPECT_EQ(e.directory, written[i].name.back() == '/');
      EXPECT_EQ(e.size, written[i].bytes.size());
      if (!e.directory) {
        EXPECT_EQ(archive.extract(e, MAX_ZIP_DATA_FILE_BYTES), written[i].bytes) << e.name;
      }
    }
    // Entry 2 is the deflated 100000 bytes; a smaller compressed size shows that extract really
    // had to inflate it.
    EXPECT_LT(archive.entries()[2].compressed_size, big.size());
  }
}

TEST(ZipArchive, ReadsWhatInfoZipWrites) {
  // Info-ZIP's zip, an independent writer: to a file, and through a pipe,
  // which makes it write data descriptors after the data.
  const auto dir = test::scratch_dir("zip_info_zip");
  std::filesystem::create_directories(dir / "set" / "deeper");
  const std::vector<std::uint8_t> stream = noise(70000, 3);
  test::write_file(dir / "set" / "R04.RLC", stream);
  test::write_file(dir / "set" / "r04.gcl", bytes_of("script"));
  test::write_file(dir / "set" / "deeper" / "r12.gcl", bytes_of("not a data set file"));
  for (const char* how : {"zip -q -r plain.zip set", "zip -q -r - set | cat > plain.zip"}) {
    // The zip command adds to an archive that already exists, so a leftover one would mix with the
    // new entries.
    std::filesystem::remove(dir / "plain.zip");
    const std::string command = "cd '" + dir.string() + "' && " + how;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const auto archive = test::read_file_bytes(dir / "plain.zip");
    const GameFiles game = read_zip_game(archive, "plain.zip");
    EXPECT_EQ(game.kind, GameFiles::Kind::data_set);
    EXPECT_EQ(game.folder, "set/");
    ASSERT_EQ(game.files.size(), 2u) << how;
    // Upper case comes first because names are ordered by byte value: 'R' is 0x52 and 'r' is 0x72.
    // With case ignored, r04.gcl would lead.
    EXPECT_EQ(game.files[0].name, "R04.RLC");
    EXPECT_EQ(game.files[0].bytes, stream);
    EXPECT_EQ(game.files[1].name, "r04.gcl");
    EXPECT_EQ(game.files[1].bytes, bytes_of("script"));
  }
}

TEST(ZipArchive, RefusesWhatItCannotReadNamingIt) {
  const ZipWriterEntry good{"r04.gcl", noise(2000, 4)};
  auto one = [](ZipWriterEntry e, ZipWriterOptions options = {}) {
    std::vector<ZipWriterEntry> entries = {std::move(e)};
    return make_zip(entries, options);
  };
  // Works on a copy of the good entry, so a change made for one case does not reach the next.
  auto with = [&](auto change) {
    ZipWriterEntry e = good;
    change(e);
    return one(e);
  };
  auto cut = [](std::vector<std::uint8_t> bytes, std::size_t at) {
    bytes.resize(at);
    return bytes;
  };
  // Patches a copy; at() throws when the offset lies outside the archive, so a wrong offset cannot
  // go unnoticed.
  auto poke = [](std::vector<std::uint8_t> bytes, std::size_t at, std::uint8_t value) {
    bytes.at(at) = value;
    return bytes;
  };
  // Offsets into this archive rest on the zip layout. The local header is 30 bytes and the name 7,
  // so data starts at 37 and the patch at 38 hits its second byte. The end record is the last 22
  // bytes: size - 5 is the second byte of the directory offset, and size - 13 and size - 11 are
  // the high bytes of the two entry counts, where 0x40 turns 1 into 0x4001, or 16385.
  const std::vector<std::uint8_t> archive = one(good);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::string message;
  };
  // The messages are fragments to be found, not whole texts. Stated sizes of 1500 and 2500 are
  // near the real 2000 and show up on inflating. 3000000 can be refused from the sizes alone:
  // deflate expands about 1032 to 1 at best, and even 2000 bytes of it would give only 2064000.
  const Case cases[] = {
      {"nothing", {}, "game.zip: not a zip archive (it has no end of central directory record)"},
      {"a PNG", bytes_of("\x89PNG\r\n\x1a\n and the rest"), "not a zip archive"},
      {"cut before its end record", cut(archive, archive.size() - 10), "not a zip archive"},
      {"cut inside its data", {archive.begin(), archive.begin() + 40}, "not a zip archive"},
      {"several disks", one(good, ZipWriterOptions{false, 1, ""}), "it spans several disks"},
      {"several disks, zip64", one(good, ZipWriterOptions{true, 2, ""}), "it spans several disks"},
      {"a path up", with([](auto& e) { e.name = "../r04.gcl"; }),
       "the entry '../r04.gcl' names a path outside the archive"},
      {"a path up, Windows", with([](auto& e) { e.name = "game\\..\\..\\r04.gcl"; }), "names a path outside"},
      {"an absolute path", with([](auto& e) { e.name = "/etc/r04.gcl"; }), "names a path outside"},
      {"a drive", with([](auto& e) { e.name = "C:r04.gcl"; }), "names a path outside"},
      {"a NUL", with([](auto& e) { e.name = std::string("r04.gcl\0.txt", 12); }), "'r04.gcl\\x00.txt' names a path"},
      {"encrypted", with([](auto& e) { e.flags = 1; }),
       "game.zip: 'r04.gcl' is encrypted; Flipbook reads only archives made without a password"},
      {"AES", with([](auto& e) { e.method = 99; }), "'r04.gcl' is encrypted"},
      {"bzip2", with([](auto& e) { e.method = 12; }),
       "'r04.gcl' is compressed as bzip2, which Flipbook does not read (only stored and deflated entries)"},
      {"an unknown method", with([](auto& e) { e.method = 77; }), "compressed as method 77"},
      {"a wrong CRC", with([](auto& e) { e.crc32 = 0x12345678; }),
       "'r04.gcl' is damaged: its CRC-32 is " /* then the right one */},
      {"more than it says", with([](auto& e) { e.size = 1500; }), "inflates to more than its stated size"},
      {"less than it says", with([](auto& e) { e.size = 2500; }), "ends before its stated size"},
      {"stored, sizes differ", with([](auto& e) {
         // The entry holds 2000 bytes, so the stated size is one short of what is stored.
         e.method = 0;
         e.size = 1999;
       }),
       "it is stored, but its stored size differs"},
      {"more than its data can hold", with([](auto& e) { e.size = 3'000'000; }),
       "'r04.gcl' is damaged: it states 3000000 bytes, more than its "},
      {"bytes after its deflate data", with([](auto& e) {
         e.junk = {1, 2, 3};
       }),
       "'r04.gcl' is damaged: its deflate data goes on after its end"},
      {"damaged deflate data", poke(archive, 30 + 7 + 1, 0xFF), "'r04.gcl' is damaged"},
      {"no local header", poke(archive, 0, 'X'), "'r04.gcl' is damaged: its local header is missing"},
      {"a directory past its end", poke(archive, archive.size() - 5, 0x7F),
       "its central directory is not where its end record says"},
      {"more entries than its directory holds",
       poke(poke(archive, archive.size() - 13, 0x40), archive.size() - 11, 0x40),
       "its end record counts 16385 entries, more than its directory can hold"},
  };
  for (const Case& c : cases) {
    const std::string message = zip_error([&] { (void)read_zip_game(c.bytes, "game.zip"); });
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
  }
}

TEST(ZipArchive, ExtractsNoMoreThanItIsAllowed) {
  const std::vector<ZipWriterEntry> entries = {{"r04.rlc", noise(5000, 5)}};
  const auto bytes = make_zip(entries);
  const ZipArchive archive(bytes, "game.zip");
  // The limit is inclusive: 5000 bytes are refused at 4999 and accepted at exactly 5000.
  EXPECT_EQ(zip_error([&] { (void)archive.extract(archive.entries()[0], 4999); }),
            "game.zip: 'r04.rlc' is 5000 bytes, more than the 4999 a file of a game can be");
  EXPECT_EQ(archive.extract(archive.entries()[0], 5000).size(), 5000u);
}

TEST(ZipGame, TakesTheFilesTheFolderDriveWouldShow) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::string folder;
    std::vector<std::string> taken;
  };
  // Files in a deeper folder and names too long for a DOS 8.3 name are left out. Of names that
  // differ only in case, the one first in byte order stays, R04.gcl, although r04.GCL comes first
  // in the archive. An .img beside game files does not turn the set into floppy images, and an
  // archive with nothing usable gives an empty set, not an error.
  const Case cases[] = {
      {"at the root",
       {"r04.gcl", "R04.RLC", "readme.txt", "a long name.gcl", "sub/r12.gcl"},
       "",
       {"R04.RLC", "r04.gcl", "readme.txt"}},
      {"in one folder", {"game/", "game/r04.gcl", "game/edb.1", "game/deeper/r12.gcl"}, "game/", {"edb.1", "r04.gcl"}},
      {"beside a Mac folder", {"__MACOSX/game/._r04.gcl", "game/r04.gcl"}, "game/", {"r04.gcl"}},
      {"a readme beside the folder", {"readme.txt", "game/r04.gcl"}, "game/", {"r04.gcl"}},
      {"names that differ in case", {"r04.GCL", "R04.gcl", "r04.gcl"}, "", {"R04.gcl"}},
      {"a picture named .img", {"r00.img", "r04.gcl", "r04.rlc"}, "", {"r00.img", "r04.gcl", "r04.rlc"}},
      {"nothing of a game", {"read me first.txt"}, "", {}},
  };
  for (const Case& c : cases) {
    std::vector<ZipWriterEntry> entries;
    // Each entry holds its own full path, so the content check below also proves which folder a
    // file was taken from.
    for (const auto& name : c.names) entries.push_back({name, bytes_of(name)});
    const GameFiles game = read_zip_game(make_zip(entries), "game.zip");
    EXPECT_EQ(game.kind, GameFiles::Kind::data_set) << c.what;
    EXPECT_EQ(game.folder, c.folder) << c.what;
    std::vector<std::string> taken;
    for (const auto& f : game.files) {
      taken.push_back(f.name);
      EXPECT_EQ(f.bytes, bytes_of(c.folder + f.name)) << c.what;
    }
    EXPECT_EQ(taken, c.taken) << c.what;
    EXPECT_EQ(game.memory_files().size(), taken.size());
  }
}

TEST(ZipGame, FloppyImagesAreTheDisksInNameOrder) {
  std::vector<ZipWriterEntry> entries;
  // The disks are added out of order, so the order expected below has to come from sorting by
  // name. The upper-case .IMA counts as an image and the readme is passed over.
  for (const char* name : {"disks/disk10.img", "disks/disk02.IMA", "disks/disk01.img", "disks/readme.txt"}) {
    entries.push_back({name, bytes_of(name)});
  }
  const GameFiles game = read_zip_game(make_zip(entries), "disks.zip");
  EXPECT_EQ(game.kind, GameFiles::Kind::floppy_images);
  ASSERT_EQ(game.files.size(), 3u);
  EXPECT_EQ(game.files[0].name, "disk01.img");
  EXPECT_EQ(game.files[1].name, "disk02.IMA");
  EXPECT_EQ(game.files[2].name, "disk10.img");

  entries.clear();
  // Fourteen is one over the limit. The images are empty, so it is their number that has to be
  // refused.
  for (int d = 1; d <= 14; ++d) entries.push_back({"disk" + std::to_string(100 + d) + ".img", {}});
  EXPECT_EQ(zip_error([&] { (void)read_zip_game(make_zip(entries), "disks.zip"); }),
            "disks.zip: it holds 14 floppy images; a set has at most 13");
}

TEST(ZipGame, RefusesFilesInSeveralFolders) {
  // Both folders hold the same file name, so neither is the better choice, and the message must
  // list both.
  const std::vector<ZipWriterEntry> entries = {{"one/r04.gcl", {}}, {"two/r04.gcl", {}}};
  EXPECT_EQ(zip_error([&] { (void)read_zip_game(make_zip(entries), "game.zip"); }),
            "game.zip: its files lie in several folders (one/, two/), not at its root or in one folder: Flipbook "
            "cannot tell which is the game");
}

TEST(ZipArchive, IsToldByItsFirstBytes) {
  const std::vector<ZipWriterEntry> entries = {{"r04.gcl", {}}};
  EXPECT_TRUE(looks_like_zip_archive(make_zip(entries)));
  EXPECT_TRUE(looks_like_zip_archive(make_zip({})));  // an empty archive is its end record
  // Two letters are too few: a zip signature is four bytes long, PK and two more.
  EXPECT_FALSE(looks_like_zip_archive(bytes_of("PK")));
  EXPECT_FALSE(looks_like_zip_archive(bytes_of("GIF89a")));
  const auto dir = test::scratch_dir("zip_first_bytes");
  test::write_file(dir / "game.zip", make_zip(entries));
  EXPECT_TRUE(is_zip_archive_file(dir / "game.zip"));
  // A folder or a missing file is answered with false, while read_zip_archive_file below throws
  // for a missing one.
  EXPECT_FALSE(is_zip_archive_file(dir));
  EXPECT_FALSE(is_zip_archive_file(dir / "missing.zip"));
  // A result of 0 means the message begins with the full path; had nothing been thrown, find would
  // return npos.
  EXPECT_EQ(zip_error([&] {
              (void)read_zip_archive_file(dir / "missing.zip");
            }).find(dir.string() + "/missing.zip: cannot open"),
            0u);
}

}  // namespace
}  // namespace flipbook::common
