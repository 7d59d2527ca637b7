// A zip archive as the data a game is played on: the same game as from the
// folder or the floppy images it holds, the same refusal of an incomplete
// set, and the one choice of what a path given to play names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/data_drive.h"
#include "common/machine.h"
#include "common/zip_data_set.h"
#include "support/mini_data.h"
#include "support/scenario.h"
#include "support/test_paths.h"
#include "support/zip_writer.h"

namespace flipbook::common {
namespace {

namespace fs = std::filesystem;

// Each line gives a time, an action and a key. The last time is 9, and the shortest run asked for
// below is 10 seconds, so a shorter run could end before the last tap.
constexpr const char* INPUT = "0.5 tap n\n5 tap space\n9 tap up\n";

// Puts a newline after every line, the last one too, so an empty list gives an empty string and a
// single line gives that line plus one newline. The damaged archive check relies on this to prove
// that exactly one line was reported.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// Every run gets the same INPUT, so two runs of equal length differ only in their source and work
// folder, and a difference in what they log comes from the source.
test::ScenarioRun play(const DataSource& source, const fs::path& work, double seconds) {
  headless::HeadlessOptions options;
  options.source = source;
  return test::run_scenario({}, INPUT, seconds, work, options);
}

// `zip` (a zip archive, or files handed over) plays as `other` plays, line
// for line, and has the same data digest, so that a recording made on one
// replays on the other.
void expect_same_game(const DataSource& zip, const DataSource& other, const fs::path& work, double seconds) {
  // Each run gets its own subfolder of the work folder, so nothing that one run leaves there can
  // reach the other.
  const test::ScenarioRun other_run = play(other, work / "other", seconds);
  const test::ScenarioRun zip_run = play(zip, work / "zip", seconds);
  // An ASSERT in a helper returns from the helper only. The test that called it goes on, so
  // nothing after the call may rely on these checks having passed.
  ASSERT_TRUE(zip_run.result.started) << joined(zip_run.result.errors);
  // Two runs that logged nothing would compare equal below. Asking for at least six entries keeps
  // the comparison from passing on empty logs.
  EXPECT_GT(other_run.screen_log.size(), 5u);
  EXPECT_EQ(zip_run.screen_log, other_run.screen_log);
  // The loop indexes both traces with the same i, so a difference in length has to stop the helper
  // before it starts.
  ASSERT_EQ(zip_run.trace.size(), other_run.trace.size());
  for (std::size_t i = 0; i < zip_run.trace.size(); ++i) EXPECT_EQ(zip_run.trace[i].text, other_run.trace[i].text);
  std::vector<std::string> errors;
  // The runs above compare what was played. The data sets are loaded separately here to compare
  // their digests, and both results are tested before either is dereferenced.
  const auto zip_data = DataSet::load(zip, true, errors);
  const auto other_data = DataSet::load(other, true, errors);
  ASSERT_TRUE(zip_data && other_data) << joined(errors);
  EXPECT_EQ(zip_data->digest(), other_data->digest());
  // Only the presence of a floppy set is compared: both sources must have one or neither may.
  EXPECT_EQ(zip_data->floppy() != nullptr, other_data->floppy() != nullptr);
}

TEST(ZipSource, PlaysTheDataSetItHoldsAsTheFolderPlays) {
  const fs::path dir = test::scratch_dir("zip-source-data-set");
  test::write_mini_data_set(dir / "game");
  test::write_file(dir / "game.zip", test::zip_folder(dir / "game", "game/"));
  expect_same_game(DataSource::from_zip_file(dir / "game.zip", true), DataSource::from_folder(dir / "game"), dir, 20);
}

TEST(ZipSource, PlaysTheFloppyImagesItHoldsAsTheImagesPlay) {
  const fs::path disks = test::binary_dir() / "demo-floppies";
  const fs::path dir = test::scratch_dir("zip-source-floppies");
  test::write_file(dir / "disks.zip", test::zip_folder(disks));
  std::vector<fs::path> images;
  for (const auto& item : fs::directory_iterator(disks)) images.push_back(item.path());
  // A directory iterator gives its entries in no fixed order. Sorting by path makes the list
  // handed to from_floppy_disks the same on each run.
  std::sort(images.begin(), images.end());
  // Stops the test when the folder holds too few images or a stray file, before a wrong set of
  // disks shows up as a puzzling difference in play.
  ASSERT_EQ(images.size(), 13u);
  expect_same_game(DataSource::from_zip_file(dir / "disks.zip", true), DataSource::from_floppy_disks(images, true), dir,
                   15);
}

TEST(ZipSource, FilesHandedOverPlayAsTheFolderOrTheImagesTheyCameFrom) {
  // As a browser hands over a folder the user chose: every file with its
  // path below the folder's parent, subfolders too.
  const fs::path dir = test::scratch_dir("zip-source-given");
  test::write_mini_data_set(dir / "game");
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> contents;
  for (const auto& item : fs::directory_iterator(dir / "game")) {
    // The key is the path as handed over, not the path on disk: r12.rlc in the folder becomes
    // game/r12.rlc.
    contents.emplace_back("game/" + item.path().filename().string(), test::read_file_bytes(item.path()));
  }
  // The folder on disk has no such file. The comparison therefore holds only if this three-byte
  // namesake, one level further down, changes neither the play nor the digest.
  contents.emplace_back("game/saves/r04.gcl", std::vector<std::uint8_t>{1, 2, 3});
  std::vector<platform::MemoryFile> files;
  for (const auto& [path, bytes] : contents) files.push_back({path, bytes});
  expect_same_game(DataSource::from_given_files(files, "game", true), DataSource::from_folder(dir / "game"),
                   dir / "folder", 20);

  // Floppy images chosen one by one.
  const fs::path disks = test::binary_dir() / "demo-floppies";
  std::vector<fs::path> images;
  for (const auto& item : fs::directory_iterator(disks)) images.push_back(item.path());
  std::sort(images.begin(), images.end());
  // Both lists are reused, so both are emptied first. Otherwise the files of the folder above
  // would be handed over along with the images.
  contents.clear();
  for (const auto& image : images) contents.emplace_back(image.filename().string(), test::read_file_bytes(image));
  files.clear();
  for (const auto& [path, bytes] : contents) files.push_back({path, bytes});
  expect_same_game(DataSource::from_given_files(files, "13 floppy images", true),
                   DataSource::from_floppy_disks(images, true), dir / "images", 10);
}

TEST(ZipSource, RefusesAnIncompleteSetInTheWordsOfTheFolder) {
  const fs::path dir = test::scratch_dir("zip-source-incomplete");
  test::MiniDataOptions options;
  // Exactly one file is left out, which is why two error lines are expected below: the heading and
  // one more.
  options.missing[0] = "r12.rlc";
  test::write_mini_data_set(dir / "game", options);
  test::write_file(dir / "game.zip", test::zip_folder(dir / "game"));
  std::vector<std::string> folder_errors;
  std::vector<std::string> zip_errors;
  EXPECT_EQ(DataSet::load(DataSource::from_folder(dir / "game"), true, folder_errors), nullptr);
  EXPECT_EQ(DataSet::load(DataSource::from_zip_file(dir / "game.zip", true), true, zip_errors), nullptr);
  ASSERT_EQ(zip_errors.size(), 2u) << joined(zip_errors);
  EXPECT_EQ(zip_errors[0], (dir / "game.zip").string() +
                               " is not a complete data set (--allow-missing plays it without what it lacks):");
  // The first line names the source, so it differs between folder and archive. The line after it
  // must match word for word.
  EXPECT_EQ(zip_errors[1], folder_errors[1]);

  // An archive handed over as bytes is named by the name it came with.
  const std::vector<std::uint8_t> bytes = test::read_file_bytes(dir / "game.zip");
  zip_errors.clear();
  EXPECT_EQ(DataSet::load(DataSource::from_zip_bytes(bytes, "game.zip", true), true, zip_errors), nullptr);
  // at(0) throws on an empty list, so a load that fails without saying why fails the test instead
  // of reading past the end.
  EXPECT_EQ(zip_errors.at(0), "game.zip is not a complete data set (--allow-missing plays it without what it lacks):");

  // A damaged archive says so in one line.
  std::vector<std::uint8_t> damaged = bytes;
  // A zip archive's end of central directory record stands at its end, so dropping the second half
  // removes it while the start of the file still looks like an archive.
  damaged.resize(damaged.size() / 2);
  zip_errors.clear();
  EXPECT_EQ(DataSet::load(DataSource::from_zip_bytes(damaged, "game.zip", true), true, zip_errors), nullptr);
  EXPECT_EQ(joined(zip_errors), "game.zip: not a zip archive (it has no end of central directory record)\n");
}

TEST(ZipSource, APathNamesAFolderOrAZipArchive) {
  const fs::path dir = test::scratch_dir("zip-source-path");
  fs::create_directories(dir / "game");
  // One entry of three bytes is far from a complete data set, but it is enough here: choosing the
  // kind of source does not check what the archive holds.
  const std::vector<test::ZipWriterEntry> entries = {{"r04.gcl", {1, 2, 3}}};
  test::write_file(dir / "game.bin", test::make_zip(entries));  // told by its bytes, not its name
  test::write_file(dir / "notes.txt", std::vector<std::uint8_t>{'h', 'i'});

  EXPECT_EQ(data_source_for_path(dir / "game").kind, DataSource::Kind::folder);
  const DataSource zip = data_source_for_path(dir / "game.bin", false);
  EXPECT_EQ(zip.kind, DataSource::Kind::zip);
  EXPECT_EQ(zip.archive, dir / "game.bin");
  // This is the false passed as the second argument above.
  EXPECT_FALSE(zip.auto_swap);
  EXPECT_EQ(zip.describe(), "the zip archive " + (dir / "game.bin").string());
  // Gives the message of the refusal, or an empty string when the path is accepted, so a path
  // taken by mistake fails the comparison. An exception of another type is not caught and fails
  // the test.
  auto refusal = [](const fs::path& path) {
    try {
      (void)data_source_for_path(path);
    } catch (const DataSourceError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(refusal(dir / "notes.txt"), (dir / "notes.txt").string() + ": neither a folder nor a zip archive");
  EXPECT_EQ(refusal(dir / "nothing"), (dir / "nothing").string() + ": no such file or folder");
}

TEST(ZipSource, FlipbookPlaysAZipArchiveNamedWithData) {
  const fs::path dir = test::scratch_dir("zip-source-program");
  test::write_mini_data_set(dir / "game");
  test::write_file(dir / "game.zip", test::zip_folder(dir / "game"));
  std::vector<std::uint8_t> damaged = test::read_file_bytes(dir / "game.zip");
  // Without an archive comment the end record is 22 bytes long, so losing 10 bytes breaks that
  // record and leaves the entries before it whole.
  damaged.resize(damaged.size() - 10);  // its end record cut
  test::write_file(dir / "damaged.zip", damaged);
  // Runs the program through the shell and returns its exit status, or -1 if it did not exit
  // normally, which matches neither 0 nor 2. Standard error goes to the screen log's name plus
  // .err, so each call needs a log name of its own.
  auto run = [&](const std::string& data, const std::string& screen_log) {
    const std::string command = test::flipbook_program().string() + " --headless --seconds 8 --data '" +
                                (dir / data).string() + "' --screen-log '" + (dir / screen_log).string() + "' 2> '" +
                                (dir / (screen_log + ".err")).string() + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run("game.zip", "zip.screen"), 0);
  EXPECT_EQ(run("game", "folder.screen"), 0);
  EXPECT_EQ(test::read_file_bytes(dir / "zip.screen"), test::read_file_bytes(dir / "folder.screen"));
  const auto said = test::read_file_bytes(dir / "zip.screen.err");
  EXPECT_NE(std::string(said.begin(), said.end()).find("playing the zip archive " + (dir / "game.zip").string()),
            std::string::npos);
  // Asking for 2 exactly, not just for failure, keeps a crash or another error from passing as a
  // refusal of the data.
  EXPECT_EQ(run("damaged.zip", "damaged.screen"), 2);
  const auto refused = test::read_file_bytes(dir / "damaged.screen.err");
  // The start of the message and its reason are looked for separately, so the text between them
  // may change without breaking the test.
  EXPECT_NE(std::string(refused.begin(), refused.end()).find("flipbook: " + (dir / "damaged.zip").string() + ": "),
            std::string::npos)
      << std::string(refused.begin(), refused.end());
  EXPECT_NE(std::string(refused.begin(), refused.end()).find("not a zip archive"), std::string::npos);
}

}  // namespace
}  // namespace flipbook::common
