"""The SMTP capture server keeps mails byte for byte and fails on demand.

The mail tests compare the program's mails with exact bytes, so the capture itself must add,
drop or decode nothing.
"""

import smtplib
import socket
import tempfile
import threading
import unittest
from pathlib import Path

from harness import Processes, SmtpCapture

# CR LF lines that SMTP transparency and careless decoding get wrong: a lone dot, leading
# dots, a bare LF and a bare CR inside a line, 8-bit bytes (the program's placeholder bytes
# among them), blank and white-space lines.
ODD_BODY = (b"Subject: odd bytes\r\n"
            b"\r\n"
            b".\r\n"
            b"..two dots\r\n"
            b".leading dot\r\n"
            b"bare LF\nin a line\r\n"
            b"bare CR\rin a line\r\n"
            b"\x80\x9f\xfd\xfe\xff high bytes\r\n"
            b" \r\n"
            b"\t\r\n"
            b"\r\n"
            b"last line\r\n")


class SmtpCaptureTest(unittest.TestCase):
    def setUp(self):
        # Clean-ups run last first: the server ends before its spool folder is removed (it may
        # still be writing a connection's last event).
        tmp = tempfile.TemporaryDirectory(prefix="tarnwick-smtp-")
        self.addCleanup(tmp.cleanup)
        processes = Processes()
        self.addCleanup(processes.end_all)
        self.smtp = SmtpCapture(processes, Path(tmp.name) / "spool").start()

    def client(self) -> smtplib.SMTP:
        client = smtplib.SMTP("127.0.0.1", self.smtp.port, timeout=10)
        self.addCleanup(client.close)
        return client

    def test_mails_round_trip_exactly_with_their_envelopes(self):
        client = self.client()
        client.sendmail("traveller@example.com", ["robot@example.org", "copy@example.net"],
                        ODD_BODY)
        client.sendmail("<>", ["second@example.org"], b"Subject: second\r\n\r\nbody\r\n")
        client.quit()

        first, second = self.smtp.wait_for_mails(2)
        self.assertEqual(first.data, ODD_BODY)
        self.assertEqual(first.mail_from, "traveller@example.com")
        self.assertEqual(first.rcpt_tos, ["robot@example.org", "copy@example.net"])
        self.assertEqual(first.message()["Subject"], "odd bytes")
        self.assertEqual(second.data, b"Subject: second\r\n\r\nbody\r\n")
        self.assertEqual(second.rcpt_tos, ["second@example.org"])

    def test_forced_errors_and_refused_connections(self):
        self.smtp.fail("RCPT", "550 5.1.1 No such user here")
        client = self.client()
        with self.assertRaises(smtplib.SMTPRecipientsRefused) as refused:
            client.sendmail("traveller@example.com", ["robot@example.org"], ODD_BODY)
        self.assertEqual(refused.exception.recipients["robot@example.org"][0], 550)
        client.quit()
        rcpt = self.smtp.wait_for_event("RCPT")
        self.assertEqual((rcpt["argument"], rcpt["reply"]),
                         ("robot@example.org", "550 5.1.1 No such user here"))
        self.assertEqual(self.smtp.mails(), [])

        self.smtp.succeed("RCPT")
        self.smtp.fail("DATA", "451 4.3.0 Try again later")
        client = self.client()
        with self.assertRaises(smtplib.SMTPDataError) as data_error:
            client.sendmail("traveller@example.com", ["robot@example.org"], ODD_BODY)
        self.assertEqual(data_error.exception.smtp_code, 451)
        client.quit()
        self.assertEqual(self.smtp.mails(), [])

        port = self.smtp.port
        self.smtp.stop()
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", port), timeout=5).close()

        # Back on the same port, answering normally again; a mail received now is kept.
        self.smtp.succeed()
        self.smtp.start()
        self.assertEqual(self.smtp.port, port)
        client = self.client()
        client.sendmail("traveller@example.com", ["robot@example.org"], ODD_BODY)
        client.quit()
        [mail] = self.smtp.wait_for_mails(1)
        self.assertEqual(mail.data, ODD_BODY)

    def test_a_held_mail_is_answered_only_once_released(self):
        self.smtp.hold_data()
        client = self.client()
        sent = threading.Event()

        def send():
            client.sendmail("traveller@example.com", ["robot@example.org"], ODD_BODY)
            sent.set()
        sender = threading.Thread(target=send, daemon=True)
        sender.start()
        held = self.smtp.wait_for_event("DATA_HELD")
        self.assertEqual(held["argument"], len(ODD_BODY))
        self.assertFalse(sent.is_set())
        self.assertEqual(self.smtp.mails(), [])
        self.smtp.release_data()
        sender.join(10)
        self.assertTrue(sent.is_set())
        [mail] = self.smtp.wait_for_mails(1)
        self.assertEqual(mail.data, ODD_BODY)
        client.quit()


if __name__ == "__main__":
    unittest.main()
