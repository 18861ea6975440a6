"""One mail at a time on the road: an address copied while a plain mail is on its way waits
and goes out after it, once; and a mailserver form that would mail anyone but the robots goes
out only after a question."""

import re
import unittest

from harness import ANSI, TIMEOUT, TarnwickTestCase

TEST_SUBJECT = b"Subject: Test Message from your copy of Tarnwick\r\n"


def body(mail) -> bytes:
    return mail.data.split(b"\r\n\r\n", 1)[1]


class SendGuardTest(TarnwickTestCase):
    def end(self, program) -> None:
        program.path("Installer.Flg").write_bytes(b"")
        program.wait_exit(TIMEOUT)

    def test_an_address_copied_during_the_test_message_goes_out_after_it_once(self):
        smtp = self.start_smtp()
        program = self.new_request_program(smtp.address)
        # The one-time test message is due: it follows the first request that went out.
        flag = self.session.ini_path.parent / "Test Message.Flg"
        flag.unlink()
        program.path("Test Message.Txt").write_bytes(b"Hello from your copy\r\n")
        # The server keeps the test message's end waiting until the copy has been seen.
        smtp.hold_data(2)
        program.start("/s")
        start = program.wait_started()
        self.display.set_clipboard(b"http://example.com/first.html")
        smtp.wait_for_event("DATA_HELD")
        self.display.set_clipboard(b"http://example.com/second.html")
        program.wait_for_log("Held while sending: http://example.com/second.html", start=start)
        smtp.release_data()
        mails = smtp.wait_for_mails(3, detail=program.describe)
        self.assertEqual(body(mails[0]), b"send http://example.com/first.html\r\n")
        self.assertIn(TEST_SUBJECT, mails[1].data)
        self.assertIn(b"Hello from your copy", body(mails[1]))
        self.assertEqual(body(mails[2]), b"send http://example.com/second.html\r\n")
        self.end(program)

        # Once: no second copy of it, nothing queued, and both requests in the history.
        self.assertEqual(len(smtp.mails()), 3)
        self.assertEqual(program.path("Queue.Dat").read_bytes(), b"")
        history = program.path("History.Dat").read_bytes().decode(ANSI).splitlines()
        self.assertEqual([line.split(" ", 1)[0] for line in history],
                         ["http://example.com/second.html", "http://example.com/first.html"])
        self.assertTrue(flag.exists())

    def test_a_mailserver_form_to_a_stranger_is_asked_about_and_no_sends_nothing(self):
        smtp = self.start_smtp()
        program = self.new_request_program(smtp.address)
        program.start("/s")
        start = program.wait_started()
        before = self.display.visible_windows()
        # "Just do it" is set: without the question this would go out at once. (U+0178 is
        # the byte 0x9F of the ANSI code page, the form's field mark.)
        self.display.set_clipboard(
            "http://example.com/mailserver:someone@elsewhere.example\u0178Hello\u0178line one")
        program.wait_for_log("Asking before a mail to someone@elsewhere.example", start=start)
        question = self.display.wait_new_window(before)
        self.display.key("n", window=question)
        self.display.wait_window_gone(question)
        program.wait_for_log(re.compile(r"^Mailserver form not sent: "), start=start)
        self.end(program)

        # Not even a greeting (the start's probe of the server says only QUIT).
        self.assertEqual([e["command"] for e in smtp.events() if e["command"] != "QUIT"], [])
        self.assertEqual(smtp.mails(), [])
        self.assertEqual(program.path("Queue.Dat").read_bytes(), b"")
        self.assertEqual(program.path("History.Dat").read_bytes(), b"")


if __name__ == "__main__":
    unittest.main()
