#!/usr/bin/python3
"""The Windows build under Wine: the real programs in their own Wine prefix,
on the test's own X server (tests/support/private-world with
MIRUTEKA_TEST_X=1).

  wine_test.py --win DIR --replay BIN --golden DIR [--installer FILE] [--keep DIR] CHECK

Checks:
  window      the first frame miruteka.exe draws in its window (a recording
              of the title's first frame, played with --replay and kept with
              --final-picture) and the title at rest in a live run (taken
              from the X screen with xwd) match the Linux build's pictures of
              the same frames within the browser test's tolerance; keys
              from xdotool reach the program (Down, then Enter opens the
              second game); Esc quits with status 0; the live run's
              recording replays on Linux to the trace the run wrote
  save        for a user whose name (and so profile folder) is Japanese,
              the zip's folder (in a folder with a Japanese name) and the
              installed layout (the program, its data in data\ beside it):
              a pusher visit writes the save where the README promises it
              (dat\ in the zip's folder; %APPDATA%\Miruteka installed), the
              next start reads it back (the record it starts with is the
              file's), and a second copy is refused while the first runs; a
              link at the save's name out of the folder leaves its target
              alone
  recordings  a recording made on Linux replays under Wine (the replay
              runner and the program in its window) to the Linux trace, and
              one made under Wine replays on Linux to the Wine trace
  installer   the installer installs silently (/S) into the prefix, the
              installed game starts and Esc quits it, its save goes where
              the README promises, and the uninstaller (/S) removes the
              program and keeps the save

Exits 77 (skipped) when what the check runs has not been built. Run it with
Debian's python3 (/usr/bin/python3), which has python3-pil.
"""
import argparse
import glob
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import traceback
import zlib

from PIL import Image

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from picture_match import MAX_SHARE, PIXEL_TOLERANCE, compare  # noqa: E402

SKIPPED = 77
HERE = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.path.join(HERE, "wine-run")
CAPTION = "ミルテカ　バージョン：１．４"

# A Japanese account: Wine names the profile folder after $USER.
JAPANESE_USER = "ミルテカ利用者"
JAPANESE_FOLDER = "ゲーム"

# The save record: 49700 bytes.
RECORD_SIZE = 49700

# The folder a Windows player's save and the program's cache go in, under
# %APPDATA% and %LOCALAPPDATA% (the README).
APP_FOLDER = "Miruteka"


class Failure(Exception):
    pass


class Skipped(Exception):
    pass


# ---- pictures ------------------------------------------------------------------------------------

def compare_pictures(reference, picture):
    """(share of pixels beyond the tolerance, largest difference, the difference picture)."""
    a = reference.convert("RGB")
    b = picture.convert("RGB")
    if a.size != b.size:
        raise Failure(f"the picture is {b.size[0]} x {b.size[1]}, the Linux one {a.size[0]} x {a.size[1]}")
    return compare(a, b)


def xwd_picture(window):
    """The window's content on the X screen, as xwd dumps it (32 bits a pixel)."""
    dump = subprocess.run(["xwd", "-silent", "-id", window], capture_output=True, timeout=30).stdout
    if len(dump) < 100:
        raise Failure(f"xwd took nothing from window {window}")
    header = struct.unpack(">25I", dump[:100])
    header_size, width, height = header[0], header[4], header[5]
    byte_order, bits_per_pixel, bytes_per_line, colours = header[7], header[11], header[12], header[19]
    if bits_per_pixel != 32:
        raise Failure(f"xwd gave {bits_per_pixel} bits a pixel")
    start = header_size + 12 * colours
    raw = dump[start:start + bytes_per_line * height]
    return Image.frombytes("RGB", (width, height), raw, "raw", "XRGB" if byte_order else "BGRX", bytes_per_line)


class Pictures:
    """Compares pictures and keeps the ones that differ (or all, with --keep)."""

    def __init__(self, keep):
        self.keep = keep
        self.notes = []
        self.problems = []

    def check(self, name, reference, picture):
        share, largest, difference = compare_pictures(reference, picture)
        self.notes.append(f"{name}: {share * 100:.3f} % of pixels beyond {PIXEL_TOLERANCE}, largest difference {largest}")
        if share > MAX_SHARE or self.keep:
            folder = self.keep or tempfile.mkdtemp(prefix="wine-test-pictures-")
            os.makedirs(folder, exist_ok=True)
            for suffix, image in (("linux", reference), ("windows", picture), ("difference", difference)):
                image.save(os.path.join(folder, f"{name}-{suffix}.png"))
            self.notes.append(f"{name}: pictures kept in {folder}")
        if share > MAX_SHARE:
            self.problems.append(f"{name}: {share * 100:.2f} % of the pixels differ from the Linux picture by more "
                                 f"than {PIXEL_TOLERANCE} (at most {MAX_SHARE * 100:g} % may); largest {largest}")


# ---- recordings ----------------------------------------------------------------------------------

def varint(data, at):
    value, shift = 0, 0
    while True:
        if at >= len(data):
            raise IndexError
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return value, at


def recording_records(data):
    """The whole records of a recording, (kind, payload) each; a cut-short tail is left out."""
    if not data.startswith(b"MIRUREC\n"):
        return []
    records, at = [], 8
    while at < len(data):
        try:
            kind = data[at]
            length, body = varint(data, at + 1)
        except IndexError:
            break
        end = body + length + 4
        if end > len(data):
            break
        crc = struct.unpack("<I", data[end - 4:end])[0]
        if zlib.crc32(data[at:body + length]) != crc:
            break
        records.append((chr(kind), data[body:body + length]))
        at = end
    return records


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


def frames_recorded(path):
    return sum(1 for kind, _ in recording_records(read_bytes(path)) if kind == "F")


def save_record_of(path):
    """The save record a recorded run started with (b"" when it started with none)."""
    for kind, payload in recording_records(read_bytes(path)):
        if kind == "S":
            size, at = varint(payload, 0)
            record = zlib.decompress(payload[at:]) if size else b""
            if len(record) != size:
                raise Failure(f"{path}: the save record says {size} bytes and holds {len(record)}")
            return record
    raise Failure(f"{path} holds no save record")


def read_lines(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read().splitlines()


def same_trace(name, got_path, want_path):
    got, want = read_lines(got_path), read_lines(want_path)
    if got == want:
        return None
    first = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
    return (f"{name}: the traces differ at line {first + 1} ({len(got)} and {len(want)} lines): "
            f"{got[first] if first < len(got) else '(none)'!r} and {want[first] if first < len(want) else '(none)'!r}")


# ---- Wine ----------------------------------------------------------------------------------------

STARTED = []  # every program started, ended at the latest when the check ends


class Wine:
    """A Wine prefix of the test's own ($HOME/wine, made by wine-run) for one user."""

    def __init__(self, work, user=None):
        self.work = work
        # Wine takes file names and the command line in the locale's
        # character set: UTF-8, as a Debian desktop has it (under "C" a
        # folder with a Japanese name cannot even be the working folder).
        self.env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        if user:
            self.env["USER"] = self.env["LOGNAME"] = user
        self.prefix = os.path.join(os.environ["HOME"], "wine")
        self.env["WINEPREFIX"] = self.prefix  # wine-run's, for wineserver
        self.drive_c = os.path.join(self.prefix, "drive_c")
        started = time.monotonic()
        done = self.run(["cmd", "/c", "echo %USERPROFILE%"], timeout=600)
        self.boot_seconds = time.monotonic() - started
        if done.returncode != 0:
            raise Failure(f"the Wine prefix was not made: {done.stderr[-800:]}")
        users = [u for u in os.listdir(os.path.join(self.drive_c, "users")) if u != "Public"]
        if len(users) != 1:
            raise Failure(f"the prefix has the profile folders {users}")
        self.profile = os.path.join(self.drive_c, "users", users[0])
        if user and users[0] != user:
            raise Failure(f"the profile folder is {users[0]!r}, not {user!r}")

    def unix(self, *windows_parts):
        """The unix path of C:\\PARTS..."""
        return os.path.join(self.drive_c, *windows_parts)

    def windows_path(self, unix_path):
        """The Windows name of a unix path under drive_c (C:\\...), else through Z:."""
        relative = os.path.relpath(unix_path, self.drive_c)
        if not relative.startswith(".."):
            return "C:\\" + relative.replace("/", "\\")
        return "Z:" + os.path.abspath(unix_path).replace("/", "\\")

    def appdata(self):
        return os.path.join(self.profile, "AppData", "Roaming")

    def local_appdata(self):
        return os.path.join(self.profile, "AppData", "Local")

    def run(self, command, cwd=None, timeout=300):
        return subprocess.run([WINE_RUN] + command, cwd=cwd or self.work, env=self.env, capture_output=True,
                              text=True, errors="replace", timeout=timeout)

    def start(self, command, cwd, log):
        out = open(log, "wb")
        process = subprocess.Popen([WINE_RUN] + command, cwd=cwd, env=self.env, stdout=out, stderr=subprocess.STDOUT)
        process.log = log
        STARTED.append(process)
        return process


def log_of(process):
    with open(process.log, encoding="utf-8", errors="replace") as f:
        return f.read()[-1500:]


def wait_for(what, condition, timeout, process=None):
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if process is not None and process.poll() is not None:
            raise Failure(f"the program ended ({process.returncode}) while waiting for {what}:\n{log_of(process)}")
        if time.monotonic() > end:
            raise Failure(f"no {what} within {timeout} s" + (f":\n{log_of(process)}" if process else ""))
        time.sleep(0.1)


def game_window():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], capture_output=True,
                           text=True).stdout.split()
    for window in found:
        name = subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True).stdout
        if name.rstrip("\n") == CAPTION:
            return window
    return None


def press(window, key):
    subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", key], capture_output=True, timeout=30)


def wait_frames(recording, count, what, process, timeout=180):
    """Waits until COUNT more frames are in the live run's recording."""
    target = frames_recorded(recording) + count
    wait_for(f"{what} ({count} frames)", lambda: frames_recorded(recording) >= target, timeout, process)


def wait_exit(process, what, timeout=60):
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure(f"{what}: the program did not end within {timeout} s:\n{log_of(process)}")


def copy_game(source, target):
    shutil.copytree(source, target)
    return target


def linux_replay(args, game, *arguments, timeout=600):
    done = subprocess.run([args.replay, *arguments], cwd=game, capture_output=True, text=True, errors="replace",
                          timeout=timeout)
    if done.returncode != 0:
        raise Failure(f"miruteka-replay {' '.join(arguments)}: status {done.returncode}: {done.stderr[-800:]}")
    return done


# ---- checks --------------------------------------------------------------------------------------

def check_window(args, work, notes):
    wine = Wine(work)
    notes.append(f"Wine prefix made in {wine.boot_seconds:.1f} s")
    game = copy_game(args.win, wine.unix("Games", "Miruteka"))
    linux_game = copy_game(args.win, os.path.join(work, "linux-game"))
    exe = wine.windows_path(os.path.join(game, "miruteka.exe"))
    out = wine.unix("out")
    os.makedirs(out)
    pictures = Pictures(args.keep)

    # The Linux pictures: the title's first frame and the title at rest.
    script = os.path.join(work, "title.script")
    with open(script, "w") as f:
        f.write("1 shot\n150 shot\n")
    shots = os.path.join(work, "shots")
    os.makedirs(shots)
    linux_replay(args, linux_game, script, "--frames", "150", "--shots", shots)
    first_linux = Image.open(os.path.join(shots, "frame_00001.png"))
    rest_linux = Image.open(os.path.join(shots, "frame_00150.png"))

    # The first frame in the window: a recording that ends after it, played
    # by the program; --final-picture keeps the picture its window showed.
    first_rec = os.path.join(out, "first.rec")
    linux_replay(args, linux_game, script, "--frames", "1", "--no-render", "--record", first_rec)
    first_png = os.path.join(out, "first.png")
    process = wine.start([exe, "--replay", wine.windows_path(first_rec), "--final-picture",
                          wine.windows_path(first_png)], game, os.path.join(work, "first.log"))
    status = wait_exit(process, "the replay of the first frame", 120)
    if status != 0 or not os.path.isfile(first_png):
        raise Failure(f"the replay of the first frame: status {status}, picture written: "
                      f"{os.path.isfile(first_png)}:\n{log_of(process)}")
    pictures.check("first-frame", first_linux, Image.open(first_png))

    # A live run: the title at rest on the X screen, then Down and Enter
    # into the second game, and Esc.
    live_rec, live_trace = os.path.join(out, "live.rec"), os.path.join(out, "live.trace")
    started = time.monotonic()
    process = wine.start([exe, "--record", wine.windows_path(live_rec), "--trace", wine.windows_path(live_trace)],
                         game, os.path.join(work, "live.log"))
    window = wait_for("game window", game_window, 120, process)
    notes.append(f"live run: window after {time.monotonic() - started:.1f} s")
    wait_for("first recorded frame", lambda: frames_recorded(live_rec) >= 2, 120, process)
    wait_frames(live_rec, 160, "the title coming to rest", process)
    geometry = subprocess.run(["xdotool", "getwindowgeometry", window], capture_output=True, text=True).stdout
    rest = xwd_picture(window)
    if rest.size != (640, 480):
        pictures.problems.append(f"the window is {rest.size[0]} x {rest.size[1]} pixels, not 640 x 480 ({geometry})")
    else:
        pictures.check("title-at-rest", rest_linux, rest)
    press(window, "Down")
    wait_frames(live_rec, 50, "the list moving down", process)
    press(window, "Return")
    wait_frames(live_rec, 130, "the fade into the game", process)
    in_game = xwd_picture(window)
    press(window, "Escape")
    quit_at = time.monotonic()
    status = wait_exit(process, "Esc", 30)
    notes.append(f"live run: Esc ended it in {time.monotonic() - quit_at:.1f} s")
    if status != 0:
        raise Failure(f"after Esc the program ended with status {status}:\n{log_of(process)}")
    if in_game.size == rest.size and compare_pictures(rest, in_game)[0] <= MAX_SHARE:
        pictures.problems.append("after Down and Enter the window shows the title as before")

    # What the keys did, as the run's trace has it: the keys read down, then
    # the second game, the forked road, drawn.
    trace = read_lines(live_trace)
    downs = {code: next((i for i, line in enumerate(trace) if line.startswith("readAllKeys") and
                         code in line.split()[1:]), None) for code in ("208", "28", "1")}
    if None in downs.values() or not downs["208"] < downs["28"] < downs["1"]:
        pictures.problems.append(f"the trace does not read Down, then Enter, then Esc (first at lines {downs})")
    else:
        # The second card is the forked road: its background is drawn.
        road = [i for i, line in enumerate(trace[downs["28"]:downs["1"]]) if "wakaremitiBackImage" in line]
        if not road:
            pictures.problems.append("between Enter and Esc the trace draws no forked road: the game did not open")
        else:
            notes.append(f"the forked road drawn {len(road)} times between Enter and Esc")

    # The Windows recording on Linux: the trace the run wrote.
    linux_trace = os.path.join(work, "live-on-linux.trace")
    linux_replay(args, linux_game, live_rec, "--no-render", "--trace", linux_trace)
    problem = same_trace("the live Windows run replayed on Linux", linux_trace, live_trace)
    if problem:
        pictures.problems.append(problem)
    notes.extend(pictures.notes)
    if pictures.problems:
        raise Failure("\n  ".join(pictures.problems))


def into_pusher_and_save(window, recording, process, shots):
    """From the title at rest: down to the fifth card (the pusher), in, SHOTS medals shot, Space (saves and leaves)."""
    for _ in range(4):
        press(window, "Down")
        wait_frames(recording, 50, "the list moving down", process)
    press(window, "Return")
    wait_frames(recording, 130, "the fade into the pusher", process)
    for _ in range(shots):
        press(window, "z")
        wait_frames(recording, 12, "a medal shot", process)
    press(window, "space")
    wait_frames(recording, 60, "the way back to the title", process)


def installed_layout(source, target):
    """The game as the installer lays it out: the program, and its data in data\\ beside it."""
    os.makedirs(os.path.join(target, "data"))
    for name in os.listdir(source):
        if name == "miruteka.exe":
            shutil.copy(os.path.join(source, name), target)
        elif os.path.isdir(os.path.join(source, name)):
            shutil.copytree(os.path.join(source, name), os.path.join(target, "data", name))
        else:
            shutil.copy(os.path.join(source, name), os.path.join(target, "data"))
    return target


def save_places(wine, game):
    """(where the README puts the save of the game in GAME, where it must not be): dat\\ in the
    folder of a program that has the game beside it (the zip's), else %APPDATA%\\Miruteka."""
    portable = os.path.join(game, "dat", "Savedata.dat")
    roaming = os.path.join(wine.appdata(), APP_FOLDER, "Savedata.dat")
    return (portable, roaming) if os.path.exists(os.path.join(game, "image.pack")) else (roaming, portable)


def refuses_second_copy(wine, exe, game, first, work, name, notes, problems):
    """A second copy started while FIRST runs ends at once with a line saying why; FIRST goes on."""
    for attempt in (1, 2):
        started = time.monotonic()
        second = wine.start([exe], game, os.path.join(work, f"{name}-second-{attempt}.log"))
        status = wait_exit(second, "the second copy", 60)
        notes.append(f"{name}: the second copy ended with status {status} after {time.monotonic() - started:.1f} s")
        # Wine itself now and then ends a program it is starting at once,
        # with status 1 and not a word; the game has not run then, so it is
        # started once more.
        if not (status == 1 and not log_of(second) and time.monotonic() - started < 1):
            break
    why = "another copy of the game is already running"
    told = why in log_of(second) or any(why in read_bytes(p).decode("utf-8", "replace")
                                        for p in glob.glob(os.path.join(wine.local_appdata(), APP_FOLDER, "*.log")))
    if status == 0 or not told:
        problems.append(f"{name}: a second copy was not refused (status {status}), or did not say why:\n"
                        f"{log_of(second)}")
    if first.poll() is not None:
        raise Failure(f"{name}: the first copy ended beside the second ({first.returncode}):\n{log_of(first)}")


def check_save(args, work, notes):
    wine = Wine(work, JAPANESE_USER)
    notes.append(f"Wine prefix for {JAPANESE_USER} made in {wine.boot_seconds:.1f} s")
    out = os.path.join(wine.profile, JAPANESE_FOLDER + "の記録")
    os.makedirs(out)
    problems = []
    # The zip unpacked in a folder with a Japanese name; the installed game.
    layouts = [("zip", copy_game(args.win, os.path.join(wine.profile, "Desktop", JAPANESE_FOLDER, "Miruteka"))),
               ("installed", installed_layout(args.win, wine.unix("Program Files", "Miruteka")))]
    for name, game in layouts:
        exe = wine.windows_path(os.path.join(game, "miruteka.exe"))
        save, elsewhere = save_places(wine, game)
        outside = None
        if name == "zip":
            # A link at the save's name, out of the folder to a file of
            # another account: Wine shows it as a plain file; the save goes
            # in its place and the file it led to is left as it was.
            outside = os.path.join(work, "someone-elses")
            with open(outside, "wb") as f:
                f.write(b"not the game's")
            os.chown(outside, 65534, 65534)
            os.makedirs(os.path.dirname(save), exist_ok=True)
            os.symlink(outside, save)

        first_rec = os.path.join(out, f"{name}の一回目.rec")
        first = wine.start([exe, "--record", wine.windows_path(first_rec)], game, os.path.join(work, name + ".log"))
        window = wait_for("game window", game_window, 120, first)
        wait_for("first recorded frame", lambda: frames_recorded(first_rec) >= 2, 120, first)
        wait_frames(first_rec, 160, "the title coming to rest", first)
        refuses_second_copy(wine, exe, game, first, work, name, notes, problems)

        into_pusher_and_save(window, first_rec, first, 5)
        press(window, "Escape")
        status = wait_exit(first, "Esc", 30)
        if status != 0:
            problems.append(f"{name}: the first run ended with status {status}:\n{log_of(first)}")
        started_with = save_record_of(first_rec)
        if outside and os.path.islink(save):
            problems.append(f"{name}: the save was not put in the link's place at {save}")
        if outside and read_bytes(outside) != b"not the game's":
            problems.append(f"{name}: the file the link at the save's name led to was written")
        written = read_bytes(save)
        if len(written) != RECORD_SIZE:
            problems.append(f"{name}: no save of {RECORD_SIZE} bytes at {wine.windows_path(save)} "
                            f"({len(written)} bytes)")
            continue
        notes.append(f"{name}: the save is {wine.windows_path(save)}")
        if os.path.exists(elsewhere):
            problems.append(f"{name}: a save was written at {wine.windows_path(elsewhere)} too")
        if started_with == written:
            problems.append(f"{name}: the pusher visit left the save record as the run started with it")

        # The next start reads it: the record it starts with is the file's.
        next_rec = os.path.join(out, f"{name}の二回目.rec")
        again = wine.start([exe, "--record", wine.windows_path(next_rec)], game,
                           os.path.join(work, name + "-again.log"))
        window = wait_for("game window", game_window, 120, again)
        wait_frames(next_rec, 30, "the title", again)
        press(window, "Escape")
        status = wait_exit(again, "Esc", 30)
        if status != 0:
            problems.append(f"{name}: the next start ended with status {status}:\n{log_of(again)}")
        if save_record_of(next_rec) != written:
            problems.append(f"{name}: the next start did not start with the record the first run saved")
    if problems:
        raise Failure("\n  ".join(problems))


def check_recordings(args, work, notes):
    wine = Wine(work)
    notes.append(f"Wine prefix made in {wine.boot_seconds:.1f} s")
    game = copy_game(args.win, wine.unix("Games", "Miruteka"))
    out = wine.unix("out")
    os.makedirs(out)
    exe = wine.windows_path(os.path.join(game, "miruteka.exe"))
    runner = wine.windows_path(os.path.join(os.path.dirname(args.win), "miruteka-replay.exe"))
    problems = []
    # The title's list into the pusher, and the maze walked to its goal:
    # the random generator, the 3D games' floats, the clock.
    for name in ("title-list", "maze-to-goal"):
        script = os.path.join(args.golden, name + ".script")
        options = []
        with open(script) as f:
            for line in f:
                if line.startswith("# args:"):
                    options = line[len("# args:"):].split()
        # Linux to Windows (each scripted run on a fresh copy: a run may save).
        linux_game = copy_game(args.win, os.path.join(work, name + "-linux-game"))
        linux_rec, linux_trace = os.path.join(out, name + "-linux.rec"), os.path.join(work, name + "-linux.trace")
        linux_replay(args, linux_game, script, *options, "--no-render", "--record", linux_rec, "--trace", linux_trace)
        wine_trace = os.path.join(out, name + "-runner.trace")
        done = wine.run([runner, wine.windows_path(linux_rec), "--no-render", "--trace", wine.windows_path(wine_trace)],
                        cwd=game, timeout=900)
        if done.returncode != 0:
            problems.append(f"{name}: miruteka-replay.exe on the Linux recording: status {done.returncode}: "
                            f"{done.stderr[-500:]}")
        else:
            problems.append(same_trace(f"{name}: the Linux recording through miruteka-replay.exe", wine_trace,
                                       linux_trace))
        if name == "title-list":
            # The program in its window, at full speed (Tab).
            window_trace = os.path.join(out, name + "-window.trace")
            process = wine.start([exe, "--replay", wine.windows_path(linux_rec), "--trace",
                                  wine.windows_path(window_trace)], game, os.path.join(work, name + "-window.log"))
            status = wait_exit(process, f"{name}: the program replaying the Linux recording", 300)
            if status != 0:
                problems.append(f"{name}: miruteka.exe --replay ended with status {status}:\n{log_of(process)}")
            else:
                problems.append(same_trace(f"{name}: the Linux recording through miruteka.exe --replay",
                                           window_trace, linux_trace))
        # Windows to Linux.
        win_rec, win_trace = os.path.join(out, name + "-windows.rec"), os.path.join(out, name + "-windows.trace")
        scratch = copy_game(game, wine.unix("Games", name))
        copied_script = os.path.join(out, name + ".script")
        shutil.copy(script, copied_script)
        done = wine.run([runner, wine.windows_path(copied_script), *options, "--no-render", "--record",
                         wine.windows_path(win_rec), "--trace", wine.windows_path(win_trace)], cwd=scratch, timeout=900)
        if done.returncode != 0:
            problems.append(f"{name}: miruteka-replay.exe recording: status {done.returncode}: {done.stderr[-500:]}")
            continue
        back = os.path.join(work, name + "-windows-on-linux.trace")
        linux_replay(args, linux_game, win_rec, "--no-render", "--trace", back)
        problems.append(same_trace(f"{name}: the Windows recording on Linux", back, win_trace))
        if read_bytes(win_trace) != read_bytes(linux_trace):
            problems.append(f"{name}: the scripted run's trace under Wine differs from Linux's")
    problems = [p for p in problems if p]
    if problems:
        raise Failure("\n  ".join(problems))


def wait_gone(paths, timeout):
    """Waits until none of PATHS exists; the ones left."""
    end = time.monotonic() + timeout
    while any(os.path.lexists(p) for p in paths) and time.monotonic() < end:
        time.sleep(0.2)
    return [p for p in paths if os.path.lexists(p)]


def check_installer(args, work, notes):
    installers = sorted(glob.glob(args.installer or ""))
    if not installers:
        raise Skipped(f"no installer {args.installer} (scripts/build-windows makes it)")
    wine = Wine(work, JAPANESE_USER)
    notes.append(f"Wine prefix for {JAPANESE_USER} made in {wine.boot_seconds:.1f} s")
    setup = shutil.copy(installers[-1], wine.unix("users", "Public"))
    out = wine.unix("out")
    os.makedirs(out)
    problems = []

    # Silently, for this user: the program in %LOCALAPPDATA%\Programs\Miruteka,
    # its Start menu entry and its entry among the installed programs.
    started = time.monotonic()
    done = wine.run([wine.windows_path(setup), "/S"], timeout=600)
    notes.append(f"setup.exe /S: status {done.returncode} after {time.monotonic() - started:.1f} s")
    folder = os.path.join(wine.local_appdata(), "Programs", "Miruteka")
    program = os.path.join(folder, "miruteka.exe")
    uninstaller = os.path.join(folder, "Uninstall.exe")
    shortcut = os.path.join(wine.appdata(), "Microsoft", "Windows", "Start Menu", "Programs", "Miruteka.lnk")
    key = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Miruteka"
    missing = [p for p in (program, uninstaller, shortcut, os.path.join(folder, "data", "image.pack")) if not
               os.path.isfile(p)]
    if done.returncode != 0 or missing:
        raise Failure(f"setup.exe /S: status {done.returncode}; missing: {[wine.windows_path(p) for p in missing]}"
                      f"\n{done.stderr[-800:]}")
    if wine.run(["reg", "query", key]).returncode != 0:
        problems.append(f"no {key} among the installed programs")

    # The installed game, started from elsewhere (the profile folder), as
    # from the Start menu: a pusher visit saves in %APPDATA%\Miruteka.
    recording = os.path.join(out, "installed.rec")
    process = wine.start([wine.windows_path(program), "--record", wine.windows_path(recording)], wine.profile,
                         os.path.join(work, "installed.log"))
    window = wait_for("game window", game_window, 120, process)
    wait_for("first recorded frame", lambda: frames_recorded(recording) >= 2, 120, process)
    wait_frames(recording, 160, "the title coming to rest", process)
    into_pusher_and_save(window, recording, process, 3)
    press(window, "Escape")
    status = wait_exit(process, "Esc", 30)
    if status != 0:
        problems.append(f"the installed game ended with status {status} after Esc:\n{log_of(process)}")
    save = os.path.join(wine.appdata(), APP_FOLDER, "Savedata.dat")
    saved = read_bytes(save)
    if len(saved) != RECORD_SIZE:
        raise Failure(f"the installed game left no save of {RECORD_SIZE} bytes at {wine.windows_path(save)} "
                      f"({len(saved)} bytes)\n  " + "\n  ".join(problems))

    # Silently away: the program, its entries and its cache; the save stays.
    started = time.monotonic()
    done = wine.run([wine.windows_path(uninstaller), "/S"], cwd=wine.profile, timeout=600)
    # The uninstaller goes on from a copy of itself in the temporary folder.
    left = wait_gone([program, uninstaller, shortcut, folder, os.path.join(wine.local_appdata(), APP_FOLDER)], 120)
    notes.append(f"Uninstall.exe /S: status {done.returncode}, done after {time.monotonic() - started:.1f} s")
    if done.returncode != 0 or left:
        problems.append(f"Uninstall.exe /S: status {done.returncode}; left: {[wine.windows_path(p) for p in left]}")
    if wine.run(["reg", "query", key]).returncode == 0:
        problems.append(f"{key} is still among the installed programs")
    if read_bytes(save) != saved:
        problems.append(f"the uninstaller did not keep the save {wine.windows_path(save)} as it was")
    if problems:
        raise Failure("\n  ".join(problems))


CHECKS = {
    "window": check_window,
    "save": check_save,
    "recordings": check_recordings,
    "installer": check_installer,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--win", required=True, help="the Windows game folder (build-win/Miruteka)")
    parser.add_argument("--replay", required=True, help="the Linux miruteka-replay")
    parser.add_argument("--golden", default=os.path.join(HERE, "..", "golden"))
    parser.add_argument("--installer", help="the installer (a glob)")
    parser.add_argument("--keep", help="keep the pictures compared here")
    parser.add_argument("check", choices=sorted(CHECKS))
    args = parser.parse_args()
    for name in ("win", "replay", "golden", "keep"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    if not os.path.isfile(os.path.join(args.win, "miruteka.exe")):
        print(f"wine_test: SKIPPED: no {args.win}/miruteka.exe (scripts/build-windows makes it)")
        return SKIPPED
    if not os.environ.get("MIRUTEKA_PRIVATE_DISPLAY") or os.environ.get("DISPLAY") != os.environ.get(
            "MIRUTEKA_PRIVATE_DISPLAY"):
        print("wine_test: run it in tests/support/private-world with MIRUTEKA_TEST_X=1", file=sys.stderr)
        return 2
    work = tempfile.mkdtemp(prefix="wine-test-")
    notes = []
    start = time.monotonic()
    try:
        CHECKS[args.check](args, work, notes)
        result = 0
        print(f"ok     {args.check} ({time.monotonic() - start:.1f} s)")
    except Skipped as e:
        result = SKIPPED
        print(f"wine_test: SKIPPED: {e}")
    except Failure as e:
        result = 1
        print(f"FAILED {args.check} ({time.monotonic() - start:.1f} s):\n  {e}")
    except Exception:
        result = 1
        print(f"FAILED {args.check}: {traceback.format_exc()}")
    for process in STARTED:
        if process.poll() is None:
            process.kill()
            process.wait()
    for note in notes:
        print(f"  note: {note}")
    shutil.rmtree(work, ignore_errors=True)
    return result


if __name__ == "__main__":
    sys.exit(main())
