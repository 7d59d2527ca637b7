// The data-set check the host makes before the game starts.
#include "common/data_set_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include <sys/stat.h>

#include "assets/asset_fixtures.h"
#include "common/builtin_demo.h"
#include "platform/host_folder_drive.h"
#include "platform/memory_drive.h"
#include "support/test_paths.h"

namespace flipbook::common {
namespace {

using assets::fixtures::Bytes;
using assets::fixtures::DataFolder;
using assets::fixtures::script_of;

const char* const LEVELS[] = {"r04", "r12", "r16", "r20", "r24", "r28", "r32", "r40", "r44"};
// Entry i belongs to entry i of LEVELS, its name having the last digit raised by one: r04 has r05,
// r44 has r45.
const char* const FIRST_DEATH_SCENES[] = {"r05", "r13", "r17", "r21", "r25", "r29", "r33", "r41", "r45"};

// Three records of 10 bytes, the last being the END record (two zero bytes first). It selects no
// second death scene.
const Bytes SHORT_SCRIPT = script_of({{0x10, 0x10}, {0x60, 0x01, 0, 0, 0, 0}, {0x00, 0x00}});
// One chunk of 16h = 22 bytes, header included, then the end header at offset 22: 26 bytes in all.
// The damage cases below cut it at chosen places.
const Bytes SMALL_STREAM = {0x00, 0x00, 0x00, 0x16, 0x40, 1,  2,  3,  4,  5,    6,    7,    8,
                            9,    10,   11,   12,   13,   14, 15, 16, 17, 0x00, 0x01, 0x00, 0x04};

// Every file a data set needs when no level selects its second death scene;
// `overrides` replaces files (an empty name-less entry removes one).
std::map<std::string, std::optional<Bytes>> complete_set() {
  // An entry without a value stands for a file that is not written, while an entry holding an
  // empty vector is a file of 0 bytes. Tests use reset() for the first and {} for the second.
  std::map<std::string, std::optional<Bytes>> files;
  for (const char* name : {"edb.1", "edb.2", "edb.3", "edb.6", "vasklr", "demosave", "r00.img"}) {
    // 64 bytes is much shorter than what the game may read of these files, and the set still
    // passes: a short fixed file is no problem, an empty one is reported as damage.
    files[name] = Bytes(64, 0x11);
  }
  for (const char* level : LEVELS) {
    files[std::string(level) + ".gcl"] = SHORT_SCRIPT;
    files[std::string(level) + ".rlc"] = SMALL_STREAM;
  }
  for (const char* death : FIRST_DEATH_SCENES) {
    files[std::string(death) + ".gcl"] = SHORT_SCRIPT;
    files[std::string(death) + ".rlc"] = SMALL_STREAM;
  }
  return files;
}

std::vector<DataSetProblem> check(const std::string& test_name,
                                  const std::map<std::string, std::optional<Bytes>>& files) {
  DataFolder folder("check-" + test_name);
  for (const auto& [name, bytes] : files) {
    // Entries that were reset are skipped, which is how a test leaves a file out of the folder.
    if (bytes) folder.write(name, *bytes);
  }
  return check_data_set(folder.path());
}

std::vector<std::string> files_named(const std::vector<DataSetProblem>& problems) {
  std::vector<std::string> names;
  for (const auto& p : problems) names.push_back(p.file);
  return names;
}

TEST(DataSetCheck, ACompleteSetWithNoSecondDeathScenesPasses) {
  auto problems = check("complete", complete_set());
  EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : format_problem(problems[0]));
}

TEST(DataSetCheck, NamesEveryMissingFile) {
  auto files = complete_set();
  for (const char* name : {"edb.6", "r00.img", "r12.rlc", "r21.gcl", "r45.rlc", "vasklr"}) files[name].reset();
  auto problems = check("missing", files);
  auto names = files_named(problems);
  // The check reports in its own order, not by name, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"edb.6", "r00.img", "r12.rlc", "r21.gcl", "r45.rlc", "vasklr"}));
  // rfind from position 0 can match at the very start alone, so a result of 0 means the text
  // begins with the word.
  for (const auto& p : problems) EXPECT_EQ(p.problem.rfind("missing", 0), 0U) << format_problem(p);
  // The death scene's problem says whose it is.
  auto death =
      std::find_if(problems.begin(), problems.end(), [](const DataSetProblem& p) { return p.file == "r21.gcl"; });
  ASSERT_NE(death, problems.end());
  // r21 is the first death scene of r20, so the problem has to name that level.
  EXPECT_NE(death->problem.find("r20"), std::string::npos) << format_problem(*death);
}

// The second death scene is needed only where the level's script selects it
// before its END record.
TEST(DataSetCheck, ASecondDeathSceneIsNeededOnlyWhereTheScriptSelectsIt) {
  auto files = complete_set();
  // r16 selects it; r24 has the record only behind its END; r28's second
  // death scene would be r2:, which no file can be named.
  files["r16.gcl"] = script_of({{0x10, 0x10}, {0x70, 0xE0}, {0x70, 0xB0}, {0x00, 0x00}});
  files["r24.gcl"] = script_of({{0x10, 0x10}, {0x00, 0x00}, {0x70, 0xE0}});
  // This script holds no other record before its END, so 70h E0h by itself is what selects the
  // second death scene.
  files["r28.gcl"] = script_of({{0x70, 0xE0}, {0x00, 0x00}});
  auto problems = check("second-death", files);
  // The list is not sorted here, so the order counts as well: by level, and for each scene the
  // stream before the script. r24 is absent because its scripts ends before the selecting record
  // is reached.
  EXPECT_EQ(files_named(problems), (std::vector<std::string>{"r18.rlc", "r18.gcl", "r2:.rlc", "r2:.gcl"}));
  for (const auto& p : problems) {
    EXPECT_NE(p.problem.find("second death scene"), std::string::npos) << format_problem(p);
  }

  // r16's scene is supplied, but r28's cannot be, so r28 gets a script that does not select one.
  // r24 keeps its record behind the END and must still pass.
  files["r18.rlc"] = SMALL_STREAM;
  files["r18.gcl"] = SHORT_SCRIPT;
  files["r28.gcl"] = SHORT_SCRIPT;
  EXPECT_TRUE(check("second-death-present", files).empty());
}

TEST(DataSetCheck, ReportsScriptsWhoseReadLimitCutsOffWhatTheGameNeeds) {
  struct Case {
    const char* what;
    const char* file;
    Bytes script;
    bool problem;
    const char* size_text;  // how the problem names the file's size
  };
  // 615 records of 10 bytes, 6 bytes more than the 6,144 the game reads of a level script.
  Bytes no_end(6'150, 0x10);  // SHOW_NEXT_FRAME records, no END
  Bytes end_inside = no_end;
  // Records start at multiples of 10. The one at 6,130 ends at 6,139, inside the limit, so its END
  // counts although the file is too long.
  end_inside[6'130] = 0;
  end_inside[6'131] = 0;
  Bytes end_behind = no_end;
  // This record would run to 6,149, so the game reads 4 of its 10 bytes and the check does not
  // accept it as an END.
  end_behind[6'140] = 0;  // the record at 6,140 is cut by the limit
  end_behind[6'141] = 0;
  Bytes attract_exact(4'096, 0x10);
  // The END record starts at 4,090 and the file ends after 6 of its bytes. That passes, since the
  // file's own end cuts it and not the read limit.
  attract_exact[4'090] = 0;
  attract_exact[4'091] = 0;
  Bytes attract_over = attract_exact;
  // One byte more is a problem although the END is still at 4,090: in the attract level, r04, a
  // script longer than 4,096 bytes reaches the banner kept in the same buffer.
  attract_over.push_back(0);
  for (const Case& c : {
           Case{"over 6,144 bytes, no END", "r12.gcl", no_end, true, "6,150"},
           Case{"over 6,144 bytes, END inside", "r12.gcl", end_inside, false, ""},
           Case{"over 6,144 bytes, END record cut by the limit", "r12.gcl", end_behind, true, "6,150"},
           Case{"attract level of 4,096 bytes", "r04.gcl", attract_exact, false, ""},
           Case{"attract level of 4,097 bytes", "r04.gcl", attract_over, true, "4,097"},
           Case{"death script over 65,535 bytes, no END", "r13.gcl", Bytes(65'536, 0x10), true, "65,536"},
       }) {
    auto files = complete_set();
    files[c.file] = c.script;
    auto problems =
        check(std::string("limits-") + c.file + std::to_string(c.script.size()) + std::to_string(c.problem), files);
    if (c.problem) {
      // ASSERT rather than EXPECT, because the lines below index problems[0].
      ASSERT_EQ(problems.size(), 1U) << c.what;
      EXPECT_EQ(problems[0].file, c.file) << c.what;
      EXPECT_NE(problems[0].problem.find(c.size_text), std::string::npos)
          << c.what << ": " << format_problem(problems[0]);
    } else {
      // The message is built when the expectation fails, which is when the list has an entry, so
      // problems[0] exists by then.
      EXPECT_TRUE(problems.empty()) << c.what << ": " << format_problem(problems[0]);
    }
  }
}

// A drive whose named file opens but cannot be read.
class FailingDrive final : public platform::Drive {
 public:
  // The name must be a valid DOS name, since the parsed result is dereferenced unchecked.
  FailingDrive(const std::filesystem::path& folder, const char* failing)
      : inner_(folder), failing_(*platform::parse_dos_name(failing)) {}
  OpenResult open(const platform::DosName& name) override {
    auto r = inner_.open(name);
    // Reads carry a file number and no name, so the number given at open is kept to recognise the
    // file in read().
    if (name == failing_) failing_file_ = r.file;
    return r;
  }
  ReadResult read(std::uint32_t file, std::uint32_t offset, std::span<std::uint8_t> out) override {
    // The open has succeeded and the size is known by now; the fault comes with the first read.
    // Other files go through to the inner drive.
    if (failing_file_ && file == *failing_file_) return {platform::DosError::read_fault, 0};
    return inner_.read(file, offset, out);
  }
  LabelResult volume_label() override { return inner_.volume_label(); }

 private:
  platform::HostFolderDrive inner_;
  platform::DosName failing_;
  // Empty until the file has been opened, so that no valid number, 0 included, is taken for the
  // failing file before that.
  std::optional<std::uint32_t> failing_file_;
};

TEST(DataSetCheck, NamesAFileThatCannotBeRead) {
  DataFolder folder("check-unreadable");
  for (const auto& [name, bytes] : complete_set()) folder.write(name, *bytes);
  FailingDrive drive(folder.path(), "r32.rlc");
  auto problems = check_data_set(drive);
  ASSERT_EQ(problems.size(), 1U);
  // The read fault must come out as this one text, not as a missing or damaged file.
  EXPECT_EQ(format_problem(problems[0]), "r32.rlc: cannot be read");
}

TEST(DataSetCheck, AMissingFolderIsOneProblem) {
  DataFolder folder("check-no-folder");
  auto problems = check_data_set(folder.path() / "nowhere");
  ASSERT_EQ(problems.size(), 1U);
  EXPECT_NE(problems[0].problem.find("does not exist"), std::string::npos);
}

// A folder is taken for no data set at all only when it holds none of the
// files: one file that is there but cannot be read makes it an incomplete
// data set, though it has as many problems as a folder with nothing in it.
TEST(DataSetCheck, AFolderMissesEveryFileOnlyWhenItHoldsNoneOfThem) {
  EXPECT_TRUE(misses_every_data_set_file(check("none-of-them", {})));
  // A complete set has no problems at all, so an empty list must not count as missing every file.
  EXPECT_FALSE(misses_every_data_set_file(check("all-of-them", complete_set())));
  EXPECT_FALSE(misses_every_data_set_file(check("one-of-them", {{"r04.rlc", complete_set().at("r04.rlc")}})));

  DataFolder folder("check-one-unreadable");
  folder.write("r32.rlc", *complete_set().at("r32.rlc"));
  FailingDrive drive(folder.path(), "r32.rlc");
  const auto problems = check_data_set(drive);
  platform::MemoryDrive nothing({});
  // Both lists have the same length, so the answer cannot come from counting problems; it has to
  // depend on what kind each one is.
  ASSERT_EQ(problems.size(), check_data_set(nothing).size());
  EXPECT_FALSE(misses_every_data_set_file(problems));
  // A folder that cannot be read is that one problem, not a folder of nothing.
  EXPECT_FALSE(misses_every_data_set_file(check_data_set(folder.path() / "nowhere")));
}

// Damage the game plays through without a word: each is named, the check
// that decides whether the game starts lets it pass, and the host warns.
TEST(DataSetCheck, TheExaminationNamesEachDamagedFileAndTheSetStillPlays) {
  Bytes death_stream_cut;  // three chunks of 30,000 bytes: the third crosses the 65,535 bytes read
  for (int k = 0; k < 3; ++k) {
    Bytes chunk(30'000, 0x11);
    chunk[0] = 0;
    chunk[1] = 0;
    // 30,000 is 7530h, so the two bytes are 75h and 30h. The chunks start at 0, 30,000 and 60,000,
    // and the last would end at 90,000.
    chunk[2] = 30'000 >> 8;
    chunk[3] = 30'000 & 0xFF;
    death_stream_cut.insert(death_stream_cut.end(), chunk.begin(), chunk.end());
  }
  struct Case {
    const char* file;
    Bytes bytes;
    const char* problem;
  };
  // Cuts of SMALL_STREAM at 3, 10 and 24 bytes end in the first header, in the chunk's body, and 2
  // bytes into the header at offset 22. 25 bytes of script are two whole records and 5 bytes of a
  // third. Files of a death scene also get their level named in brackets.
  const Case cases[] = {
      {"r12.rlc", {}, "is empty: it holds no chunk and no end record"},
      {"r12.rlc", Bytes(SMALL_STREAM.begin(), SMALL_STREAM.begin() + 3), "ends inside the chunk header at offset 0"},
      {"r12.rlc", Bytes(SMALL_STREAM.begin(), SMALL_STREAM.begin() + 10),
       "the chunk at offset 0 (22 bytes) runs past the end of the file (10 bytes)"},
      {"r12.rlc", Bytes(SMALL_STREAM.begin(), SMALL_STREAM.begin() + 24), "ends inside the chunk header at offset 22"},
      {"r12.rlc",
       {0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x04},
       "the chunk at offset 0 gives a length of 2, less than its own 4-byte header: the stream ends there"},
      {"r13.rlc", death_stream_cut,
       "the chunk at offset 60,000 (30,000 bytes) runs past the 65,535 bytes the game reads of its 90,000 bytes (the "
       "first death scene of level r12)"},
      {"r12.gcl", {}, "is empty: the scene ends at once"},
      {"r12.gcl", script_of({{0x10, 0x10}, {0x10, 0x10}}),
       "holds no END record: the scene runs on past its last record"},
      {"r12.gcl", Bytes(25, 0x10),
       "holds no END record: the scene runs on past its last record, which is cut short after 5 of its 10 bytes"},
      {"r13.gcl", Bytes(40, 0x10),
       "holds no END record: the scene runs on past its last record (the first death scene of level r12)"},
      {"edb.3", {}, "is empty"},
  };
  int n = 0;
  for (const Case& c : cases) {
    auto files = complete_set();
    files[c.file] = c.bytes;
    DataFolder folder("damage-" + std::to_string(n++));
    for (const auto& [name, bytes] : files) folder.write(name, *bytes);
    // The same folder passes the check that decides on starting and then gives exactly one problem
    // in the full examination, so the two must stay different in strictness.
    EXPECT_TRUE(check_data_set(folder.path()).empty()) << c.problem;
    const auto problems = examine_data_set(folder.path());
    ASSERT_EQ(problems.size(), 1U) << c.problem;
    EXPECT_EQ(problems[0], (DataSetProblem{c.file, c.problem, ProblemKind::damaged}));
    // allow_missing is false here: damage does not need that permission, it just turns into a
    // warning.
    const auto verdict = judge_data_set("data", problems, false);
    EXPECT_TRUE(verdict.play);
    EXPECT_EQ(verdict.warnings, std::vector<std::string>{"warning: " + format_problem(problems[0])});
  }
}

// A drive whose files claim sizes of up to 4 GiB and read as a fill byte
// behind their first bytes; it counts the bytes asked of each.
class ClaimingDrive final : public platform::Drive {
 public:
  // size is what the drive claims for the file. The content is first, followed by fill up to that
  // size, so a file of 4 GiB takes no memory.
  struct File {
    std::string name;
    std::uint32_t size = 0;
    Bytes first;
    std::uint8_t fill = 0;
  };
  explicit ClaimingDrive(std::vector<File> claims) {
    for (const auto& [name, bytes] : complete_set()) {
      files_.push_back({name, static_cast<std::uint32_t>(bytes->size()), *bytes, 0});
    }
    for (auto& claim : claims) {
      // A claim replaces the file of the same name in the complete set; a name that is not in the
      // set has no effect.
      for (auto& f : files_) {
        if (f.name == claim.name) f = claim;
      }
    }
    // Sized once the list is final, since read_ and files_ share their index.
    read_.assign(files_.size(), 0);
  }
  OpenResult open(const platform::DosName& name) override {
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (*platform::parse_dos_name(files_[i].name) == name) {
        // The index in files_ serves as the file number, which read() uses to find the file again.
        return {platform::DosError::none, static_cast<std::uint32_t>(i), files_[i].size};
      }
    }
    return {platform::DosError::file_not_found, 0, 0};
  }
  ReadResult read(std::uint32_t file, std::uint32_t offset, std::span<std::uint8_t> out) override {
    const File& f = files_.at(file);
    // Reading at or past the end is no error and gives 0 bytes. The test also keeps the
    // subtraction below from wrapping.
    if (offset >= f.size) return {platform::DosError::none, 0};
    const std::size_t n = std::min<std::size_t>(out.size(), f.size - offset);
    for (std::size_t i = 0; i < n; ++i) out[i] = offset + i < f.first.size() ? f.first[offset + i] : f.fill;
    // Bytes read twice are counted twice, so the limits in the test also bound repeated reads of
    // the same part.
    read_[file] += n;
    return {platform::DosError::none, n};
  }
  LabelResult volume_label() override { return {platform::DosError::none, std::nullopt}; }

  std::uint64_t bytes_read(const std::string& name) const {
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (files_[i].name == name) return read_[i];
    }
    return 0;
  }

 private:
  std::vector<File> files_;
  std::vector<std::uint64_t> read_;
};

// The check takes no size from a file: it reads what the game can read of
// each, in pieces, and nothing of the rest.
TEST(DataSetCheck, ReadsNoMoreOfAFileThanTheGameCanWhateverSizeItClaims) {
  // The largest 32-bit size, 4,294,967,295 bytes. A check that trusted it when allocating or
  // looping would be very slow or fail.
  constexpr std::uint32_t CLAIM = 0xFFFF'FFFF;
  struct Case {
    const char* file;
    std::uint64_t most;
    const char* problem;  // the examination's, "" for none
  };
  for (const Case& c : {
           Case{"edb.1", 27'648, ""},
           Case{"vasklr", 26'114, ""},
           Case{"r00.img", 42'240, ""},
           Case{"r12.gcl", 6'144,
                "is 4,294,967,295 bytes, and the 6,144 bytes the game reads of it hold no END record"},
           Case{"r13.gcl", 65'535,
                "is 4,294,967,295 bytes, and the 65,535 bytes the game reads of it hold no END record (the first death "
                "scene of level r12)"},
           Case{"r13.rlc", 65'535,
                "the chunk at offset 22 gives a length of 0, less than its own 4-byte header: the stream ends there "
                "(the first death scene of level r12)"},
           // Zeros behind its first chunk: the stream loader ends it at the next header.
           Case{"r12.rlc", 26,
                "the chunk at offset 22 gives a length of 0, less than its own 4-byte header: the stream ends there"},
       }) {
    // A stream's first chunk, then zeros; anything else holds 10h bytes
    // (SHOW_NEXT_FRAME records in a script), never an END record.
    const bool stream = std::string(c.file).ends_with(".rlc");
    Bytes first = SMALL_STREAM;
    // Drops the end header and keeps the 22-byte chunk. The drive then gives zeros, so the header
    // at offset 22 has a length of 0. For r12.rlc the walk can stop after that header, which makes
    // 22 + 4 = 26 bytes.
    first.resize(22);
    ClaimingDrive drive({{c.file, CLAIM, stream ? first : Bytes{}, stream ? std::uint8_t{0} : std::uint8_t{0x10}}});
    const auto problems = examine_data_set(drive);
    // An upper bound, not an exact count: the examination may stop sooner, but it may not read
    // beyond what the game itself reads.
    EXPECT_LE(drive.bytes_read(c.file), c.most) << c.file;
    if (std::string(c.problem).empty()) {
      EXPECT_TRUE(problems.empty()) << c.file << ": " << format_problem(problems.front());
    } else {
      ASSERT_EQ(problems.size(), 1U) << c.file;
      EXPECT_EQ(problems[0].file, c.file);
      EXPECT_EQ(problems[0].problem, c.problem);
    }
  }
}

TEST(DataSetCheck, NamesWhatAHostEntryIsWhereTheGameFindsNoFile) {
  DataFolder folder("check-kinds");
  for (const auto& [name, bytes] : complete_set()) {
    // These two names are left free for the FIFO and the folder made below.
    if (std::string(name) != "r12.rlc" && std::string(name) != "r21.gcl") folder.write(name, *bytes);
  }
  // A plain open of a FIFO for reading waits for a writer, and there is none here, so the kind of
  // the entry has to be found out before it is opened.
  ASSERT_EQ(mkfifo((folder.path() / "r12.rlc").c_str(), 0600), 0);
  std::filesystem::create_directory(folder.path() / "r21.gcl");
  // Needs a host file system that tells upper and lower case apart, so that this becomes a second
  // file beside r04.gcl.
  folder.write("R04.GCL", SHORT_SCRIPT);
  const auto problems = examine_data_set(folder.path());
  const std::vector<DataSetProblem> expected = {
      {"r04.gcl", "two host files are this one DOS name, R04.GCL and r04.gcl; the game reads R04.GCL",
       ProblemKind::note},
      {"r12.rlc", "not a regular file (a FIFO)", ProblemKind::missing},
      {"r21.gcl", "a folder, not a file (the first death scene of level r20)", ProblemKind::missing},
  };
  // Compares the whole list, and so the order and the kinds too: the doubled name is a note, while
  // the FIFO and the folder count as missing files.
  EXPECT_EQ(problems, expected);
}

TEST(DataSetCheck, AFolderThatCannotBeReadOrIsAFileIsOneProblem) {
  DataFolder folder("check-one-problem");
  for (const auto& [name, bytes] : complete_set()) folder.write(name, *bytes);
  // The file name in the problem is empty because it concerns the given path itself and not one
  // file of the set.
  EXPECT_EQ(check_data_set(folder.path() / "r04.gcl"),
            (std::vector<DataSetProblem>{{"", "is a file, not a folder", ProblemKind::unreadable}}));
  // Root can read a folder whatever its permission bits say. The check of a file given as the
  // folder comes before this, so it runs for root as well.
  if (geteuid() == 0) GTEST_SKIP() << "the folder's permissions do not hold for root";
  std::filesystem::permissions(folder.path(), std::filesystem::perms::none);
  const auto problems = check_data_set(folder.path());
  // Restored right after the call and before the comparison, so the folder can be read and removed
  // again whatever the result.
  std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
  EXPECT_EQ(problems,
            (std::vector<DataSetProblem>{{"", "cannot read the folder: Permission denied", ProblemKind::unreadable}}));
}

TEST(DataSetCheck, TheVerdictRefusesWhatKeepsTheGameFromStartingAndWarnsOfTheRest) {
  const DataSetProblem missing{"r12.rlc", "missing", ProblemKind::missing};
  const DataSetProblem unreadable{"r16.rlc", "permission denied", ProblemKind::unreadable};
  const DataSetProblem damaged{"r20.gcl", "is empty: the scene ends at once", ProblemKind::damaged};
  struct Case {
    std::vector<DataSetProblem> problems;
    bool allow_missing;
    bool play;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
  };
  // Missing files refuse the game unless allow_missing is set, which turns each into a warning. An
  // unreadable file refuses it even then, and the first line drops its hint about the option. When
  // the game is refused, the errors list what stops it and the damage is left out. A problem with
  // no file name gives a single line without a heading.
  const Case cases[] = {
      {{damaged}, false, true, {}, {"warning: r20.gcl: is empty: the scene ends at once"}},
      {{missing, damaged},
       false,
       false,
       {"data is not a complete data set (--allow-missing plays it without what it lacks):", "  r12.rlc: missing"},
       {}},
      {{missing, damaged},
       true,
       true,
       {},
       {"warning: r12.rlc: missing; played without it", "warning: r20.gcl: is empty: the scene ends at once"}},
      {{missing, unreadable}, true, false, {"data is not a complete data set:", "  r16.rlc: permission denied"}, {}},
      {{{"", "cannot read the folder: Permission denied", ProblemKind::unreadable}},
       false,
       false,
       {"data: cannot read the folder: Permission denied"},
       {}},
  };
  for (const Case& c : cases) {
    const auto verdict = judge_data_set("data", c.problems, c.allow_missing);
    EXPECT_EQ(verdict.play, c.play);
    EXPECT_EQ(verdict.errors, c.errors);
    EXPECT_EQ(verdict.warnings, c.warnings);
  }
  // As many lines as the missing-file list, then a count.
  const std::vector<DataSetProblem> many(PROBLEMS_SHOWN + 3, damaged);
  const auto verdict = judge_data_set("data", many, false);
  // PROBLEMS_SHOWN warnings and one closing line that counts the other 3.
  ASSERT_EQ(verdict.warnings.size(), PROBLEMS_SHOWN + 1);
  EXPECT_EQ(verdict.warnings.back(), "warning: ... and 3 more (flipbook-tool check lists them all)");
}

TEST(DataSetCheck, TheDemoGameIsWhole) {
  // The examination is stricter than check_data_set, so an empty list also rules out damage and
  // notes, for the demo's folder as well as for its built-in copy.
  EXPECT_EQ(examine_data_set(test::demo_dir()), std::vector<DataSetProblem>{});
  platform::MemoryDrive builtin(builtin_demo_files());
  EXPECT_EQ(examine_data_set(builtin), std::vector<DataSetProblem>{});
}

}  // namespace
}  // namespace flipbook::common
