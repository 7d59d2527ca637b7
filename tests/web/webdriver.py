"""A small WebDriver client for headless Chromium, and the page's helpers.

Only the Python standard library: chromedriver speaks WebDriver (JSON over
HTTP), a static file server serves the page and its fixtures, and PNG
screenshots are decoded here.
"""

import base64
import contextlib
import functools
import http.server
import json
import os
import shutil
import socket
import struct
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request
import zlib

# The browser starts quiet and alone: no first-run dialogs, no network of its
# own, a new empty profile every time.
CHROMIUM_ARGS = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--window-size=1100,900",
]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriverError(RuntimeError):
    pass


class Browser:
    """Headless Chromium driven through chromedriver (with headless=False, a
    window on the X display that DISPLAY names: headless Chromium has no real
    audio output)."""

    def __init__(self, chromium, chromedriver, work_dir, downloads=None, headless=True):
        self.work_dir = work_dir
        self.profile = tempfile.mkdtemp(prefix="profile-", dir=work_dir)
        port = free_port()
        self.base = "http://127.0.0.1:%d" % port
        self.log = open(os.path.join(work_dir, "chromedriver.log"), "w")
        self.driver = subprocess.Popen([chromedriver, "--port=%d" % port], stdout=self.log, stderr=self.log)
        deadline = time.time() + 30
        while True:
            try:
                if self._call("GET", "/status")["ready"]:
                    break
            except (OSError, WebDriverError):
                pass
            if time.time() > deadline:
                raise WebDriverError("chromedriver did not start (see %s)" % self.log.name)
            time.sleep(0.1)
        args = [a for a in CHROMIUM_ARGS if headless or a != "--headless"] + ["--user-data-dir=" + self.profile]
        # The sandbox needs a user namespace that root does not get.
        if os.getuid() == 0:
            args.append("--no-sandbox")
        options = {"binary": chromium, "args": args}
        if downloads:
            options["prefs"] = {"download.default_directory": downloads, "download.prompt_for_download": False}
        capabilities = {
            "browserName": "chrome",
            "goog:chromeOptions": options,
            "goog:loggingPrefs": {"browser": "ALL"},
        }
        reply = self._call("POST", "/session", {"capabilities": {"alwaysMatch": capabilities}})
        self.session = "/session/" + reply["sessionId"]

    def _call(self, method, path, body=None, timeout=60):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                reply = json.loads(response.read() or b"{}")
        except urllib.error.HTTPError as e:
            reply = json.loads(e.read() or b"{}")
            value = reply.get("value", {})
            raise WebDriverError("%s %s: %s" % (method, path, value.get("message", value))) from None
        return reply.get("value")

    def call(self, method, path, body=None, timeout=60):
        return self._call(method, self.session + path, body, timeout)

    def get(self, url):
        self.call("POST", "/url", {"url": url})

    def script(self, source, *args):
        return self.call("POST", "/execute/sync", {"script": source, "args": list(args)})

    def script_async(self, source, *args):
        """Runs `source` with a callback as its last argument; gives what it
        passes the callback."""
        return self.call("POST", "/execute/async", {"script": source, "args": list(args)})

    def dataset(self):
        return self.script("return Object.assign({}, document.documentElement.dataset);")

    def text(self, element_id):
        return self.script("return document.getElementById(arguments[0]).textContent;", element_id)

    def wait(self, condition, timeout, what):
        """Waits until condition() gives something true; gives it."""
        deadline = time.time() + timeout
        while True:
            value = condition()
            if value:
                return value
            if time.time() > deadline:
                raise WebDriverError("timed out after %d s waiting for %s; the page: %s; its console: %s" %
                                     (timeout, what, self.dataset(), self.console()))
            time.sleep(0.05)

    def wait_for_state(self, states, timeout):
        return self.wait(lambda: self.dataset().get("state") in states and self.dataset(), timeout,
                         "the page's state to be one of %s" % ", ".join(states))

    def element(self, css):
        reply = self.call("POST", "/element", {"using": "css selector", "value": css})
        return next(iter(reply.values()))

    def screenshot(self, css):
        """The PNG of what an element shows."""
        return base64.b64decode(self.call("GET", "/element/%s/screenshot" % self.element(css)))

    def send_files(self, css, paths):
        self.call("POST", "/element/%s/value" % self.element(css), {"text": "\n".join(paths)})

    def keys(self, *strokes):
        """Presses and releases each key: a character, or a WebDriver key code
        such as "\\ue013" (the up arrow)."""
        actions = []
        for key in strokes:
            actions += [{"type": "keyDown", "value": key}, {"type": "pause", "duration": 60},
                        {"type": "keyUp", "value": key}]
        self.call("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})

    def click(self, css):
        self.call("POST", "/element/%s/click" % self.element(css), {})

    def console(self):
        try:
            entries = self.call("POST", "/se/log", {"type": "browser"})
        except WebDriverError:
            return []
        return [e.get("message") for e in entries or []]

    def close(self):
        with contextlib.suppress(Exception):
            self.call("DELETE", "")
        self.driver.terminate()
        with contextlib.suppress(subprocess.TimeoutExpired):
            self.driver.wait(10)
        if self.driver.poll() is None:
            self.driver.kill()
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)


class Site:
    """A static file server on 127.0.0.1: the page's folder at /, and other
    folders below their own prefixes (/fixtures/...)."""

    def __init__(self, root, mounts):
        mounts = dict(mounts)

        class Handler(http.server.SimpleHTTPRequestHandler):
            extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                                  **{".wasm": "application/wasm", ".js": "text/javascript"})

            def translate_path(self, path):
                for prefix, folder in mounts.items():
                    if path.startswith(prefix + "/"):
                        rest = path[len(prefix):].split("?", 1)[0]
                        return os.path.join(folder, *[p for p in rest.split("/") if p not in ("", "..")])
                return super().translate_path(path)

            def log_message(self, *args):
                pass

        handler = functools.partial(Handler, directory=root)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def read_png(data):
    """(width, height, rows of (r, g, b) tuples) of an 8-bit PNG: RGB, RGBA
    or indexed (as flipbook writes its screenshots)."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at = 8
    idat = b""
    width = height = 0
    channels = 0
    palette = None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 3, 6):
                raise ValueError("a PNG of depth %d, colour type %d" % (depth, colour))
            channels = {2: 3, 3: 1, 6: 4}[colour]
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(idat)
    stride = width * channels
    rows = []
    previous = bytearray(stride)
    at = 0
    for _ in range(height):
        kind = raw[at]
        line = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + predictor) & 0xFF
        if palette is not None:
            rows.append([palette[line[x]] for x in range(width)])
        else:
            rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows
