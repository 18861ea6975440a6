"""The request mail as a robot and a spam filter read it: a long address goes out as plain
7bit text, unbroken, and every mail carries a Date and a Message-ID of its own."""

import email.utils
import re
import time
import unittest

from harness import ANSI, PAGES_ROBOT, TarnwickTestCase

SENDER = "traveller@example.com"  # READY_SETTINGS' address


def long_address(length: int) -> str:
    """A web address of exactly `length` characters with the "=" and "&" that
    quoted-printable would have encoded."""
    address = "http://example.com/search?q=weather&region=north-sea&"
    n = 0
    while len(address) < length:
        address += f"k{n}=v{n}&"
        n += 1
    return address[:length - 5] + ".html"


class MailFormatTest(TarnwickTestCase):
    def test_a_long_address_goes_out_7bit_unbroken_with_date_and_message_id(self):
        smtp = self.start_smtp()
        program = self.new_request_program(smtp.address)
        program.start("/s")
        program.wait_started()

        addresses = [long_address(300), "http://example.com/short.html"]
        before = time.time()
        for count, address in enumerate(addresses, 1):
            self.assertLessEqual(len(address), 512)  # what the clipboard watcher takes
            self.display.set_clipboard(address.encode(ANSI))
            smtp.wait_for_mails(count, detail=program.describe)
        after = time.time()
        mails = smtp.mails()

        for mail, address in zip(mails, addresses):
            with self.subTest(length=len(address)):
                self.assertEqual(mail.rcpt_tos, [PAGES_ROBOT])
                head, _, body = mail.data.partition(b"\r\n\r\n")
                # The robot's command line exactly as copied: no soft breaks, no "=3D".
                self.assertEqual(body, f"send {address}\r\n".encode(ANSI))
                message = mail.message()
                self.assertEqual(message["Content-Transfer-Encoding"], "7bit")
                self.assertEqual(message["Content-Type"], 'text/plain; charset="us-ascii"')
                # The fields the robot reads stay as they were.
                self.assertEqual(message["From"], f"<{SENDER}>")
                self.assertEqual(message["To"], f"<{PAGES_ROBOT}>")

                # RFC 5322: the local time with the zone's offset, at the time of sending.
                date = message["Date"]
                self.assertRegex(date, r"^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d{1,2} "
                                       r"(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                       r"\d{4} \d\d:\d\d:\d\d [+-]\d{4}$")
                sent = email.utils.parsedate_to_datetime(date).timestamp()
                self.assertGreaterEqual(sent, before - 2)
                self.assertLessEqual(sent, after + 2)
                self.assertRegex(message["Message-ID"], r"^<[0-9a-f]{32}@example\.com>$")
                self.assertEqual(len(re.findall(rb"(?im)^(date|message-id):", head)), 2)

        self.assertNotEqual(mails[0].message()["Message-ID"], mails[1].message()["Message-ID"])


if __name__ == "__main__":
    unittest.main()
