"""Faults in the real program: a mail server that vanishes in the middle of the dialogue, the
program killed (TerminateProcess) while it writes its lists, and lists that cannot be saved
at exit because the disk is full or the program folder is read-only.

The full disk is a small tmpfs mounted under the program folder's parent; where this machine
gives no right to mount, the lists' temporary files are made links to /dev/full, which fails
every write with the kernel's own "no space" error. The read-only folder is the folder made
immutable (chattr +i), or a read-only bind mount of it; where neither right is given (a
container without CAP_LINUX_IMMUTABLE and CAP_SYS_ADMIN), that test is skipped and says why.
The read-only attribute of the list files is no way to force it: wine, unlike Windows,
renames over a read-only file."""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from harness import (ANSI, PAGES_ROBOT, HERE, READY_SETTINGS, TIMEOUT, Program, TarnwickTestCase,
                     build_windows_helper, wait_until)

ROBOT = PAGES_ROBOT
# The timer looks for the installer's marker every 6 s; the exit then takes wine's 2 s.
EXIT_TIMEOUT = 6 + TIMEOUT


def crlf(lines: list[str]) -> bytes:
    return "".join(line + "\r\n" for line in lines).encode(ANSI)


def lf(lines: list[str]) -> bytes:
    return "".join(line + "\n" for line in lines).encode(ANSI)


def run_quietly(argv: list[str]) -> bool:
    """Runs a system command; whether it worked."""
    try:
        return subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=30).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


class FaultsTestCase(TarnwickTestCase):
    def prepare(self, smtp_address: str = "127.0.0.1:9") -> Program:
        return self.new_request_program(smtp_address)

    def start(self, program: Program) -> int:
        program.start("/s")
        return program.wait_started()

    def end(self, program: Program, marker: Path | None = None) -> None:
        (marker or program.path("Installer.Flg")).write_bytes(b"")
        program.process.wait_exit(EXIT_TIMEOUT, program.describe)

    def dismiss(self, title: str) -> None:
        window = self.display.find_window(title)
        self.display.key("Return", window=window)
        self.display.wait_window_gone(window)


class SmtpVanishingTest(FaultsTestCase):
    def test_a_server_vanishing_mid_dialogue_loses_no_request(self):
        """One run: the server vanishes after taking the mail (a sent request), then at MAIL
        FROM, at RCPT TO and after the mail's end, closing or resetting the connection: each
        of these is a warning naming its step and an address in Queue.Dat."""
        smtp = self.start_smtp()
        program = self.prepare(smtp.address)
        self.start(program)

        delivered = "http://example.com/delivered.html"
        smtp.drop("QUIT", "reset")
        start = program.log_count()
        self.display.set_clipboard(delivered.encode(ANSI))
        mails = smtp.wait_for_mails(1, detail=program.describe)
        self.assertIn(f"send {delivered}".encode(ANSI), mails[0].data)
        program.wait_for_log("Close", start=start)
        smtp.succeed()

        failed = []
        for command, how, step in [("MAIL", "close", "Sending"), ("RCPT", "reset", "Sending"),
                                   ("DATA", "close", "Progress")]:
            with self.subTest(command=command, how=how):
                address = f"http://example.com/{command.lower()}-{how}.html"
                smtp.drop(command, how)
                start = program.log_count()
                self.display.set_clipboard(address.encode(ANSI))
                report = program.wait_for_log(
                    re.compile(r"^Error in Request Failed\.\d+ with (.*)"), start=start)
                self.assertIn(f"The last successful operation was <{step}>", report.group(1))
                self.assertNotIn(" within ", report.group(1))  # not a wait that ran out
                self.dismiss("^Warning$")
                smtp.succeed()
                failed.append(address)

        self.end(program)
        self.assertEqual(len(smtp.mails()), 1)  # the mail cut off after its end is not taken
        self.assertEqual(program.path("Queue.Dat").read_bytes(), crlf(failed))
        history = program.path("History.Dat").read_bytes().decode(ANSI).splitlines()
        self.assertEqual(len(history), 1)
        self.assertTrue(history[0].startswith(f"{delivered} via {ROBOT} on "))


class KilledWhileWritingTest(FaultsTestCase):
    # Where the kill comes: (the file whose appearance starts the count, or "-" and the file
    # whose going does, microseconds after it).
    MOMENTS = [("History.Dat.tmp", 0), ("Queue.Dat.tmp", 0), ("Queue.Dat.tmp", 4000),
               ("-Installer.Flg", 30000)]

    def killer(self, program: Program) -> Path:
        """The helper that terminates the program, built for the program's own machine."""
        return build_windows_helper(self.session.prefix.drive_c, program.exe,
                                    HERE / "kill_while_writing.c")

    def test_a_kill_while_the_lists_are_written_leaves_each_whole_and_the_next_run_works(self):
        program = self.prepare()
        killer = self.killer(program)
        # Old files in LF lines, which the program writes back in CR LF lines: old and new are
        # told apart by their bytes. The queue is big, so its writing takes a while.
        history = [f"http://example.com/h{i} via {ROBOT} on 1/1/2026 10:00:00" for i in range(300)]
        queue = [f"http://example.com/queued/{i:05d}/page.html" for i in range(40000)]
        old = {"History.Dat": lf(history), "Queue.Dat": lf(queue)}
        new = {"History.Dat": crlf(history[:250]), "Queue.Dat": crlf(queue)}
        helper_folder = self.session.prefix.windows_path(program.folder)
        cut_short = 0
        for trigger, delay in self.MOMENTS:
            with self.subTest(trigger=trigger, delay=delay):
                for name, data in old.items():
                    program.path(name).write_bytes(data)
                self.start(program)
                helper = self.session.start_exe(killer, helper_folder, trigger, str(delay))
                wait_until(lambda: b"waiting" in helper.output.read_bytes()
                           or not helper.running, TIMEOUT, "the helper", program.describe)
                program.path("Installer.Flg").write_bytes(b"")
                self.assertEqual(helper.wait_exit(EXIT_TIMEOUT + 60), 0,
                                 helper.output.read_bytes())
                program.process.wait_exit(TIMEOUT, program.describe)
                said = helper.output.read_bytes().decode(ANSI, "replace")
                cut_short += "Dat.tmp=1" in said
                for name in old:
                    data = program.path(name).read_bytes()
                    self.assertIn(data, (old[name], new[name]),
                                  f"{name} is neither the old nor the new file "
                                  f"({len(data)} bytes); {said}")
                program.path("Installer.Flg").unlink(missing_ok=True)
        # Whether a kill lands in the middle of a write is a matter of timing on a loaded
        # machine: the count is reported, the check above holds for every moment.
        print(f"\nReport: {cut_short} of {len(self.MOMENTS)} kills came while a list was being "
              "written", file=sys.stderr)

        # The next run starts with what is there (a temporary file may be left beside it),
        # loses nothing, and its own exit writes both lists whole and leaves no temporary file.
        self.start(program)
        self.end(program)
        self.assertEqual(program.path("History.Dat").read_bytes(), new["History.Dat"])
        self.assertEqual(program.path("Queue.Dat").read_bytes(), new["Queue.Dat"])
        self.assertFalse(program.path("History.Dat.tmp").exists())
        self.assertFalse(program.path("Queue.Dat.tmp").exists())


class ListsCannotBeSavedTest(FaultsTestCase):
    HISTORY = [f"http://example.com/a/longer/path/to/page{i:03d}.html via {ROBOT} on "
               "1/1/2026 10:00:00" for i in range(300)]
    QUEUE = [f"http://example.com/queued/{i:04d}/page.html" for i in range(3000)]

    def put_old_lists(self, program: Program) -> dict[str, bytes]:
        # Written back at exit in other bytes (CR LF lines, 250 history lines) if saved.
        old = {"History.Dat": lf(self.HISTORY), "Queue.Dat": lf(self.QUEUE)}
        for name, data in old.items():
            program.path(name).write_bytes(data)
        return old

    def mount(self, argv: list[str], target: Path) -> bool:
        if not run_quietly(argv):
            return False
        self.addCleanup(run_quietly, ["umount", "-l", str(target)])
        return True

    def check_refused(self, program: Program, old: dict[str, bytes], reason: re.Pattern):
        """Both saves fail: one report each, naming the file and the reason, and the old files
        are whole."""
        for name in ("History.Dat", "Queue.Dat"):
            path = re.escape(self.session.prefix.windows_path(program.path(name)))
            program.wait_for_log(re.compile(
                rf'^Error in TfrmProps\.900[12]0 with UH Cannot write file "{path}"\. '
                + reason.pattern, re.I))
            self.dismiss("^Tarnwick$")
        program.process.wait_exit(TIMEOUT, program.describe)
        for name, data in old.items():
            self.assertEqual(program.path(name).read_bytes(), data, name)
            # No temporary file is left, but for a link to /dev/full set up by the test.
            temp = program.path(name + ".tmp")
            self.assertTrue(not temp.exists() or temp.is_symlink(), temp)

    def test_a_full_disk_at_exit_is_reported_and_the_old_lists_stay(self):
        base = self.prepare()
        small = base.folder.parent / "small-disk"
        small.mkdir()
        # 2 MiB more than the program folder, filled up below but for a few pages, so the debug
        # log still takes its lines and the lists do not fit.
        size = sum(f.stat().st_size for f in base.folder.rglob("*") if f.is_file())
        if self.mount(["mount", "-t", "tmpfs", "-o", f"size={size + (2 << 20)}", "tmpfs",
                       str(small)], small):
            shutil.copytree(base.folder, small / "Tarnwick")
            program = Program(self.session, small / "Tarnwick")
            self.addCleanup(program.stop)
            old = self.put_old_lists(program)
            with open(small / "filler", "wb") as filler:
                try:
                    while True:
                        filler.write(b"\0" * 65536)
                        filler.flush()
                except OSError:
                    pass
            os.truncate(small / "filler", max(0, (small / "filler").stat().st_size - 8192))
        else:
            # No right to mount here: every write to the lists' temporary files goes to
            # /dev/full and fails as on a full disk.
            program = base
            old = self.put_old_lists(program)
            for name in old:
                os.symlink("/dev/full", program.path(name + ".tmp"))
        self.start(program)
        program.path("Installer.Flg").write_bytes(b"")
        self.check_refused(program, old, re.compile(r"\S.*(space|full)"))

    def test_a_read_only_program_folder_at_exit_is_reported_and_the_old_lists_stay(self):
        program = self.prepare()
        old = self.put_old_lists(program)
        # The marker is there from the start: the first timer tick ends the program, and no
        # write into the folder is needed to ask for it.
        program.path("Installer.Flg").write_bytes(b"")
        self.addCleanup(lambda: program.path("Installer.Flg").unlink(missing_ok=True))
        folder = str(program.folder)
        if run_quietly(["chattr", "+i", folder]):
            self.addCleanup(run_quietly, ["chattr", "-i", folder])
        elif self.mount(["mount", "--bind", folder, folder], program.folder):
            # A read-only bind mount of the folder, with the debug log (a file of its own
            # mounted over it) left writable, so the report can be read.
            log = Path(tempfile.mkdtemp(dir=self.session.dir)) / "DebugLog.Txt"
            shutil.copy(program.log_path, log)
            if not (run_quietly(["mount", "-o", "remount,bind,ro", folder])
                    and self.mount(["mount", "--bind", str(log), str(program.log_path)],
                                   program.log_path)):
                self.skipTest("a bind mount cannot be made read-only here")
        else:
            self.skipTest("no way to make a folder read-only for root here: neither chattr +i "
                          "(no CAP_LINUX_IMMUTABLE, or a file system without it) nor a "
                          "read-only bind mount (no mount rights)")
        self.start(program)
        self.check_refused(program, old, re.compile(r"\S.*(denied|protect|read-only)"))


if __name__ == "__main__":
    unittest.main()
