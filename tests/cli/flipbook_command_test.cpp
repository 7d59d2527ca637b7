// flipbook's command line and the player's configuration file: what each
// option means, how the file and the command line combine, and the one-line
// message of each mistake.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/flipbook_command.h"
#include "support/test_paths.h"

namespace flipbook::cli {
namespace {

namespace fs = std::filesystem;
using Action = FlipbookCommand::Action;

// A home of its own for each test, with an empty configuration folder.
struct Home {
  // Each test passes a name not used by the others, so tests that run side by side do not share a
  // configuration file.
  explicit Home(const std::string& name) : dir(test::scratch_dir("cli_" + name)) {
    // The folder has to exist before write_config runs, because an ofstream creates a file but not
    // the folders above it, and the failed write would go unnoticed. The data folder is only
    // named, not made here.
    fs::create_directories(dir / "config" / "flipbook");
    // The order is the configuration base, the data base, then the home folder. The tests rely on
    // it: "~/saves" is expected as dir/saves, and the default captures under dir/data/flipbook.
    env = Environment{(dir / "config").string(), (dir / "data").string(), dir.string()};
  }
  fs::path config_file() const { return dir / "config" / "flipbook" / "flipbook.conf"; }
  // The stream is a temporary that truncates the file and closes it at the end of the statement,
  // so a parse that follows reads the whole new text and nothing of an earlier one.
  void write_config(const std::string& text) const { std::ofstream(config_file()) << text; }
  FlipbookCommand parse(const std::vector<std::string>& args) const { return parse_flipbook_command(args, env); }
  fs::path dir;
  Environment env;
};

TEST(FlipbookCommand, OptionsTakeTheirValueAfterThemOrAfterAnEqualsSign) {
  const Home home("values");
  // Both forms of a value are mixed with flags that take none, so a flag that swallowed the next
  // word would upset the options after it.
  const FlipbookCommand c = home.parse({"--scale", "3", "--volume=20", "--sharp", "--record=r.log", "--vga"});
  // The assertion stops the test here with the parser's own message, before fields that a refused
  // command line may not have filled are compared.
  ASSERT_EQ(c.action, Action::play) << c.error;
  EXPECT_EQ(c.player.scale, 3);
  EXPECT_EQ(c.player.volume_percent, 20);
  EXPECT_EQ(c.player.scale_mode, sdl::ScaleMode::sharp);
  EXPECT_EQ(c.player.record, "r.log");
  EXPECT_EQ(c.player.refresh, platform::RefreshRate::vga_70hz);

  // The same --record word lands in headless.record here and in player.record above: --headless
  // decides which set of options is filled, even for options that both kinds of run accept.
  const FlipbookCommand h =
      home.parse({"--headless", "--seconds=2.5", "--png-at", "1,2", "--input", "in.log", "--record", "out.log"});
  ASSERT_EQ(h.action, Action::headless) << h.error;
  EXPECT_EQ(h.headless.seconds, 2.5);
  EXPECT_EQ(h.headless.png_at, (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(h.input_log, "in.log");
  EXPECT_EQ(h.headless.record, "out.log");

  // --save-at takes two words, the time and the file, so "at.save" must not be left over as a
  // plain data argument.
  const FlipbookCommand saved = home.parse({"--headless", "--save-at", "12.5", "at.save", "--resume=from.save"});
  ASSERT_EQ(saved.action, Action::headless) << saved.error;
  // The expected clock comes from the same text conversion, so the test does not depend on how
  // many clock ticks make a second.
  EXPECT_EQ(saved.headless.save_at_clock, common::clock_from_seconds_text("12.5"));
  EXPECT_EQ(saved.headless.save_file, "at.save");
  EXPECT_EQ(saved.resume_file, "from.save");
  // --resume works without --headless too. The tilde arrives here unexpanded, since no shell has
  // seen it, so the parser itself must put the home folder in its place.
  const FlipbookCommand resumed = home.parse({"--resume", "from.save", "--save-dir", "~/saves"});
  ASSERT_EQ(resumed.action, Action::play) << resumed.error;
  EXPECT_EQ(resumed.resume_file, "from.save");
  EXPECT_EQ(resumed.player.save_dir, home.dir / "saves");
}

TEST(FlipbookCommand, DataIsNamedByPlainArgumentsOrItsOptions) {
  const Home home("data");
  const FlipbookCommand plain = home.parse({"games/one", "--scale", "2"});
  EXPECT_EQ(plain.data_arguments, (std::vector<fs::path>{"games/one"}));
  const FlipbookCommand images = home.parse({"a.img", "b.img", "--no-auto-swap"});
  EXPECT_EQ(images.data_arguments, (std::vector<fs::path>{"a.img", "b.img"}));
  // A switch after the plain arguments still counts, and is not taken for a third image.
  EXPECT_FALSE(images.floppy.auto_swap);
  // --floppy takes the words up to the next option.
  const FlipbookCommand floppy = home.parse({"--floppy", "a.img", "b", "--headless", "--floppy", "c"});
  // A second --floppy adds to the list instead of replacing it: "a.img" and "b" come from the
  // first, "c" from the second. "b" has no suffix and is still a disk, because its place after
  // --floppy decides that.
  EXPECT_EQ(floppy.floppy.disks, (std::vector<fs::path>{"a.img", "b", "c"}));
  EXPECT_TRUE(floppy.data_arguments.empty());
  EXPECT_EQ(home.parse({"--data", "d"}).data, fs::path("d"));
  EXPECT_TRUE(home.parse({"--demo"}).demo);
}

TEST(FlipbookCommand, HelpAndVersionAreWrittenAndTheProgramEnds) {
  const Home home("help");
  for (const char* word : {"--help", "-h"}) {
    // The option before the word is valid, so this shows that help wins over a command line that
    // would otherwise start the player.
    const FlipbookCommand c = home.parse({"--scale", "2", word});
    EXPECT_EQ(c.action, Action::exit);
    EXPECT_EQ(c.exit_code, 0);
    EXPECT_EQ(c.output, flipbook_help());
  }
  const FlipbookCommand v = home.parse({"--version"});
  EXPECT_EQ(v.exit_code, 0);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test: 0
  // means the text begins so, npos that it does not. The rest of the version is left open.
  EXPECT_EQ(v.output.rfind("flipbook 0.", 0), 0u) << v.output;
}

TEST(FlipbookCommand, HelpFitsEightyColumnsAndNamesEveryKeyAction) {
  const std::string help = flipbook_help();
  std::istringstream lines(help);
  // getline drops the newline, so the limit counts the line's own bytes only.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  // The names come from the table of actions, so an action added there without its line in the
  // help fails here.
  for (const common::HostActionInfo& action : common::host_actions()) {
    EXPECT_NE(help.find("--" + std::string(action.setting) + " KEYS"), std::string::npos) << action.setting;
  }
  // The help shows default keys in a display form, "Alt+Enter, F11", while the configuration
  // writes the same keys as "alt+enter f11".
  EXPECT_NE(help.find("    Alt+Enter, F11 "), std::string::npos) << help;
  EXPECT_NE(help.find("    Ctrl+F4 "), std::string::npos) << help;
}

// Every mistake of a command line is one line, and exit code 2.
TEST(FlipbookCommand, MistakesOfTheCommandLineAreOneLineEach) {
  // No configuration file is written, so each message stems from the arguments and the built-in
  // defaults. That is why "--key-mute f12" clashes: f12 is still the screenshot key.
  const Home home("mistakes");
  const struct {
    std::vector<std::string> args;
    // A fragment looked for anywhere in the message, so an entry may leave out its beginning or
    // its end.
    std::string said;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus' (see flipbook --help)"},
      {{"--scale"}, "--scale needs a value (see flipbook --help)"},
      {{"--scale", "two"}, "--scale wants a whole number from 1 to 16, not 'two'"},
      {{"--scale=17"}, "--scale wants a whole number from 1 to 16, not '17'"},
      {{"--volume", "101"}, "--volume wants a whole number from 0 to 100, not '101'"},
      {{"--mute=maybe"}, "--mute wants true or false, not 'maybe'"},
      {{"--headless", "--seconds", "soon"}, "--seconds wants a time in seconds, not 'soon'"},
      {{"--headless", "--png-at", "1,,2"}, "--png-at wants a time in seconds, not ''"},
      {{"--floppy"}, "--floppy needs at least one disk image or folder"},
      {{"--headless", "--stats"}, "--stats is an option of the player, not of --headless"},
      {{"--headless", "--replay", "x.log"},
       "--replay is an option of the player, not of --headless (headless runs play a log with --input)"},
      {{"--headless", "--key-mute", "f9"}, "--key-mute is an option of the player, not of --headless"},
      {{"--headless", "--config", "x"}, "--config is an option of the player, not of --headless"},
      {{"--seconds", "3"}, "--seconds is an option of --headless, not of the player"},
      {{"--input", "x.log"},
       "--input is an option of --headless, not of the player (the player plays a log with "
       "--replay)"},
      {{"--floppy", "a.img", "--data", "d"},
       "--floppy plays from floppy disks; it cannot be used with --data or "
       "--demo"},
      {{"d", "--demo"}, "'d' names the data to play; it cannot be used with --data, --demo or --floppy"},
      {{"--record", "a", "--replay", "b"}, "--record and --replay cannot be used together"},
      {{"--config", "a", "--no-config"}, "--config and --no-config cannot be used together"},
      {{"--config", "/nonexistent/f.conf"}, "/nonexistent/f.conf: no such configuration file"},
      {{"--key-mute", "ctrl+nokey"}, "--key-mute wants keys such as ctrl+f4 or f12: 'ctrl+nokey' is not a key"},
      {{"--key-mute", "hyper+m"}, "'hyper+m': 'hyper' is not ctrl, alt or shift"},
      {{"--key-mute", "f12"}, "f12 is both key-mute and key-screenshot"},
      {{"--map-key", "w"}, "--map-key wants HOSTKEY=PCKEY pairs such as w=up: 'w' is not NAME=TARGET"},
      {{"--map-key", "w=nokey"}, "'nokey' in 'w=nokey' is not a PC key"},
      {{"--map-key", "w=up w=down"}, "'w' is given twice"},
      {{"--map-pad", "z=button1"}, "'z' in 'z=button1' is not a gamepad button"},
      {{"--capture-dir="}, "--capture-dir needs a value"},
      {{"--headless", "--save-at", "12"}, "--save-at needs a time and a file"},
      {{"--headless", "--save-at", "soon", "a.save"}, "--save-at wants a time in seconds and a file, not 'soon'"},
      {{"--save-at", "1", "a.save"}, "--save-at is an option of --headless, not of the player"},
  };
  for (const auto& c : cases) {
    const FlipbookCommand command = home.parse(c.args);
    EXPECT_EQ(command.action, Action::exit) << c.said;
    // Help and version also end with Action::exit, so only the exit code tells a mistake (2) from
    // a wanted exit (0).
    EXPECT_EQ(command.exit_code, 2) << c.said;
    EXPECT_NE(command.error.find(c.said), std::string::npos) << command.error;
    EXPECT_EQ(command.error.find('\n'), std::string::npos) << command.error;
  }
}

TEST(FlipbookConfig, TheFileSetsThePlayerAndTheCommandLineOverridesIt) {
  const Home home("overrides");
  // The lines vary the syntax on purpose: blanks around '=' or none, a comment after a value, both
  // comment signs, a quoted value, and lists split by a comma or by blanks.
  home.write_config(
      "# the player as I like it\n"
      "scale = 3\n"
      "volume=70   # a little louder\n"
      "; a comment of INI files\n"
      "mute = true\n"
      "key-fullscreen = alt+enter, shift+f11\n"
      "map-key = \"w=up a=left\"\n"
      "map-pad = a=button2 start=space\n"
      "capture-dir = ~/shots\n"
      "vga = true\n");
  // Two keys of the file are given again with other values, 70 to 30 and true to false; the
  // remaining checks show that the file's other settings survive.
  const FlipbookCommand c = home.parse({"--volume", "30", "--mute=false"});
  ASSERT_EQ(c.action, Action::play) << c.error;
  // config_read holds the path of the file that was read, and tests false when none was.
  EXPECT_EQ(c.config_read, home.config_file());
  EXPECT_EQ(c.player.scale, 3);
  EXPECT_EQ(c.player.volume_percent, 30);
  EXPECT_FALSE(c.player.mute);
  EXPECT_EQ(c.player.refresh, platform::RefreshRate::vga_70hz);
  EXPECT_EQ(c.player.capture_dir, home.dir / "shots");
  // Formatting gives one normal form, so the comma in the file comes back as a blank.
  EXPECT_EQ(common::format_chords(c.player.bindings.keys_for(common::HostAction::fullscreen)), "alt+enter shift+f11");
  EXPECT_EQ(common::format_key_map(c.player.bindings.keys), "w=up a=left");
  EXPECT_EQ(common::format_pad_map(c.player.bindings.pad), "a=button2 start=space");

  // --no-config reads none; --config names another; a headless run reads none.
  const FlipbookCommand none = home.parse({"--no-config"});
  EXPECT_FALSE(none.config_read);
  // Zero is the scale when nobody sets one; it lies outside the 1 to 16 that --scale accepts, so
  // it cannot be mistaken for a given value.
  EXPECT_EQ(none.player.scale, 0);
  EXPECT_EQ(none.player.capture_dir, home.dir / "data" / "flipbook" / "captures");
  std::ofstream(home.dir / "other.conf") << "scale = 5\n";
  EXPECT_EQ(home.parse({"--config", (home.dir / "other.conf").string()}).player.scale, 5);
  const FlipbookCommand headless = home.parse({"--headless"});
  EXPECT_EQ(headless.action, Action::headless);
  EXPECT_FALSE(headless.config_read);
  // The file still says vga = true, so the 60 Hz rate shows that its settings did not leak into
  // the headless run.
  EXPECT_EQ(headless.headless.refresh, platform::RefreshRate::ega_60hz);
}

TEST(FlipbookConfig, AMissingFileIsNoConfigurationAndTheDefaultsFollowXdg) {
  const Home home("missing");
  // The folder exists but the file does not, which must not count as an error.
  const FlipbookCommand c = home.parse({});
  ASSERT_EQ(c.action, Action::play) << c.error;
  EXPECT_FALSE(c.config_read);
  EXPECT_EQ(c.player.volume_percent, 50);
  EXPECT_EQ(c.player.bindings, common::KeyBindings::defaults());

  // An absolute base is used as it stands, and the home folder then plays no part.
  EXPECT_EQ(default_config_path(Environment{"/x/config", "/x/data", "/home/u"}), "/x/config/flipbook/flipbook.conf");
  EXPECT_EQ(default_config_path(Environment{"", "", "/home/u"}), "/home/u/.config/flipbook/flipbook.conf");
  // A relative XDG variable is not used, as the XDG base directory rules say;
  // with no home folder either, there is no default: never the current
  // directory.
  EXPECT_EQ(default_config_path(Environment{"rel", "rel", "/home/u"}), "/home/u/.config/flipbook/flipbook.conf");
  EXPECT_EQ(default_capture_dir(Environment{"", "/x/data", "/home/u"}), "/x/data/flipbook/captures");
  EXPECT_EQ(default_capture_dir(Environment{"", "", "/home/u"}), "/home/u/.local/share/flipbook/captures");
  EXPECT_EQ(default_save_dir(Environment{"", "/x/data", "/home/u"}), "/x/data/flipbook/saves");
  EXPECT_EQ(default_save_dir(Environment{"", "", "/home/u"}), "/home/u/.local/share/flipbook/saves");
  EXPECT_EQ(c.player.save_dir, home.dir / "data" / "flipbook" / "saves");
  EXPECT_EQ(default_config_path(Environment{"", "", ""}), fs::path());
  // A relative home is refused just as the relative bases are, which leaves nothing to build on
  // and gives an empty path.
  EXPECT_EQ(default_capture_dir(Environment{"rel", "rel", "rel"}), fs::path());
  // Having no folders does not stop play. The capture folder stays empty, and CaptureFolder
  // reports that once a capture is asked for.
  const FlipbookCommand homeless = parse_flipbook_command(std::vector<std::string>{}, Environment{"", "", ""});
  ASSERT_EQ(homeless.action, Action::play) << homeless.error;
  EXPECT_FALSE(homeless.config_read);
  EXPECT_EQ(homeless.player.capture_dir, fs::path());
  EXPECT_EQ(homeless.player.save_dir, fs::path());
}

// A bad line is one error that names the file, the line and the key.
TEST(FlipbookConfig, ABadLineIsNamedByTheFileItsLineAndItsKey) {
  const Home home("bad_lines");
  // Built at run time because the scratch folder's path is part of each expected message.
  const std::string file = home.config_file().string();
  const struct {
    std::string text;
    std::string said;
  } cases[] = {
      {"scale = 2\nvolume = 150\n", file + ":2: volume wants a whole number from 0 to 100, not '150'"},
      {"\n\nbogus = 1\n", file + ":3: unknown key 'bogus' (see flipbook --help)"},
      {"headless = true\n", file + ":1: headless is an option of the command line only, not of the configuration"},
      {"record = x.log\n", file + ":1: record is an option of the command line only"},
      {"mute\n", file + ":1: 'mute' is not a line 'key = value'"},
      {"[player]\nscale = 2\n", file + ":1: sections are not used"},
      {"fullscreen = perhaps\n", file + ":1: fullscreen wants true or false, not 'perhaps'"},
      {"# fine\nkey-pause = ctrl+nokey\n", file + ":2: key-pause wants keys such as ctrl+f4 or f12"},
      {"key-mute = f12\n", file + ":1: f12 is both key-mute and key-screenshot"},
      {"map-pad = a=button3\n", file + ":1: map-pad wants BUTTON=TARGET pairs"},
      {"capture-dir = shots\n", file + ":1: capture-dir wants an absolute folder or one under ~/, not 'shots'"},
  };
  for (const auto& c : cases) {
    // Each case replaces the file of the one before, so only its own bad line can be reported.
    home.write_config(c.text);
    const FlipbookCommand command = home.parse({});
    EXPECT_EQ(command.exit_code, 2) << c.text;
    EXPECT_EQ(command.error.rfind(c.said, 0), 0u) << command.error;
  }
  // Two settings that are fine alone but not together: the file is named.
  home.write_config("key-mute = ctrl+x\n");
  // The clash appears only once the file and the command line are merged, so no line number is
  // given. In the table above, key-mute = f12 clashes with a default and does get its line.
  const FlipbookCommand both = home.parse({"--key-screenshot", "ctrl+x"});
  EXPECT_EQ(both.error, file + ": ctrl+x is both key-mute and key-screenshot");
}

// --print-config writes a file that reads back to the same configuration.
TEST(FlipbookConfig, PrintedConfigurationReadsBackToItself) {
  const Home home("print");
  home.write_config("volume = 70\nkey-next-disk = ctrl+f5 ctrl+n\nmap-key = w=up\nsharp = true\n");
  // The options are merged over the file before printing: scale and capture-dir come from here,
  // volume and sharp from the file.
  const FlipbookCommand printed = home.parse({"--print-config", "--scale", "4", "--capture-dir", "/tmp/with space"});
  ASSERT_EQ(printed.action, Action::exit) << printed.error;
  EXPECT_EQ(printed.exit_code, 0);
  // The newlines on both sides tie the match to a whole line, so a commented-out setting or a
  // longer number such as 700 would not pass.
  EXPECT_NE(printed.output.find("\nvolume = 70\n"), std::string::npos) << printed.output;
  EXPECT_NE(printed.output.find("\nscale = 4\n"), std::string::npos) << printed.output;
  EXPECT_NE(printed.output.find("\nkey-next-disk = \"ctrl+f5 ctrl+n\"\n"), std::string::npos) << printed.output;
  // Nobody set this key: defaults are printed as well, in the quoted form used for lists.
  EXPECT_NE(printed.output.find("\nkey-fullscreen = \"alt+enter f11\"\n"), std::string::npos) << printed.output;

  // The output replaces the file it was made from, and the next parse has no other options, so
  // scale 4 can now only come from the file.
  home.write_config(printed.output);
  const FlipbookCommand again = home.parse({"--print-config"});
  ASSERT_EQ(again.exit_code, 0) << again.error;
  EXPECT_EQ(again.output, printed.output);
  // Equal text alone would not show that the values are understood, so the settings are also read
  // back as a player run would use them, including the folder with a blank in its name.
  const FlipbookCommand played = home.parse({});
  EXPECT_EQ(played.player.scale, 4);
  EXPECT_EQ(played.player.capture_dir, "/tmp/with space");
  EXPECT_EQ(played.player.scale_mode, sdl::ScaleMode::sharp);
  EXPECT_EQ(played.player.bindings, printed.player.bindings);
}

}  // namespace
}  // namespace flipbook::cli
