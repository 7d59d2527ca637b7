// The machine every host builds: the data loaded and checked, the drives,
// the PC and the Game, and a run that ends at the return to DOS or when the
// host switches the PC off.
#include "common/machine.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/builtin_demo.h"
#include "game/game.h"
#include "support/mini_data.h"
#include "support/test_paths.h"

namespace flipbook::common {
namespace {

namespace fs = std::filesystem;

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

TEST(DataSet, RefusesAFolderThatIsNoCompleteDataSetNamingWhatIsMissing) {
  const fs::path dir = test::scratch_dir("machine-incomplete");
  test::MiniDataOptions options;
  options.missing[0] = "r12.rlc";
  options.missing[1] = "edb.3";
  test::write_mini_data_set(dir, options);
  std::vector<std::string> errors;
  EXPECT_EQ(DataSet::load(DataSource::from_folder(dir), true, errors), nullptr);
  ASSERT_EQ(errors.size(), 3u) << joined(errors);
  EXPECT_EQ(errors[0], dir.string() + " is not a complete data set (--allow-missing plays it without what it lacks):");
  EXPECT_EQ(errors[1], "  edb.3: missing");
  EXPECT_EQ(errors[2], "  r12.rlc: missing");

  // Unchecked, the same folder loads (tests of missing files play it).
  errors.clear();
  auto data = DataSet::load(DataSource::from_folder(dir), false, errors);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(errors.empty());
  EXPECT_NE(data->drive_c(), nullptr);
  EXPECT_EQ(data->floppy(), nullptr);
}

TEST(DataSet, SaysWhenTheFolderOrAFloppyDiskIsNotThere) {
  const fs::path dir = test::scratch_dir("machine-missing");
  std::vector<std::string> errors;
  EXPECT_EQ(DataSet::load(DataSource::from_folder(dir / "nothing"), true, errors), nullptr);
  EXPECT_EQ(joined(errors), (dir / "nothing").string() + ": no such folder\n");

  errors.clear();
  EXPECT_EQ(DataSet::load(DataSource::from_floppy_disks({dir / "disk01.img"}, true), true, errors), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("disk01.img"), std::string::npos) << errors[0];
}

// Switches the PC off at a given clock: a run to a moment.
class StopAt final : public platform::HostHooks {
 public:
  explicit StopAt(std::uint64_t clock) : clock_(clock) {}
  void arm(platform::Pc& pc) const { pc.set_alarm(clock_); }
  void on_alarm(platform::Pc& pc) override { pc.power_off(); }
  void on_retrace(platform::Pc&) override { ++retraces; }
  std::uint64_t retraces = 0;

 private:
  std::uint64_t clock_;
};

TEST(Machine, RunsFilesInMemoryToAGivenMomentAndStops) {
  std::vector<std::string> errors;
  auto data = DataSet::load(builtin_demo_source(), true, errors);
  ASSERT_NE(data, nullptr) << joined(errors);
  MachineConfig config;
  config.refresh = platform::RefreshRate::vga_70hz;
  config.joystick_connected = true;
  Machine machine(*data, config);
  EXPECT_EQ(machine.pc().drive(2), data->drive_c());
  platform::PcConfig vga;
  vga.refresh = platform::RefreshRate::vga_70hz;
  EXPECT_EQ(machine.pc().frame_period_clocks(), platform::Pc(vga).frame_period_clocks());

  StopAt stop(2 * platform::PIT_HZ);
  stop.arm(machine.pc());
  const RunOutcome outcome = machine.run(stop);
  EXPECT_FALSE(outcome.returned_to_dos);
  EXPECT_GE(machine.pc().clocks(), 2 * platform::PIT_HZ);
  EXPECT_LT(machine.pc().clocks(), 2 * platform::PIT_HZ + platform::PIT_HZ / 100);
  EXPECT_EQ(stop.retraces, machine.pc().retrace_count());
  EXPECT_NEAR(static_cast<double>(stop.retraces), 140.0, 1.0);  // two seconds at 70 Hz
  EXPECT_TRUE(machine.pc().powered_off());
}

}  // namespace
}  // namespace flipbook::common
