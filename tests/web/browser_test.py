#!/usr/bin/python3
"""The game's page in headless Chromium, on a local server.

  browser_test.py --site DIR --replay BIN --game DIR --golden DIR [--keep DIR] [CHECK...]

Checks (all, or the ones named):
  pictures  scripted title runs drawn in the page hold at their shots; each
            picture matches the desktop's picture of the same frame
            (miruteka-replay --shots on a scratch copy of the packed game)
  traces    every golden replay script run in the page (miruteka.runScript)
            gives the recorded digests byte for byte
  pacing    in the maze the page shows every frame the game hands over and
            no drawing piles up behind the picture: a read-back of the canvas
            after seconds of walking returns within a frame's time
  hidden    a hidden page stands still (no frames, its music suspended) and
            goes on where it was when shown again
  save      a pusher visit saves; the record is in IndexedDB, the same after
            a reload; damaged stored records still let the game start; an
            entry that is no file's is replaced by the next save, and the
            page says so
  touch     on a touch phone (390 x 844, then 844 x 390) the controls sit
            below or beside the picture, never over it; the first tap starts
            the sound; the title, the maze, the train and the pusher are
            played by touch events alone
  loading   the status line counts the download (bytes arrived of the
            total) up to all the first frame needs, the title's tune is
            fetched first, and a part that cannot be loaded (or a missing
            script) is named
  scaling   the canvas sits on whole device pixels with a drawing buffer of
            one pixel for each, 4:3, at several window sizes and pixel
            ratios; Enter on the page's focused button stays the button's
  elsewhere a second tab says the game is open elsewhere, and runs it once
            the first tab is closed
and over all of them: the console shows no error.

Exits 77 (skipped) when the site folder does not exist. Run it with Debian's
python3 (/usr/bin/python3), which has python3-websocket and python3-pil.
"""
import argparse
import base64
import io
import json
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import traceback

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from chromium import Browser, Failure, Server, read_stored_save, store_save  # noqa: E402
from picture_match import MAX_SHARE, PIXEL_TOLERANCE, compare  # noqa: E402

from PIL import Image  # noqa: E402

SKIPPED = 77

# The drawn runs: a golden script and the frames to picture in it.
PICTURE_RUNS = [
    ("title-banner", {30: "the banner on its way in", 120: "the list at rest"}),
    ("title-list", {160: "the list moving", 256: "the list at rest on the fifth card",
                    290: "the fade-out into the fifth game",
                    322: "the pusher's panel, a transparent image drawn by the parts that show, over the fade-in"}),
]

# The save record: 49700 bytes; the purse of medals at this offset.
RECORD_SIZE = 49700
MEDALS_LEFT_AT = 49684
REFILL = 1000  # an empty purse gets this many at the next pusher visit


def script_options(text):
    """The replay options of a golden script's '# args:' line as runScript's {seed, clock, frames}."""
    for line in text.splitlines():
        if line.startswith("# args:"):
            words = line[len("# args:"):].split()
            options = {}
            for name, value in zip(words[::2], words[1::2]):
                if name not in ("--seed", "--clock", "--frames"):
                    raise Failure(f"unknown option {name} in {line!r}")
                options[name[2:]] = int(value)
            return options
    raise Failure("the script has no '# args:' line")


def digest_lines(text):
    return [line for line in text.split("\n") if line and not line.startswith("#")]


def with_shots(text, frames):
    return text.rstrip("\n") + "\n" + "".join(f"{n} shot\n" for n in sorted(frames))


def compare_pictures(desktop_png, page_png):
    """(share of pixels beyond the tolerance, largest difference, the difference picture)."""
    a = Image.open(io.BytesIO(desktop_png)).convert("RGB")
    b = Image.open(io.BytesIO(page_png)).convert("RGB")
    if a.size != b.size:
        raise Failure(f"the page's picture is {b.size[0]} x {b.size[1]}, the desktop's {a.size[0]} x {a.size[1]}")
    return compare(a, b)


class Run:
    """What the checks share: the folders, the server, the browsers and the console's errors."""

    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.scratch = os.path.join(work, "scratch")
        os.makedirs(self.scratch)
        self.server = Server(args.site, self.scratch)
        self.browsers = []
        self.console_errors = []
        self.console_warnings = []  # shown when something fails
        self.notes = []

    def browser(self, name, **options):
        browser = Browser(os.path.join(self.work, f"profile-{name}"), os.path.join(self.work, f"chromium-{name}.log"),
                          **options)
        labels = {}

        def listen(session, method, params):
            where = labels.get(session, f"{name}:{session}")
            if method == "Runtime.consoleAPICalled" and params.get("type") == "warning":
                text = " ".join(str(a.get("value", a.get("description", ""))) for a in params.get("args", []))
                self.console_warnings.append(f"{where}: {text}")
            if method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
                text = " ".join(str(a.get("value", a.get("description", ""))) for a in params.get("args", []))
                self.console_errors.append(f"{where}: console.{params['type']}: {text}")
            elif method == "Runtime.exceptionThrown":
                d = params.get("exceptionDetails", {})
                self.console_errors.append(f"{where}: uncaught: {d.get('exception', {}).get('description') or d.get('text')}")
            elif method == "Log.entryAdded" and params.get("entry", {}).get("level") == "error":
                e = params["entry"]
                self.console_errors.append(f"{where}: log ({e.get('source')}): {e.get('text')} {e.get('url', '')}".rstrip())

        browser.listeners.append(listen)
        original = browser.new_page

        def new_page(label, *a, **k):
            page = original(label, *a, **k)
            labels[page.session] = label
            return page

        browser.new_page = new_page
        self.browsers.append(browser)
        return browser

    def url(self, path):
        return self.server.url(path)

    def keep(self, name, data):
        if self.args.keep:
            os.makedirs(self.args.keep, exist_ok=True)
            with open(os.path.join(self.args.keep, name), "wb") as f:
                f.write(data)

    def close(self):
        for browser in self.browsers:
            browser.close()
        self.server.close()


def open_game(page, url, timeout=90):
    page.navigate(url)
    page.wait("window.miruteka && miruteka.state === 'running' && miruteka.framesPresented > 0", timeout,
              f"the game running in {url}")


def frames_now(page):
    return page.evaluate("miruteka.framesPresented")


def wait_frames(page, count, what):
    target = frames_now(page) + count
    page.wait(f"miruteka.framesPresented >= {target}", 30 + count * 0.25, f"{count} more frames ({what})")


# ---- pictures ---------------------------------------------------------------------------------

def check_pictures(run):
    golden = run.args.golden
    game = os.path.join(run.work, "desktop-game")
    shutil.copytree(run.args.game, game, symlinks=True)
    browser = run.browser("pictures")
    page = browser.new_page("pictures")
    # The viewport is sized once, before any run: a resize while a run holds
    # at a shot could leave the compositor without the held picture (the
    # canvas does not keep its drawing buffer), and nothing draws it again.
    page.navigate(run.url("index.html?idle=1"))
    page.wait("!!(window.miruteka && document.querySelector('canvas'))", 60, "the idle page and its canvas")
    page.fit_canvas()
    problems = []
    for name, shots in PICTURE_RUNS:
        with open(os.path.join(golden, name + ".script")) as f:
            text = f.read()
        options = script_options(text)
        script = os.path.join(run.scratch, name + ".script")
        with open(script, "w") as f:
            f.write(with_shots(text, shots))

        # The desktop's pictures.
        shot_dir = os.path.join(run.work, "shots-" + name)
        os.makedirs(shot_dir)
        command = [run.args.replay, script, "--shots", shot_dir]
        for key, value in options.items():
            command += [f"--{key}", str(value)]
        done = subprocess.run(command, cwd=game, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=300)
        if done.returncode != 0:
            raise Failure(f"{name}: miruteka-replay failed ({done.returncode}): {done.stderr.decode()[-500:]}")

        # The page's, drawn through the web backend on the same script.
        query = "&".join([f"script=/scratch/{name}.script"] + [f"{k}={v}" for k, v in options.items()])
        page.navigate(run.url("index.html?" + query))
        page.wait("window.miruteka && document.querySelector('canvas')", 60, "the page and its canvas")
        rect = page.canvas_rect()
        if (rect["bufferWidth"], rect["bufferHeight"]) != (640, 480):
            problems.append(f"{name}: the canvas draws {rect['bufferWidth']} x {rect['bufferHeight']} pixels "
                            "at 640 x 480 CSS pixels and device scale 1")
        for frame in sorted(shots):
            held = page.wait("miruteka.heldAtFrame !== null && miruteka.heldAtFrame !== undefined "
                             "&& String(miruteka.heldAtFrame)", 120, f"{name}: the hold at frame {frame}")
            if int(held) != frame:
                raise Failure(f"{name}: the page held at frame {held}, the script marks frame {frame}")
            rect = page.canvas_rect()
            if (round(rect["width"]), round(rect["height"])) != (640, 480):
                raise Failure(f"{name}: at frame {frame} the canvas shows at {rect['width']} x {rect['height']} "
                              "CSS pixels, not 640 x 480")
            with open(os.path.join(shot_dir, f"frame_{frame:05d}.png"), "rb") as f:
                desktop = f.read()
            # The held frame stays; the compositor may show it a moment after
            # the canvas was resized, so a capture that differs is taken again.
            for attempt in range(5):
                picture = page.screenshot(rect)
                share, largest, difference = compare_pictures(desktop, picture)
                if share <= MAX_SHARE:
                    break
                time.sleep(0.4)
            run.notes.append(f"{name} frame {frame} ({shots[frame]}): {share * 100:.3f} % of pixels beyond "
                             f"{PIXEL_TOLERANCE}, largest difference {largest}")
            if share > MAX_SHARE or run.args.keep:
                out = io.BytesIO()
                difference.save(out, "PNG")
                run.keep(f"{name}-{frame:05d}-page.png", picture)
                run.keep(f"{name}-{frame:05d}-desktop.png", desktop)
                run.keep(f"{name}-{frame:05d}-difference.png", out.getvalue())
            if share > MAX_SHARE:
                problems.append(f"{name} frame {frame} ({shots[frame]}): {share * 100:.2f} % of the pixels differ "
                                f"from the desktop's by more than {PIXEL_TOLERANCE} (at most {MAX_SHARE * 100:g} % "
                                f"may); largest difference {largest}")
            page.evaluate("miruteka.resume(), true")
        page.wait("miruteka.state === 'ended'", 120, f"{name}: the end of the drawn run")
        with open(os.path.join(golden, name + ".digest")) as f:
            want = digest_lines(f.read())
        got = digest_lines(page.evaluate("miruteka.digest") or "")
        if got != want:
            problems.append(f"{name}: the drawn run's digest differs from the golden one: got {got}, want {want}")
    page.close()
    if problems:
        raise Failure("\n  ".join(problems))


# ---- traces ------------------------------------------------------------------------------------

def check_traces(run):
    golden = run.args.golden
    names = sorted(f[:-len(".script")] for f in os.listdir(golden) if f.endswith(".script"))
    if not names:
        raise Failure(f"no golden scripts in {golden}")
    browser = run.browser("traces")
    page = browser.new_page("traces")
    page.navigate(run.url("index.html?idle=1"))
    page.wait("window.miruteka && typeof miruteka.runScript === 'function'", 60, "miruteka.runScript")
    problems = []
    for name in names:
        with open(os.path.join(golden, name + ".script")) as f:
            text = f.read()
        with open(os.path.join(golden, name + ".digest")) as f:
            want = f.read()
        options = script_options(text)
        start = time.monotonic()
        # Long runs: about 30000 frames a minute at the least.
        limit = 120 + options.get("frames", 10000) / 500
        got = page.evaluate(f"miruteka.runScript({json.dumps(text)}, {json.dumps(options)})", timeout=limit)
        seconds = time.monotonic() - start
        run.notes.append(f"runScript {name}: {options.get('frames')} frames in {seconds:.1f} s")
        if not isinstance(got, str) or not got.endswith("\n"):
            problems.append(f"{name}: runScript resolved to {got!r:.200}, not digest lines ending in a line end")
            continue
        want_lines, got_lines = digest_lines(want), got[:-1].split("\n")
        if got_lines != want_lines:
            first = next((i for i, (a, b) in enumerate(zip(got_lines, want_lines)) if a != b),
                         min(len(got_lines), len(want_lines)))
            problems.append(f"{name}: line {first + 1} differs: got "
                            f"{got_lines[first] if first < len(got_lines) else '(none)'!r}, want "
                            f"{want_lines[first] if first < len(want_lines) else '(none)'!r}")
    page.close()
    if problems:
        raise Failure("\n  ".join(problems))


# ---- save --------------------------------------------------------------------------------------

def into_pusher_and_save(page, shots):
    """From the title at rest: down to the fifth card (the pusher), in, SHOTS
    medals shot, Space (saves and leaves)."""
    page.evaluate("document.querySelector('canvas') && document.querySelector('canvas').focus(), true")
    for _ in range(4):
        page.key("Down")
        wait_frames(page, 50, "the list moving down")
    page.key("Enter")
    wait_frames(page, 130, "the fade into the pusher")
    for _ in range(shots):
        page.key("Z")
        wait_frames(page, 12, "a medal shot")
    page.key("Space")


def wait_for_record(page, differing_from=None, timeout=30):
    end = time.monotonic() + timeout
    while True:
        record = read_stored_save(page)
        if isinstance(record, bytes) and record != differing_from:
            return record
        if time.monotonic() > end:
            raise Failure(f"{page.label}: no new save record in IndexedDB within {timeout} s "
                          f"(stored: {record if not isinstance(record, bytes) else f'{len(record)} bytes'}; "
                          f"page: {page.state()})")
        time.sleep(0.1)


def file_in_memory(page):
    """The save file as the running module's FS reads it: bytes, None when the
    page shows no FS, or the error the read gave."""
    value = page.evaluate("(() => { const fs = (typeof Module !== 'undefined' && Module.FS) || "
                          "(typeof FS !== 'undefined' && FS) || null; if (!fs) return null;"
                          " try { const b = fs.readFile('/save/Savedata.dat'); let s = '';"
                          " for (let i = 0; i < b.length; i += 0x8000)"
                          " s += String.fromCharCode.apply(null, b.subarray(i, i + 0x8000)); return {bytes: btoa(s)}; }"
                          " catch (e) { let mode = '?'; try { mode = fs.stat('/save/Savedata.dat').mode.toString(8); }"
                          " catch (f) { mode = 'none'; } return {error: String(e) + ' errno ' + e.errno + ', mode ' + mode}; } })()")
    if value is None:
        return None
    if "error" in value:
        return value["error"]
    return base64.b64decode(value["bytes"])


# Damaged records the page must start with, as the desktop starts with such a file.
def damaged_records(good):
    noise = random.Random(5)
    return [
        ("cut short", good[:100]),
        ("empty", b""),
        ("noise", bytes(noise.getrandbits(8) for _ in range(RECORD_SIZE))),
        ("too long", good + bytes(noise.getrandbits(8) for _ in range(5000))),
    ]


def check_save(run):
    browser = run.browser("save")
    page = browser.new_page("save")
    open_game(page, run.url("index.html"))
    if read_stored_save(page) is not None:
        raise Failure("a fresh profile already holds a save record")
    wait_frames(page, 90, "the banner before the list")
    shots = 3
    into_pusher_and_save(page, shots)
    record = wait_for_record(page)
    problems = []
    if len(record) != RECORD_SIZE:
        raise Failure(f"the stored record has {len(record)} bytes, not {RECORD_SIZE}")
    medals_left = struct.unpack_from("<i", record, MEDALS_LEFT_AT)[0]
    if medals_left != REFILL - shots:
        problems.append(f"the stored record has {medals_left} medals left; {shots} shot from {REFILL} leave "
                        f"{REFILL - shots} (keys lost?)")
    memory = file_in_memory(page)
    if memory is None:
        run.notes.append("save: the page shows no FS; the record was checked in IndexedDB only")
    elif isinstance(memory, str):
        problems.append(f"the game's save file cannot be read back in the page: {memory}")
    elif memory != record:
        problems.append("the record in IndexedDB differs from the file the game wrote")

    page.reload()
    page.wait("window.miruteka && miruteka.state === 'running' && miruteka.framesPresented > 0", 90,
              "the game running after the reload")
    again = read_stored_save(page)
    if again != record:
        problems.append("after a reload the stored record is " +
                        ("gone" if again is None else "changed"))
    memory = file_in_memory(page)
    if isinstance(memory, str):
        problems.append(f"after a reload the game's save file cannot be read: {memory}")
    elif memory is not None and memory != record:
        problems.append(f"after a reload the game's save file differs from the stored record ({len(memory)} bytes)")
    # The game took the record back: the purse goes on from where it was.
    wait_frames(page, 90, "the banner before the list")
    into_pusher_and_save(page, 1)
    try:
        again = wait_for_record(page, differing_from=record)
        medals_left = struct.unpack_from("<i", again, MEDALS_LEFT_AT)[0]
        if medals_left != REFILL - shots - 1:
            problems.append(f"after a reload and one more medal the record has {medals_left} medals left, not "
                            f"{REFILL - shots - 1}: the game did not start from the stored record")
    except Failure as e:
        problems.append(f"the save after the reload: {e}")

    for what, damaged in damaged_records(record):
        store_save(page, damaged)
        page.reload()
        try:
            page.wait("window.miruteka && miruteka.state === 'running' && miruteka.framesPresented > 30", 90,
                      f"the game starting with a damaged record ({what})")
        except Failure as e:
            problems.append(str(e))
            continue
        if what == "noise":
            # The next save replaces it whole.
            wait_frames(page, 90, "the banner before the list")
            into_pusher_and_save(page, 1)
            try:
                replaced = wait_for_record(page, differing_from=damaged)
                if len(replaced) != RECORD_SIZE:
                    problems.append(f"the save after a noise record stored {len(replaced)} bytes")
            except Failure as e:
                problems.append(f"the save after a noise record: {e}")
    # An entry with a folder's mode: the game starts, says so once, and the
    # next save stores a file's record in its place.
    store_save(page, None, mode=0o40755)
    page.reload()
    try:
        page.wait("window.miruteka && miruteka.state === 'running' && miruteka.framesPresented > 30", 90,
                  "the game starting with a folder's entry for the save")
        said = page.evaluate("document.getElementById('status').textContent")
        if "damaged" not in said:
            problems.append(f"with a folder's entry for the save the status line says {said!r}")
        wait_frames(page, 90, "the banner before the list")
        into_pusher_and_save(page, 1)
        replaced = wait_for_record(page)
        if len(replaced) != RECORD_SIZE:
            problems.append(f"the save after a folder's entry stored {len(replaced)} bytes")
    except Failure as e:
        problems.append(f"the save after a folder's entry: {e}")
    page.close()
    if problems:
        raise Failure("\n  ".join(problems))


# ---- pacing ------------------------------------------------------------------------------------

def into_game(page, card):
    """From the title at rest: down to CARD (0 the first), in, past the fade."""
    page.evaluate("document.querySelector('canvas') && document.querySelector('canvas').focus(), true")
    for _ in range(card):
        page.key("Down")
        wait_frames(page, 50, "the list moving down")
    page.key("Enter")
    wait_frames(page, 130, "the fade into the game")


def frame_counts(page):
    return page.evaluate("[miruteka.framesPresented, miruteka.framesShown, performance.now()]")


# A read-back of the canvas waits for the drawing queued before it. With no
# frame piled up behind the picture that is at most the frame being drawn;
# the PNG encoding of 640 x 480 pixels comes on top.
READ_BACK_ALLOWANCE_MS = 150


def check_pacing(run):
    browser = run.browser("pacing")
    page = browser.new_page("pacing")
    open_game(page, run.url("index.html"))
    wait_frames(page, 90, "the banner before the list")
    into_game(page, 2)  # the maze
    problems = []
    # A burst of drawing: seconds of walking and turning.
    presented0, shown0, t0 = frame_counts(page)
    page.key("Up", hold=2.0)
    page.key("Left", hold=1.0)
    read_back = page.evaluate("(() => { const t = performance.now(); document.querySelector('canvas').toDataURL();"
                              " return performance.now() - t; })()")
    presented1, shown1, t1 = frame_counts(page)
    handed, shown = presented1 - presented0, shown1 - shown0
    seconds = (t1 - t0) / 1000
    frame_ms = 1000 * seconds / max(shown, 1)
    run.notes.append(f"pacing: maze {handed / seconds:.1f} frames/s handed over, {shown / seconds:.1f} shown; "
                     f"read-back {read_back:.0f} ms (a frame: {frame_ms:.0f} ms)")
    if handed < 10:
        problems.append(f"only {handed} frames handed over in {seconds:.1f} s of the maze")
    if shown < handed - 1:
        problems.append(f"{handed} frames handed over, {shown} shown: the game runs ahead of the picture")
    if read_back > frame_ms + READ_BACK_ALLOWANCE_MS:
        problems.append(f"a read-back of the canvas took {read_back:.0f} ms, more than a frame's time "
                        f"({frame_ms:.0f} ms) and {READ_BACK_ALLOWANCE_MS} ms for the encoding: drawing piles up")
    page.close()
    if problems:
        raise Failure("\n  ".join(problems))


# ---- hidden ------------------------------------------------------------------------------------

SOUND = "(() => { const s = miruteka.sound(); return s && [s.state, s.time]; })()"


def check_hidden(run):
    browser = run.browser("hidden")
    page = browser.new_page("hidden")
    open_game(page, run.url("index.html"))
    page.key("X")  # sound starts with a key; the title does nothing with X
    page.wait(f"{SOUND} && {SOUND}[0] === 'running' && {SOUND}[1] > 0.5", 30, "the sound running")
    wait_frames(page, 60, "the title going on")
    problems = []
    page.set_window_state("minimized")
    page.wait("document.hidden", 10, "the page hidden")
    time.sleep(0.3)
    before, sound_before = frames_now(page), page.evaluate(SOUND)
    time.sleep(2)
    after, sound_after = frames_now(page), page.evaluate(SOUND)
    if after != before:
        problems.append(f"the hidden page went on: {after - before} frames in 2 s")
    if sound_after[0] != "suspended" or abs(sound_after[1] - sound_before[1]) > 0.05:
        problems.append(f"the hidden page's sound went on: {sound_before} then {sound_after}")
    page.set_window_state("normal")
    page.wait("!document.hidden", 10, "the page shown again")
    try:
        wait_frames(page, 30, "the game going on once shown")
        page.wait(f"{SOUND}[0] === 'running' && {SOUND}[1] > {sound_after[1] + 0.2}", 10, "the sound going on")
    except Failure as e:
        problems.append(str(e))
    page.close()
    if problems:
        raise Failure("\n  ".join(problems))


# ---- scaling -----------------------------------------------------------------------------------

def check_scaling(run):
    """The canvas on whole device pixels with a drawing buffer of one pixel
    for each, 4:3, at a desktop's window, a phone's and a pixel ratio of 1.5."""
    browser = run.browser("scaling")
    page = browser.new_page("scaling")
    open_game(page, run.url("index.html"))
    problems = []
    for width, height, ratio in ((1280, 800, 1), (390, 844, 1), (1280, 800, 1.5), (1920, 1080, 1)):
        page.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": ratio, "mobile": False})
        time.sleep(0.5)
        wait_frames(page, 3, "frames at the new size")
        r = page.canvas_rect()
        where = f"at {width} x {height}, pixel ratio {ratio}"
        device = [v * ratio for v in (r["x"], r["y"], r["width"], r["height"])]
        if any(abs(v - round(v)) > 0.01 for v in device):
            problems.append(f"{where} the canvas is not on whole device pixels: {r}")
        if (r["bufferWidth"], r["bufferHeight"]) != (round(device[2]), round(device[3])):
            problems.append(f"{where} the drawing buffer is {r['bufferWidth']} x {r['bufferHeight']} for "
                            f"{device[2]:g} x {device[3]:g} device pixels")
        if r["bufferWidth"] * 3 != r["bufferHeight"] * 4:
            problems.append(f"{where} the canvas is not 4:3: {r}")
        if r["x"] + r["width"] > width + 0.01 or r["y"] + r["height"] > height:
            problems.append(f"{where} the canvas reaches past the window: {r}")
        run.notes.append(f"scaling: {where}: the picture at {r['bufferWidth']} x {r['bufferHeight']} device pixels")
    # Enter on the page's focused "Full screen" button is the button's: the
    # title at rest does not take it as its choice.
    wait_frames(page, 150, "the title's list at rest")
    page.evaluate("document.getElementById('full').focus(), true")
    page.key("Enter")
    wait_frames(page, 90, "the title going on")
    page.evaluate("document.fullscreenElement ? document.exitFullscreen().then(() => true) : true")
    if page.evaluate("miruteka.scene") != 0:
        problems.append("Enter on the focused Full screen button reached the game (the title chose a game)")
    page.close()
    if problems:
        raise Failure("\n  ".join(problems))


# ---- loading -----------------------------------------------------------------------------------

# Every text the status line shows, from the document's start.
STATUS_LOG = """
window.__statusLog = [];
new MutationObserver(() => {
  const line = document.getElementById('status');
  if (line) window.__statusLog.push(line.textContent);
}).observe(document, {subtree: true, childList: true, characterData: true});
"""


def check_loading(run):
    browser = run.browser("loading")
    page = browser.new_page("loading")
    page.send("Page.addScriptToEvaluateOnNewDocument", {"source": STATUS_LOG})
    problems = []
    # Slowed down (some 20 Mbit/s), so that the download is seen in its course.
    page.send("Network.enable")
    page.send("Network.emulateNetworkConditions", {"offline": False, "latency": 20,
                                                   "downloadThroughput": 2.5e6, "uploadThroughput": 2.5e6})
    open_game(page, run.url("index.html"))
    said = page.evaluate("window.__statusLog")
    progress = page.evaluate("miruteka.progress")
    needed = sum(os.path.getsize(os.path.join(run.args.site, f))
                 for f in ("miruteka.wasm", "image.pack", "dat.pack", "font/gothic.ttf"))
    counts = [line for line in said if line.startswith("Loading... ") and " of " in line]
    if len(set(counts)) < 3:
        problems.append(f"the status line did not show the download going on: {said[:12]}")
    if not progress or progress["arrived"] != needed or progress["total"] != needed:
        problems.append(f"the progress at the first frame is {progress}, not all of the {needed} bytes needed")
    music = [path for path, _ in run.server.requests() if "/music/" in path and path.endswith(".ogg")]
    if music and "Sound_01" not in music[0]:
        problems.append(f"the first tune fetched is {music[0]}, not the title's")
    page.send("Network.emulateNetworkConditions", {"offline": False, "latency": 0, "downloadThroughput": -1,
                                                   "uploadThroughput": -1})
    # A part that cannot be loaded is named.
    page.send("Network.setBlockedURLs", {"urls": ["*dat.pack"]})
    page.reload()
    page.wait("window.miruteka && miruteka.state === 'error'", 60, "the page failing without dat.pack")
    line = page.evaluate("document.getElementById('status').textContent")
    if "dat.pack" not in line:
        problems.append(f"without dat.pack the status line says {line!r}")
    # A script that is not there: said, and no promise left unhandled.
    page.send("Network.setBlockedURLs", {"urls": []})
    page.navigate(run.url("index.html?script=/scratch/missing.script"))
    page.wait("window.miruteka && miruteka.state === 'error'", 60, "the page failing without its script")
    line = page.evaluate("document.getElementById('status').textContent")
    if "missing.script" not in line:
        problems.append(f"without its script the status line says {line!r}")
    # The blocked request's and the missing script's own console errors are
    # the ones this check made.
    run.console_errors[:] = [e for e in run.console_errors
                             if not (e.startswith("loading: log (network)") and ("dat.pack" in e or
                                                                                 "missing.script" in e))]
    page.close()
    if problems:
        raise Failure("\n  ".join(problems))


# ---- touch -------------------------------------------------------------------------------------

def scene_now(page):
    return page.evaluate("miruteka.scene")


def wait_scene(page, scene, what):
    page.wait(f"miruteka.scene === {scene}", 60, what)


def control(page, key):
    """The middle of the touch control of KEY, which must be showing."""
    rect = page.element_rect(f".pad button[data-key={key}]")
    if not rect or rect["width"] == 0:
        raise Failure(f"no touch control for {key} in scene {scene_now(page)}")
    return rect["x"] + rect["width"] / 2, rect["y"] + rect["height"] / 2


def overlaps(a, b):
    return a["x"] < b["x"] + b["width"] and b["x"] < a["x"] + a["width"] and \
        a["y"] < b["y"] + b["height"] and b["y"] < a["y"] + a["height"]


def check_controls_placed(page, problems, where):
    canvas = page.canvas_rect()
    for pad in ("#pad-move", "#pad-act"):
        for i in range(page.evaluate(f"document.querySelectorAll('{pad} button').length")):
            rect = page.element_rect(f"{pad} button:nth-child({i + 1})")
            if overlaps(rect, canvas):
                problems.append(f"{where}: a touch control of {pad} lies over the picture ({rect} over {canvas})")


def swipe_on_picture(page, up):
    """A finger drawn up (the next card) or down (the card before) over the picture."""
    r = page.canvas_rect()
    x, top, bottom = r["x"] + r["width"] * 0.7, r["y"] + r["height"] * 0.25, r["y"] + r["height"] * 0.75
    ys = [bottom, (top + bottom) / 2, top] if up else [top, (top + bottom) / 2, bottom]
    page.touch([(x, y) for y in ys])
    wait_frames(page, 60, "the list moving")


def tap_on_picture(page, px, py):
    """A tap at picture pixel (PX, PY)."""
    r = page.canvas_rect()
    page.touch([(r["x"] + (px + 0.5) * r["width"] / 640, r["y"] + (py + 0.5) * r["height"] / 480)])


def enter_by_touch(page, card, scene):
    """From the title at rest on the first card: swipes to CARD, a tap on it, the game."""
    for _ in range(card):
        swipe_on_picture(page, up=True)
    tap_on_picture(page, 170, 300)  # the card at rest
    wait_scene(page, scene, f"scene {scene} entered by touch")
    wait_frames(page, 100, "the fade into the game")


def leave_by_touch(page):
    x, y = control(page, "Space")
    page.touch([(x, y)])
    wait_scene(page, 0, "the title again after Space by touch")
    wait_frames(page, 150, "the banner before the list")


def check_touch(run):
    # The browser's own rule on sound: it starts only on a user's gesture.
    browser = run.browser("touch", drop_flags=("--autoplay-policy=no-user-gesture-required",))
    page = browser.new_page("touch", 390, 844)
    page.use_touch(390, 844)
    open_game(page, run.url("index.html"))
    problems = []
    wait_frames(page, 90, "the banner before the list")
    # The first tap starts the sound (above the first card: Up, which does nothing there).
    tap_on_picture(page, 320, 60)
    try:
        page.wait("miruteka.sound() && miruteka.sound().state === 'running'", 10, "the sound after the first tap")
    except Failure as e:
        problems.append(str(e))
    # Portrait: the controls below the picture, never over it.
    canvas = page.canvas_rect()
    below = page.element_rect("#pad-move")
    if below["y"] < canvas["y"] + canvas["height"] - 0.5:
        problems.append(f"in portrait the controls are not below the picture: {below} beside {canvas}")
    check_controls_placed(page, problems, "portrait title")

    # The maze: two swipes, a tap on the card, walking by holding Up.
    enter_by_touch(page, 2, 3)
    check_controls_placed(page, problems, "portrait maze")
    before = page.screenshot(page.canvas_rect())
    x, y = control(page, "Up")
    page.touch([(x, y)], hold=1.5)
    wait_frames(page, 5, "the walk")
    if page.screenshot(page.canvas_rect()) == before:
        problems.append("holding the Up control did not move the maze's view")
    leave_by_touch(page)

    # The train: three swipes; Up, then Space.
    enter_by_touch(page, 3, 4)
    x, y = control(page, "Up")
    page.touch([(x, y)])
    wait_frames(page, 30, "the train starting")
    leave_by_touch(page)

    # Landscape: the controls beside the picture.
    page.use_touch(844, 390)
    time.sleep(0.5)
    canvas = page.canvas_rect()
    move, act = page.element_rect("#pad-move"), page.element_rect("#pad-act")
    if not (move["x"] + move["width"] <= canvas["x"] + 0.5 and act["x"] >= canvas["x"] + canvas["width"] - 0.5):
        problems.append(f"in landscape the controls are not beside the picture: {move}, {act}, {canvas}")
    check_controls_placed(page, problems, "landscape title")

    # The pusher: four swipes, three medals shot with Z, Space saves and leaves.
    enter_by_touch(page, 4, 5)
    shots = 3
    for _ in range(shots):
        x, y = control(page, "Z")
        page.touch([(x, y)])
        wait_frames(page, 12, "a medal shot")
    leave_by_touch(page)
    record = wait_for_record(page)
    medals_left = struct.unpack_from("<i", record, MEDALS_LEFT_AT)[0]
    if medals_left != REFILL - shots:
        problems.append(f"after {shots} medals shot by touch the record has {medals_left} left, not {REFILL - shots}")
    page.close()
    if problems:
        raise Failure("\n  ".join(problems))


# ---- elsewhere ---------------------------------------------------------------------------------

def check_elsewhere(run):
    browser = run.browser("elsewhere")
    first = browser.new_page("first tab")
    open_game(first, run.url("index.html"))
    record = read_stored_save(first)
    second = browser.new_page("second tab")
    second.navigate(run.url("index.html"))
    second.wait("window.miruteka && miruteka.state === 'elsewhere'", 60, "the second tab saying 'elsewhere'")
    problems = []
    time.sleep(1)
    if second.evaluate("miruteka.framesPresented") != 0 or second.evaluate("miruteka.firstFrameAt") is not None:
        problems.append("the second tab presented frames")
    if second.evaluate("miruteka.state") != "elsewhere":
        problems.append(f"the second tab went on to {second.evaluate('miruteka.state')!r}")
    before = frames_now(first)
    time.sleep(1)
    if first.evaluate("miruteka.state") != "running" or frames_now(first) <= before:
        problems.append(f"the first tab stopped beside the second: {first.state()}")
    if read_stored_save(second) != record:
        problems.append("the second tab changed the stored record")
    # The lock goes with the first tab's process, a moment after it closes:
    # the second tab, reloaded, runs the game within a few tries.
    first.close()
    end = time.monotonic() + 60
    while True:
        second.reload()
        state = second.wait("window.miruteka && miruteka.state !== 'loading' && miruteka.state", 90,
                            "the second tab, reloaded, past loading")
        if state == "running" or time.monotonic() > end:
            break
        time.sleep(1)
    if state != "running":
        problems.append(f"the second tab, reloaded after the first closed, says {state!r}, not 'running'")
    second.close()
    if problems:
        raise Failure("\n  ".join(problems))


CHECKS = [
    ("pictures", check_pictures),
    ("traces", check_traces),
    ("pacing", check_pacing),
    ("hidden", check_hidden),
    ("touch", check_touch),
    ("loading", check_loading),
    ("scaling", check_scaling),
    ("save", check_save),
    ("elsewhere", check_elsewhere),
]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--site", required=True)
    parser.add_argument("--replay", help="miruteka-replay (the pictures check)")
    parser.add_argument("--game", help="the packed game folder (the pictures check)")
    parser.add_argument("--golden", default=os.path.join(here, "..", "golden"))
    parser.add_argument("--keep", help="write the pictures and their differences here")
    parser.add_argument("checks", nargs="*", metavar="CHECK")
    args = parser.parse_args()
    unknown = set(args.checks) - {name for name, _ in CHECKS}
    if unknown:
        parser.error(f"no check {', '.join(sorted(unknown))} (there are: {', '.join(n for n, _ in CHECKS)})")
    if not os.path.isfile(os.path.join(args.site, "index.html")):
        print(f"browser_test: SKIPPED: no page in {args.site} (scripts/build-web builds it)")
        return SKIPPED
    if "pictures" in (args.checks or ["pictures"]) and not (args.replay and args.game):
        parser.error("the pictures check needs --replay and --game")
    for name in ("site", "replay", "game", "golden", "keep"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))

    work = tempfile.mkdtemp(prefix="browser-test-")
    run = Run(args, work)
    failed = []
    try:
        for name, check in CHECKS:
            if args.checks and name not in args.checks:
                continue
            start = time.monotonic()
            try:
                check(run)
                print(f"ok     {name} ({time.monotonic() - start:.1f} s)", flush=True)
            except Failure as e:
                failed.append(name)
                print(f"FAILED {name} ({time.monotonic() - start:.1f} s):\n  {e}", flush=True)
            except Exception:
                failed.append(name)
                print(f"FAILED {name}: {traceback.format_exc()}", flush=True)
    finally:
        run.close()
    for note in run.notes:
        print(f"  note: {note}")
    if run.console_errors:
        failed.append("console")
        print(f"FAILED console: {len(run.console_errors)} errors:")
        for line in run.console_errors[:30]:
            print(f"  {line}")
    else:
        print("ok     console (no errors)")
    if failed and run.console_warnings:
        print(f"Console warnings ({len(run.console_warnings)}):")
        for line in run.console_warnings[:30]:
            print(f"  {line}")
    if failed:
        for log in sorted(os.listdir(work)):
            if log.endswith(".log") and os.path.getsize(os.path.join(work, log)):
                with open(os.path.join(work, log), errors="replace") as f:
                    tail = f.read()[-1500:]
                print(f"--- {log} (end) ---\n{tail}")
    shutil.rmtree(work, ignore_errors=True)
    print("browser_test: " + ("FAILED: " + ", ".join(failed) if failed else "all passed"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
