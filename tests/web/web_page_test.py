#!/usr/bin/env python3
"""The browser host in a real browser: headless Chromium plays the page, and
what the page shows is compared with what the native headless host shows for
the same data and input, line for line.

    web_page_test.py --site build/web --flipbook build/release/flipbook \\
        --fixtures build/release/web_fixtures --floppies build/release/demo-floppies \\
        --perfect-log demo/perfect_game.log --work build/release/web-test

Also measures how fast the page plays at full speed against the native
program, and says so (bench/README.md keeps the figures).
"""

import argparse
import base64
import contextlib
import json
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from webdriver import Browser, Site, read_png  # noqa: E402

ARGS = None
UP_ARROW = "\ue013"


# The exit code that tells ctest the test was skipped.
SKIPPED = 77


def chromium_binary():
    """The Chromium program, or None. Debian's /usr/bin/chromium is a shell
    script around it."""
    for path in ("/usr/lib/chromium/chromium", "/usr/bin/chromium", "/usr/bin/chromium-browser"):
        if os.path.exists(path):
            return path
    return None


def native(*args, cwd=None):
    """Runs the native flipbook; gives its exit code, standard error and the
    wall seconds it took."""
    started = time.perf_counter()
    done = subprocess.run([ARGS.flipbook, *args], cwd=cwd, capture_output=True, text=True)
    return done.returncode, done.stderr, time.perf_counter() - started


PIT_HZ = 1193182
# A frame of the 60 Hz EGA timing in the PC's clocks with their 16-bit
# fraction, as the virtual PC counts it.
FRAME_PERIOD_FX = int(PIT_HZ * 65536 / 60.0)


def clock_of(seconds_text):
    """The clock of an input log's time (7 decimals: exact to the clock)."""
    return round(float(seconds_text) * PIT_HZ)


def one_clock_after_a_retrace(clock):
    """Whether `clock` is where input taken at a retrace is applied."""
    retrace = ((clock - 1) << 16) // FRAME_PERIOD_FX
    return any(((k * FRAME_PERIOD_FX) >> 16) + 1 == clock for k in (retrace, retrace + 1))


def read_text(path):
    with open(path) as f:
        return f.read()


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = os.path.abspath(ARGS.work)
        shutil.rmtree(cls.work, ignore_errors=True)
        os.makedirs(cls.work)
        cls.fixtures = os.path.join(cls.work, "fixtures")
        subprocess.run([ARGS.fixtures, cls.fixtures, ARGS.floppies], check=True)
        shutil.copy(ARGS.perfect_log, os.path.join(cls.fixtures, "perfect_game.log"))
        cls.downloads = os.path.join(cls.work, "downloads")
        os.makedirs(cls.downloads)
        cls.site = Site(ARGS.site, {"/fixtures": cls.fixtures})
        cls.browser = Browser(chromium_binary(), ARGS.chromedriver, cls.work, downloads=cls.downloads)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.site.close()

    def open(self, query):
        self.browser.get(self.site.url + "/" + query)

    def fast_run(self, query, timeout=180):
        """The page's fast run of `query`; gives (screen log, trace, page data)."""
        self.open(query)
        data = self.browser.wait_for_state(["done", "error"], timeout)
        self.assertEqual(data["state"], "done", self.browser.text("error"))
        return self.browser.text("screen-log"), self.browser.text("trace"), data

    def native_run(self, name, *args, cwd=None):
        """flipbook --headless ARGS with a screen log and a trace; gives them."""
        screen = os.path.join(self.work, name + ".screen")
        trace = os.path.join(self.work, name + ".trace")
        code, stderr, wall = native("--headless", *args, "--screen-log", screen, "--trace", trace, cwd=cwd)
        self.assertIn(code, (0,), stderr)
        return read_text(screen), read_text(trace), wall

    def assertSameLines(self, page, native_text, what):
        page_lines = page.splitlines()
        native_lines = native_text.splitlines()
        self.assertGreater(len(native_lines), 0, "the native %s is empty" % what)
        for i, (a, b) in enumerate(zip(page_lines, native_lines)):
            if a != b:
                self.fail("the page's %s differs from the native one at line %d:\n  page:   %s\n  native: %s" %
                          (what, i + 1, a, b))
        self.assertEqual(len(page_lines), len(native_lines), "the %s have different lengths" % what)

    # -----------------------------------------------------------------------

    def test_perfect_game_as_native(self):
        """The demo's perfect game: the same screen log and trace as native;
        and how fast each plays it."""
        screen, trace, data = self.fast_run("?input=/fixtures/perfect_game.log&fast=1&seconds=1000")
        native_screen, native_trace, native_wall = self.native_run(
            "perfect", "--demo", "--input", os.path.join(self.fixtures, "perfect_game.log"), "--seconds", "1000")
        self.assertSameLines(screen, native_screen, "screen log")
        self.assertSameLines(trace, native_trace, "trace")
        self.assertEqual(data["returnedToDos"], "true")
        seconds = float(data["seconds"])
        page_speed = seconds / float(data["wallSeconds"])
        native_speed = seconds / native_wall
        print("\nspeed: the perfect game (%.1f virtual seconds): the page %.0f virtual seconds a second, "
              "native %.0f (the page takes %.2fx native's time)" %
              (seconds, page_speed, native_speed, native_speed / page_speed), file=sys.stderr)

    def test_zip_of_the_test_data_set_as_native(self):
        screen, trace, data = self.fast_run("?data=/fixtures/mini.zip&input=/fixtures/mini.log&fast=1&seconds=40")
        self.assertEqual(data["source"], "the zip archive mini.zip")
        native_screen, native_trace, _ = self.native_run("mini", "--data", "mini.zip", "--input", "mini.log",
                                                         "--seconds", "40", cwd=self.fixtures)
        self.assertSameLines(screen, native_screen, "screen log")
        self.assertSameLines(trace, native_trace, "trace")

    def test_zip_of_floppy_images_as_native(self):
        screen, trace, data = self.fast_run("?data=/fixtures/floppies.zip&input=/fixtures/perfect_game.log"
                                            "&fast=1&seconds=60")
        native_screen, native_trace, _ = self.native_run("floppies", "--data", "floppies.zip", "--input",
                                                         "perfect_game.log", "--seconds", "60", cwd=self.fixtures)
        self.assertSameLines(screen, native_screen, "screen log")
        self.assertSameLines(trace, native_trace, "trace")
        self.assertIn("insert disk=", trace)

    def test_damaged_archives_and_sets_are_refused_as_native_refuses_them(self):
        for name, words in (("cut.zip", "not a zip archive"), ("damaged.zip", "'r04.rlc' is damaged"),
                            ("incomplete.zip", "not a complete data set")):
            with self.subTest(name):
                self.open("?data=/fixtures/%s&fast=1&seconds=5" % name)
                data = self.browser.wait_for_state(["done", "error"], 60)
                self.assertEqual(data["state"], "error")
                message = self.browser.text("error")
                self.assertIn(words, message)
                code, stderr, _ = native("--headless", "--data", name, "--seconds", "5", cwd=self.fixtures)
                self.assertEqual(code, 2)
                native_lines = [line[len("flipbook: "):] for line in stderr.splitlines()
                                if line.startswith("flipbook: ") and "playing the zip archive" not in line]
                if name == "damaged.zip":
                    # Alike up to the inflater's detail: zlib names what it
                    # found, the browser's DecompressionStream cannot.
                    corrupt = "damaged.zip: 'r04.rlc' is damaged: its deflate data is corrupt"
                    self.assertEqual(message, corrupt + " or cut short")
                    self.assertTrue(native_lines[0].startswith(corrupt + " ("), native_lines)
                    self.assertEqual(len(native_lines), 1, native_lines)
                else:
                    self.assertEqual(message.splitlines(), native_lines)

    def test_real_time_play_with_keys_replays_natively(self):
        """Real time: the joystick question, the title picture after a key,
        the game after another; the keys are taken between retraces as they
        come, and the recording made meanwhile replays natively to the page's
        screen log, and the pictures on the canvas and in the
        screenshot are the native ones. The question stays until it is
        answered, long enough for a screenshot of the page as it is shown;
        the title and the level move, and are read from the canvas."""
        browser = self.browser
        # The run lasts well beyond the last picture taken, so that a machine
        # too busy to catch a moving picture at once still catches it in play.
        run_seconds = 22
        self.open("?record=1&screenlog=1&seconds=%d" % run_seconds)
        browser.wait_for_state(["playing"], 60)
        browser.wait(lambda: browser.dataset().get("screen"), 10, "the first picture")
        question = self.canvas_picture()
        browser.keys("n")
        # The title, with the attract mode's banner, some seconds after the answer.
        answered = float(browser.dataset()["screenSeconds"])
        browser.wait(lambda: float(browser.dataset().get("screenSeconds", 0)) > answered + 6, 20, "the title")
        title = self.drawn_picture()
        shot = self.download("#screenshot", "flipbook-0001.png")
        shot_seconds = float(browser.dataset()["screenshotSeconds"])
        browser.keys(" ")
        pressed = float(browser.dataset()["screenSeconds"])
        browser.wait(lambda: float(browser.dataset().get("screenSeconds", 0)) > pressed + 5, 20, "the first level")
        browser.keys(UP_ARROW)
        level = self.drawn_picture()
        self.assertLess(level[0], run_seconds, "the level's picture was caught only after the run had ended")
        # The sound came from the synthesiser in the page's audio thread: the
        # worklet renders the speaker's events (speaker.wasm), and the game's
        # tones sounded there.
        browser.wait(lambda: json.loads(browser.dataset().get("speakerStats", "[0, 0, 0, 0]"))[3] > 0, 10,
                     "a sound from the worklet's synthesiser")
        recording = self.download("#save-recording", "flipbook-recording.log")
        data = browser.wait_for_state(["ended"], 30)
        self.assertEqual(data["returnedToDos"], "false")

        # The recording, in the input log's format with its header, holds the
        # keys pressed, and replays natively to what the page showed.
        log = read_text(recording)
        self.assertTrue(log.startswith("# flipbook "), log[:200])
        for line in (" down n", " up n", " down space", " down up"):
            self.assertIn(line, log)
        # The page takes a key at the moment it comes, between retraces too,
        # not only one clock after the next retrace.
        key_clocks = [clock_of(line.split()[0]) for line in log.splitlines()
                      if len(line.split()) >= 3 and line.split()[1] in ("down", "up")]
        self.assertTrue(any(not one_clock_after_a_retrace(clock) for clock in key_clocks),
                        "every key was taken at a retrace: %s" % key_clocks)
        replay = os.path.join(self.work, "recording.log")
        shutil.copy(recording, replay)
        pictures = os.path.join(self.work, "pictures")
        os.makedirs(pictures, exist_ok=True)
        # Each picture a millisecond after it came, well before the next retrace.
        times = ",".join("%.6f" % (seconds + 0.001) for seconds in (question[0], title[0], level[0], shot_seconds))
        native_screen, _, _ = self.native_run("recording", "--demo", "--input", replay, "--seconds", str(run_seconds),
                                              "--png-at", times, "--png-dir", pictures)
        self.assertSameLines(browser.text("screen-log"), native_screen, "screen log")
        native_png = lambda seconds: min((os.path.join(pictures, name) for name in os.listdir(pictures)),
                                         key=lambda path: abs(float(os.path.basename(path)[3:-4]) - seconds))
        for (seconds, picture), what in zip((question, title, level), ("question", "title", "level")):
            with self.subTest(what):
                # Kept beside the native pictures, for whoever looks at a failure.
                with open(os.path.join(self.work, "canvas-%s-%.3f.png" % (what, seconds)), "wb") as f:
                    f.write(picture)
                self.assertPictureShows(picture, native_png(seconds))
        # The screenshot is the screen itself, pixel for pixel.
        width, height, rows = read_png(read_bytes(shot))
        native_width, native_height, native_rows = read_png(read_bytes(native_png(shot_seconds)))
        self.assertEqual((width, height), (native_width, native_height))
        differ = sum(a != b for row, native_row in zip(rows, native_rows) for a, b in zip(row, native_row))
        self.assertEqual(differ, 0, "%d pixels of the screenshot differ from the native picture" % differ)

    def test_gamepad_moves_the_stick_and_the_page_does_not_scroll(self):
        """The first gamepad is the game port's stick: its left stick, d-pad
        and buttons reach the recording as stick and button events, which
        replay natively to the page's screen log. The arrows and Space go to
        the game, not to the browser: a page long enough to scroll stays put."""
        browser = self.browser
        self.open("?joystick=1&record=1&screenlog=1&mute=1&seconds=9")
        browser.wait_for_state(["playing"], 60)
        browser.script("""
            const spacer = document.createElement("div");
            spacer.style.height = "5000px";
            document.body.appendChild(spacer);
            window.scrollTo(0, 0);
            window.testPad = { connected: true, axes: [0, 0], buttons: [] };
            for (let i = 0; i < 16; ++i) window.testPad.buttons.push({ pressed: false, value: 0 });
            navigator.getGamepads = () => [window.testPad];""")
        virtual = lambda: float(browser.dataset().get("virtualSeconds", 0))

        def pad(after, script):
            browser.wait(lambda: virtual() > after, 20, "%s virtual seconds" % after)
            browser.script(script)

        pad(1.0, "window.testPad.axes = [1, 0];")
        pad(1.8, "window.testPad.axes = [0.1, -0.05];")  # inside the dead zone: the centre
        pad(2.6, "window.testPad.buttons[12].pressed = true;")  # d-pad up
        pad(3.4, "window.testPad.buttons[12].pressed = false; window.testPad.buttons[0].pressed = true;")
        pad(4.2, "window.testPad.buttons[0].pressed = false; window.testPad.buttons[1].pressed = true;")
        pad(5.0, "window.testPad.buttons[1].pressed = false;")
        browser.keys("\ue015", " ", "\ue015")  # down arrow, Space
        self.assertEqual(browser.script("return window.scrollY;"), 0, "the page scrolled on a key the game takes")
        data = browser.wait_for_state(["ended"], 30)
        self.assertEqual(data["returnedToDos"], "false")
        log = read_text(self.download("#save-recording", "flipbook-recording.log"))
        for line in (" stick 1 0", " stick 0 0", " stick 0 -1", " button 1 down", " button 1 up", " button 2 down",
                     " button 2 up", " down down", " down space"):
            self.assertIn(line, log)
        replay = os.path.join(self.work, "gamepad.log")
        with open(replay, "w") as f:
            f.write(log)
        native_screen, _, _ = self.native_run("gamepad", "--demo", "--input", replay, "--seconds", "9")
        self.assertSameLines(browser.text("screen-log"), native_screen, "screen log")

    def test_disk_chooser_answers_a_prompt(self):
        """Floppies without automatic swaps: the game asks for a disk, the
        page's disk chooser puts it in, the game goes on, and the recording
        holds the change and replays natively to the page's screen log."""
        browser = self.browser
        self.open("?data=/fixtures/floppies.zip&autoswap=0&record=1&screenlog=1&mute=1&seconds=6")
        browser.wait_for_state(["playing"], 60)
        browser.keys("n")  # no joystick: then the game wants its second disk
        data = browser.wait(lambda: browser.dataset().get("prompted") not in (None, "0") and browser.dataset(), 60,
                            "a disk prompt")
        self.assertEqual(data["driveA"], "1")
        self.assertTrue(browser.script("return !document.getElementById('disk-chooser').hidden;"))
        prompted = data["prompted"]
        self.assertIn("asks for disk " + prompted, browser.text("disk-prompt"))
        browser.click("#disk")
        browser.click('#disk option[value="%s"]' % prompted)
        browser.wait(lambda: browser.dataset().get("driveA") == prompted, 10, "disk %s in drive A:" % prompted)
        self.assertEqual(browser.text("disk-prompt"), "")
        browser.wait_for_state(["ended"], 30)
        log = read_text(self.download("#save-recording", "flipbook-recording.log"))
        self.assertIn(" insert " + prompted, log)
        replay = os.path.join(self.work, "disk-chooser.log")
        with open(replay, "w") as f:
            f.write(log)
        native_screen, native_trace, _ = self.native_run("disk-chooser", "--data", "floppies.zip", "--no-auto-swap",
                                                         "--input", replay, "--seconds", "6", cwd=self.fixtures)
        self.assertIn("insert disk=%s auto=0" % prompted, native_trace)
        self.assertSameLines(browser.text("screen-log"), native_screen, "screen log")

    def test_the_game_waits_while_the_tab_is_hidden(self):
        """Behind another tab the game stops; back in front it goes on at the
        wall clock's pace, without racing to catch up, and its sound is on
        again."""
        browser = self.browser
        self.open("")
        browser.wait_for_state(["playing"], 60)
        browser.keys("n")  # the key starts the sound too
        stats = lambda: json.loads(browser.dataset().get("speakerStats", "null") or "null")
        browser.wait(stats, 10, "the worklet's synthesiser")
        virtual = lambda: float(browser.dataset().get("virtualSeconds", 0))
        browser.wait(lambda: virtual() > 1, 20, "the game to run")
        page = browser.call("GET", "/window")
        other = browser.call("POST", "/window/new", {"type": "tab"})["handle"]
        before = virtual()
        browser.call("POST", "/window", {"handle": other})
        time.sleep(3)
        browser.call("POST", "/window", {"handle": page})
        hidden_for = virtual() - before
        self.assertLess(hidden_for, 1.0, "the game ran on behind another tab")
        back = virtual()
        time.sleep(2)
        self.assertGreater(virtual() - back, 1.0, "the game did not go on")
        self.assertLess(virtual() - back, 2.8, "the game raced to make up the time it was hidden")
        # The worklet reports once a second: a report made since coming back
        # says whether the sound was left turned off.
        browser.script("delete document.documentElement.dataset.speakerStats;")
        self.assertEqual(browser.wait(stats, 5, "the worklet's report")[4], 0, "the sound stayed off after the tab came back")
        browser.call("POST", "/window", {"handle": other})
        browser.call("DELETE", "/window")
        browser.call("POST", "/window", {"handle": page})

    def test_a_folder_floppy_images_and_a_log_chosen_in_the_page(self):
        """What the page's choosers take (a folder, floppy images, an input
        log to replay on them) plays as native plays it; an archive dropped
        on the page plays."""
        self.open("?fast=1&seconds=30")
        self.browser.wait_for_state(["done"], 60)
        mini_log = os.path.join(self.fixtures, "mini.log")
        self.choose("#choose-folder", [os.path.join(self.fixtures, "mini")], "mini")
        self.choose("#choose-log", [mini_log], "mini", replay=True)
        native_screen, native_trace, _ = self.native_run("folder", "--data", os.path.join(self.fixtures, "mini"),
                                                         "--input", mini_log, "--seconds", "30")
        self.assertSameLines(self.browser.text("screen-log"), native_screen, "screen log")
        self.assertSameLines(self.browser.text("trace"), native_trace, "trace")

        images = sorted(os.path.join(ARGS.floppies, name) for name in os.listdir(ARGS.floppies))
        perfect_log = os.path.join(self.fixtures, "perfect_game.log")
        self.choose("#choose-images", images, "13 floppy images")
        self.choose("#choose-log", [perfect_log], "13 floppy images", replay=True)
        native_screen, native_trace, _ = self.native_run("images", "--floppy", *images, "--input", perfect_log,
                                                         "--seconds", "30")
        self.assertSameLines(self.browser.text("screen-log"), native_screen, "screen log")
        self.assertSameLines(self.browser.text("trace"), native_trace, "trace")

        # A zip archive dropped on the page.
        self.browser.script("document.documentElement.dataset.state = 'chosen';")
        self.browser.script_async("""
            const done = arguments[arguments.length - 1];
            fetch("/fixtures/mini.zip").then((r) => r.arrayBuffer()).then((bytes) => {
              const transfer = new DataTransfer();
              transfer.items.add(new File([bytes], "mini.zip", { type: "application/zip" }));
              window.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
              done(true);
            });""")
        data = self.browser.wait(lambda: self.browser.dataset().get("source") == "the zip archive mini.zip" and
                                 self.browser.dataset().get("state") == "done" and self.browser.dataset(), 60,
                                 "the dropped archive's game to end")
        self.assertNotIn("input", data)

    def test_a_dropped_folder_plays_as_native_plays_it(self):
        """A folder dropped on the page: its entries are walked (the browser
        hands them over in batches), its game plays, and an input log then
        replays on it as native replays it on the folder. WebDriver cannot
        drop a folder, so the drop event carries a stand-in for the browser's
        entries, over the fixture's real files."""
        self.open("?fast=1&seconds=30")
        self.browser.wait_for_state(["done"], 60)
        folder = os.path.join(self.fixtures, "mini")
        names = sorted(os.listdir(folder))
        self.browser.script("document.documentElement.dataset.state = 'dropped';")
        self.browser.script_async("""
            const names = arguments[0];
            const done = arguments[arguments.length - 1];
            Promise.all(names.map((name) => fetch("/fixtures/mini/" + name).then((r) => r.arrayBuffer())
                .then((bytes) => new File([bytes], name)))).then((files) => {
              const fileEntry = (file) => ({ isFile: true, isDirectory: false, name: file.name,
                                             file: (resolve) => resolve(file) });
              const batches = [files.slice(0, 2).map(fileEntry), files.slice(2).map(fileEntry), []];
              const folder = { isFile: false, isDirectory: true, name: "mini",
                               createReader: () => ({ readEntries: (resolve) => resolve(batches.shift() || []) }) };
              const drop = new Event("drop", { bubbles: true, cancelable: true });
              Object.defineProperty(drop, "dataTransfer", {
                value: { items: [{ webkitGetAsEntry: () => folder, getAsFile: () => null }] } });
              window.dispatchEvent(drop);
              done(true);
            });""", names)
        data = self.browser.wait(lambda: self.browser.dataset().get("source") == "mini" and
                                 self.browser.dataset().get("state") in ("done", "error") and self.browser.dataset(),
                                 60, "the dropped folder's game to end")
        self.assertEqual(data["state"], "done", self.browser.text("error"))
        # The game of the dropped folder is the one a log then replays.
        mini_log = os.path.join(self.fixtures, "mini.log")
        self.choose("#choose-log", [mini_log], "mini", replay=True)
        native_screen, native_trace, _ = self.native_run("dropped", "--data", folder, "--input", mini_log,
                                                         "--seconds", "30")
        self.assertSameLines(self.browser.text("screen-log"), native_screen, "screen log")
        self.assertSameLines(self.browser.text("trace"), native_trace, "trace")

    # -----------------------------------------------------------------------

    def choose(self, chooser, paths, source, replay=False):
        """Hands `paths` to a chooser of the page, as a user choosing them
        would, and waits for the game on `source` it starts to end."""
        browser = self.browser
        browser.script("document.documentElement.dataset.state = 'chosen';")
        browser.send_files(chooser, paths)

        def ended():
            data = browser.dataset()
            playing = data.get("source") == source and (data.get("input") is not None) == replay
            return playing and data.get("state") in ("done", "error") and data

        data = browser.wait(ended, 60, "the game on %s to end" % source)
        self.assertEqual(data["state"], "done", browser.text("error"))

    def canvas_picture(self):
        """(virtual seconds, PNG bytes) of the canvas while it shows one
        picture: the same picture from two frames before the screenshot
        (so that a frame with it has been composited, even on a machine
        too busy to composite every frame) until after it."""
        browser = self.browser
        for _ in range(50):
            before = browser.dataset()
            settled = browser.script_async("""
                const done = arguments[arguments.length - 1];
                requestAnimationFrame(() => requestAnimationFrame(() =>
                  done(document.documentElement.dataset.screen || "")));""")
            png = browser.screenshot("#screen")
            after = browser.dataset()
            if before.get("screen") == settled == after.get("screen"):
                return float(before["screenSeconds"]), png
        self.fail("the picture on the canvas did not stay for a screenshot")

    def drawn_picture(self):
        """(virtual seconds, PNG bytes) of what the canvas holds, read in the
        same turn of the page as the picture's time: a moving picture (a
        scene plays at twenty pictures a second) seldom stays for the
        screenshot of a busy machine, and the canvas holds it exactly."""
        shown = self.browser.script("""
            const canvas = document.getElementById("screen");
            return [document.documentElement.dataset.screenSeconds, canvas.toDataURL("image/png")];""")
        return float(shown[0]), base64.b64decode(shown[1].split(",", 1)[1])

    def assertPictureShows(self, png, native_png):
        """The canvas shows the native picture: each of its pixels, sampled
        at its centre, has the native pixel's colour."""
        width, height, rows = read_png(png)
        native_width, native_height, native_rows = read_png(read_bytes(native_png))
        self.assertAlmostEqual(width / height, 4 / 3, delta=0.02)
        bright = 0
        wrong = 0
        for y in range(0, native_height, 2):
            for x in range(0, native_width, 2):
                expected = native_rows[y][x]
                got = rows[int((y + 0.5) * height / native_height)][int((x + 0.5) * width / native_width)]
                if max(abs(a - b) for a, b in zip(expected, got)) > 8:
                    wrong += 1
                bright += sum(expected) > 200
        self.assertGreater(bright, 100, "the native picture is (nearly) black")
        self.assertLess(wrong, native_width * native_height // 4 // 50, "more than 2% of the pixels differ")

    def download(self, button, name):
        """Clicks the page's `button` that downloads `name`; gives the file.
        A file of that name from before goes first: the browser would save
        the new one under another name."""
        with contextlib.suppress(FileNotFoundError):
            os.remove(os.path.join(self.downloads, name))
        self.browser.click(button)
        return self.downloaded(name)

    def downloaded(self, name):
        path = os.path.join(self.downloads, name)
        self.browser.wait(lambda: os.path.exists(path) and os.path.getsize(path) > 0, 20, "the download " + name)
        time.sleep(0.2)
        return path


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--site", required=True, help="the page's folder (make web builds build/web)")
    parser.add_argument("--flipbook", required=True, help="the native flipbook")
    parser.add_argument("--fixtures", required=True, help="the web_fixtures program")
    parser.add_argument("--floppies", required=True, help="the demo game's floppy images")
    parser.add_argument("--perfect-log", required=True, help="demo/perfect_game.log")
    parser.add_argument("--work", required=True, help="a scratch folder")
    parser.add_argument("--chromedriver", default="chromedriver")
    ARGS, rest = parser.parse_known_args()
    # Skipped (ctest's SKIP_RETURN_CODE), not failed, where there is nothing
    # to test with: make test-web builds the site first, and make bootstrap
    # installs emscripten, chromium and chromium-driver.
    if not os.path.exists(os.path.join(ARGS.site, "flipbook.wasm")):
        print("web_page_test: skipped: %s holds no browser build (make web builds it; make test-web runs this "
              "test after it)" % ARGS.site)
        sys.exit(SKIPPED)
    found = (("chromium", chromium_binary()), ("chromedriver", shutil.which(ARGS.chromedriver)))
    missing = [name for name, path in found if not path]
    if missing:
        print("web_page_test: skipped: no %s (make bootstrap installs the Debian packages chromium and "
              "chromium-driver)" % " and no ".join(missing))
        sys.exit(SKIPPED)
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
