"""The per-user setup program under wine: a silent install into the user's own folders with
its shortcut, start at sign-in and uninstall entry; the program started as Windows starts it
at sign-in; an update over the running copy that keeps the user's lists; the silent
uninstall that keeps them too; and the Preferences box that sets the start at sign-in.

The setup is built by scripts/make-setup from the staged program folder, for the staged
program's architecture (the 64-bit build where this machine cannot run 32-bit processes)."""

import os
import re
import shutil
import subprocess
import time
import unittest
from pathlib import Path

from harness import (ANSI, READY_SETTINGS, REPO, TIMEOUT, Program, TarnwickTestCase,
                     file_version, page_steps, program_source, wait_until)

RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnwick"
# A setup waits for the running copy's next timer tick (6 s) and its shutdown.
SETUP_TIMEOUT = TIMEOUT * 6
PREFERENCES_PAGE = page_steps("Preferences")

HISTORY = (b"http://www.example.com/b.html via query@saildocs.com on 12/14/1998 3:00:02 PM\r\n"
           b"http://www.example.com/a.html via query@saildocs.com on 12/14/1998 3:00:01 PM\r\n")
QUEUE = b"ftp://ftp.example.com/pub/tools.zip\r\nhttp://www.example.org/news.html\r\n"
# The servers the shipped Suggest.Ini suggests: chosen already, so no advice is asked.
SETTINGS = {"General": dict(READY_SETTINGS["General"]),
            "Servers": dict(READY_SETTINGS["Servers"], HTTPPages="query@saildocs.com",
                            HTTPBinary="query@saildocs.com", FTP="query@saildocs.com")}


def staged_arch() -> str:
    """amd64 when the staged program is the 64-bit build (scripts/stage-test-program notes
    which beside the folder), else x86."""
    note = program_source().with_name(program_source().name + ".arch")
    try:
        return "amd64" if note.read_text().startswith("64-bit") else "x86"
    except FileNotFoundError:
        return "amd64"


def make_setup(folder: Path, output: Path) -> None:
    result = subprocess.run([str(REPO / "scripts" / "make-setup"), str(folder), str(output),
                             staged_arch()], capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(f"make-setup failed:\n{result.stdout}\n{result.stderr}")


class InstallerTest(TarnwickTestCase):
    @classmethod
    def setUpClass(cls) -> None:
        super().setUpClass()
        cls.setups = cls.session.prefix.drive_c / "setups"
        shutil.rmtree(cls.setups, ignore_errors=True)
        cls.setups.mkdir(parents=True)
        # The first setup from the staged program; the second one from a newer-looking
        # copy: a program file with bytes of its own, and a new Suggest.Ini with no mark.
        cls.setup = cls.setups / "Tarnwick-Setup.exe"
        make_setup(program_source(), cls.setup)
        newer = cls.setups / "newer" / "Tarnwick"
        shutil.copytree(program_source(), newer)
        with open(newer / "Tarnwick.Exe", "ab") as exe:
            exe.write(b"(the newer build)")
        (newer / "Suggest.Ini").write_bytes(
            (program_source() / "Suggest.Ini").read_bytes() + b"\r\n; newer suggestions\r\n")
        cls.newer_exe = (newer / "Tarnwick.Exe").read_bytes()
        cls.newer_setup = cls.setups / "Tarnwick-Setup-newer.exe"
        make_setup(newer, cls.newer_setup)

    # --- the registry and the prefix's folders ---

    def reg(self, *argv: str) -> subprocess.CompletedProcess:
        """Runs wine's `reg` in the session's prefix. A `reg` that fails for another reason than
        a missing key or value (wine itself not starting it under load) is run again, twice at
        most; then the test fails with what it printed."""
        for _ in range(3):
            result = subprocess.run([self.session.prefix.wine, "reg", *argv],
                                    env=self.session.prefix.env, capture_output=True,
                                    stdin=subprocess.DEVNULL, timeout=60)
            missing = b"unable to find" in (result.stdout + result.stderr).lower()
            if result.returncode == 0 or missing:
                return result
            time.sleep(1)
        raise AssertionError(f"reg {' '.join(argv)} failed ({result.returncode}):\n"
                             + (result.stdout + result.stderr).decode(ANSI, "replace"))

    def reg_query(self, key: str) -> dict[str, tuple[str, str]] | None:
        """The values of a registry key (name -> type, data), read with `reg query`; None when
        the key does not exist."""
        result = self.reg("query", key)
        if result.returncode != 0:
            return None
        values = {}
        for line in result.stdout.decode(ANSI, "replace").splitlines():
            match = re.match(r"^ {4}(.*?) {4}(REG_\w+) {4}(.*)$", line.rstrip("\r"))
            if match:
                values[match.group(1)] = (match.group(2), match.group(3))
        return values

    def run_value(self) -> str | None:
        values = self.reg_query(RUN_KEY) or {}
        return values["Tarnwick"][1] if "Tarnwick" in values else None

    def set_run_value(self, command: str | None) -> None:
        if command is None:
            self.reg("delete", RUN_KEY, "/v", "Tarnwick", "/f")
        else:
            self.reg("add", RUN_KEY, "/v", "Tarnwick", "/t", "REG_SZ", "/d", command, "/f")
        self.assertEqual(self.run_value(), command)

    def registry_state(self) -> str:
        """What a failed check of the setup's registry values shows: the session's wineserver,
        the start-at-sign-in key and the uninstall entry as `reg` prints them."""
        shown = [self.session.prefix.server_state()]
        for key in (RUN_KEY, UNINSTALL_KEY):
            result = self.reg("query", key)
            shown.append(f"{key}:\n" + (result.stdout + result.stderr).decode(ANSI, "replace"))
        return "\n".join(shown)

    @property
    def install_folder(self) -> Path:
        return self.session.appdata_dir.parent / "Local" / "Programs" / "Tarnwick"

    @property
    def shortcut(self) -> Path:
        return (self.session.appdata_dir / "Microsoft" / "Windows" / "Start Menu" / "Programs"
                / "Tarnwick.lnk")

    def tarnwick_pids(self) -> set[int]:
        """The PIDs of the Tarnwick.Exe processes of this session's prefix, however they were
        started (the setup starts the program again after an update)."""
        return self.session.prefix.pids_of("tarnwick.exe")

    def end_pids(self, pids: set[int]) -> None:
        self.session.prefix.kill_pids(pids)

    def run_setup(self, setup: Path, *args: str) -> None:
        process = self.session.start_exe(setup, *args)
        code = process.wait_exit(SETUP_TIMEOUT)
        self.assertEqual(code, 0, f"{setup.name} {' '.join(args)} failed")

    # --- the tests ---

    def test_install_start_at_sign_in_update_and_uninstall(self):
        self.session.write_ini(SETTINGS)
        self.set_run_value(None)
        folder = self.install_folder
        exe_windows = self.session.prefix.windows_path(folder / "Tarnwick.Exe")
        self.addCleanup(lambda: self.end_pids(self.tarnwick_pids()))

        # A silent install: the program and its files in the user's own folder, the
        # shortcut, the start at sign-in and the uninstall entry.
        self.run_setup(self.setup, "/S")
        self.assertEqual((folder / "Tarnwick.Exe").read_bytes(),
                         (program_source() / "Tarnwick.Exe").read_bytes())
        for name in ("uservers.da2", "Suggest.Ini", "tips.dat"):
            self.assertTrue((folder / name).is_file(), name)
        self.assertTrue((folder / "downloads").is_dir())
        self.assertTrue(self.shortcut.is_file(), self.shortcut)
        command = self.run_value()
        self.assertEqual((command or "").lower(), f'"{exe_windows}" /s'.lower(),
                         self.registry_state())

        entry = self.reg_query(UNINSTALL_KEY)
        self.assertIsNotNone(entry, "no uninstall entry")
        uninstaller = self.session.prefix.windows_path(folder / "Uninstall.exe")
        expected = {
            "DisplayName": ("REG_SZ", "Tarnwick"),
            "DisplayVersion": ("REG_SZ", file_version(program_source() / "Tarnwick.Exe")),
            "Publisher": ("REG_SZ", "Tarnwick"),
            "DisplayIcon": ("REG_SZ", f"{exe_windows},0"),
            "InstallLocation": ("REG_SZ", self.session.prefix.windows_path(folder)),
            "UninstallString": ("REG_SZ", f'"{uninstaller}"'),
            "QuietUninstallString": ("REG_SZ", f'"{uninstaller}" /S'),
            "NoModify": ("REG_DWORD", "0x1"),
            "NoRepair": ("REG_DWORD", "0x1"),
        }
        for name, (kind, data) in expected.items():
            self.assertIn(name, entry)
            self.assertEqual((entry[name][0], entry[name][1].lower()), (kind, data.lower()),
                             name)
        self.assertEqual(entry["EstimatedSize"][0], "REG_DWORD")
        self.assertGreater(int(entry["EstimatedSize"][1], 16), 0)
        # The setup and the uninstaller carry the program's version.
        version = file_version(program_source() / "Tarnwick.Exe")
        self.assertEqual(file_version(self.setup), version)
        self.assertEqual(file_version(folder / "Uninstall.exe"), version)

        # Started as Windows starts it at sign-in, from the value's command line: it comes up
        # and stays resident.
        match = re.fullmatch(r'"([^"]+)"\s*(.*)', command)
        self.assertIsNotNone(match, command)
        program = Program(self.session, folder)
        self.addCleanup(program.stop)
        (folder / "History.Dat").write_bytes(HISTORY)
        (folder / "Queue.Dat").write_bytes(QUEUE)
        program.start(*match.group(2).split())
        self.assertEqual(program.process.proc.args[1].lower(), match.group(1).lower())
        program.wait_started()
        self.assertTrue(program.running, program.describe())
        self.assertIn("Servers", (folder / "Suggest.Ini").read_text(ANSI))
        suggest_mark = "Used=1"
        self.assertIn(suggest_mark, (folder / "Suggest.Ini").read_text(ANSI))

        # The newer setup while it runs: the running copy ends through Installer.Flg, the
        # program is replaced, the lists and the suggestions' mark stay, and the program
        # runs again.
        self.run_setup(self.newer_setup, "/S")
        self.assertFalse(program.running, "the running copy did not end\n" + program.describe())
        self.assertFalse((folder / "Installer.Flg").exists())
        self.assertEqual((folder / "Tarnwick.Exe").read_bytes(), self.newer_exe)
        self.assertEqual((folder / "History.Dat").read_bytes(), HISTORY)
        self.assertEqual((folder / "Queue.Dat").read_bytes(), QUEUE)
        suggest = (folder / "Suggest.Ini").read_text(ANSI)
        self.assertIn("; newer suggestions", suggest)
        self.assertIn(suggest_mark, suggest)
        restarted = wait_until(self.tarnwick_pids, TIMEOUT, "the program started again")
        self.assertEqual(self.run_value(), command)

        # The silent uninstall ends the running copy, removes the program, its files, the
        # shortcut, the start at sign-in and the entry, and keeps the user's lists.
        self.run_setup(folder / "Uninstall.exe", "/S")
        # The uninstaller runs on from a copy of itself: wait for its last step.
        wait_until(lambda: self.reg_query(UNINSTALL_KEY) is None, SETUP_TIMEOUT,
                   "the uninstall entry to go")
        wait_until(lambda: not (restarted & self.tarnwick_pids()), TIMEOUT,
                   "the running copy to end")
        self.assertFalse((folder / "Tarnwick.Exe").exists())
        self.assertFalse((folder / "Uninstall.exe").exists())
        for name in ("uservers.da2", "Suggest.Ini", "tips.dat", "help"):
            self.assertFalse((folder / name).exists(), name)
        self.assertFalse(self.shortcut.exists())
        self.assertIsNone(self.run_value())
        self.assertEqual((folder / "History.Dat").read_bytes(), HISTORY)
        self.assertEqual((folder / "Queue.Dat").read_bytes(), QUEUE)
        self.assertTrue(self.session.ini_path.is_file(), "the settings went")

    def test_uninstall_asked_to_remove_the_users_files_removes_them(self):
        # Installed into a folder of the administrator's choice.
        folder = self.session.prefix.drive_c / "Apps" / "Tarnwick"
        self.run_setup(self.setup, "/S", "/D=" + self.session.prefix.windows_path(folder))
        self.assertTrue((folder / "Tarnwick.Exe").is_file())
        self.addCleanup(self.set_run_value, None)
        (folder / "History.Dat").write_bytes(HISTORY)
        (folder / "Queue.Dat").write_bytes(QUEUE)
        (folder / "downloads" / "page.html").write_bytes(b"<html></html>")
        (folder / "Replies").mkdir()
        (folder / "Replies" / "reply.eml").write_bytes(b"Subject: x\r\n\r\n")
        self.session.write_ini(SETTINGS)

        before = self.display.visible_windows()
        self.session.start_exe(folder / "Uninstall.exe")
        window = self.display.wait_new_window(before, "^Tarnwick Uninstall", SETUP_TIMEOUT)
        self.display.key("Return", window=window)  # "Uninstall", the confirm page's default
        question = self.display.wait_new_window(before + [window], "^Tarnwick Uninstall",
                                                SETUP_TIMEOUT)
        self.display.key("y", window=question)
        wait_until(lambda: self.reg_query(UNINSTALL_KEY) is None, SETUP_TIMEOUT,
                   "the uninstall entry to go")
        self.display.key("Return", window=window)  # "Close"
        self.display.wait_window_gone(window)

        self.assertFalse(folder.exists(), sorted(p.name for p in folder.rglob("*")))
        self.assertFalse(self.session.ini_path.parent.exists(), "the settings stayed")
        self.assertIsNone(self.run_value())

    def stored_credentials(self) -> str:
        """Wine keeps the Credential Manager's entries in the registry: their names."""
        result = subprocess.run(
            [self.session.prefix.wine, "reg", "query", r"HKCU\Software\Wine\Credential Manager",
             "/s"], env=self.session.prefix.env, capture_output=True,
            stdin=subprocess.DEVNULL, timeout=60)
        return result.stdout.decode(ANSI, "replace")

    def test_removepasswords_removes_the_stored_smtp_passwords(self):
        settings = {"General": SETTINGS["General"],
                    "Servers": dict(SETTINGS["Servers"], SMTPUser="traveller")}
        program = self.new_program(settings)
        program.start("/s")
        program.wait_started()
        # A password typed on "My Details" and kept with "&Ok".
        window = self.show_page(program, 1)
        self.display.key("alt+w", window=window)  # Pass&word
        self.display.type_text("Pa55word")
        self.display.key("alt+o", window=window)
        self.display.wait_window_gone(window)
        self.assertIn("Tarnwick:SMTP:127.0.0.1", self.stored_credentials(), program.describe())
        program.path("Installer.Flg").write_bytes(b"")
        program.wait_exit(TIMEOUT * 2)

        # The uninstaller's step: the program removes them and ends at once.
        program.start("/removepasswords")
        self.assertEqual(program.wait_exit(TIMEOUT), 0, program.describe())
        self.assertNotIn("Tarnwick:SMTP:", self.stored_credentials())

    def test_preferences_box_replaces_another_copys_value_and_removes_its_own(self):
        other = r'"D:\Stick\Tarnwick\Tarnwick.Exe" /s'
        self.set_run_value(other)
        self.addCleanup(self.set_run_value, None)
        program = self.new_program(SETTINGS)
        program.start("/s")
        program.wait_started()
        ours = f'"{self.session.prefix.windows_path(program.exe)}" /s'

        # Another copy's value shows unticked; ticking the box and "&Ok" replace it.
        window = self.show_page(program, PREFERENCES_PAGE)
        self.display.key("alt+s", window=window)
        self.display.key("alt+o", window=window)
        self.display.wait_window_gone(window)
        self.assertEqual((self.run_value() or "").lower(), ours.lower(), program.describe())

        # Now it shows ticked; unticking it and "&Ok" remove the value. The window opens
        # again on the page it was closed on.
        window = self.show_page(program, 0)
        self.display.key("alt+s", window=window)
        self.display.key("alt+o", window=window)
        self.display.wait_window_gone(window)
        self.assertIsNone(self.run_value(), program.describe())


if __name__ == "__main__":
    unittest.main()
