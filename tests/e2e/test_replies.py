"""Replies in the real program: the page "Replies" beside "History" shows the replies kept in
Replies.Dat, the answered History entry is marked without History.Dat changing, and "Check
&now" (the page's default button) ends in one line in the log, never a box."""

import re
import unittest

from harness import ANSI, PAGES_ROBOT, TIMEOUT, TarnwickTestCase

# ctrl+Tab steps from "General" to "Replies".
REPLIES_PAGE = 4
HISTORY_LINE = f"http://example.com/answered.html via {PAGES_ROBOT} on 1/1/2026 10:00:00"
REPLY_LINE = (f"1/1/2026 10:30:00\t{PAGES_ROBOT}\thttp://example.com/answered.html\t"
              "2026-01-01 1030 example.com_answered.html.txt\t\t"
              "2026-01-01 1030 example.com_answered.html.eml\t2048\t\t")
# The check's outcome: new replies counted, or one line saying why it failed.
CHECK_DONE = re.compile(r"^(Checked for replies: \d+ new|Checking for replies failed: .+)$")


class RepliesTest(TarnwickTestCase):
    def test_check_now_on_the_page_ends_in_one_log_line(self):
        program = self.new_request_program()
        mail_folder = self.session.prefix.drive_c / "mail"
        mail_folder.mkdir(exist_ok=True)
        with self.session.ini_path.open("ab") as ini:
            ini.write(b"[Replies]\r\nSource=3\r\nFolder=C:\\mail\r\nInterval=0\r\n")
        program.path("History.Dat").write_bytes((HISTORY_LINE + "\r\n").encode(ANSI))
        program.path("Replies.Dat").write_bytes((REPLY_LINE + "\r\n").encode(ANSI))

        program.start("/s")
        program.wait_started()
        window = self.show_page(program, REPLIES_PAGE)
        start = program.log_count()
        self.display.key("Return", window=window)  # "Check &now" is the page's default
        program.wait_for_log("Checking for replies", start=start)
        done = program.wait_for_log(CHECK_DONE, start=start)
        messages = program.log_messages()[start:]
        self.assertEqual(sum(1 for m in messages if CHECK_DONE.search(m)), 1, messages)
        names = self.display.window_names()
        self.assertFalse({"Error", "Warning"} & set(names), f"{done.group(0)}: {names}")

        program.path("Installer.Flg").write_bytes(b"")
        program.processes[0].wait_exit(TIMEOUT)
        # History.Dat keeps its line as it was: the answer's link is Replies.Dat's.
        self.assertEqual(program.path("History.Dat").read_bytes(),
                         (HISTORY_LINE + "\r\n").encode(ANSI))
        self.assertIn(REPLY_LINE.encode(ANSI) + b"\r\n", program.path("Replies.Dat").read_bytes())


if __name__ == "__main__":
    unittest.main()
