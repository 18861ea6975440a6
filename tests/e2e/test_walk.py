"""The real Tarnwick.Exe starts under wine, stays resident, and ends on an installer's marker."""

import unittest

from harness import TarnwickTestCase

# The timer looks for the marker every 6 seconds; this only keeps a broken run from hanging.
EXIT_TIMEOUT = 20.0


class WalkTest(TarnwickTestCase):
    def test_starts_resident_and_ends_on_installer_marker(self):
        program = self.start_program("/s", "x")
        program.wait_for_log("Started Tarnwick")
        # The start-up sequence logs the joined command line, runs to its last step and
        # leaves the program running in the tray.
        program.wait_for_log("Cmd:/sx")
        program.wait_started()
        self.assertTrue(program.process.running, program.describe())

        marker = program.path("Installer.Flg")
        marker.write_bytes(b"")
        exit_code = program.wait_exit(EXIT_TIMEOUT)

        self.assertEqual(exit_code, 0, program.describe())
        self.assertFalse(marker.exists(), "the program left Installer.Flg behind")


if __name__ == "__main__":
    unittest.main()
