"""The resident program's life: what a start writes to the debug log, the single-instance
guard, each way the program ends (one table) and a start whose server file is missing."""

import re
import time
import unittest
from datetime import datetime, timedelta
from pathlib import Path

from harness import (ANSI, READY_SETTINGS, SEED_LOG_LINE, STARTUP_DONE, TIMEOUT,
                     TarnwickTestCase, file_version, wait_until)

# The timer looks for the installer's marker every 6 seconds; this only keeps a broken run
# from hanging.
EXIT_TIMEOUT = 20.0

# The checkpoints the loading of the server definitions may log between opening the server
# file and "Loaded Server File" (which of them depends on the file and the suggestions).
SERVER_LOADING_CHECKPOINTS = ({90913, 90914, 90915, 90916, 90917, 909159, 90977, 90978, 90919,
                               90920, 93900} | set(range(92900, 92913)))

# The user's short date and long time formats in the locale the tests run in (en-US).
LOG_STAMP_FORMAT = "%m/%d/%Y %I:%M:%S %p"

HISTORY_LIMIT = 250
CLIPBOARD_NOTICE = "CB change detected"


def crlf_lines(lines: list[str]) -> bytes:
    return "".join(line + "\r\n" for line in lines).encode(ANSI)


def history_lines(count: int) -> list[str]:
    """History entries as the program writes them: request, gateway and moment, newest
    first."""
    return [f"http://www.example.com/page{n:03d}.html via pages-robot@tarnwick.example "
            f"on 12/14/1998 3:{n // 60:02d}:{n % 60:02d} PM" for n in range(count, 0, -1)]


# The byte that separates the parts of a "mailserver:" request.
FIELD_MARK = b"\x9f".decode(ANSI)

QUEUE = ["ftp://ftp.example.com/pub/tools.zip",
         "",
         "http://www.example.org/news.html",
         f"mailserver:robot@example.net{FIELD_MARK}send{FIELD_MARK}get http://www.example.net/"]


class LifecycleTest(TarnwickTestCase):
    def seed_lists(self, program, history: int = 3):
        """Gives the program folder a History.Dat and a Queue.Dat; returns their bytes."""
        files = {"History.Dat": crlf_lines(history_lines(history)),
                 "Queue.Dat": crlf_lines(QUEUE)}
        for name, data in files.items():
            program.path(name).write_bytes(data)
        return files

    def assert_files(self, program, files: dict[str, bytes], why: str):
        for name, data in files.items():
            self.assertEqual(program.path(name).read_bytes(), data,
                             f"{name} {why}\n{program.describe()}")

    def wait_for_second_start_up(self, program, command_line: str) -> None:
        """Waits until the start that logged command_line has run its start-up to the end."""
        def done():
            messages = program.log_messages()
            if command_line not in messages:
                return False
            start = len(messages) - messages[::-1].index(command_line)
            return STARTUP_DONE in messages[start:]
        wait_until(done, TIMEOUT, f"the start logging {command_line!r} to finish its start-up",
                   program.describe)

    def test_start_up_logs_its_steps_in_order(self):
        before = datetime.now().replace(microsecond=0)
        program = self.start_program("/s", "x y", "z")
        program.wait_started()
        after = datetime.now()

        lines = [line for line in program.log_lines() if line.message != SEED_LOG_LINE]
        messages = [line.message for line in lines]
        done = messages.index(STARTUP_DONE) + 1
        lines, messages = lines[:done], messages[:done]

        self.assertEqual(messages[:3], ["Started Tarnwick", "Cmd:/sx yz",
                                        "Tarnwick version " + file_version(program.exe)],
                         program.describe())
        head = ["LPS 90902", "LPS 90903", "LPS 90904", "LPS 90905", "LPS 90906", "LPS 90907",
                "LPS 90910", "LPS 90911", "LPS 90912"]
        self.assertEqual(messages[3:3 + len(head)], head, program.describe())
        rest = messages[3 + len(head):]
        self.assertIn("Loaded Server File", rest, program.describe())
        loaded = rest.index("Loaded Server File")
        for message in rest[:loaded]:
            match = re.fullmatch(r"LPS (\d+)", message)
            self.assertTrue(match and int(match.group(1)) in SERVER_LOADING_CHECKPOINTS,
                            f"unexpected line {message!r} while the server file was loaded\n"
                            + program.describe())
        # Then the settings fill the two detail boxes, the window joins the clipboard viewer
        # chain (the system notifies it at once; the details are not checked yet, so only
        # the notice is logged), the control refresh refreshes the server values ("UDSI"),
        # and the log is trimmed last.
        self.assertEqual(rest[loaded:], ["Loaded Server File", "LPS 90999",
                                         "Email: traveller@example.com", "SMTP: 127.0.0.1",
                                         "CB change detected", "UDSI", "Log trimmed"],
                         program.describe())

        # Every line is stamped with the user's short date and long time.
        for line in lines:
            try:
                stamp = datetime.strptime(line.stamp, LOG_STAMP_FORMAT)
            except ValueError:
                self.fail(f"line {line} is not stamped with the short date and long time")
            self.assertTrue(before <= stamp <= after + timedelta(seconds=1),
                            f"line {line} is stamped outside the start ({before} to {after})")
        self.assertTrue(program.process.running, program.describe())

    def test_start_up_trims_a_long_log_to_its_last_32000_characters(self):
        program = self.new_program(seed_log=False)
        old_log = b"".join(b"12/14/1998 3:30:45 PM: an old line, number %05d\r\n" % n
                           for n in range(900))
        self.assertGreater(len(old_log), 40000)
        program.log_path.write_bytes(old_log)
        program.start("/s")
        program.wait_started()

        # The start appends its lines; the trim keeps the last 32001 characters of the
        # whole, from the first line that begins among them; "Log trimmed" follows.
        log = program.log_path.read_bytes()
        started = log.index(b": Started Tarnwick\r\n")
        started = log.rindex(b"\n", 0, started) + 1
        trimmed = log.rindex(b"\n", 0, len(log) - 1) + 1
        self.assertRegex(log[trimmed:].decode(ANSI), r"^[^\r\n]+: Log trimmed\r\n$")
        whole = old_log + log[started:trimmed]
        kept = whole[len(whole) - 32001:]
        kept = kept[kept.index(b"\n") + 1:]
        self.assertEqual(log[:trimmed], kept)

    def test_switches_are_found_anywhere_in_the_joined_command_line(self):
        settings = {section: dict(values) for section, values in READY_SETTINGS.items()}
        settings["General"]["TipEnabled"] = "1"

        # "x/" and "sy" join to "x/sy", which holds "/s": no tip of the day at start; "/p"
        # has the first timer tick show the main window.
        program = self.start_program("x/", "sy", "/p", settings=settings)
        program.wait_for_log("Cmd:x/sy/p")
        program.wait_started()
        self.assertEqual(self.display.visible_windows("Tip of the Day"), [],
                         "a tip was shown despite /s")
        window = self.display.find_window("^Tarnwick$")
        self.assertTrue(self.display.is_viewable(window))
        program.stop()

        # Upper-case /S is no switch: the start-up shows the tip and waits until it closes.
        # A clipboard change while the tip is open is noticed (the clipboard chain was joined
        # before) and logged before the start-up's last step, which comes only after the tip.
        program = self.start_program("/S", settings=settings)
        tip = self.display.find_window("Tip of the Day")
        notices = program.log_messages().count(CLIPBOARD_NOTICE)
        self.display.set_clipboard("copied while the tip is open")
        wait_until(lambda: program.log_messages().count(CLIPBOARD_NOTICE) > notices, TIMEOUT,
                   "the clipboard notice", program.describe)
        self.display.key("Return", window=tip)
        program.wait_started()
        self.display.wait_window_gone(tip)
        messages = program.log_messages()
        last_notice = len(messages) - 1 - messages[::-1].index(CLIPBOARD_NOTICE)
        self.assertLess(last_notice, messages.index(STARTUP_DONE),
                        "the start-up ran on while the tip was open\n" + program.describe())

    def test_second_start_gives_way_to_the_running_copy(self):
        program = self.new_program()
        files = self.seed_lists(program)
        program.start("/s")
        count = program.wait_started()
        settings = self.session.ini_path.read_bytes()
        stamps = {name: program.path(name).stat().st_mtime_ns for name in files}

        started = time.monotonic()
        second = program.start("/s")
        self.assertEqual(second.wait_exit(TIMEOUT, program.describe), 0)
        took = time.monotonic() - started

        self.assertTrue(program.processes[0].running,
                        "the running copy ended\n" + program.describe())
        self.assertEqual(program.log_messages()[count:], ["Started Tarnwick"],
                         f"the second start (ended after {took:.1f} s) logged more than its "
                         f"start\n{program.describe()}")
        self.assert_files(program, files, "changed by the second start")
        for name, stamp in stamps.items():
            self.assertEqual(program.path(name).stat().st_mtime_ns, stamp,
                             f"{name} was rewritten by the second start")
        self.assertEqual(self.session.ini_path.read_bytes(), settings,
                         "the second start wrote to the settings file")
        # (That the running copy then shows its main window is one of the ways to show it,
        # test_desktop.py.)

    def test_marker_lets_a_second_copy_run_beside_the_first(self):
        program = self.start_program("/s", "first")
        program.wait_started()
        marker = program.path("AllowDuplicateInstance.Flg")
        marker.write_bytes(b"\r")

        program.start("/s", "second")
        self.wait_for_second_start_up(program, "Cmd:/ssecond")

        self.assertFalse(marker.exists(), "the second copy left AllowDuplicateInstance.Flg")
        self.assertTrue(all(p.running for p in program.processes),
                        "both copies should run\n" + program.describe())

    def end_by_installer_marker(self, program) -> None:
        marker = program.path("Installer.Flg")
        marker.write_bytes(b"")
        self.assertEqual(program.wait_exit(EXIT_TIMEOUT), 0, program.describe())
        self.assertFalse(marker.exists(), "the program left Installer.Flg behind")

    def end_by_unload(self, program) -> None:
        self.display.click_tray_icon(button=3)
        window = self.display.find_window("^Tarnwick$")
        self.display.key("alt+u", window=window)
        self.assertEqual(program.wait_exit(EXIT_TIMEOUT), 0, program.describe())

    def test_each_way_to_end_saves_the_lists_and_cuts_the_history(self):
        for how, end in [("installer's marker", self.end_by_installer_marker),
                         ("Unload", self.end_by_unload)]:
            with self.subTest(how=how):
                program = self.new_program()
                files = self.seed_lists(program, history=300)
                program.start("/s")
                program.wait_started()
                end(program)
                # The history keeps its first (newest) 250 entries; the queue is written back
                # whole.
                self.assertEqual(program.path("History.Dat").read_bytes(),
                                 crlf_lines(history_lines(300)[:HISTORY_LIMIT]),
                                 program.describe())
                self.assert_files(program, {"Queue.Dat": files["Queue.Dat"]}, "changed at exit")

    def test_missing_server_file_is_reported_and_the_lists_are_kept(self):
        program = self.new_program()
        program.path("uservers.da2").unlink()
        files = self.seed_lists(program)
        program.start("/s")

        # The failure to open (and so to close) the server file ends the start-up at the
        # step that opens it, with the error report of unhandled errors.
        program.wait_for_log(re.compile(r"^Error in TfrmProps\.90911 with UH \S"))
        report = self.display.find_window("^Tarnwick$")
        self.assertTrue(self.display.is_viewable(report))
        self.display.key("Return", window=report)
        self.display.wait_window_gone(report)

        messages = program.log_messages()
        for skipped in ("Loaded Server File", "LPS 90999", STARTUP_DONE, "CB change detected"):
            self.assertNotIn(skipped, messages, program.describe())
        self.assertFalse([m for m in messages if m.startswith(("Email:", "SMTP:"))],
                         "the settings were read after the failed step\n" + program.describe())
        self.assertTrue(program.process.running, program.describe())

        # The program stays resident with its timer: the installer's marker still ends it,
        # and the lists it never loaded are not overwritten.
        program.path("Installer.Flg").write_bytes(b"")
        program.wait_exit(EXIT_TIMEOUT)
        self.assertFalse(program.path("Installer.Flg").exists())
        self.assert_files(program, files, "was overwritten at exit")


if __name__ == "__main__":
    unittest.main()
