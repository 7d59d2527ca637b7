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
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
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


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--site", default=os.path.join(ROOT, "build", "web"))
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--keys", type=int, default=40)
    args = parser.parse_args()
    flipbook = os.path.join(args.build, "flipbook")
    log = os.path.join(ROOT, "demo", "perfect_game.log")
    with tempfile.TemporaryDirectory(prefix="flipbook-web-bench-") as work:
        site = Site(args.site, {"/fixtures": os.path.join(ROOT, "demo")})
        browser = Browser(chromium(), "chromedriver", work)
        try:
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
            print("    of it the key's wait for the retrace that takes it, ms: " + summary(waits))
            print("    of it the audio output's latency as the browser reports it: %.1f ms" % output)
            print("    the page's own part (key to tone less both), ms: " +
                  summary([t - w - output for t, w in zip(tones, waits)]))
            print("  the page's stats: " + " | ".join(line.strip() for line in stats.splitlines()))
        finally:
            browser.close()
            site.close()


if __name__ == "__main__":
    main()
