"""Headless Chromium driven through its DevTools protocol, and the local
server that hands it the page: shared by the browser test
(tests/web/browser_test.py) and scripts/measure-web.

Runs on Debian's python3 with python3-websocket (websocket-client). Every
wait has a time limit and fails with a message that says what was awaited.
"""
import base64
import functools
import http.server
import json
import os
import posixpath
import subprocess
import threading
import time
import urllib.parse

import websocket

CHROMIUM = "/usr/bin/chromium"

# Headless with WebGL 2 on SwiftShader (no GPU, no display), and nothing that
# reaches out to the network or into the user's profile; nothing throttled
# when a tab is not in front (the second-tab check keeps two pages running).
CHROMIUM_FLAGS = [
    "--headless",
    "--no-sandbox",
    "--use-angle=swiftshader",
    "--enable-unsafe-swiftshader",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-quic",
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-background-timer-throttling",
    "--disable-renderer-backgrounding",
    "--disable-backgrounding-occluded-windows",
    "--autoplay-policy=no-user-gesture-required",
    "--remote-debugging-port=0",
]


class Failure(Exception):
    """A check that did not hold, or a wait that ran out: the message says which."""


# ---- The local server ----------------------------------------------------------------

class _Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".mjs": "text/javascript",
        ".json": "application/json",
        ".ogg": "audio/ogg",
        ".ttf": "font/ttf",
        ".pack": "application/octet-stream",
        ".script": "text/plain; charset=utf-8",
    }

    def __init__(self, *args, server_state=None, **kwargs):
        self._state = server_state
        super().__init__(*args, directory=server_state.site, **kwargs)

    def translate_path(self, path):
        # /scratch/... is the test's own folder; everything else the site.
        path = urllib.parse.unquote(path.split("?", 1)[0].split("#", 1)[0])
        parts = [p for p in posixpath.normpath(path).split("/") if p not in ("", ".", "..")]
        if parts and parts[0] == "scratch" and self._state.scratch:
            return os.path.join(self._state.scratch, *parts[1:])
        return os.path.join(self._state.site, *parts)

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, format, *args):
        pass

    def log_request(self, code="-", size="-"):
        with self._state.lock:
            self._state.requests.append((self.path, str(code)))


class _ServerState:
    def __init__(self, site, scratch):
        self.site = site
        self.scratch = scratch
        self.lock = threading.Lock()
        self.requests = []


class Server:
    """Serves SITE (and SCRATCH under /scratch/) on 127.0.0.1, on a free port."""

    def __init__(self, site, scratch=None):
        self.state = _ServerState(os.path.abspath(site), scratch and os.path.abspath(scratch))
        handler = functools.partial(_Handler, server_state=self.state)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}/{path.lstrip('/')}"

    def requests(self):
        with self.state.lock:
            return list(self.state.requests)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


# ---- The browser -----------------------------------------------------------------------

def _wait_until(condition, timeout, what):
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"{what}: not within {timeout:g} s")
        time.sleep(0.05)


class Browser:
    """One headless Chromium with a fresh profile in PROFILE, spoken to over
    one DevTools connection; pages are its tabs, each on a session of its own."""

    def __init__(self, profile, log_path, extra_flags=(), env=None, drop_flags=()):
        os.makedirs(profile, exist_ok=True)
        self.log_file = open(log_path, "ab")
        flags = [f for f in CHROMIUM_FLAGS if f not in drop_flags]
        self.proc = subprocess.Popen(
            [CHROMIUM, *flags, *extra_flags, f"--user-data-dir={profile}", "about:blank"],
            stdin=subprocess.DEVNULL, stdout=self.log_file, stderr=self.log_file, env=env)
        port_file = os.path.join(profile, "DevToolsActivePort")

        def port_lines():
            if self.proc.poll() is not None:
                raise Failure(f"Chromium exited with {self.proc.returncode} before it listened (log: {log_path})")
            try:
                with open(port_file) as f:
                    lines = f.read().split("\n")
                return lines if len(lines) >= 2 and lines[1] else None
            except FileNotFoundError:
                return None

        lines = _wait_until(port_lines, 60, f"Chromium's DevTools port ({port_file})")
        self.ws = websocket.create_connection(
            f"ws://127.0.0.1:{int(lines[0])}{lines[1]}", timeout=60, suppress_origin=True,
            enable_multithread=True)
        self.ws.settimeout(None)
        self.cond = threading.Condition()
        self.next_id = 0
        self.answers = {}
        self.listeners = []  # functions(session, method, params)
        self.closed = False
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        try:
            while True:
                text = self.ws.recv()
                if not text:
                    break
                message = json.loads(text)
                if "id" in message:
                    with self.cond:
                        self.answers[message["id"]] = message
                        self.cond.notify_all()
                else:
                    for listener in list(self.listeners):
                        listener(message.get("sessionId"), message.get("method"), message.get("params", {}))
        except Exception:
            pass
        with self.cond:
            self.closed = True
            self.cond.notify_all()

    def send(self, method, params=None, session=None, timeout=30):
        with self.cond:
            self.next_id += 1
            number = self.next_id
        message = {"id": number, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self.ws.send(json.dumps(message))
        end = time.monotonic() + timeout
        with self.cond:
            while number not in self.answers:
                left = end - time.monotonic()
                if self.closed:
                    raise Failure(f"{method}: the DevTools connection closed (Chromium gone?)")
                if left <= 0:
                    raise Failure(f"{method}: no answer within {timeout:g} s")
                self.cond.wait(left)
            answer = self.answers.pop(number)
        if "error" in answer:
            raise Failure(f"{method}: {answer['error'].get('message')} {answer['error'].get('data', '')}".strip())
        return answer.get("result", {})

    def new_page(self, label, width=640, height=480):
        # A window of its own: a tab behind another is hidden, and a hidden
        # page stands still.
        target = self.send("Target.createTarget", {"url": "about:blank", "newWindow": True})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        return Page(self, label, target, session, width, height)

    def close(self):
        try:
            self.send("Browser.close", timeout=10)
        except Failure:
            pass
        try:
            self.proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        try:
            self.ws.close()
        except Exception:
            pass
        self.log_file.close()

    def pids(self):
        """Chromium's processes: the browser and every child (renderers, GPU, utilities)."""
        found = {self.proc.pid}
        changed = True
        while changed:
            changed = False
            for entry in os.listdir("/proc"):
                if not entry.isdigit() or int(entry) in found:
                    continue
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        stat = f.read()
                except OSError:
                    continue
                parent = int(stat[stat.rindex(")") + 2:].split()[1])
                if parent in found:
                    found.add(int(entry))
                    changed = True
        return sorted(found)


# Keys as the page sees them: DOM key, code and the Windows key code.
KEYS = {
    "Up": ("ArrowUp", "ArrowUp", 38), "Down": ("ArrowDown", "ArrowDown", 40),
    "Left": ("ArrowLeft", "ArrowLeft", 37), "Right": ("ArrowRight", "ArrowRight", 39),
    "Enter": ("Enter", "Enter", 13), "Esc": ("Escape", "Escape", 27), "Space": (" ", "Space", 32),
    "Z": ("z", "KeyZ", 90), "X": ("x", "KeyX", 88), "C": ("c", "KeyC", 67), "V": ("v", "KeyV", 86),
}


class Page:
    """A tab: JavaScript evaluated in it, waits on its state, its input and pictures."""

    def __init__(self, browser, label, target, session, width, height):
        self.browser = browser
        self.label = label
        self.target = target
        self.session = session
        for domain in ("Runtime.enable", "Log.enable", "Page.enable"):
            self.send(domain)
        self.set_viewport(width, height)

    def send(self, method, params=None, timeout=30):
        return self.browser.send(method, params, self.session, timeout)

    def set_viewport(self, width, height):
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": int(width), "height": int(height), "deviceScaleFactor": 1, "mobile": False})

    def evaluate(self, expression, timeout=30):
        result = self.send("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True}, timeout)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            raise Failure(f"{self.label}: {expression[:80]!r} threw: {text}")
        return result["result"].get("value")

    def state(self):
        """What the page says of itself, for failure messages."""
        try:
            return self.evaluate("JSON.stringify(window.miruteka ? {state: miruteka.state, "
                                 "framesPresented: miruteka.framesPresented, heldAtFrame: miruteka.heldAtFrame} "
                                 ": 'no window.miruteka')", timeout=10)
        except Failure as e:
            return str(e)

    def wait(self, expression, timeout, what):
        """Polls EXPRESSION until it is truthy; a throw (a document on its way
        in, say) counts as not yet."""
        end = time.monotonic() + timeout
        last_error = ""
        while True:
            try:
                value = self.evaluate(expression, timeout=max(5, timeout))
                if value:
                    return value
                last_error = ""
            except Failure as e:
                last_error = f"; last: {e}"
            if time.monotonic() > end:
                raise Failure(f"{self.label}: {what}: not within {timeout:g} s (page: {self.state()}{last_error})")
            time.sleep(0.05)

    def _leaving(self):
        """Marks the document in place, so that a wait can tell its successor from it."""
        self.mark = getattr(self, "mark", 0) + 1
        try:
            self.evaluate(f"window.__testMark = {self.mark}")
        except Failure:
            pass

    def _arrived(self, what, timeout=60):
        self.wait(f"window.__testMark !== {self.mark} && document.readyState !== 'loading'", timeout, what)

    def navigate(self, url, timeout=60):
        self._leaving()
        answer = self.send("Page.navigate", {"url": url}, timeout)
        if answer.get("errorText"):
            raise Failure(f"{self.label}: cannot load {url}: {answer['errorText']}")
        self._arrived(f"the new document of {url}", timeout)

    def reload(self, timeout=60):
        self._leaving()
        self.send("Page.reload", {"ignoreCache": True})
        self._arrived("the reloaded document", timeout)

    def key(self, name, hold=0.1):
        key, code, vk = KEYS[name]
        common = {"key": key, "code": code, "windowsVirtualKeyCode": vk, "nativeVirtualKeyCode": vk}
        down = {"type": "keyDown", **common}
        if len(key) == 1:
            down["text"] = key
        elif key == "Enter":
            down["text"] = "\r"
        self.send("Input.dispatchKeyEvent", down)
        time.sleep(hold)
        self.send("Input.dispatchKeyEvent", {"type": "keyUp", **common})

    def click(self, x, y):
        for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left"
                                                   if kind != "mouseMoved" else "none", "clickCount": 1})

    def use_touch(self, width, height):
        """A touch screen of WIDTH x HEIGHT CSS pixels at device scale 1 (a phone's)."""
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": int(width), "height": int(height), "deviceScaleFactor": 1, "mobile": True})
        self.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})

    def touch(self, points, hold=0.05):
        """A finger down at the first of POINTS [(x, y)...], moved through the
        others, lifted HOLD seconds after the last."""
        x, y = points[0]
        self.send("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": x, "y": y, "id": 1}]})
        for x, y in points[1:]:
            time.sleep(0.02)
            self.send("Input.dispatchTouchEvent", {"type": "touchMove", "touchPoints": [{"x": x, "y": y, "id": 1}]})
        time.sleep(hold)
        self.send("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def element_rect(self, selector):
        return self.evaluate("(() => { const e = document.querySelector(%s); if (!e) return null;"
                             " const r = e.getBoundingClientRect();"
                             " return {x: r.left, y: r.top, width: r.width, height: r.height}; })()"
                             % json.dumps(selector))

    def canvas_rect(self):
        return self.evaluate("(() => { const c = document.querySelector('canvas'); if (!c) return null;"
                             " const r = c.getBoundingClientRect();"
                             " return {x: r.left, y: r.top, width: r.width, height: r.height,"
                             " bufferWidth: c.width, bufferHeight: c.height}; })()")

    def fit_canvas(self, width=640, height=480):
        """Sizes the viewport so that the canvas shows at exactly WIDTH x HEIGHT CSS pixels."""
        vw, vh = width, height
        for _ in range(8):
            self.set_viewport(vw, vh)
            time.sleep(0.2)
            rect = self.canvas_rect()
            if not rect:
                raise Failure(f"{self.label}: the page has no canvas")
            if round(rect["width"]) == width and round(rect["height"]) == height:
                return rect
            vw += width - rect["width"]
            vh += height - rect["height"]
        raise Failure(f"{self.label}: the canvas does not come to {width} x {height} CSS pixels "
                      f"(last {rect['width']} x {rect['height']} in a viewport of {vw} x {vh})")

    def screenshot(self, rect):
        clip = {"x": rect["x"], "y": rect["y"], "width": rect["width"], "height": rect["height"], "scale": 1}
        data = self.send("Page.captureScreenshot", {"format": "png", "clip": clip, "fromSurface": True}, 60)["data"]
        return base64.b64decode(data)

    def set_window_state(self, state):
        """'minimized' hides the page (document.hidden), 'normal' shows it again."""
        window = self.browser.send("Browser.getWindowForTarget", {"targetId": self.target})["windowId"]
        self.browser.send("Browser.setWindowBounds", {"windowId": window, "bounds": {"windowState": state}})

    def close(self):
        try:
            self.browser.send("Target.closeTarget", {"targetId": self.target}, timeout=10)
        except Failure:
            pass


# ---- The save as IDBFS keeps it ------------------------------------------------------------
# Emscripten's IDBFS keeps a mount's files in the database named by the mount
# point, store FILE_DATA, keyed by path: {timestamp, mode, contents}.

SAVE_DB = "/save"
SAVE_PATH = "/save/Savedata.dat"

_IDB_OPEN = """
const openSaveDb = () => new Promise((resolve, reject) => {
  const request = indexedDB.open(%(db)s);
  request.onupgradeneeded = () => {
    const db = request.result;
    if (!db.objectStoreNames.contains('FILE_DATA'))
      db.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp', {unique: false});
  };
  request.onsuccess = () => resolve(request.result);
  request.onerror = () => reject(request.error);
});
const toBase64 = bytes => { let s = ''; for (let i = 0; i < bytes.length; i += 0x8000)
  s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)); return btoa(s); };
const fromBase64 = text => Uint8Array.from(atob(text), c => c.charCodeAt(0));
""" % {"db": json.dumps(SAVE_DB)}


def read_stored_save(page):
    """The save record as IndexedDB holds it (bytes), None when there is none,
    or a string describing what is stored when it is not bytes."""
    value = page.evaluate("(async () => {" + _IDB_OPEN + """
      const db = await openSaveDb();
      const entry = await new Promise((resolve, reject) => {
        const tx = db.transaction(['FILE_DATA'], 'readonly');
        const get = tx.objectStore('FILE_DATA').get(%s);
        get.onsuccess = () => resolve(get.result); get.onerror = () => reject(get.error);
      });
      db.close();
      if (entry === undefined) return null;
      // MEMFS hands IDBFS whatever typed array the file's bytes are in (often an Int8Array).
      if (!entry || !ArrayBuffer.isView(entry.contents))
        return {odd: JSON.stringify(entry).slice(0, 300)};
      const c = entry.contents;
      return {bytes: toBase64(new Uint8Array(c.buffer, c.byteOffset, c.byteLength))};
    })()""" % json.dumps(SAVE_PATH))
    if value is None:
        return None
    if "odd" in value:
        return value["odd"]
    return base64.b64decode(value["bytes"])


def store_save(page, contents, mode=0o100666):
    """Writes CONTENTS into IndexedDB as the save record (bytes; or any JSON
    value, stored as it is in place of the bytes, for a damaged entry), with
    the file mode MODE (a folder's, say, for an entry that is no file's)."""
    if isinstance(contents, (bytes, bytearray)):
        value = "fromBase64(%s)" % json.dumps(base64.b64encode(contents).decode())
    else:
        value = json.dumps(contents)
    page.evaluate("(async () => {" + _IDB_OPEN + """
      const db = await openSaveDb();
      await new Promise((resolve, reject) => {
        const tx = db.transaction(['FILE_DATA'], 'readwrite');
        tx.objectStore('FILE_DATA').put({timestamp: new Date(), mode: %d, contents: %s}, %s);
        tx.oncomplete = () => resolve(); tx.onerror = () => reject(tx.error);
      });
      db.close();
      return true;
    })()""" % (mode, value, json.dumps(SAVE_PATH)))
