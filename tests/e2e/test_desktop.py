"""Fit for a user's desktop: where the settings live, the main window centred whenever it
shows, and a new debug log that keeps its first line."""

import unittest

from harness import ANSI, READY_SETTINGS, TarnwickTestCase, parse_ini, ini_lookup

SCREEN = (1024, 768)


def ini_text(settings) -> bytes:
    lines = []
    for section, values in settings.items():
        lines.append(f"[{section}]")
        lines += [f"{key}={value}" for key, value in values.items()]
        lines.append("")
    return "\r\n".join(lines).encode(ANSI)


class SettingsLocationTest(TarnwickTestCase):
    def windows_ini(self):
        return self.session.prefix.windows_dir / "TARNWICK.INI"

    def tearDown(self):
        self.windows_ini().unlink(missing_ok=True)
        super().tearDown()

    def test_a_first_start_takes_over_the_windows_folder_settings(self):
        # An older copy kept its settings in the Windows folder; this user has none yet.
        program = self.new_program(settings=None)
        self.windows_ini().write_bytes(ini_text(READY_SETTINGS))
        program.start("/s")
        program.wait_started()

        per_user = parse_ini(self.session.ini_path)
        for section, values in READY_SETTINGS.items():
            for key, value in values.items():
                self.assertEqual(ini_lookup(per_user, section, key), value,
                                 f"{section}/{key}\n{program.describe()}")
        local_root = ini_lookup(per_user, "General", "LocalRoot")
        self.assertTrue(local_root and local_root.endswith("\\Tarnwick\\"), local_root)
        # The copy in the Windows folder is left as it was.
        self.assertEqual(self.windows_ini().read_bytes(), ini_text(READY_SETTINGS))
        # The details came across: the clipboard is watched (no question about them).
        self.assertIn("Email: traveller@example.com", program.log_messages())

    def test_a_settings_file_beside_the_program_is_the_one_used(self):
        program = self.new_program(settings=None)
        portable = program.path("TARNWICK.INI")
        portable.write_bytes(ini_text(READY_SETTINGS))
        program.start("/s")
        program.wait_started()

        self.assertEqual(ini_lookup(parse_ini(portable), "General", "LocalRoot"),
                         self.session.prefix.windows_path(program.path("")) + "\\")
        self.assertFalse(self.session.ini_path.exists(),
                         "a per-user settings file was written beside the portable one")


class WindowAndLogTest(TarnwickTestCase):
    def test_p_shows_the_main_window_centred(self):
        program = self.start_program("/s", "/p")
        program.wait_started()
        window = self.display.find_window("^Tarnwick$")
        # The geometry is the client area's; the frame and caption around it shift its middle
        # by some pixels, where a window left uncentred sits at the screen's corner.
        x, y, width, height = self.display.window_geometry(window)
        self.assertLessEqual(abs(x + width // 2 - SCREEN[0] // 2), 16, (x, y, width, height))
        self.assertLessEqual(abs(y + height // 2 - SCREEN[1] // 2), 16, (x, y, width, height))

    def test_a_new_log_keeps_its_first_line_after_the_start_up_trim(self):
        program = self.new_program(seed_log=False)
        program.start("/s")
        program.wait_started()
        messages = program.log_messages()
        self.assertEqual(messages[0], "Started Tarnwick", program.describe())
        self.assertEqual(messages[-1], "Log trimmed", program.describe())


if __name__ == "__main__":
    unittest.main()
