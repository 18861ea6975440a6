"""Update files in the real program: an update text copied to the clipboard replaces data
files in the program folder and restarts the program, once; files Windows would run as code,
and the program's own executable, are never written."""

import os
import signal
import unittest
from pathlib import Path

from harness import ANSI, READY_SETTINGS, TIMEOUT, TarnwickTestCase, wait_until
from test_uudecoder import uuencode_lines


def update_text(files: dict[str, bytes]) -> str:
    lines = ["From: maker@tarnwick.example", "Subject: Fresh data for Tarnwick", "",
             "Copy this whole mail to the clipboard; Tarnwick will begin using it at once.",
             "---Begin Tarnwick Update File---"]
    for name, data in files.items():
        encoded = uuencode_lines(name, data)
        encoded[0] = encoded[0].replace("begin 644 ", "begin 600 ")
        lines += encoded
    lines += ["---End Tarnwick Update File---", "", "-- ", "The maker"]
    return "\n".join(lines) + "\n"


def linux_pids_running(windows_exe: str) -> list[int]:
    """The processes whose command line names this Windows executable (wine shows it)."""
    needle = windows_exe.encode(ANSI).lower()
    pids = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            cmdline = (entry / "cmdline").read_bytes().replace(b"\0", b" ").lower()
        except OSError:
            continue
        if needle in cmdline:
            pids.append(int(entry.name))
    return pids


class UpdateFileTest(TarnwickTestCase):
    def start_resident(self):
        program = self.new_program(READY_SETTINGS)
        # The settings beside the program too, where the program looks first.
        program.path("TARNWICK.INI").write_bytes(self.session.ini_path.read_bytes())
        program.start("/s")
        program.wait_started()
        # The copy the program starts itself is not the harness's: end it by its PID.
        exe = self.session.prefix.windows_path(program.exe)
        self.addCleanup(self.end_copies_of, exe)
        return program

    def end_copies_of(self, exe: str) -> None:
        for pid in linux_pids_running(exe):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def wait_log_count(self, program, message: str, count: int) -> None:
        wait_until(lambda: program.log_messages().count(message) >= count, TIMEOUT,
                   f"{count} debug-log lines {message!r}", program.describe)

    def test_update_replaces_tips_and_restarts_once(self):
        program = self.start_resident()
        fresh = b"0,A fresh tip from the update\r\n0,And another\r\n"
        self.assertNotEqual(program.path("tips.dat").read_bytes(), fresh)

        before = self.display.visible_windows()
        self.display.set_clipboard(update_text({"tips.dat": fresh}))
        notice = self.display.wait_new_window(before, "^Information$")
        self.assertEqual(program.path("tips.dat").read_bytes(), fresh)
        self.display.key("Return", window=notice)

        # The first copy ends, the new one runs its start-up: two start-ups in the log.
        program.process.wait_exit()
        self.wait_log_count(program, "Log trimmed", 2)
        self.assertFalse(program.path("uudecoder.tmp").exists())

        # The clipboard still holds the update; the new copy leaves it alone and handles the
        # next change: no further restart.
        count = program.log_messages().count("CB change detected")
        self.display.set_clipboard("a plain text after the restart")
        wait_until(lambda: program.log_messages().count("CB change detected") > count, TIMEOUT,
                   "the new copy to notice a clipboard change", program.describe)
        self.assertEqual(program.log_messages().count("Log trimmed"), 2, program.describe())
        self.assertEqual(self.display.visible_windows("^Information$"), [])
        self.assertEqual(program.path("tips.dat").read_bytes(), fresh)
        self.assertTrue(linux_pids_running(self.session.prefix.windows_path(program.exe)),
                        "the new copy does not run")

    def test_update_never_writes_the_executable_or_a_library(self):
        program = self.start_resident()
        exe_before = program.exe.read_bytes()
        self.display.set_clipboard(update_text({"Tarnwick.Exe": b"MZ not the program",
                                                "helper.dll": b"MZ a library"}))
        wait_until(lambda: "Update file: nothing written, no restart" in program.log_messages(),
                   TIMEOUT, "the update to be refused", program.describe)
        messages = program.log_messages()
        self.assertIn('Update file: skipped "Tarnwick.Exe", the program\'s own executable',
                      messages)
        self.assertIn('Update file: skipped "helper.dll", a file Windows would run or load as '
                      "code", messages)
        self.assertEqual(program.exe.read_bytes(), exe_before)
        self.assertFalse(program.path("helper.dll").exists())
        self.assertTrue(program.process.running)
        self.assertEqual(self.display.visible_windows("^Information$"), [])


if __name__ == "__main__":
    unittest.main()
