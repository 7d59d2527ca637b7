// The data-set check the host makes before the game starts.
#include "common/data_set_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "assets/asset_fixtures.h"
#include "platform/host_folder_drive.h"

namespace flipbook::common {
namespace {

using assets::fixtures::Bytes;
using assets::fixtures::DataFolder;
using assets::fixtures::script_of;

const char* const LEVELS[] = {"r04", "r12", "r16", "r20", "r24", "r28", "r32", "r40", "r44"};
const char* const FIRST_DEATH_SCENES[] = {"r05", "r13", "r17", "r21", "r25", "r29", "r33", "r41", "r45"};

const Bytes SHORT_SCRIPT = script_of({{0x10, 0x10}, {0x60, 0x01, 0, 0, 0, 0}, {0x00, 0x00}});
const Bytes SMALL_STREAM = {0x00, 0x00, 0x00, 0x16, 0x40, 1,  2,  3,  4,  5,    6,    7,    8,
                            9,    10,   11,   12,   13,   14, 15, 16, 17, 0x00, 0x01, 0x00, 0x04};

// Every file a data set needs when no level selects its second death scene;
// `overrides` replaces files (an empty name-less entry removes one).
std::map<std::string, std::optional<Bytes>> complete_set() {
  std::map<std::string, std::optional<Bytes>> files;
  for (const char* name : {"edb.1", "edb.2", "edb.3", "edb.6", "vasklr", "demosave", "r00.img"}) {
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
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"edb.6", "r00.img", "r12.rlc", "r21.gcl", "r45.rlc", "vasklr"}));
  for (const auto& p : problems) EXPECT_EQ(p.problem.rfind("missing", 0), 0U) << format_problem(p);
  // The death scene's problem says whose it is.
  auto death =
      std::find_if(problems.begin(), problems.end(), [](const DataSetProblem& p) { return p.file == "r21.gcl"; });
  ASSERT_NE(death, problems.end());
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
  files["r28.gcl"] = script_of({{0x70, 0xE0}, {0x00, 0x00}});
  auto problems = check("second-death", files);
  EXPECT_EQ(files_named(problems), (std::vector<std::string>{"r18.rlc", "r18.gcl", "r2:.rlc", "r2:.gcl"}));
  for (const auto& p : problems) {
    EXPECT_NE(p.problem.find("second death scene"), std::string::npos) << format_problem(p);
  }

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
  Bytes no_end(6'150, 0x10);  // SHOW_NEXT_FRAME records, no END
  Bytes end_inside = no_end;
  end_inside[6'130] = 0;
  end_inside[6'131] = 0;
  Bytes end_behind = no_end;
  end_behind[6'140] = 0;  // the record at 6,140 is cut by the limit
  end_behind[6'141] = 0;
  Bytes attract_exact(4'096, 0x10);
  attract_exact[4'090] = 0;
  attract_exact[4'091] = 0;
  Bytes attract_over = attract_exact;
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
      ASSERT_EQ(problems.size(), 1U) << c.what;
      EXPECT_EQ(problems[0].file, c.file) << c.what;
      EXPECT_NE(problems[0].problem.find(c.size_text), std::string::npos)
          << c.what << ": " << format_problem(problems[0]);
    } else {
      EXPECT_TRUE(problems.empty()) << c.what << ": " << format_problem(problems[0]);
    }
  }
}

// A drive whose named file opens but cannot be read.
class FailingDrive final : public platform::Drive {
 public:
  FailingDrive(const std::filesystem::path& folder, const char* failing)
      : inner_(folder), failing_(*platform::parse_dos_name(failing)) {}
  OpenResult open(const platform::DosName& name) override {
    auto r = inner_.open(name);
    if (name == failing_) failing_file_ = r.file;
    return r;
  }
  ReadResult read(std::uint32_t file, std::uint32_t offset, std::span<std::uint8_t> out) override {
    if (failing_file_ && file == *failing_file_) return {platform::DosError::read_fault, 0};
    return inner_.read(file, offset, out);
  }
  LabelResult volume_label() override { return inner_.volume_label(); }

 private:
  platform::HostFolderDrive inner_;
  platform::DosName failing_;
  std::optional<std::uint32_t> failing_file_;
};

TEST(DataSetCheck, NamesAFileThatCannotBeRead) {
  DataFolder folder("check-unreadable");
  for (const auto& [name, bytes] : complete_set()) folder.write(name, *bytes);
  FailingDrive drive(folder.path(), "r32.rlc");
  auto problems = check_data_set(drive);
  ASSERT_EQ(problems.size(), 1U);
  EXPECT_EQ(format_problem(problems[0]), "r32.rlc: cannot be read");
}

TEST(DataSetCheck, AMissingFolderIsOneProblem) {
  DataFolder folder("check-no-folder");
  auto problems = check_data_set(folder.path() / "nowhere");
  ASSERT_EQ(problems.size(), 1U);
  EXPECT_NE(problems[0].problem.find("does not exist"), std::string::npos);
}

}  // namespace
}  // namespace flipbook::common
