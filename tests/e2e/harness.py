"""Drives the real Tarnwick.Exe under wine in a virtual X display, for the end-to-end tests.

One Session per test module (TarnwickTestCase sets it up once and ends it after the module):
  - an Xvfb display on a free display number,
  - a wine prefix of its own, copied from a template that is booted once and kept in the work
    folder (env TARNWICK_E2E_WORK, default build/e2e-work) for later runs,
  - a persistent wineserver for that prefix, so that program starts are quick.

Each test takes a fresh program folder (a copy of env TARNWICK_PROGRAM, default
build/program/Tarnwick) inside the prefix's drive C:, writes the settings file TARNWICK.INI
into the prefix's Windows folder, starts Tarnwick.Exe and watches its DebugLog.Txt.
SmtpCapture receives the program's mails on a loopback port and keeps their exact bytes.

Texts go to and come from the program in its ANSI code page (cp1252 in the fixed locale the
tests run in): the clipboard, TARNWICK.INI and DebugLog.Txt.

The display has no window manager. Key strokes go to the window that Display.focus (or
key(window=...)) gave the X focus; windows have no title bars in pictures; and wine waits
2 s for a window manager to withdraw each shown window it hides, so closing a window, or a
program's exit (which empties wine's tray window), takes that long.

Every process started here is ended by its PID (and the prefix's wineserver with
`wineserver -k`), when a test ends and again when the module ends, also after failures.
Nothing waits a fixed time: waits poll for a condition and fail with a clear message after a
generous time-out. With TARNWICK_E2E_KEEP=1 the session folder (prefix, program folders,
logs, received mails) stays in the work folder after the run.
"""

from __future__ import annotations

import atexit
import ctypes
import email
import email.policy
import fcntl
import json
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import time
import unittest
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Mapping

HERE = Path(__file__).resolve().parent
REPO = HERE.parents[1]

# Generous waits that only keep a broken run from hanging; no test relies on their size.
TIMEOUT = 15.0
POLL = 0.05

# The settings file the program reads: section -> key -> value. READY_SETTINGS fills the
# required details and answers the first-start questions, so that a start asks nothing.
Settings = Mapping[str, Mapping[str, str]]
# The robot of the programs that new_request_program makes.
PAGES_ROBOT = "pages-robot@example.org"

READY_SETTINGS: Settings = {
    "General": {"Email": "traveller@example.com", "TipEnabled": "0",
                "NewsLetterRequest": "1"},
    "Servers": {"SMTP": "127.0.0.1"},
}

# Wine's ANSI code page for the locale the tests run in; the program's files use it.
ANSI = "cp1252"

# The debug-log lines the program writes first and as the last step of its start-up sequence.
STARTED = "Started Tarnwick"
STARTUP_DONE = "Log trimmed"
# The first line of a fresh program folder's debug log (see Session.new_program).
SEED_LOG_LINE = "(e2e harness) program folder prepared"


class WaitTimeout(AssertionError):
    """A condition did not come true in time (a test failure, not a harness error)."""


def work_root() -> Path:
    return Path(os.environ.get("TARNWICK_E2E_WORK") or REPO / "build" / "e2e-work").resolve()


def program_source() -> Path:
    return Path(os.environ.get("TARNWICK_PROGRAM")
                or REPO / "build" / "program" / "Tarnwick").resolve()


def wait_until(condition: Callable[[], object], timeout: float, what: str,
               detail: Callable[[], str] | None = None):
    """Polls condition until it returns something true, and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            message = f"timed out after {timeout:g} s waiting for {what}"
            if detail:
                message += "\n" + detail()
            raise WaitTimeout(message)
        time.sleep(POLL)


def smtp_greets(port: int) -> bool:
    """Whether an SMTP server on the loopback port answers with its greeting."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
            greeting = s.recv(512)
            s.sendall(b"QUIT\r\n")
            s.recv(512)
            return greeting.startswith(b"220")
    except OSError:
        return False


def file_version(exe: Path) -> str:
    """The file version of a Windows program, from the fixed part of its version resource."""
    data = exe.read_bytes()
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        raise AssertionError(f"{exe.name} has no version resource")
    ms, ls = struct.unpack_from("<II", data, at + 8)
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


I386, AMD64 = 0x14C, 0x8664


def pe_machine(path: Path) -> int | None:
    """The machine field of a Windows program's PE header (I386 or AMD64), None for a file
    that is no PE image."""
    try:
        with open(path, "rb") as f:
            data = f.read(4096)
    except OSError:
        return None
    offset = int.from_bytes(data[0x3C:0x40], "little")
    if data[offset:offset + 4] != b"PE\0\0":
        return None
    return int.from_bytes(data[offset + 4:offset + 6], "little")


def program_machine() -> int | None:
    """The machine type of the staged program the tests run."""
    return pe_machine(program_source() / "Tarnwick.Exe")


def registry_view(program_exe: Path) -> str:
    """reg.exe's switch for the registry view a program of this machine type reads: a 32-bit
    program on 64-bit Windows (and wine) sees Software\\Wow6432Node as Software."""
    return "/reg:32" if pe_machine(program_exe) == I386 else "/reg:64"


def build_windows_helper(prefix_drive_c: Path, program_exe: Path, source: Path,
                         dll: bool = False, folder: Path | None = None) -> Path:
    """A small test helper (an .exe, or a DLL with dll) built from its C source for the
    program's own machine (32- or 64-bit, read from the program's PE header) into folder
    (default the prefix's drive C), once a prefix. It needs no DLL of the compiler's: no prefix
    has one. A missing mingw compiler is a failure, never a skip."""
    folder = folder or prefix_drive_c
    built = folder / (source.stem + (".dll" if dll else ".exe"))
    if not built.exists():
        i386 = pe_machine(program_exe) == I386
        compiler = "i686-w64-mingw32-gcc" if i386 else "x86_64-w64-mingw32-gcc"
        if not shutil.which(compiler):
            raise AssertionError(f"{compiler} is needed to build the test helper {source.name}")
        argv = [compiler, "-O2", "-static-libgcc"]
        if dll:
            # 32-bit: the exports without their stdcall decoration, as Windows DLLs name them.
            argv += ["-shared"] + (["-Wl,--kill-at"] if i386 else [])
        folder.mkdir(parents=True, exist_ok=True)
        subprocess.run(argv + ["-o", str(built), str(source)], check=True, timeout=120)
    return built


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def tail(path: Path, lines: int = 25) -> str:
    try:
        text = path.read_bytes().decode("latin-1")
    except FileNotFoundError:
        return f"({path.name} does not exist)"
    return "\n".join(text.splitlines()[-lines:]) or f"({path.name} is empty)"


# --- processes -------------------------------------------------------------------------------

def _die_with_parent() -> None:
    # Children get SIGKILL if the test process itself is killed (e.g. by ctest's time-out);
    # without a wineserver every wine process of the prefix ends too.
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class Processes:
    """The processes a session started; each is ended by its own PID."""

    def __init__(self) -> None:
        self._procs: list[subprocess.Popen] = []

    def start(self, argv: list[str], log: Path | None = None, **kwargs) -> subprocess.Popen:
        """Starts argv; its stdout and stderr go to the file log (appended) when given."""
        kwargs.setdefault("stdin", subprocess.DEVNULL)
        if log is None:
            proc = subprocess.Popen(argv, preexec_fn=_die_with_parent, **kwargs)
        else:
            with open(log, "ab") as out:
                proc = subprocess.Popen(argv, preexec_fn=_die_with_parent, stdout=out,
                                        stderr=subprocess.STDOUT, **kwargs)
        self._procs.append(proc)
        return proc

    def end(self, proc: subprocess.Popen, grace: float = 3.0, kill_first: bool = False) -> None:
        if proc.poll() is None:
            if kill_first:
                proc.kill()
            else:
                proc.terminate()
                try:
                    proc.wait(grace)
                except subprocess.TimeoutExpired:
                    proc.kill()
            proc.wait()
        for stream in (proc.stdin, proc.stdout, proc.stderr):
            if stream and not stream.closed:
                stream.close()
        if proc in self._procs:
            self._procs.remove(proc)

    def end_all(self) -> None:
        for proc in reversed(list(self._procs)):
            self.end(proc)


# --- X display, clipboard, mouse, screenshots ------------------------------------------------

class Display:
    """An Xvfb display on a free display number, with the X tools the tests use."""

    def __init__(self, processes: Processes, log_dir: Path, size: str = "1024x768x24"):
        self.processes = processes
        self.log_dir = log_dir
        self.size = size
        self.name: str | None = None
        self._xvfb: subprocess.Popen | None = None
        self._owner: subprocess.Popen | None = None  # the xclip that owns CLIPBOARD

    def start(self) -> "Display":
        read_fd, write_fd = os.pipe()
        try:
            # -displayfd: Xvfb picks a free display number and writes it once it accepts clients.
            self._xvfb = self.processes.start(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", self.size,
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_fd,), log=self.log_dir / "xvfb.log")
            os.close(write_fd)
            write_fd = -1
            number = b""
            deadline = time.monotonic() + TIMEOUT
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_fd], [], [], left)[0]:
                    raise WaitTimeout("Xvfb did not report its display number\n"
                                      + tail(self.log_dir / "xvfb.log"))
                chunk = os.read(read_fd, 16)
                if not chunk:
                    raise WaitTimeout("Xvfb ended at start\n" + tail(self.log_dir / "xvfb.log"))
                number += chunk
        finally:
            os.close(read_fd)
            if write_fd >= 0:
                os.close(write_fd)
        self.name = ":" + number.decode().strip()
        return self

    def stop(self) -> None:
        if self._owner:
            self.processes.end(self._owner)
            self._owner = None
        if self._xvfb:
            self.processes.end(self._xvfb)
            self._xvfb = None

    @property
    def env(self) -> dict[str, str]:
        env = dict(os.environ)
        env["DISPLAY"] = self.name
        env.pop("XAUTHORITY", None)
        return env

    def run(self, argv: list[str], input: bytes | None = None, check: bool = True,
            timeout: float = TIMEOUT) -> subprocess.CompletedProcess:
        """Runs a short X client (xdotool, xclip -o, import) to its end."""
        return subprocess.run(argv, input=input, env=self.env, capture_output=True,
                              check=check, timeout=timeout)

    # CLIPBOARD: wine reads only this selection, not PRIMARY.
    def set_clipboard(self, text: str | bytes) -> None:
        """Makes CLIPBOARD hold text (str is sent as UTF-8; the program then sees it in its
        ANSI code page). Returns once the new owner holds the selection."""
        data = text.encode("utf-8") if isinstance(text, str) else text
        previous = self._owner
        # -quiet keeps xclip in the foreground, so that its PID is the selection owner's;
        # it serves requests until another client takes the selection, then ends.
        owner = self.processes.start(["xclip", "-quiet", "-selection", "clipboard", "-i"],
                                     env=self.env, stdin=subprocess.PIPE,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        owner.stdin.write(data)
        owner.stdin.close()
        self._owner = owner

        def owned() -> bool:
            if owner.poll() is not None:
                raise AssertionError(f"xclip ended at once: {owner.stderr.read()!r}")
            # A previous xclip of ours ends when the new one takes the selection.
            return ((previous is None or previous.poll() is not None)
                    and self.clipboard() == data)

        wait_until(owned, TIMEOUT, "xclip to own the CLIPBOARD selection")
        if previous is not None:
            self.processes.end(previous)

    def clipboard(self) -> bytes | None:
        """What CLIPBOARD holds as text, or None when nobody owns it or it holds no text."""
        result = self.run(["xclip", "-o", "-selection", "clipboard"], check=False)
        return result.stdout if result.returncode == 0 else None

    def find_window(self, name: str, timeout: float = TIMEOUT) -> int:
        """The id of a visible window whose title matches the regular expression name."""
        def search():
            result = self.run(["xdotool", "search", "--onlyvisible", "--name", name],
                              check=False)
            ids = result.stdout.split()
            return int(ids[0]) if ids else None
        return wait_until(search, timeout, f"a window named {name!r}",
                          lambda: "visible windows: " + ", ".join(self.window_names()))

    def window_names(self) -> list[str]:
        ids = self.run(["xdotool", "search", "--onlyvisible", "--name", ""],
                       check=False).stdout.split()
        names = []
        for wid in ids:
            r = self.run(["xdotool", "getwindowname", wid], check=False)
            names.append(r.stdout.decode("utf-8", "replace").strip())
        return names

    def window_geometry(self, window: int) -> tuple[int, int, int, int]:
        """x, y, width, height of a window on the screen."""
        out = self.run(["xdotool", "getwindowgeometry", "--shell", str(window)]).stdout.decode()
        values = dict(line.split("=", 1) for line in out.split())
        return (int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"]))

    def click(self, window: int, x: int, y: int, button: int = 1) -> None:
        """Clicks at x, y relative to the window's top-left corner."""
        # No --sync: it waits for the pointer to move, forever when it is already there.
        self.run(["xdotool", "mousemove", "--window", str(window), str(x), str(y),
                  "click", str(button)])

    def click_tray_icon(self, button: int = 1, index: int = 0) -> None:
        """Clicks a notification-area icon. With no tray of a desktop on the display, wine
        shows the icons in its own "Wine System Tray" window, 20 pixels per icon."""
        tray = self.find_window("^Wine System Tray$")
        self.click(tray, 10 + 20 * index, 10, button)

    def visible_windows(self, name: str = "") -> list[int]:
        """The ids of the mapped windows whose title matches the regular expression name."""
        result = self.run(["xdotool", "search", "--onlyvisible", "--name", name], check=False)
        return [int(w) for w in result.stdout.split()]

    def is_viewable(self, window: int) -> bool:
        """Whether the window exists and is mapped (with all its ancestors)."""
        result = self.run(["xwininfo", "-id", str(window)], check=False)
        return result.returncode == 0 and b"Map State: IsViewable" in result.stdout

    def wait_window_gone(self, window: int, timeout: float = TIMEOUT) -> None:
        """Waits until the window is unmapped or destroyed."""
        wait_until(lambda: not self.is_viewable(window), timeout,
                   f"window {window} to disappear",
                   lambda: "visible windows: " + ", ".join(self.window_names()))

    def wait_new_window(self, before: list[int] | set[int], name: str = ".",
                        timeout: float = TIMEOUT) -> int:
        """Waits for a mapped window that is not among before (ids from visible_windows) and
        whose title matches name; by default any window with a title, which leaves out
        untitled pop-ups such as the tooltip of a tray icon under the pointer."""
        known = set(before)

        def new():
            fresh = [w for w in self.visible_windows(name) if w not in known]
            return fresh[0] if fresh else None
        return wait_until(new, timeout, "a new window",
                          lambda: "visible windows: " + ", ".join(self.window_names()))

    def focus(self, window: int) -> None:
        """Gives the window the X input focus. There is no window manager on the display, so
        nobody else moves the focus: key strokes go where this puts it. The focus can only go
        to a mapped window, and wine may unmap and map a window again while it shows it
        (centring, activation): the call is retried until the window takes the focus."""
        def focused() -> bool:
            try:
                return self.run(["xdotool", "windowfocus", "--sync", str(window)],
                                check=False, timeout=5).returncode == 0
            except subprocess.TimeoutExpired:
                return False
        wait_until(focused, TIMEOUT, f"window {window} to take the focus",
                   lambda: "visible windows: " + ", ".join(self.window_names()))

    def key(self, *keys: str, window: int | None = None) -> None:
        """Presses keys (xdotool names such as Return, Escape, ctrl+alt+a) on the focused
        window, or on window after giving it the focus."""
        if window is not None:
            self.focus(window)
        self.run(["xdotool", "key", "--delay", "20", *keys])

    def type_text(self, text: str) -> None:
        self.run(["xdotool", "type", "--delay", "20", text])

    def screenshot(self, path: Path | str, window: int | None = None) -> Path:
        """Writes a picture of the whole screen, or of one window's area, to path."""
        path = Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        self.run(["import", "-display", self.name, "-window",
                  "root" if window is None else str(window), "+repage", str(path)])
        return path

    def pixels(self, window: int | str = "root",
               crop: tuple[int, int, int, int] | None = None) -> bytes:
        """The RGB bytes (3 per pixel, rows top down) of a window's area as it shows on the
        screen, optionally only the part x, y, width, height of it."""
        argv = ["import", "-display", self.name, "-window", str(window)]
        if crop:
            x, y, width, height = crop
            argv += ["-crop", f"{width}x{height}+{x}+{y}", "+repage"]
        return self.run(argv + ["-depth", "8", "rgb:-"]).stdout

    def tray_icon_pixels(self, index: int = 0) -> bytes:
        """The RGB bytes of a notification-area icon's 20 x 20 cell (see click_tray_icon)."""
        tray = self.find_window("^Wine System Tray$")
        return self.pixels(tray, (20 * index, 0, 20, 20))


def colourful_share(rgb: bytes, spread: int = 32) -> float:
    """The share of pixels whose colour channels differ by more than spread: 0 for a grey
    picture, well above 0 for a coloured one."""
    pixels = [rgb[i:i + 3] for i in range(0, len(rgb) - 2, 3)]
    if not pixels:
        return 0.0
    return sum(1 for p in pixels if max(p) - min(p) > spread) / len(pixels)


# --- wine prefix -----------------------------------------------------------------------------

def find_wine() -> str:
    if os.environ.get("WINE"):
        return os.environ["WINE"]
    for candidate in ("wine64", "/usr/lib/wine/wine64", "/usr/lib64/wine/wine64", "wine"):
        found = shutil.which(candidate)
        if found:
            return found
    raise RuntimeError("wine is not installed (scripts/install-deps installs it)")


def find_wineserver() -> str:
    if os.environ.get("WINESERVER"):
        return os.environ["WINESERVER"]
    for candidate in ("/usr/lib/wine/wineserver64", "/usr/lib64/wine/wineserver64",
                      "wineserver"):
        found = shutil.which(candidate)
        if found:
            return found
    raise RuntimeError("wineserver is not installed")


def wine_env(prefix: Path, display: str | None) -> dict[str, str]:
    env = dict(os.environ)
    env.update({
        "WINEPREFIX": str(prefix),
        "WINEDEBUG": "-all",
        # No Mono or Gecko (their installers would ask); no menu entries in the user's home.
        "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
        # A fixed locale: en-US formats and code page 1252 in every run.
        "LC_ALL": "C.UTF-8",
        "LANG": "C.UTF-8",
    })
    env.pop("WINEARCH", None)
    if display:
        env["DISPLAY"] = display
        env.pop("XAUTHORITY", None)
    else:
        env.pop("DISPLAY", None)
    return env


READY_MARK = ".tarnwick-e2e-ready"


def template_prefix(display: str) -> Path:
    """A booted wine prefix kept in the work folder; booted once (10-15 s), then reused while
    the wine version stays the same."""
    root = work_root()
    root.mkdir(parents=True, exist_ok=True)
    template = root / "prefix-template"
    wine = find_wine()
    version = subprocess.run([wine, "--version"], capture_output=True, text=True,
                             check=True).stdout.strip()
    with open(root / "prefix-template.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        mark = template / READY_MARK
        if mark.exists() and mark.read_text() == version:
            return template
        shutil.rmtree(template, ignore_errors=True)
        booting = root / "prefix-template.booting"
        shutil.rmtree(booting, ignore_errors=True)
        env = wine_env(booting, display)
        log = open(root / "prefix-template.log", "wb")
        try:
            subprocess.run([wine, "wineboot", "-i"], env=env, stdout=log, stderr=log,
                           stdin=subprocess.DEVNULL, timeout=180, preexec_fn=_die_with_parent)
            # A crash ends the program with a backtrace on stderr instead of a dialog.
            subprocess.run([wine, "reg", "add", r"HKCU\Software\Wine\WineDbg", "/v",
                            "ShowCrashDialog", "/t", "REG_DWORD", "/d", "0", "/f"],
                           env=env, stdout=log, stderr=log, stdin=subprocess.DEVNULL,
                           timeout=60, preexec_fn=_die_with_parent)
            # Wait until the prefix's wineserver has saved the registry and ended.
            subprocess.run([find_wineserver(), "-w"], env=env, timeout=60)
        finally:
            log.close()
        if not (booting / "system.reg").exists():
            raise RuntimeError("wineboot did not create a prefix\n"
                               + tail(root / "prefix-template.log"))
        (booting / READY_MARK).write_text(version)
        booting.rename(template)
        return template


# Wine's own binaries (about 650 MB) are never written while the prefix is in use: a copied
# prefix shares them with the template through hard links. Everything else is copied.
_SHARED_SUFFIXES = {".dll", ".exe", ".drv", ".sys", ".nls", ".tlb", ".ocx", ".cpl", ".acm",
                    ".ax", ".ds", ".com", ".msstyles"}


def copy_prefix(template: Path, dest: Path) -> None:
    def link_or_copy(src, dst):
        if Path(src).suffix.lower() in _SHARED_SUFFIXES:
            try:
                os.link(src, dst)
                return dst
            except OSError:
                pass
        return shutil.copy2(src, dst)

    shutil.copytree(template, dest, symlinks=True, copy_function=link_or_copy)


class WinePrefix:
    """A wine prefix for one session, copied from the booted template, with a persistent
    wineserver started (and ended) by the session."""

    def __init__(self, processes: Processes, path: Path, display: str, log_dir: Path):
        self.processes = processes
        self.path = path
        self.display = display
        self.log_dir = log_dir
        self.wine = find_wine()
        self._server: subprocess.Popen | None = None

    @property
    def env(self) -> dict[str, str]:
        return wine_env(self.path, self.display)

    @property
    def drive_c(self) -> Path:
        return self.path / "drive_c"

    @property
    def windows_dir(self) -> Path:
        return self.drive_c / "windows"

    def create(self) -> "WinePrefix":
        template = template_prefix(self.display)
        shutil.rmtree(self.path, ignore_errors=True)
        copy_prefix(template, self.path)
        # -f: stay in the foreground, so the PID is the server's; -p: keep running between
        # program starts.
        self._server = self.processes.start(
            [find_wineserver(), "-f", "-p"], env=self.env, log=self.log_dir / "wineserver.log")
        # The first start in a prefix brings up wine's own services and desktop (4-5 s);
        # do it now, so that the tests' program starts take a fraction of a second.
        subprocess.run([self.wine, "cmd", "/c", "exit"], env=self.env, timeout=120,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, preexec_fn=_die_with_parent)
        return self

    def pids_of(self, needle: str) -> set[int]:
        """The PIDs of this prefix's processes whose command line holds needle (letter case
        ignored), however they were started: only processes with this prefix's WINEPREFIX in
        their environment, so that a module never touches another module's programs."""
        mark = f"WINEPREFIX={self.path}".encode()
        needle_bytes = needle.encode("cp1252").lower()
        pids = set()
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit():
                continue
            try:
                cmdline = (entry / "cmdline").read_bytes().replace(b"\0", b" ").lower()
                environ = (entry / "environ").read_bytes().split(b"\0")
            except OSError:
                continue
            if needle_bytes in cmdline and mark in environ:
                pids.add(int(entry.name))
        return pids

    def kill_pids(self, pids) -> None:
        """Ends the given processes of this prefix at once."""
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass

    def windows_path(self, path: Path) -> str:
        """The Windows name (C:\\...) of a path inside drive_c."""
        relative = Path(path).resolve().relative_to(self.drive_c.resolve())
        return "C:\\" + "\\".join(relative.parts)

    def server_state(self) -> str:
        """Whether the session's own wineserver still runs, for failure messages: a prefix
        whose server ended lost what was not saved yet (the registry, among others)."""
        if self._server is None:
            return "no wineserver started"
        code = self._server.poll()
        return (f"wineserver (PID {self._server.pid}) "
                + ("runs" if code is None else f"ended with exit code {code}"))

    def kill_server(self) -> None:
        """Ends every wine process of the prefix and its wineserver."""
        if self._server is None:
            return
        if self._server.poll() is None:
            subprocess.run([find_wineserver(), "-k"], env=self.env, timeout=30,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                self._server.wait(10)
            except subprocess.TimeoutExpired:
                pass
        self.processes.end(self._server)
        self._server = None


# --- the program -----------------------------------------------------------------------------

@dataclass
class LogLine:
    stamp: str    # "date time" in the wine locale's formats
    message: str


class WineProcess:
    """One start of a Windows program; ended by its PID."""

    def __init__(self, processes: Processes, proc: subprocess.Popen, output: Path, what: str):
        self.processes = processes
        self.proc = proc
        self.output = output  # wine's own stdout and stderr
        self.what = what

    @property
    def pid(self) -> int:
        return self.proc.pid

    @property
    def running(self) -> bool:
        return self.proc.poll() is None

    @property
    def exit_code(self) -> int | None:
        return self.proc.poll()

    def wait_exit(self, timeout: float = TIMEOUT, detail: Callable[[], str] | None = None) -> int:
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            message = f"{self.what} (PID {self.pid}) still runs after {timeout:g} s"
            if detail:
                message += "\n" + detail()
            raise WaitTimeout(message) from None

    def stop(self) -> None:
        # A wine process needs no grace: the wineserver frees what it held.
        self.processes.end(self.proc, kill_first=True)


class Program:
    """A program folder of its own (a copy of the staged one) and the starts made from it."""

    def __init__(self, session: "Session", folder: Path):
        self.session = session
        self.folder = folder
        self.processes: list[WineProcess] = []
        # The number of start-ups the log held before the latest start, and its size then.
        self._before_start = (0, 0)

    @property
    def exe(self) -> Path:
        return self.folder / "Tarnwick.Exe"

    @property
    def log_path(self) -> Path:
        return self.folder / "DebugLog.Txt"

    @property
    def process(self) -> WineProcess:
        """The latest start."""
        if not self.processes:
            raise AssertionError("the program has not been started")
        return self.processes[-1]

    def path(self, name: str) -> Path:
        """A file in the program folder."""
        return self.folder / name

    def start(self, *args: str) -> WineProcess:
        """Starts Tarnwick.Exe from this folder (the folder is also its current folder)."""
        session = self.session
        # What the log held before: a folder started before already holds a finished start-up.
        before = (self.log_messages().count(STARTED), self._log_size())
        output = session.dir / f"wine-{self.folder.parent.name}-{len(self.processes) + 1}.log"
        proc = session.processes.start(
            [session.prefix.wine, session.prefix.windows_path(self.exe), *args],
            env=session.prefix.env, cwd=self.folder, log=output)
        process = WineProcess(session.processes, proc, output, "Tarnwick.Exe")
        self.processes.append(process)
        self._before_start = before
        return process

    @property
    def running(self) -> bool:
        """Whether any start from this folder still runs."""
        return any(process.running for process in self.processes)

    def stop(self) -> None:
        for process in self.processes:
            process.stop()

    def wait_exit(self, timeout: float = TIMEOUT) -> int:
        return self.process.wait_exit(timeout, self.describe)

    # DebugLog.Txt: lines "date time: message" ended by CR LF, in the ANSI code page.
    def log_lines(self) -> list[LogLine]:
        try:
            data = self.log_path.read_bytes()
        except FileNotFoundError:
            return []
        # Only whole lines: the program may be writing the last one right now.
        lines = []
        for raw in data.split(b"\r\n")[:-1]:
            text = raw.decode(ANSI, "surrogateescape")
            stamp, sep, message = text.partition(": ")
            lines.append(LogLine(stamp, message) if sep else LogLine("", text))
        return lines

    def log_messages(self) -> list[str]:
        """The messages of the debug log, without their date and time."""
        return [line.message for line in self.log_lines()]

    def wait_for_log(self, pattern: str | re.Pattern, timeout: float = TIMEOUT,
                     start: int = 0) -> str | re.Match:
        """Waits for a debug-log message: a str must equal a whole message, a compiled
        regular expression must match somewhere in one (the match is returned). Only
        messages from index start on count (see log_count; the trim at the end of a start-up
        drops the first line and so shifts the indices taken before it)."""
        if isinstance(pattern, str):
            def find(message):
                return message if message == pattern else None
            what = f"the debug-log message {pattern!r}"
        else:
            def find(message):
                return pattern.search(message)
            what = f"a debug-log message matching {pattern.pattern!r}"

        def found():
            for message in self.log_messages()[start:]:
                hit = find(message)
                if hit:
                    return hit
            if self.processes and not self.running:
                # One more look: the line may have come just before the end.
                for message in self.log_messages()[start:]:
                    if find(message):
                        return find(message)
                raise WaitTimeout(f"the program ended before {what}\n{self.describe()}")
            return None

        return wait_until(found, timeout, what, self.describe)

    def wait_started(self, timeout: float = TIMEOUT) -> int:
        """Waits until the start-up sequence of the latest start has run to its end (its
        first line is STARTED, its last step logs STARTUP_DONE) and returns log_count() at
        that moment: a start index for wait_for_log that stays valid until the next trim, a
        day later. A start-up logged before the latest start does not count: until this one
        has ended, the program handles a click on its tray icon between start-up steps."""
        starts_before, size_before = self._before_start

        def done() -> bool:
            messages = self.log_messages()
            if STARTED not in messages:
                return False
            # The trim at the start-up's end may drop old starts' lines; the log then got
            # shorter than it was before this start, which only this start's trim does.
            if messages.count(STARTED) <= starts_before and self._log_size() >= size_before:
                return False
            last = len(messages) - messages[::-1].index(STARTED)
            return STARTUP_DONE in messages[last:]

        wait_until(done, timeout, "the start-up of the latest start to end", self.describe)
        return self.log_count()

    def _log_size(self) -> int:
        try:
            return self.log_path.stat().st_size
        except FileNotFoundError:
            return 0

    def log_count(self) -> int:
        """The number of whole debug-log lines now; pass it to wait_for_log(start=...)."""
        return len(self.log_lines())

    def describe(self) -> str:
        """The debug log's tail and wine's output, for failure messages."""
        parts = [f"program folder: {self.folder}", "DebugLog.Txt (last lines):",
                 tail(self.log_path)]
        for n, process in enumerate(self.processes, 1):
            state = ("running" if process.running
                     else f"ended with exit code {process.exit_code}")
            parts += [f"start {n} (PID {process.pid}): {state}; wine's output:",
                      tail(process.output, 10)]
        if not os.environ.get("TARNWICK_E2E_KEEP"):
            parts.append("(TARNWICK_E2E_KEEP=1 keeps the session's files after the run)")
        return "\n".join(parts)


# --- the session -----------------------------------------------------------------------------

class Session:
    """Xvfb, a wine prefix and the program folders of one test module."""

    def __init__(self, name: str):
        self.name = name
        self.processes = Processes()
        self.dir = work_root() / "sessions" / f"{name}-{os.getpid()}"
        self.display: Display | None = None
        self.prefix: WinePrefix | None = None
        self._runs = 0
        self._stopped = False

    def start(self) -> "Session":
        _remove_stale_sessions()
        shutil.rmtree(self.dir, ignore_errors=True)
        self.dir.mkdir(parents=True)
        try:
            self.display = Display(self.processes, self.dir).start()
            self.prefix = WinePrefix(self.processes, self.dir / "prefix", self.display.name,
                                     self.dir).create()
        except BaseException:
            self.stop()
            raise
        return self

    def stop(self) -> None:
        if self._stopped:
            return
        self._stopped = True
        try:
            if self.prefix:
                self.prefix.kill_server()
        finally:
            self.processes.end_all()
            if self.display:
                self.display.stop()
            if not os.environ.get("TARNWICK_E2E_KEEP"):
                shutil.rmtree(self.dir, ignore_errors=True)

    # Settings file: the user's own TARNWICK.INI in %APPDATA%\Tarnwick (a program folder
    # without one of its own uses that).
    @property
    def appdata_dir(self) -> Path:
        """The user's roaming application-data folder inside the prefix."""
        users = self.prefix.drive_c / "users"
        for entry in sorted(users.iterdir()):
            roaming = entry / "AppData" / "Roaming"
            if entry.name.lower() != "public" and roaming.is_dir():
                return roaming
        raise RuntimeError(f"no user's AppData\\Roaming folder in {users}")

    @property
    def ini_path(self) -> Path:
        """The settings file, as the program spelled it if it created it (Windows file names
        ignore letter case)."""
        folder = self.appdata_dir / "Tarnwick"
        if folder.is_dir():
            for entry in folder.iterdir():
                if entry.name.upper() == "TARNWICK.INI":
                    return entry
        return folder / "TARNWICK.INI"

    def write_ini(self, settings: Settings | str | bytes | None) -> None:
        """Replaces TARNWICK.INI: sections and keys, or the file's whole text; None removes it."""
        if settings is None:
            self.ini_path.unlink(missing_ok=True)
            return
        if isinstance(settings, (str, bytes)):
            data = settings.encode(ANSI) if isinstance(settings, str) else settings
        else:
            lines = []
            for section, values in settings.items():
                lines.append(f"[{section}]")
                lines += [f"{key}={value}" for key, value in values.items()]
                lines.append("")
            data = "\r\n".join(lines).encode(ANSI)
        self.ini_path.parent.mkdir(parents=True, exist_ok=True)
        self.ini_path.write_bytes(data)

    def read_ini(self) -> dict[str, dict[str, str]]:
        """TARNWICK.INI as sections of keys, names as the file spells them; {} when missing.
        Use ini_value for the case-insensitive look-up the profile functions do."""
        return parse_ini(self.ini_path)

    def ini_value(self, section: str, key: str) -> str | None:
        return ini_lookup(self.read_ini(), section, key)

    def new_program(self, source: Path | None = None, seed_log: bool = True) -> Program:
        """A fresh program folder in drive C:, copied from the staged program folder.

        seed_log puts a line of ours first in the debug log (SEED_LOG_LINE)."""
        source = Path(source) if source else program_source()
        check_program(source)
        self._runs += 1
        folder = self.prefix.drive_c / "runs" / f"run{self._runs:02d}" / "Tarnwick"
        shutil.rmtree(folder.parent, ignore_errors=True)
        folder.parent.mkdir(parents=True)
        shutil.copytree(source, folder, symlinks=True)
        if seed_log:
            (folder / "DebugLog.Txt").write_bytes(SEED_LOG_LINE.encode(ANSI) + b"\r\n")
        return Program(self, folder)

    def start_exe(self, exe: Path, *args: str) -> WineProcess:
        """Starts any Windows program (inside drive C:) in this session's prefix."""
        output = self.dir / f"wine-{Path(exe).stem}-{time.monotonic_ns()}.log"
        proc = self.processes.start(
            [self.prefix.wine, self.prefix.windows_path(exe), *args], env=self.prefix.env,
            cwd=Path(exe).parent, log=output)
        return WineProcess(self.processes, proc, output, Path(exe).name)


def check_program(folder: Path) -> None:
    if not (folder / "Tarnwick.Exe").is_file():
        raise AssertionError(f"no Tarnwick.Exe in {folder}: stage one with `make program` "
                             "or point TARNWICK_PROGRAM at a program folder")


def parse_ini(path: Path) -> dict[str, dict[str, str]]:
    try:
        text = path.read_bytes().decode(ANSI, "surrogateescape")
    except FileNotFoundError:
        return {}
    sections: dict[str, dict[str, str]] = {}
    current = None
    for line in text.splitlines():
        stripped = line.strip()
        if stripped.startswith("[") and "]" in stripped:
            current = sections.setdefault(stripped[1:stripped.index("]")], {})
        elif current is not None and "=" in line:
            key, _, value = line.partition("=")
            current.setdefault(key.strip(), value.strip())
    return sections


def ini_lookup(ini: dict[str, dict[str, str]], section: str, key: str) -> str | None:
    for name, values in ini.items():
        if name.lower() == section.lower():
            for k, v in values.items():
                if k.lower() == key.lower():
                    return v
    return None


def _remove_stale_sessions() -> None:
    """Deletes session folders left by test processes that no longer exist."""
    sessions = work_root() / "sessions"
    if not sessions.is_dir():
        return
    for entry in sessions.iterdir():
        pid = entry.name.rsplit("-", 1)[-1]
        if pid.isdigit() and not Path(f"/proc/{pid}").exists():
            # Kept on purpose when asked for: another module's kept files stay too.
            if os.environ.get("TARNWICK_E2E_KEEP"):
                continue
            shutil.rmtree(entry, ignore_errors=True)


_session: Session | None = None


def shared_session(name: str) -> Session:
    """The session of this test process, started on first use and ended at module end (and,
    as a last resort, at interpreter exit or on SIGTERM)."""
    global _session
    if _session is None or _session._stopped:
        _session = Session(name).start()
        atexit.register(_session.stop)
        unittest.addModuleCleanup(_end_shared_session)
        if signal.getsignal(signal.SIGTERM) in (signal.SIG_DFL, None):
            signal.signal(signal.SIGTERM, _interrupt)
    return _session


def _end_shared_session() -> None:
    global _session
    if _session is not None:
        _session.stop()
        _session = None


def _interrupt(signum, frame):
    raise KeyboardInterrupt(f"signal {signum}")


# --- SMTP capture ----------------------------------------------------------------------------

@dataclass
class Mail:
    mail_from: str
    rcpt_tos: list[str]
    data: bytes            # the DATA content exactly as received (dot-unstuffed)
    helo: str | None
    meta: dict

    def message(self) -> email.message.Message:
        """The mail parsed, for reading headers; compare data for exact bytes."""
        return email.message_from_bytes(self.data, policy=email.policy.compat32)

    def data_without_stamp(self) -> bytes:
        """data without the Date and Message-ID header lines, which differ for every mail:
        for comparing the rest byte for byte."""
        head, sep, body = self.data.partition(b"\r\n\r\n")
        lines = [line for line in head.split(b"\r\n")
                 if not line.lower().startswith((b"date:", b"message-id:"))]
        return b"\r\n".join(lines) + sep + body


class SmtpCapture:
    """An SMTP server on a loopback port (aiosmtpd with smtp_capture.CaptureHandler)."""

    PYTHON = "/usr/bin/python3"

    def __init__(self, processes: Processes, spool: Path):
        self.processes = processes
        self.spool = spool
        self.port: int | None = None
        self._proc: subprocess.Popen | None = None

    @property
    def address(self) -> str:
        return f"127.0.0.1:{self.port}"

    def start(self, port: int | None = None) -> "SmtpCapture":
        """Starts listening (on the same port again after stop, unless another is given)."""
        self.port = port or self.port or free_port()
        self.spool.mkdir(parents=True, exist_ok=True)
        env = dict(os.environ)
        env["TARNWICK_SMTP_SPOOL"] = str(self.spool)
        env["PYTHONPATH"] = str(HERE) + os.pathsep + env.get("PYTHONPATH", "")
        log = self.spool / "server.log"
        self._proc = self.processes.start(
            [self.PYTHON, "-m", "aiosmtpd", "-n", "-l", self.address,
             "-c", "smtp_capture.CaptureHandler"],
            env=env, cwd=HERE, log=log)

        def greets() -> bool:
            if self._proc.poll() is not None:
                raise AssertionError("the SMTP capture server ended at start\n" + tail(log))
            return smtp_greets(self.port)

        wait_until(greets, TIMEOUT, f"the SMTP capture server on {self.address}",
                   lambda: tail(log))
        return self

    def stop(self) -> None:
        """Stops the server; its port then refuses connections until start()."""
        if self._proc:
            self.processes.end(self._proc)
            self._proc = None

    def fail(self, command: str, reply: str) -> None:
        """Answers every following HELO, EHLO, MAIL, RCPT or DATA command with reply, e.g.
        fail("RCPT", "550 5.1.1 No such user"), until succeed()."""
        control = self._control()
        control[command.upper()] = reply
        self._write_control(control)

    def drop(self, command: str, how: str = "close") -> None:
        """Drops the connection at every following command named (HELO, EHLO, MAIL, RCPT;
        DATA: once the mail's end came in, before its reply; QUIT: after the mail was taken),
        closed in order (how="close") or reset (how="reset"), until succeed()."""
        self.fail(command, f"<{how}>")

    def slow_data(self, seconds: float) -> None:
        """Makes the server wait this long before it takes each mail's end (0: no wait)."""
        control = self._control()
        control["DATA_DELAY"] = seconds
        self._write_control(control)

    def hold_data(self, mail: int | None = None) -> None:
        """Holds the end of every following mail (or only of the mail-th this server takes,
        1 for the first) unanswered until release_data(): the server logs a DATA_HELD event
        for each mail it holds (see wait_for_event)."""
        control = self._control()
        control["DATA_HOLD"] = True if mail is None else mail
        self._write_control(control)

    def release_data(self) -> None:
        """Lets the held mails (and every later one) through."""
        self.succeed("DATA_HOLD")

    def succeed(self, *commands: str) -> None:
        """Ends the forced replies of the commands named, or of all."""
        control = self._control()
        for command in commands or list(control):
            control.pop(command.upper(), None)
        self._write_control(control)

    def _control(self) -> dict:
        try:
            return json.loads((self.spool / "control.json").read_text())
        except FileNotFoundError:
            return {}

    def _write_control(self, control: dict) -> None:
        tmp = self.spool / "control.json.tmp"
        tmp.write_text(json.dumps(control))
        os.replace(tmp, self.spool / "control.json")

    def mails(self) -> list[Mail]:
        """The mails received so far, in order of arrival."""
        mails = []
        for meta_path in sorted(self.spool.glob("mail-*.json")):
            meta = json.loads(meta_path.read_text())
            data = meta_path.with_suffix(".eml").read_bytes()
            mails.append(Mail(meta["mail_from"], meta["rcpt_tos"], data, meta.get("helo"), meta))
        return mails

    def wait_for_mails(self, count: int = 1, timeout: float = TIMEOUT,
                       detail: Callable[[], str] | None = None) -> list[Mail]:
        """Waits until at least count mails have arrived; returns all of them."""
        def enough():
            mails = self.mails()
            return mails if len(mails) >= count else None

        def describe():
            text = "SMTP commands seen:\n" + "\n".join(
                json.dumps(e) for e in self.events()[-20:])
            return text + ("\n" + detail() if detail else "")
        return wait_until(enough, timeout, f"{count} mail(s) on {self.address}", describe)

    def events(self) -> list[dict]:
        """The commands the server saw, with its replies, in order."""
        try:
            lines = (self.spool / "events.jsonl").read_text().splitlines()
        except FileNotFoundError:
            return []
        return [json.loads(line) for line in lines if line.strip()]

    def connection_bytes(self) -> list[dict]:
        """Each ended connection as the server counted it: {"in": bytes read from the client,
        "out": bytes written to it, "mail": whether a mail was taken on it}."""
        try:
            lines = (self.spool / "bytes.jsonl").read_text().splitlines()
        except FileNotFoundError:
            return []
        return [json.loads(line) for line in lines if line.strip()]

    def wait_for_event(self, command: str, timeout: float = TIMEOUT) -> dict:
        def seen():
            return next((e for e in self.events() if e["command"] == command.upper()), None)
        return wait_until(seen, timeout, f"an SMTP {command} command",
                          lambda: json.dumps(self.events()[-20:]))


# --- test case base --------------------------------------------------------------------------

# The main window's pages in their order: ctrl+Tab steps from "General" to the one named.
PAGES = ["General", "My Details", "Servers", "History", "Replies", "Usage", "Queued Requests",
         "Hot List", "Weather", "Preferences", "Friend", "About"]


def page_steps(name: str) -> int:
    return PAGES.index(name)


class TarnwickTestCase(unittest.TestCase):
    """Base of the end-to-end tests: one Session for the module, a clean program folder and
    settings file for each test, everything ended after each test."""

    session: Session

    def show_page(self, program, steps: int) -> int:
        """Shows the main window from the tray and steps to a page; gives the window. Each
        page change refreshes the controls, which logs "UDSI": the next key waits for it, so
        no key reaches the window before the page it is meant for. (The first key waits for
        nothing: the display gives it to the window once the window has the input focus, and
        wine handles it after the messages of the window's showing.)"""
        def refreshes():
            return program.log_messages().count("UDSI")
        self.display.click_tray_icon(button=3)
        window = self.display.find_window("^Tarnwick$")
        for _ in range(steps):
            before = refreshes()
            self.display.key("ctrl+Tab", window=window)
            wait_until(lambda: refreshes() > before, TIMEOUT, "the next page", program.describe)
        return window

    @classmethod
    def setUpClass(cls) -> None:
        super().setUpClass()
        check_program(program_source())
        cls.session = shared_session(cls.__module__)

    @property
    def display(self) -> Display:
        return self.session.display

    def new_program(self, settings: Settings | str | bytes | None = READY_SETTINGS,
                    seed_log: bool = True) -> Program:
        """A fresh program folder; TARNWICK.INI is replaced by settings (None: no file)."""
        program = self.session.new_program(seed_log=seed_log)
        self.addCleanup(program.stop)
        self.session.write_ini(settings)
        return program

    def new_request_program(self, smtp_address: str = "127.0.0.1:9",
                            servers: dict[str, str] | None = None) -> Program:
        """A fresh program ready to send requests without asking: one robot for web pages
        (PAGES_ROBOT) for every kind, the server at smtp_address, no advice, no binary
        address but .html ones, and the one-time test message marked as sent. `servers`
        adds keys to the settings' "Servers" section."""
        settings = {section: dict(values) for section, values in READY_SETTINGS.items()}
        settings["Servers"] = {"SMTP": smtp_address, "HTTPPages": PAGES_ROBOT,
                               "HTTPBinary": PAGES_ROBOT, "FTP": PAGES_ROBOT, **(servers or {})}
        settings["General"].update({"Confirm": "2", "CheckHistory": "0"})
        program = self.new_program(settings)
        program.path("uservers.da2").write_bytes(
            f"[{PAGES_ROBOT}]\r\nType=0\r\nSubject=\r\nverbPagesHttp=send\r\n".encode(ANSI))
        program.path("Suggest.Ini").write_bytes(b"[Servers]\r\nUsed=1\r\n")
        program.path("nbinary.ext").write_bytes(b"html\r\n")
        program.path("unbinary.txt").write_bytes(b"")
        self.session.ini_path.parent.joinpath("Test Message.Flg").write_bytes(b" ")
        return program

    def start_program(self, *args: str,
                      settings: Settings | str | bytes | None = READY_SETTINGS) -> Program:
        program = self.new_program(settings)
        program.start(*args)
        return program

    def start_smtp(self) -> SmtpCapture:
        spool = self.session.dir / "smtp" / self.id().rsplit(".", 1)[-1]
        shutil.rmtree(spool, ignore_errors=True)
        smtp = SmtpCapture(self.session.processes, spool).start()
        self.addCleanup(smtp.stop)
        return smtp
