"""The resident program's tray icon, main window and clipboard watcher, driven through the X
display: clicks on wine's notification area, key strokes, and the X CLIPBOARD selection."""

import unittest

from harness import (READY_SETTINGS, STARTUP_DONE, TIMEOUT, TarnwickTestCase, WaitTimeout,
                     colourful_share, wait_until)

SCREEN = (1024, 768)
# The main window's client area; without a window manager the X window is exactly that.
CLIENT_SIZE = (640, 516)
# The share of coloured pixels that tells the bright tray picture from the dim (grey) one.
COLOURED = 0.1


class TrayAndClipboardTest(TarnwickTestCase):
    def start_resident(self, settings=READY_SETTINGS):
        program = self.start_program("/s", settings=settings)
        count = program.wait_started()
        return program, count

    def open_main_window(self) -> int:
        self.display.click_tray_icon(button=3)
        window = self.display.find_window("^Tarnwick$")
        # Off the tray, so that no tooltip comes up over what follows.
        self.display.run(["xdotool", "mousemove", str(SCREEN[0] - 1), str(SCREEN[1] - 1)])
        return window

    def wait_tray_picture(self, bright: bool, program) -> None:
        what = "the bright tray picture" if bright else "the dim tray picture"

        def shown():
            share = colourful_share(self.display.tray_icon_pixels())
            return share > COLOURED if bright else share == 0
        wait_until(shown, TIMEOUT, what, program.describe)

    def ask_super_debug(self, window: int, answer: str) -> None:
        """Ctrl+Alt+A in the main window and the answer to its question (Return: the default
        button, Yes; n: No). Key strokes are handled after the window messages before them,
        so once the question shows, the clipboard notices that came earlier are done."""
        before = self.display.visible_windows()
        self.display.key("ctrl+alt+a", window=window)
        question = self.display.wait_new_window(before)
        self.display.key(answer, window=question)
        try:
            self.display.wait_window_gone(question, timeout=5)
        except WaitTimeout:
            # Seen once in a full run: the question stayed with the key given to it, nothing
            # else answered it and no other window came up. The question still waits, so the
            # same answer cannot be taken twice: it goes once more.
            self.display.key(answer, window=question)
            self.display.wait_window_gone(question)

    def clipboard_texts_logged(self, program, start: int) -> list[str]:
        return [m for m in program.log_messages()[start:] if m.startswith("CB<<<")]

    def test_minimizing_hides_the_main_window_and_a_right_click_shows_it_whole(self):
        # (How the window shows, centred, by a right click and the other ways: test_desktop.py.)
        program, _ = self.start_resident()
        window = self.open_main_window()

        # Minimize from the system menu: the window hides, the program stays in the tray,
        # and the next right click shows the window whole again.
        self.display.key("alt+space", window=window)
        self.display.key("n")
        self.display.wait_window_gone(window)
        self.assertTrue(program.process.running)
        self.wait_tray_picture(True, program)
        window = self.open_main_window()
        self.assertEqual(self.display.window_geometry(window)[2:], CLIENT_SIZE)

    def test_tray_click_switches_enabled_which_only_ok_keeps(self):
        program, _ = self.start_resident()
        self.wait_tray_picture(True, program)

        # A click switches "Enabled" to No (dim picture) and back to Yes (bright).
        self.display.click_tray_icon()
        self.wait_tray_picture(False, program)
        self.display.click_tray_icon()
        self.wait_tray_picture(True, program)

        # The switch is not stored: Cancel (Esc), and closing the shown window, which acts
        # as Cancel, bring back the stored choice, Yes, and hide the window.
        for close in ("Escape", "alt+F4"):
            with self.subTest(close=close):
                self.display.click_tray_icon()
                self.wait_tray_picture(False, program)
                window = self.open_main_window()
                self.display.key(close, window=window)
                self.display.wait_window_gone(window)
                self.wait_tray_picture(True, program)
                self.assertTrue(program.process.running, program.describe())
        self.assertEqual(self.session.ini_value("General", "Enabled"), None,
                         "the tray switch was written to the settings")

        # Ok keeps it and writes it.
        self.display.click_tray_icon()
        self.wait_tray_picture(False, program)
        window = self.open_main_window()
        self.display.key("alt+o", window=window)
        self.display.wait_window_gone(window)
        self.assertEqual(self.session.ini_value("General", "Enabled"), "1")
        self.wait_tray_picture(False, program)

    def test_clipboard_changes_are_logged_and_super_debug_logs_their_text(self):
        program, count = self.start_resident()
        window = self.open_main_window()

        self.display.set_clipboard("a plain text, not an address")
        program.wait_for_log("CB change detected", start=count)
        self.ask_super_debug(window, "n")
        self.assertEqual(self.clipboard_texts_logged(program, count), [],
                         "clipboard text logged without super debug\n" + program.describe())

        self.ask_super_debug(window, "Return")
        count = program.log_count()
        self.display.set_clipboard("short text")
        program.wait_for_log("CB<<<short text>>>", start=count)

        # Texts shorter than 1024 characters are logged whole, longer ones not at all.
        longest = "x" * 1023
        self.display.set_clipboard(longest)
        program.wait_for_log(f"CB<<<{longest}>>>", start=count)
        count = program.log_count()
        self.display.set_clipboard("y" * 1024)
        program.wait_for_log("CB change detected", start=count)
        self.ask_super_debug(window, "n")
        self.assertEqual(self.clipboard_texts_logged(program, count), [],
                         "a text of 1024 characters was logged\n" + program.describe())

    def test_clipboard_is_only_noticed_until_the_details_are_complete(self):
        settings = {"General": {k: v for k, v in READY_SETTINGS["General"].items()
                                if k != "Email"},
                    "Servers": dict(READY_SETTINGS["Servers"])}
        program = self.start_program("/s", settings=settings)

        # The start-up asks for the missing address and waits for the answer: a clipboard
        # change while the question is open is noticed before the start-up's last step.
        message = self.display.find_window("^Error$")
        notices = program.log_messages().count("CB change detected")
        self.display.set_clipboard("copied while the question is open")
        wait_until(lambda: program.log_messages().count("CB change detected") > notices,
                   TIMEOUT, "the clipboard notice", program.describe)
        self.display.key("Return", window=message)
        count = program.wait_started()
        messages = program.log_messages()
        self.assertLess(len(messages) - 1 - messages[::-1].index("CB change detected"),
                        messages.index(STARTUP_DONE),
                        "the start-up ran on while the question was open\n" + program.describe())
        window = self.display.find_window("^Tarnwick$")
        self.ask_super_debug(window, "Return")

        self.display.set_clipboard("copied before the details")
        program.wait_for_log("CB change detected", start=count)
        # The address box has the focus: what is typed goes there (and is logged), after
        # the clipboard notice. Ctrl+Alt+A typed nothing into it.
        self.assertNotIn("Email: a", program.log_messages()[count:])
        self.display.key("End", "shift+Home", window=window)
        self.display.type_text("me@example.com")
        program.wait_for_log("Email: me@example.com", start=count)
        self.assertEqual(self.clipboard_texts_logged(program, count), [],
                         "the clipboard was read while the details were missing\n"
                         + program.describe())

        self.display.key("alt+o", window=window)
        self.display.wait_window_gone(window)
        self.assertEqual(self.session.ini_value("General", "Email"), "me@example.com")
        self.display.set_clipboard("copied after the details")
        program.wait_for_log("CB<<<copied after the details>>>", start=count)


if __name__ == "__main__":
    unittest.main()
