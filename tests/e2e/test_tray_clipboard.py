"""The resident program's tray icon, main window and clipboard watcher, driven through the X
display: clicks on wine's notification area, key strokes, and the X CLIPBOARD selection."""

import unittest

from harness import TIMEOUT, TarnwickTestCase, colourful_share, wait_until

SCREEN = (1024, 768)
# The main window's client area; without a window manager the X window is exactly that.
CLIENT_SIZE = (640, 342)
# The share of coloured pixels that tells the bright tray picture from the dim (grey) one.
COLOURED = 0.1


class TrayAndClipboardTest(TarnwickTestCase):
    def start_resident(self):
        program = self.start_program("/s")
        count = program.wait_started()
        return program, count

    def open_main_window(self) -> int:
        self.display.click_tray_icon(button=3)
        return self.display.find_window("^Tarnwick$")

    def wait_tray_picture(self, bright: bool, program) -> None:
        what = "the bright tray picture" if bright else "the dim tray picture"

        def shown():
            share = colourful_share(self.display.tray_icon_pixels())
            return share > COLOURED if bright else share == 0
        wait_until(shown, TIMEOUT, what, program.describe)

    def test_right_click_on_the_tray_icon_shows_the_main_window_centred(self):
        program, _ = self.start_resident()
        self.assertEqual(self.display.visible_windows("^Tarnwick$"), [],
                         "the main window is shown after start-up")

        window = self.open_main_window()

        self.assertTrue(self.display.is_viewable(window))
        x, y, width, height = self.display.window_geometry(window)
        self.assertEqual((width, height), CLIENT_SIZE)
        # Centred as a whole: the client area sits below the title bar, which the window
        # manager would draw.
        self.assertLessEqual(abs(x + width / 2 - SCREEN[0] / 2), 2, (x, y))
        self.assertLessEqual(abs(y + height / 2 - SCREEN[1] / 2), 20, (x, y))
        self.assertTrue(program.process.running)

    def test_left_click_switches_the_tray_picture_and_cancel_brings_it_back(self):
        program, _ = self.start_resident()
        self.wait_tray_picture(True, program)

        # A click switches "Enabled" to No (dim picture) and back to Yes (bright).
        self.display.click_tray_icon()
        self.wait_tray_picture(False, program)
        self.display.click_tray_icon()
        self.wait_tray_picture(True, program)

        # The switch is not stored: Esc (Cancel) in the main window brings back the stored
        # choice, Yes, and hides the window.
        self.display.click_tray_icon()
        self.wait_tray_picture(False, program)
        window = self.open_main_window()
        self.display.key("Escape", window=window)
        self.display.wait_window_gone(window)
        self.wait_tray_picture(True, program)

    def test_clipboard_changes_are_logged_and_super_debug_logs_their_text(self):
        program, count = self.start_resident()

        self.display.set_clipboard("a plain text, not an address")
        program.wait_for_log("CB change detected", start=count)
        self.assertFalse([m for m in program.log_messages()[count:] if m.startswith("CB<<<")],
                         "clipboard text logged without super debug\n" + program.describe())

        # Ctrl+Alt+A in the active main window asks whether to switch super debug; the
        # default answer, Yes, switches it on.
        window = self.open_main_window()
        before = self.display.visible_windows()
        self.display.key("ctrl+alt+a", window=window)
        question = self.display.wait_new_window(before)
        self.display.key("Return", window=question)
        self.display.wait_window_gone(question)

        count = program.log_count()
        self.display.set_clipboard("short text")
        program.wait_for_log("CB<<<short text>>>", start=count)

        # Texts shorter than 1024 characters are logged whole, longer ones not at all.
        longest = "x" * 1023
        self.display.set_clipboard(longest)
        program.wait_for_log(f"CB<<<{longest}>>>", start=count)
        # The next copy marks where the long one has been handled. (Should the program read
        # the clipboard only after that copy, the long text would go unread and this check
        # pass; it can never fail a program that is right.)
        too_long = "y" * 1024
        before_long = program.log_count()
        self.display.set_clipboard(too_long)
        program.wait_for_log("CB change detected", start=before_long)
        self.display.set_clipboard("after the long text")
        program.wait_for_log("CB<<<after the long text>>>", start=count)
        self.assertFalse([m for m in program.log_messages()[count:] if "yyyy" in m],
                         "a text of 1024 characters was logged\n" + program.describe())
        self.assertTrue(program.process.running)


if __name__ == "__main__":
    unittest.main()
