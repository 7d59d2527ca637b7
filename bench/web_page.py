#!/usr/bin/env python3
"""The browser build's figures, each next to its anchor in the same run.

    bench/web_page.py [--site build/web] [--build build/release] [--runs 5] [--keys 40]

- Speed: the demo's perfect game at full speed (the page's fast=1, which
  keeps a screen log and a trace) against the native program playing it
  with the same outputs (flipbook --headless --screen-log --trace, a whole
  process), alternately, RUNS times each; virtual seconds played per wall
  second, the median of each.
- Real time: the page plays the demo in headless Chromium as a person would
  (the start-up question, the title, a game), KEYS keys pressed during the
  game; key to tone (from the key event to the tone's first sample leaving
  for the speakers, as AudioContext.getOutputTimestamp says), of it the
  key's wait for the retrace that takes it and the output latency the
  browser reports; pictures shown a second; the audio queue running dry.
- With --pulse, the real-time part only, end to end: Chromium with a window
  on a private Xvfb display (headless Chromium has no real audio output)
  plays into a private PulseAudio server's null sink (as bench/null_sink.sh
  makes it for the player), whose monitor parec records; each key's event
  time (the page's data-key-epoch-ms) is met with the first tone that starts
  after it in the recording (the level moving after 20 ms of stillness):
  key to sound at the sound server, beside what the page itself measures
  through Chromium's PulseAudio output. Needs Xvfb, pulseaudio and
  pulseaudio-utils.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
from webdriver import Browser, Site  # noqa: E402

ARROWS = ["\ue013", "\ue015", "\ue012", "\ue014", "\ue007"]  # up, down, left, right, enter


def chromium():
    for path in ("/usr/lib/chromium/chromium", "/usr/bin/chromium"):
        if os.path.exists(path):
            return path
    sys.exit("web_page.py: no Chromium (Debian packages chromium and chromium-driver)")


def summary(values):
    if not values:
        return "-"
    values = sorted(values)
    return "least %.1f, median %.1f, most %.1f (%d)" % (values[0], statistics.median(values), values[-1],
                                                       len(values))


SAMPLE_RATE = 48000
NULL_SINK = "flipbook_bench"


class NullSink:
    """A private PulseAudio server with one null sink (bench/null_sink.sh's),
    an Xvfb display, and parec recording the sink's monitor: the time of each
    sample as its read returned."""

    def __init__(self, work):
        self.dir = os.path.join(work, "pulse")
        for sub in ("runtime", "state", "home"):
            os.makedirs(os.path.join(self.dir, sub))
        with open(os.path.join(self.dir, "server.pa"), "w") as f:
            f.write("load-module module-null-sink sink_name=%s rate=48000 channels=1\n" % NULL_SINK)
            f.write("load-module module-native-protocol-unix auth-anonymous=1 socket=%s/native\n" % self.dir)
            f.write("set-default-sink %s\n" % NULL_SINK)
        os.environ.update(PULSE_RUNTIME_PATH=os.path.join(self.dir, "runtime"),
                          PULSE_STATE_PATH=os.path.join(self.dir, "state"),
                          PULSE_SERVER="unix:%s/native" % self.dir)
        self.processes = []
        env = dict(os.environ, HOME=os.path.join(self.dir, "home"))
        self.processes.append(subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "-F", os.path.join(self.dir, "server.pa"),
             "--log-target=file:%s/pulseaudio.log" % self.dir], env=env))
        for _ in range(100):
            if subprocess.run(["pactl", "info"], capture_output=True).returncode == 0:
                break
            time.sleep(0.05)
        else:
            sys.exit("web_page.py: the sound server did not start (see %s/pulseaudio.log)" % self.dir)
        display = ":%d" % (90 + os.getpid() % 900)
        self.processes.append(subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                               stderr=subprocess.DEVNULL))
        os.environ["DISPLAY"] = display
        time.sleep(1)
        self.reads = []  # (time.time() at the read's return, bytes)
        self.parec = subprocess.Popen(["parec", "--device=%s.monitor" % NULL_SINK, "--format=s16le", "--rate=48000",
                                       "--channels=1", "--latency-msec=1", "--raw"], stdout=subprocess.PIPE)
        self.processes.append(self.parec)
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        while True:
            data = self.parec.stdout.read1(96)
            if not data:
                return
            self.reads.append((time.time(), data))

    def onsets(self, still_ms=20, level=200):
        """The times (ms since 1970) of the samples where a tone starts."""
        found = []
        still = 0
        need = still_ms * SAMPLE_RATE // 1000
        for at, data in self.reads:
            count = len(data) // 2
            for i in range(count):
                value = int.from_bytes(data[2 * i:2 * i + 2], "little", signed=True)
                if abs(value) < level:
                    still += 1
                    continue
                if still >= need:
                    found.append((at - (count - i) / SAMPLE_RATE) * 1000)
                still = 0
        return found

    def latency(self):
        out = subprocess.run(["pactl", "list", "sinks"], capture_output=True, text=True).stdout
        return [line.strip() for line in out.splitlines() if "atency" in line]

    def close(self):
        for process in reversed(self.processes):
            process.terminate()
        for process in self.processes:
            process.wait()


def key_to_sound(keys, onsets):
    """Each key (ms) met with the first onset after it and before the next
    key: the delays, ms."""
    delays = []
    for i, key in enumerate(keys):
        limit = keys[i + 1] if i + 1 < len(keys) else key + 500
        after = [t for t in onsets if key <= t < limit]
        if after:
            delays.append(after[0] - key)
    return delays


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--site", default=os.path.join(ROOT, "build", "web"))
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--keys", type=int, default=40)
    parser.add_argument("--pulse", action="store_true", help="the real-time part only, into a PulseAudio null sink")
    args = parser.parse_args()
    flipbook = os.path.join(args.build, "flipbook")
    log = os.path.join(ROOT, "demo", "perfect_game.log")
    with tempfile.TemporaryDirectory(prefix="flipbook-web-bench-") as work:
        site = Site(args.site, {"/fixtures": os.path.join(ROOT, "demo")})
        sink = NullSink(work) if args.pulse else None
        browser = Browser(chromium(), "chromedriver", work, headless=not args.pulse)
        try:
            if sink:
                return real_time(browser, site, args, sink)
            page_speeds = []
            native_speeds = []
            for _ in range(args.runs):
                browser.get(site.url + "/?input=/fixtures/perfect_game.log&fast=1&seconds=1000")
                data = browser.wait_for_state(["done", "error"], 300)
                if data["state"] != "done":
                    sys.exit("web_page.py: the page failed: " + browser.text("error"))
                seconds = float(data["seconds"])
                page_speeds.append(seconds / float(data["wallSeconds"]))
                # The same work as the page's: a screen log and a trace.
                started = time.perf_counter()
                subprocess.run([flipbook, "--headless", "--demo", "--input", log, "--seconds", "1000", "--screen-log",
                                os.path.join(work, "screen.log"), "--trace", os.path.join(work, "trace.log")],
                               check=True, capture_output=True)
                native_speeds.append(seconds / (time.perf_counter() - started))
            page = statistics.median(page_speeds)
            native = statistics.median(native_speeds)
            print("the perfect game, %.1f virtual seconds, median of %d runs each:" % (seconds, args.runs))
            print("  the page (fast=1), virtual seconds a wall second: %.0f  (runs: %s)" %
                  (page, ", ".join("%.0f" % s for s in page_speeds)))
            print("  anchor: flipbook --headless with a screen log and a trace, the whole process: %.0f  (runs: %s)" %
                  (native, ", ".join("%.0f" % s for s in native_speeds)))
            print("  the page takes %.2f times the native program's time" % (native / page))
            real_time(browser, site, args, None)
        finally:
            browser.close()
            site.close()
            if sink:
                sink.close()


def real_time(browser, site, args, sink):
    """The demo played as a person would, KEYS keys during a game."""
    browser.get(site.url + "/?stats=1")
    browser.wait_for_state(["playing"], 60)
    browser.keys("n")
    virtual = lambda: float(browser.dataset().get("virtualSeconds", 0))
    browser.wait(lambda: virtual() > 6, 30, "the title")
    browser.keys(" ")
    browser.wait(lambda: virtual() > 12, 30, "the game")
    started_wall = time.perf_counter()
    started_virtual = virtual()
    for i in range(args.keys):
        browser.keys(ARROWS[i % len(ARROWS)])
        time.sleep(0.55)
    wall = time.perf_counter() - started_wall
    played = virtual() - started_virtual
    data = browser.dataset()
    stats = browser.text("stats")
    tones = [float(t) for t in json.loads(data.get("keyToneMs", "[]"))]
    waits = [float(t) for t in json.loads(data.get("keyWaitMs", "[]"))]
    output = float(data.get("outputLatencyMs", "0"))
    print("real time, %d keys pressed during the game (%.1f s of wall time, %.1f virtual s played):" %
          (args.keys, wall, played))
    print("  key to tone, ms: " + summary(tones))
    print("    of it the key's wait for the retrace or step that takes it, ms: " + summary(waits))
    print("    of it the audio output's latency as the browser reports it: %.1f ms" % output)
    print("    the page's own part (key to tone less both), ms: " +
          summary([t - w - output for t, w in zip(tones, waits)]))
    print("  the page's stats: " + " | ".join(line.strip() for line in stats.splitlines()))
    if data.get("speakerStats"):
        late, held, skips, sounding = json.loads(data["speakerStats"])[:4]
        print("  the worklet's synthesiser: %d events late, %d blocks held, %d skips, %d blocks sounded" %
              (late, held, skips, sounding))
    if sink:
        time.sleep(1)
        epochs = [float(t) for t in json.loads(data.get("keyEpochMs", "[]"))]
        delays = key_to_sound(epochs, sink.onsets())
        print("  through PulseAudio's null sink (Chromium with a window on Xvfb):")
        print("    key to sound at the sound server (recorded from the sink's monitor), ms: " + summary(delays))
        print("    the sink: " + "; ".join(sink.latency()))


if __name__ == "__main__":
    main()
