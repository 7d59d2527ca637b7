// FAT12 images: images mtools made, read by FatImageDrive; images the
// project writes, read by mtools; and damaged images, which read as disk
// errors and never outside the image.
#include <gtest/gtest.h>

#include <fstream>

#include "authoring/disk_builder.h"
#include "floppy/floppy_fixtures.h"
#include "platform/fat_image_drive.h"
#include "platform/floppy_drive.h"
#include "support/test_paths.h"

namespace flipbook::test {
namespace {

using platform::DosError;
using platform::FatImageDrive;

// Fills n bytes from a linear congruential generator whose state wraps at 32 bits. The same seed
// gives the same bytes on every run, so a failure repeats, and a shorter request is a prefix of a
// longer one with the same seed.
std::vector<std::uint8_t> pseudo_random_bytes(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(n);
  for (auto& b : bytes) {
    seed = seed * 1'103'515'245u + 12'345u;
    // The byte is taken from bits 16 to 23 because the low bits of such a generator repeat
    // quickly; the lowest one just alternates.
    b = static_cast<std::uint8_t>(seed >> 16);
  }
  return bytes;
}

// The stream closes when the function returns, so the bytes are on disk before an mtools command
// opens the file. An existing file is replaced.
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The name must parse as a DOS name, since the result is dereferenced without a check.
platform::DosName dos(const std::string& name) { return *platform::parse_dos_name(name); }

// The whole file `name`, read in pieces of `piece` bytes, so that reads
// start and end inside clusters.
std::vector<std::uint8_t> read_whole(platform::Drive& drive, const std::string& name, std::size_t piece = 777) {
  auto opened = drive.open(dos(name));
  // The checks here are EXPECT, not ASSERT, because a fatal assertion can't be used in a function
  // that returns a value.
  EXPECT_EQ(opened.error, DosError::none) << name;
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> buffer(piece);
  for (;;) {
    // The next offset is the number of bytes gathered so far. A file of 3,000 bytes read in pieces
    // of 777 takes three full reads, one of 669 and a last one of 0, which ends the loop.
    auto r = drive.read(opened.file, static_cast<std::uint32_t>(out.size()), buffer);
    EXPECT_EQ(r.error, DosError::none) << name;
    if (r.error != DosError::none || r.count == 0) break;
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(r.count));
  }
  // The loop stops at whatever the drive calls the end, so this also ties that end to the size the
  // directory gave on open.
  EXPECT_EQ(out.size(), opened.size) << name;
  return out;
}

struct MtoolsFormat {
  const char* size;  // mformat -f
  // Sizes the test files around the cluster boundary and is checked against the layout the drive
  // works out from the boot sector.
  std::uint32_t cluster_bytes;
};

class MtoolsImage : public ::testing::TestWithParam<MtoolsFormat> {};

TEST_P(MtoolsImage, ItsFilesAndLabelReadAsMtoolsWroteThem) {
  require_mtools();
  const auto format = GetParam();
  auto dir = test_scratch_dir();
  const auto image = dir / "disk.img";
  // The -C option makes the image file itself, so nothing has to exist at this path before; the
  // later commands all work on that file.
  mtools("mformat -f " + std::string(format.size) + " -v DISK13 -C -i " + quoted(image) + " ::");

  // Files of every size that matters against the cluster: none, one byte,
  // exactly one cluster, one byte more, and long ones.
  const std::vector<std::pair<std::string, std::size_t>> sizes = {
      {"EMPTY.BIN", 0},
      {"ONE.BIN", 1},
      {"CLUSTER.BIN", format.cluster_bytes},
      {"CLUSTER1.BIN", format.cluster_bytes + 1},
      {"R16.000", 50'000},
  };
  // Runs parallel to sizes: contents[i] belongs to sizes[i]. The alias check further down relies
  // on index 1 being ONE.BIN.
  std::vector<std::vector<std::uint8_t>> contents;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // A seed per file keeps the contents apart, so data fetched from another file's clusters would
    // not compare equal.
    contents.push_back(pseudo_random_bytes(sizes[i].second, static_cast<std::uint32_t>(i + 1)));
    write_file(dir / sizes[i].first, contents.back());
    mtools("mcopy -i " + quoted(image) + " " + quoted(dir / sizes[i].first) + " ::" + sizes[i].first);
  }
  // A file cut in two: three files, the middle one deleted, then a file
  // longer than the gap, which mtools puts in the gap and after the third.
  for (const char* name : {"A.BIN", "B.BIN", "C.BIN"}) {
    write_file(dir / name, pseudo_random_bytes(10 * format.cluster_bytes, 7));
    mtools("mcopy -i " + quoted(image) + " " + quoted(dir / name) + " ::" + name);
  }
  mtools("mdel -i " + quoted(image) + " ::B.BIN");
  // This needs 26 clusters and the gap left by B.BIN has 10, so 16 must go elsewhere. The seed
  // differs from the 7 used for B.BIN, so that stale bytes in the gap can't pass for the new file.
  const auto split = pseudo_random_bytes(25 * format.cluster_bytes + 3, 9);
  write_file(dir / "SPLIT.BIN", split);
  mtools("mcopy -i " + quoted(image) + " " + quoted(dir / "SPLIT.BIN") + " ::SPLIT.BIN");
  // A subfolder with a file, and a long name with its 8.3 alias.
  mtools("mmd -i " + quoted(image) + " ::SUB");
  mtools("mcopy -i " + quoted(image) + " " + quoted(dir / "ONE.BIN") + " ::SUB/INSIDE.BIN");
  mtools("mcopy -i " + quoted(image) + " " + quoted(dir / "ONE.BIN") + " ::longer_name.data");
  const std::string alias_listing = mtools("mdir -i " + quoted(image) + " ::longer_name.data");

  // The image is loaded only after the last mtools command that changes it; the later mdir call
  // just lists it.
  FatImageDrive drive(file_bytes(image));
  ASSERT_TRUE(drive.readable());
  EXPECT_EQ(drive.layout()->cluster_bytes, format.cluster_bytes);
  auto label = drive.volume_label();
  EXPECT_EQ(label.error, DosError::none);
  ASSERT_TRUE(label.label);
  EXPECT_EQ(platform::volume_label_text(*label.label), "DISK13");
  for (std::size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(read_whole(drive, sizes[i].first), contents[i]);
  // Pieces of 4,096 bytes span several clusters, so a single read has to follow the jump in the
  // chain. With 1,024-byte clusters the gap ends at byte 10,240, inside the third read, which
  // covers 8,192 to 12,287.
  EXPECT_EQ(read_whole(drive, "SPLIT.BIN", 4096), split);
  EXPECT_EQ(drive.open(dos("B.BIN")).error, DosError::file_not_found);       // deleted
  EXPECT_EQ(drive.open(dos("INSIDE.BIN")).error, DosError::file_not_found);  // in the subfolder
  EXPECT_EQ(drive.open(dos("SUB")).error, DosError::file_not_found);         // a folder is no file
  // The long name's alias, as mtools lists it ("LONGER~1 DAT").
  ASSERT_NE(alias_listing.find("LONGER~1"), std::string::npos) << alias_listing;
  // ONE.BIN was the source of the long-named file, so its contents are expected under the alias.
  EXPECT_EQ(read_whole(drive, "LONGER~1.DAT"), contents[1]);
  // The free space agrees with mtools' count.
  const std::string listing = mtools("mdir -i " + quoted(image) + " ::");
  // Collects the digits of the line that ends in "bytes free". Each newline throws away the digits
  // of the line before, and skipping other characters joins the groups mdir separates with spaces,
  // so "260 096" becomes "260096".
  std::string free_text;
  for (char c : listing.substr(0, listing.rfind("bytes free"))) {
    if (c >= '0' && c <= '9') free_text.push_back(c);
    if (c == '\n') free_text.clear();
  }
  EXPECT_EQ(std::to_string(drive.free_bytes()), free_text) << listing;
  // Past the end, a read gives nothing.
  auto one = drive.open(dos("ONE.BIN"));
  std::array<std::uint8_t, 4> buffer{};
  // Offset 1 is exactly the end of this one-byte file and the next offset is far beyond it. Both
  // give a count of 0, the answer on which read_whole ends its loop.
  EXPECT_EQ(drive.read(one.file, 1, buffer).count, 0u);
  EXPECT_EQ(drive.read(one.file, 1'000'000, buffer).count, 0u);
}

INSTANTIATE_TEST_SUITE_P(Formats, MtoolsImage,
                         ::testing::Values(MtoolsFormat{"360", 1024}, MtoolsFormat{"720", 1024},
                                           MtoolsFormat{"1440", 512}),
                         [](const auto& info) { return std::string("f") + info.param.size; });

// A missing label is not a failure: the error stays none and only the optional label is empty. A
// caller has to look at both.
TEST(FatImage, AnImageMtoolsFormattedWithoutALabelHasNone) {
  require_mtools();
  auto dir = test_scratch_dir();
  mtools("mformat -f 360 -C -i " + quoted(dir / "disk.img") + " ::");
  FatImageDrive drive(file_bytes(dir / "disk.img"));
  ASSERT_TRUE(drive.readable());
  auto label = drive.volume_label();
  EXPECT_EQ(label.error, DosError::none);
  EXPECT_FALSE(label.label);
}

TEST(FatImage, ImagesTheProjectWritesReadBackWithMtools) {
  require_mtools();
  auto dir = test_scratch_dir();
  // The names mix lower and upper case, and the sizes cover an empty file, one of exactly a
  // cluster and one of many clusters.
  std::vector<authoring::DiskFile> files = {
      {"r44.002", pseudo_random_bytes(3'764, 1)}, {"edb.1", pseudo_random_bytes(703, 2)},     {"EMPTY", {}},
      {"vasklr", pseudo_random_bytes(95'716, 3)}, {"R05.RLC", pseudo_random_bytes(1'024, 4)},
  };
  const auto image = authoring::build_floppy_image("disk1", files);
  ASSERT_EQ(image.size(), authoring::FLOPPY_IMAGE_BYTES);
  write_file(dir / "disk01.img", image);

  const std::string label = mtools("mlabel -s -i " + quoted(dir / "disk01.img") + " ::");
  // The blank after the 1 matters: without it, a label such as DISK13 would match too.
  EXPECT_NE(label.find("Volume label is DISK1 "), std::string::npos) << label;
  const std::string listing = mtools("mdir -i " + quoted(dir / "disk01.img") + " ::");
  std::uint64_t used = 0;
  for (const auto& f : files) {
    // From here on the name is in the form the image stores, which is what mdir prints and what
    // the copied-out file is called.
    auto name = platform::format_dos_name(dos(f.name));
    std::string text(name.data());
    auto dot = text.find('.');
    std::string base = text.substr(0, dot);
    // EMPTY has no dot, so find gives npos: the base is then the whole name, and the extension has
    // to be set to an empty string separately.
    std::string extension = dot == std::string::npos ? "" : text.substr(dot + 1);
    // mdir: the name padded to 8, the extension to 3, then the size.
    char line[64];
    // For r44.002 this gives R44 padded to 8, a space, 002, a space and 3764 right-aligned in 9
    // places, 22 characters in all.
    std::snprintf(line, sizeof line, "%-8s %-3s %9zu", base.c_str(), extension.c_str(), f.bytes.size());
    EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;
    // The -n option lets mcopy overwrite an existing file without asking, which would otherwise
    // stall the test.
    mtools("mcopy -n -i " + quoted(dir / "disk01.img") + " ::" + text + " " + quoted(dir / text));
    EXPECT_EQ(file_bytes(dir / text), f.bytes) << text;
    // Space is counted in whole clusters. At 1,024 bytes each, the five files take 4, 1, 0, 94 and
    // 1, together 102,400 bytes, which leaves 260,096 of the 362,496 free.
    used += authoring::cluster_bytes_for(f.bytes.size());
  }
  // mdir writes the free bytes with a space every three digits.
  std::string free_text = std::to_string(authoring::FLOPPY_DATA_BYTES - used);
  // Works from the right so that an insertion doesn't shift the places still to come. In "260096"
  // the only space goes in at 3; the next position is 0, which ends the loop before a leading
  // space is added. The index is signed because it can drop below zero.
  for (int at = static_cast<int>(free_text.size()) - 3; at > 0; at -= 3)
    free_text.insert(static_cast<std::size_t>(at), " ");
  EXPECT_NE(listing.find(free_text + " bytes free"), std::string::npos) << listing;
  // And the project reads its own image back.
  FatImageDrive drive(image);
  for (const auto& f : files) EXPECT_EQ(read_whole(drive, f.name), f.bytes) << f.name;
}

TEST(FatImage, TheBuilderRefusesFilesThatDoNotFitAndNamesThem) {
  // The first file alone takes the whole data area, 354 clusters of 1,024 bytes, so the single
  // byte of the second needs a cluster that isn't there.
  std::vector<authoring::DiskFile> files = {{"R16.001", std::vector<std::uint8_t>(authoring::FLOPPY_DATA_BYTES)},
                                            {"R17.GCL", std::vector<std::uint8_t>(1)}};
  try {
    authoring::build_floppy_image("DISK4", files);
    // FAIL records the failure and returns from the test; it does not throw, so the handler below
    // sees only the builder's own error.
    FAIL() << "no error";
  } catch (const authoring::DiskBuildError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("R16.001 (362,496 bytes)"), std::string::npos) << message;
    EXPECT_NE(message.find("R17.GCL (1 bytes)"), std::string::npos) << message;
  }
  // Exactly full is not too full.
  files.pop_back();
  EXPECT_EQ(authoring::build_floppy_image("DISK4", files).size(), authoring::FLOPPY_IMAGE_BYTES);
}

// ---------------------------------------------------------------------------
// Damaged images. A valid image of two files is changed in one place; the
// damaged file reads as a read fault, the other as before, and nothing is
// read outside the image (the sanitizer build sees every byte read).

// The builder's 360 KB layout: FAT at 512, root directory at 2,560, cluster 2 at 6,144.
constexpr std::size_t FAT = 512;
// The directory runs from here to cluster 2 at 6,144: 3,584 bytes, or 112 entries of 32 bytes.
constexpr std::size_t ROOT = 2'560;
constexpr std::size_t FIRST_FILE_ENTRY = ROOT + 32;  // after the label

// The seeds are fixed, so each call gives the same image and a test can compare a damaged copy
// with an undamaged one. A's chain is 2, 3, 4, end; B's is just 5, end.
std::vector<std::uint8_t> two_file_image() {
  // A.BIN: clusters 2, 3, 4; B.BIN: cluster 5.
  std::vector<authoring::DiskFile> files = {{"A.BIN", pseudo_random_bytes(3'000, 1)},
                                            {"B.BIN", pseudo_random_bytes(100, 2)}};
  return authoring::build_floppy_image("DISK1", files);
}

// Entries are 12 bits wide, so two neighbours share a byte. Cluster 2 starts at byte 515 and
// cluster 3 at 516: the even one owns the low half of 516, the odd one the high half. The masks
// keep the neighbour's half. The value must fit in 12 bits, or in the even case it would spill
// into the next entry.
void set_fat(std::vector<std::uint8_t>& image, std::uint32_t cluster, std::uint16_t value) {
  const std::size_t at = FAT + cluster * 3 / 2;
  if ((cluster & 1) != 0) {
    image[at] = static_cast<std::uint8_t>((image[at] & 0x0F) | ((value & 0x0F) << 4));
    image[at + 1] = static_cast<std::uint8_t>(value >> 4);
  } else {
    image[at] = static_cast<std::uint8_t>(value);
    image[at + 1] = static_cast<std::uint8_t>((image[at + 1] & 0xF0) | (value >> 8));
  }
}

// Fields on a FAT disk are little-endian, low byte first. Both bytes must lie inside the image.
void set16(std::vector<std::uint8_t>& image, std::size_t at, std::uint16_t v) {
  image[at] = static_cast<std::uint8_t>(v);
  image[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// The low word comes first: 1,000 is stored as E8 03 00 00.
void set32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t v) {
  set16(image, at, static_cast<std::uint16_t>(v));
  set16(image, at + 2, static_cast<std::uint16_t>(v >> 16));
}

struct DamagedChain {
  // Becomes part of the test's name, where GoogleTest takes only letters, digits and underscores.
  const char* what;
  // A plain function pointer, so the lambdas in the list can't capture anything.
  void (*damage)(std::vector<std::uint8_t>&);
};

class DamagedChainImage : public ::testing::TestWithParam<DamagedChain> {};

TEST_P(DamagedChainImage, ReadsTheDamagedFileAsAReadFaultAndTheOtherAsBefore) {
  auto image = two_file_image();
  // Read through a drive of its own before the damage is done, so that the comparison below has a
  // sound reference.
  const auto b_before = read_whole(*std::make_unique<FatImageDrive>(image), "B.BIN");
  GetParam().damage(image);
  FatImageDrive drive(image);
  // The boot sector is untouched, so the disk as a whole still counts as readable, and opening A
  // still works from its directory entry. The damage shows only when the file is read.
  ASSERT_TRUE(drive.readable());
  auto a = drive.open(dos("A.BIN"));
  ASSERT_EQ(a.error, DosError::none);
  // Larger than A's 3,000 bytes, so the read asks for the file's whole chain.
  std::vector<std::uint8_t> buffer(4'000);
  EXPECT_EQ(drive.read(a.file, 0, buffer).error, DosError::read_fault);
  // Offset 2,500 lies in A's third cluster. In the case that cuts the size to 1,000 it lies past
  // the end of the file, and the answer is still a fault and not a count of 0.
  EXPECT_EQ(drive.read(a.file, 2'500, buffer).error, DosError::read_fault);
  EXPECT_EQ(read_whole(drive, "B.BIN"), b_before);
  // As DOS sees it: the read fails and goes to the critical-error handler.
  EXPECT_TRUE(platform::is_critical(drive.read(a.file, 0, buffer).error));
}

// A's 3,000 bytes need exactly three clusters, and each case breaks that. Ending at cluster 3
// leaves 2,048 bytes; a size of 1,000 needs one cluster where the chain has three; sending 4 on to
// 5 makes four. The disk's clusters are numbered 2 to 355, so 0xFEF and 4,000 point beyond them.
// Rounding a size of 0xFFFFFFFF up to clusters in 32 bits would wrap to zero.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedChainImage,
    ::testing::Values(
        DamagedChain{"LoopsBack", [](auto& im) { set_fat(im, 3, 2); }},
        DamagedChain{"LoopsOnItself", [](auto& im) { set_fat(im, 2, 2); }},
        DamagedChain{"PointsPastTheFat", [](auto& im) { set_fat(im, 3, 0xFEF); }},
        DamagedChain{"PointsToAFreeCluster", [](auto& im) { set_fat(im, 3, 0); }},
        DamagedChain{"PointsToClusterOne", [](auto& im) { set_fat(im, 3, 1); }},
        DamagedChain{"PointsToABadCluster", [](auto& im) { set_fat(im, 3, 0xFF7); }},
        DamagedChain{"EndsBeforeItsSize", [](auto& im) { set_fat(im, 3, 0xFFF); }},
        DamagedChain{"RunsOnPastItsSize", [](auto& im) { set32(im, FIRST_FILE_ENTRY + 0x1C, 1'000); }},
        DamagedChain{"IsLongerThanTheDisk", [](auto& im) { set32(im, FIRST_FILE_ENTRY + 0x1C, 0xFFFFFFFF); }},
        DamagedChain{"StartsAtClusterZero", [](auto& im) { set16(im, FIRST_FILE_ENTRY + 0x1A, 0); }},
        DamagedChain{"StartsPastTheLastCluster", [](auto& im) { set16(im, FIRST_FILE_ENTRY + 0x1A, 4'000); }},
        DamagedChain{"SharesTheOtherFilesCluster", [](auto& im) { set_fat(im, 4, 5); }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(FatImage, AnEmptyFileThatClaimsAClusterIsDamaged) {
  std::vector<authoring::DiskFile> files = {{"EMPTY", {}}};
  auto image = authoring::build_floppy_image("DISK1", files);
  // The word at 0x1A of a directory entry is the file's first cluster. A file of size 0 owns none,
  // so a 2 here contradicts the size, and the read must give a fault rather than the usual empty
  // result.
  set16(image, FIRST_FILE_ENTRY + 0x1A, 2);
  FatImageDrive drive(image);
  auto opened = drive.open(dos("EMPTY"));
  ASSERT_EQ(opened.error, DosError::none);
  std::array<std::uint8_t, 1> buffer{};
  EXPECT_EQ(drive.read(opened.file, 0, buffer).error, DosError::read_fault);
}

TEST(FatImage, AnImageCutShortKeepsItsDirectoryButNotTheDataBeyondItsEnd) {
  auto image = two_file_image();
  // Cut inside A's third cluster: A is damaged; B lies beyond the end.
  image.resize(6'144 + 2 * 1'024 + 100);
  FatImageDrive drive(image);
  ASSERT_TRUE(drive.readable());
  EXPECT_TRUE(drive.volume_label().label);
  for (const char* name : {"A.BIN", "B.BIN"}) {
    auto opened = drive.open(dos(name));
    ASSERT_EQ(opened.error, DosError::none) << name;
    std::vector<std::uint8_t> buffer(16);
    // For A the 16 bytes asked for are in its first cluster, which is still there. The read fails
    // all the same, because one missing cluster makes the whole file damaged.
    EXPECT_EQ(drive.read(opened.file, 0, buffer).error, DosError::read_fault) << name;
  }
}

struct DamagedBootSector {
  const char* what;
  void (*damage)(std::vector<std::uint8_t>&);
};

class DamagedBootSectorImage : public ::testing::TestWithParam<DamagedBootSector> {};

TEST_P(DamagedBootSectorImage, ReadsAsADamagedDisk) {
  auto image = two_file_image();
  GetParam().damage(image);
  FatImageDrive drive(image);
  EXPECT_FALSE(drive.readable());
  EXPECT_EQ(drive.open(dos("A.BIN")).error, DosError::read_fault);
  // A name that isn't on the disk also gives a read fault, not file_not_found: without a usable
  // directory the drive can't tell that the file is absent.
  EXPECT_EQ(drive.open(dos("NONE")).error, DosError::read_fault);
  EXPECT_EQ(drive.volume_label().error, DosError::read_fault);
  std::array<std::uint8_t, 8> buffer{};
  // Handle 0 was not given out by an open here; the fault of the disk takes precedence over the
  // handle.
  EXPECT_EQ(drive.read(0, 0, buffer).error, DosError::read_fault);
  EXPECT_TRUE(drive.files().empty());
}

// Each case spoils one property the layout depends on. Cutting at 4,000 falls inside the root
// directory, and unlike a cut in the data area that makes the whole disk unreadable. A FAT of one
// sector holds 341 entries of 12 bits, too few for the disk's more than 350 clusters.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedBootSectorImage,
    ::testing::Values(DamagedBootSector{"NoImageAtAll", [](auto& im) { im.clear(); }},
                      DamagedBootSector{"ShorterThanTheBootSector", [](auto& im) { im.resize(300); }},
                      DamagedBootSector{"ShorterThanItsRootDirectory", [](auto& im) { im.resize(4'000); }},
                      DamagedBootSector{"ZeroBytesPerSector", [](auto& im) { set16(im, 0x0B, 0); }},
                      DamagedBootSector{"OddBytesPerSector", [](auto& im) { set16(im, 0x0B, 500); }},
                      DamagedBootSector{"HugeSectors", [](auto& im) { set16(im, 0x0B, 8'192); }},
                      DamagedBootSector{"ZeroSectorsPerCluster", [](auto& im) { im[0x0D] = 0; }},
                      DamagedBootSector{"ThreeSectorsPerCluster", [](auto& im) { im[0x0D] = 3; }},
                      DamagedBootSector{"NoReservedSector", [](auto& im) { set16(im, 0x0E, 0); }},
                      DamagedBootSector{"NoFat", [](auto& im) { im[0x10] = 0; }},
                      DamagedBootSector{"TwoHundredFats", [](auto& im) { im[0x10] = 200; }},
                      DamagedBootSector{"NoRootEntries", [](auto& im) { set16(im, 0x11, 0); }},
                      DamagedBootSector{"RootPastTheImage", [](auto& im) { set16(im, 0x11, 0xFFFF); }},
                      DamagedBootSector{"NoSectors", [](auto& im) { set16(im, 0x13, 0); }},
                      DamagedBootSector{"TooManyClustersForFat12",
                                        [](auto& im) {
                                          // A zero in the 16-bit sector count hands over to the
                                          // 32-bit count at 0x20, so both must be set. The
                                          // 1,048,576 sectors then make far more clusters than
                                          // 12-bit entries can number.
                                          set16(im, 0x13, 0);
                                          set32(im, 0x20, 0x00100000);
                                        }},
                      DamagedBootSector{"FatTooSmallForItsClusters", [](auto& im) { set16(im, 0x16, 1); }},
                      DamagedBootSector{"NoFatSectors", [](auto& im) { set16(im, 0x16, 0); }},
                      DamagedBootSector{"FatPastTheImage", [](auto& im) { set16(im, 0x16, 0xFFFF); }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(FatImage, NoiseNeverReadsOutsideTheImage) {
  // Random boot sectors, FATs and directories: whatever the drive makes of
  // them, every answer is a file's bytes or a disk error.
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    auto image = two_file_image();
    auto noise = pseudo_random_bytes(image.size(), seed);
    // Keep a plausible boot sector now and then, so the noise reaches the
    // FAT and the directory too.
    const std::size_t keep = seed % 2 == 0 ? 0x20 : 0;
    // The noise stops at 6,144, where the data area starts. Odd seeds replace everything before
    // it; even seeds keep the first 32 bytes, which hold the layout fields up to the FAT size, so
    // the drive gets past the boot sector.
    std::copy(noise.begin() + static_cast<std::ptrdiff_t>(keep), noise.begin() + 6'144,
              image.begin() + static_cast<std::ptrdiff_t>(keep));
    FatImageDrive drive(image);
    (void)drive.volume_label();
    std::vector<std::uint8_t> buffer(5'000);
    // Goes one past the last file on purpose, to try a handle that belongs to no file. It also
    // means that at least one read is made when the noise leaves no files at all.
    for (std::uint32_t file = 0; file < drive.files().size() + 1; ++file) {
      auto r = drive.read(file, 0, buffer);
      EXPECT_LE(r.count, buffer.size());
      EXPECT_TRUE(r.error == DosError::none || r.error == DosError::read_fault || r.error == DosError::invalid_handle);
    }
  }
}

TEST(FatImage, FromFileRefusesWhatCannotBeAFloppyAndSaysWhy) {
  auto dir = test_scratch_dir();
  std::string error;
  EXPECT_EQ(FatImageDrive::from_file(dir / "none.img", error), nullptr);
  EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
  // One byte over the limit, the smallest size that has to be refused.
  write_file(dir / "big.img", std::vector<std::uint8_t>(platform::MAX_FLOPPY_IMAGE_BYTES + 1));
  EXPECT_EQ(FatImageDrive::from_file(dir / "big.img", error), nullptr);
  EXPECT_NE(error.find("too large"), std::string::npos) << error;
  write_file(dir / "disk.img", two_file_image());
  auto drive = FatImageDrive::from_file(dir / "disk.img", error);
  // Success is told by the pointer, not by the error text, and the test must stop here on null
  // because the next line dereferences it.
  ASSERT_NE(drive, nullptr);
  EXPECT_TRUE(drive->readable());
}

}  // namespace
}  // namespace flipbook::test
