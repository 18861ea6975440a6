"""Replies fetched by the program itself from a real Dovecot on loopback (dovecot_server).

The module's wine prefix trusts the test certificate authority (tls_support.trust_root); the
password is stored in the prefix's Credential Manager as the generic credential
"Tarnwick:IMAP:127.0.0.1" or "Tarnwick:POP3:127.0.0.1" (store_credential.c). The program's
settings name the server in TARNWICK.INI's section [Replies]; a check runs soon after the
start-up. History.Dat holds the requests the replies answer.

The robots' replies come in every shape the program reads: a page (text with an HTML
alternative), a file attached in base64 from the reply address a robot's section names
(ReplyFrom=), a file UUencoded over three mails that arrive out of order, and a file over
three message/partial mails. Beside them the user's own mail, with flags of its own, and an
old reply from before ReplyDays: the server must hold all of them afterwards with the same
flags.

The program's outcome is read from its folders ("replies", "downloads"), from Replies.Dat,
from its list boxes (list_boxes.c prints them) and from Dovecot's log, which also tells
whether a password was sent at all (it logs every sign-in with the password given).
"""

from __future__ import annotations

import base64
import binascii
import datetime
import itertools
import email.utils
import random
import re
import shutil
import time
import unittest
from dataclasses import dataclass
from email.message import EmailMessage
from email.policy import SMTP as SMTP_POLICY
from pathlib import Path

import harness
import tls_support
from dovecot_server import DovecotServer
from harness import ANSI, PAGES_ROBOT, READY_SETTINGS, TIMEOUT, TarnwickTestCase, wait_until

HERE = Path(__file__).resolve().parent
HOST = tls_support.LOOPBACK
USER = "traveller@example.com"
PASSWORD = "Tw Secr3t!pass"
SAILDOCS = "query@saildocs.com"
SAILDOCS_REPLY = "query-reply@saildocs.com"
FRIEND = "friend@example.net"

# Sources and security levels of [Replies].
IMAP, POP3 = 1, 2
STARTTLS, SSL_TLS = 1, 2
SERVICE = {IMAP: "IMAP", POP3: "POP3"}
SERVER_NUMBERS = itertools.count(1)
# How the debug log's lines of the mailbox dialogue begin.
DIALOGUE = "Replies: "

# The first check runs "soon after the start-up"; a generous wait only keeps a broken run
# from hanging.
CHECK_TIMEOUT = 60.0

PAGE_URL = "http://www.example.com/weather/today.html"
ATTACHED_URL = "http://files.example.org/tools/tide-table.zip"
UU_URL = "http://files.example.org/charts/chart-pack.bin"
PARTIAL_URL = "http://files.example.org/data/soundings.dat"
UNANSWERED_URL = "http://www.example.com/never-answered.html"
OLD_URL = "http://www.example.com/long-ago.html"

PAGE_TEXT = "Weather for today: wind NW 4, sea moderate, visibility good.\r\n"
PAGE_HTML = "<html><body><p>Weather for today: wind NW 4</p></body></html>\r\n"


def crlf(text: str) -> bytes:
    return text.replace("\r\n", "\n").replace("\n", "\r\n").encode("ascii")


def mail_date(when: float) -> str:
    return email.utils.formatdate(when, localtime=False)


def head(sender: str, subject: str, when: float, extra: str = "") -> str:
    return (f"From: {sender}\nTo: {USER}\nSubject: {subject}\nDate: {mail_date(when)}\n"
            f"Message-ID: {email.utils.make_msgid(domain='robots.example')}\n{extra}")


def page_reply(when: float) -> bytes:
    """A robot's page: the text, and the same page in HTML as an alternative."""
    message = EmailMessage(policy=SMTP_POLICY)
    message["From"] = PAGES_ROBOT
    message["To"] = USER
    message["Subject"] = f"Re: {PAGE_URL}"
    message["Date"] = mail_date(when)
    message["Message-ID"] = email.utils.make_msgid(domain="robots.example")
    message.set_content(PAGE_TEXT)
    message.add_alternative(PAGE_HTML, subtype="html")
    return message.as_bytes()


def attachment_reply(name: str, data: bytes, when: float) -> bytes:
    """Saildocs' answer from its reply address: a line of text and the file in base64."""
    message = EmailMessage(policy=SMTP_POLICY)
    message["From"] = SAILDOCS_REPLY
    message["To"] = USER
    message["Subject"] = f"Re: send {ATTACHED_URL}"
    message["Date"] = mail_date(when)
    message["Message-ID"] = email.utils.make_msgid(domain="saildocs.example")
    message.set_content(f"Your request: send {ATTACHED_URL}\r\nThe file is attached.\r\n")
    message.add_attachment(data, maintype="application", subtype="zip", filename=name)
    raw = message.as_bytes()
    assert base64.b64encode(data[:30]) in raw.replace(b"\r\n", b"")  # really base64
    return raw


def uu_lines(name: str, data: bytes) -> list[str]:
    lines = [f"begin 644 {name}"]
    for at in range(0, len(data), 45):
        lines.append(binascii.b2a_uu(data[at:at + 45], backtick=True).decode().rstrip("\n"))
    return lines + ["`", "end"]


def uu_split_replies(url: str, name: str, data: bytes, when: float) -> list[bytes]:
    """A robot's "split" answer: the UUencoded file cut in three mails numbered in the
    subject as the UUDecoder reads them ("name (n/3)")."""
    lines = uu_lines(name, data)
    third = len(lines) // 3
    pieces = [lines[:third], lines[third:2 * third], lines[2 * third:]]
    mails = []
    for number, piece in enumerate(pieces, 1):
        body = [f"Your request {url}", f"{name}, piece {number} of 3, follows.", ""] + piece
        body += ["", "-- ", "ByMail robot"]
        mails.append(crlf(head(PAGES_ROBOT, f"{name} ({number}/3)", when + number) + "\n"
                          + "\n".join(body) + "\n"))
    return mails


def partial_replies(url: str, name: str, data: bytes, when: float) -> list[bytes]:
    """One mail with the file attached, sent as three message/partial mails (RFC 2046)."""
    inner = EmailMessage(policy=SMTP_POLICY)
    inner["From"] = PAGES_ROBOT
    inner["To"] = USER
    inner["Subject"] = f"Re: {url}"
    inner["Date"] = mail_date(when)
    inner["Message-ID"] = email.utils.make_msgid(domain="robots.example")
    inner.set_content(f"Your request: {url}\r\n")
    inner.add_attachment(data, maintype="application", subtype="octet-stream", filename=name)
    lines = inner.as_bytes().split(b"\r\n")
    third = len(lines) // 3
    chunks = [lines[:third], lines[third:2 * third], lines[2 * third:]]
    ident = f"{random.Random(name).getrandbits(64):016x}@robots.example"
    mails = []
    for number, chunk in enumerate(chunks, 1):
        outer = head(PAGES_ROBOT, f"Re: {url} (part {number} of 3)", when + number,
                     "MIME-Version: 1.0\n"
                     f'Content-Type: message/partial; id="{ident}"; number={number}; total=3\n')
        mails.append(crlf(outer) + b"\r\n" + b"\r\n".join(chunk)
                     + (b"" if number == 3 else b"\r\n"))
    return mails


def plain_mail(sender: str, subject: str, text: str, when: float) -> bytes:
    return crlf(head(sender, subject, when) + "\n" + text + "\n")


def history_stamp(moment: datetime.datetime) -> str:
    """A date and time in the formats of the tests' locale (en-US): M/d/yyyy h:mm:ss tt."""
    hour = moment.hour % 12 or 12
    return (f"{moment.month}/{moment.day}/{moment.year} "
            f"{hour}:{moment.minute:02d}:{moment.second:02d} {'AM' if moment.hour < 12 else 'PM'}")


def secret_forms(password: str, user: str = USER) -> list[bytes]:
    """The password as it could leak: plain, UTF-16LE, and base64 as AUTHENTICATE PLAIN
    would send it."""
    plain = password.encode()
    return [plain, password.encode("utf-16-le"), base64.b64encode(plain),
            base64.b64encode(b"\0" + user.encode() + b"\0" + plain)]


@dataclass
class Box:
    """What the test put into the mailbox and expects back."""
    files: dict[str, bytes]      # name in "downloads" -> bytes
    answered: list[str]          # the requests answered
    other: int                   # how many mails are the user's own (and old) mail


class RepliesTestCase(TarnwickTestCase):
    pki: tls_support.TestPki

    @classmethod
    def setUpClass(cls) -> None:
        super().setUpClass()
        cls.pki = tls_support.TestPki(cls.session.dir / "pki")
        tls_support.trust_root(cls.session.prefix, cls.pki.ca)

    # --- the server ----------------------------------------------------------------------------

    def start_dovecot(self, files: tls_support.CertFiles | None = None) -> DovecotServer:
        files = files or self.pki.good
        # A short folder name: Dovecot's sockets live in it (see dovecot_server).
        folder = self.session.dir / "dovecot" / str(next(SERVER_NUMBERS))
        server = DovecotServer(self.session.processes, folder, files.cert, files.key,
                               {USER: PASSWORD}).start()
        self.addCleanup(server.stop)
        return server

    def fill_box(self, server: DovecotServer) -> Box:
        """Every kind of reply, the split ones out of order, among the user's own mail."""
        now = time.time()
        hour_ago = now - 3600
        rng = random.Random(16)
        attached = rng.randbytes(3000)
        uu_file = rng.randbytes(45 * 60 + 17)
        partial_file = rng.randbytes(6000)

        server.deliver(USER, plain_mail(FRIEND, "Lunch on Friday?", "Shall we meet at noon?",
                                        now - 86400), now - 86400, flags="S")
        server.deliver(USER, page_reply(hour_ago), hour_ago)
        server.deliver(USER, plain_mail(FRIEND, "Photos", "The photos are on the way.",
                                        now - 7200), now - 7200)
        server.deliver(USER, attachment_reply("tide-table.zip", attached, hour_ago), hour_ago)
        uu = uu_split_replies(UU_URL, "chart-pack.bin", uu_file, hour_ago)
        partial = partial_replies(PARTIAL_URL, "soundings.dat", partial_file, hour_ago)
        for raw in (uu[2], partial[1], uu[0], partial[2], uu[1], partial[0]):
            server.deliver(USER, raw, hour_ago)
        server.deliver(USER, plain_mail("news@lists.example", "Harbour news",
                                        "The harbour office moves.", now - 600),
                       now - 600, flags="FS")
        # A robot's reply from before ReplyDays: not fetched, not touched.
        old = now - 20 * 86400
        server.deliver(USER, plain_mail(PAGES_ROBOT, f"Re: {OLD_URL}", "An old page.", old),
                       old)
        return Box(files={"tide-table.zip": attached, "chart-pack.bin": uu_file,
                          "soundings.dat": partial_file},
                   answered=[PAGE_URL, ATTACHED_URL, UU_URL, PARTIAL_URL], other=4)

    # --- the program ---------------------------------------------------------------------------

    def prepare(self, server: DovecotServer, source: int, security: int,
                password: str = PASSWORD, **replies: str) -> harness.Program:
        """A program folder ready to fetch: two robots (one answering from another address),
        a history of the requests, [Replies] set, the password stored."""
        program = self.new_request_program()
        program.path("uservers.da2").write_bytes(crlf(
            f"[{PAGES_ROBOT}]\nType=0\nSubject=\nverbPagesHttp=send\n\n"
            f"[{SAILDOCS}]\nType=0\nSubject=\nverbPagesHttp=send\n"
            f"ReplyFrom={SAILDOCS_REPLY}\n"))
        sent = datetime.datetime.now() - datetime.timedelta(hours=2)
        history = [(UNANSWERED_URL, PAGES_ROBOT), (PARTIAL_URL, PAGES_ROBOT),
                   (UU_URL, PAGES_ROBOT), (ATTACHED_URL, SAILDOCS), (PAGE_URL, PAGES_ROBOT)]
        program.path("History.Dat").write_bytes(crlf("".join(
            f"{url} via {robot} on {history_stamp(sent - datetime.timedelta(minutes=n))}\n"
            for n, (url, robot) in enumerate(history))))
        port = {(IMAP, STARTTLS): server.imap_port, (IMAP, SSL_TLS): server.imaps_port,
                (POP3, STARTTLS): server.pop3_port, (POP3, SSL_TLS): server.pop3s_port}
        settings = harness.parse_ini(self.session.ini_path)
        settings["Replies"] = {"Source": str(source),
                               "Server": f"{HOST}:{port[(source, security)]}",
                               "Security": str(security), "User": USER, "Interval": "10",
                               "ReplyDays": "14", **replies}
        self.session.write_ini(settings)
        self.store_password(program, SERVICE[source], password)
        return program

    def store_password(self, program, service: str, password: str) -> None:
        exe = harness.build_windows_helper(self.session.prefix.drive_c, program.exe,
                                           HERE / "store_credential.c")
        helper = self.session.start_exe(exe, service, HOST, USER, password)
        self.assertEqual(helper.wait_exit(TIMEOUT), 0, helper.output.read_bytes())

    def run_program(self, program) -> None:
        # The program reads the clipboard as it starts: keep any address away from it.
        self.display.set_clipboard("no address")
        program.start("/s")
        program.wait_started()

    def list_boxes(self, program) -> list[list[str]]:
        """The items of every list box of the main window, in the order the window holds
        them (list_boxes.c reads them through the window messages)."""
        exe = harness.build_windows_helper(self.session.prefix.drive_c, program.exe,
                                           HERE / "list_boxes.c")
        helper = self.session.start_exe(exe, "Tarnwick")
        self.assertEqual(helper.wait_exit(TIMEOUT), 0, helper.output.read_bytes())
        text = helper.output.read_bytes().decode(ANSI, "replace")
        boxes: list[list[str]] = []
        for line in text.splitlines():
            if line.startswith("LISTBOX"):
                boxes.append([])
            elif line.startswith("ITEM ") and boxes:
                boxes[-1].append(line[5:])
        return boxes

    def assert_no_secret(self, program, password: str = PASSWORD) -> None:
        """No file the program keeps (settings, logs, replies, Replies.Dat...) holds the
        password in any form."""
        files = [self.session.ini_path, *[p for p in program.folder.rglob("*") if p.is_file()]]
        for path in files:
            if path.suffix.lower() in (".exe", ".dll", ".chm", ".hlp"):
                continue
            data = path.read_bytes()
            for form in secret_forms(password):
                self.assertNotIn(form, data, f"{path.name} holds the password ({form!r})")

    # --- outcomes ------------------------------------------------------------------------------

    def wait_for_downloads(self, program, files: dict[str, bytes]) -> None:
        """Waits until every file lies whole in "downloads" (written under a temporary name
        first, so a file that is there is whole)."""
        def arrived():
            return all((program.path("downloads") / name).is_file()
                       and (program.path("downloads") / name).read_bytes() == data
                       for name, data in files.items())

        def detail():
            folder = program.path("downloads")
            found = sorted(p.name for p in folder.iterdir()) if folder.is_dir() else []
            return f"downloads holds {found}\n{self.describe_replies(program)}"

        wait_until(arrived, CHECK_TIMEOUT, f"{sorted(files)} whole in downloads", detail)

    def page_files(self, program) -> list[Path]:
        folder = program.path("replies")
        return sorted(folder.glob("*.txt")) if folder.is_dir() else []

    def wait_for_page(self, program) -> Path:
        def page():
            for path in self.page_files(program):
                if PAGE_TEXT.strip().encode() in path.read_bytes():
                    return path
            return None
        return wait_until(page, CHECK_TIMEOUT, "the page's text in replies",
                          lambda: self.describe_replies(program))

    def describe_replies(self, program) -> str:
        folder = program.path("replies")
        found = sorted(str(p.relative_to(folder)) for p in folder.rglob("*")) \
            if folder.is_dir() else []
        return f"replies holds {found}\n{program.describe()}"

    def replies_dat(self, program) -> str:
        try:
            return program.path("Replies.Dat").read_bytes().decode(ANSI, "replace")
        except FileNotFoundError:
            return ""

    def assert_answered(self, program, answered: list[str], unanswered: list[str]) -> None:
        """Replies.Dat links each answered request to its reply and no other; History.Dat
        keeps its layout; on the History page an answered entry shows differently from its
        line, an unanswered one as its line."""
        links = self.replies_dat(program)
        for url in answered:
            self.assertIn(url, links, "Replies.Dat does not name an answered request")
        for url in unanswered:
            self.assertNotIn(url, links, "Replies.Dat names a request nobody answered")
        lines = program.path("History.Dat").read_bytes().decode(ANSI).splitlines()
        self.assertTrue(all(" via " in line and " on " in line for line in lines), lines)

        history_lines = set(lines)
        boxes = self.list_boxes(program)
        history = next((box for box in boxes
                        if any(item in history_lines or UNANSWERED_URL in item
                               for item in box) and len(box) == len(lines)), None)
        self.assertIsNotNone(history, f"no list box shows the history: {boxes}")
        for url in unanswered:
            [item] = [i for i in history if url in i]
            [line] = [line for line in lines if line.startswith(url + " ")]
            self.assertEqual(item, line)
        for url in answered:
            [item] = [i for i in history if url in i]
            [line] = [line for line in lines if line.startswith(url + " ")]
            self.assertNotEqual(item, line, "an answered request shows as unanswered")

        # The page "Replies": a list with an entry for each reply's request.
        others = [box for box in boxes if box is not history]
        replies = next((box for box in others
                        if all(any(url in item for item in box) for url in answered)), None)
        self.assertIsNotNone(replies, f"no list box shows the replies: {boxes}")

    def wait_logged_out(self, server: DovecotServer, protocol: str, offset: int) -> str:
        """Waits for the end of the program's session in Dovecot's log; gives the log since
        offset."""
        server.wait_for_log(rf"{protocol}\({re.escape(USER)}\)<\d+><[^>]*>: Info: "
                            r"Disconnected: Logged out", offset, CHECK_TIMEOUT)
        return server.log_since(offset)


class FixtureTest(RepliesTestCase):
    """The server itself, before any program: what is delivered is served with its flags,
    and reading it back changes nothing."""

    def test_the_server_serves_the_maildir_with_its_flags(self):
        server = self.start_dovecot()
        box = self.fill_box(server)
        before = server.mailbox(USER)
        self.assertEqual(len(before), 2 + 6 + box.other)
        self.assertEqual(sorted(sorted(e.flags) for e in before if e.flags),
                         [["\\Flagged", "\\Seen"], ["\\Seen"]])
        self.assertEqual(server.pop3_count(USER), len(before))
        self.assertEqual(server.mailbox(USER), before)


class ImapRepliesTest(RepliesTestCase):
    def test_every_kind_of_reply_arrives_and_the_users_mail_stays_as_it_was(self):
        server = self.start_dovecot()
        box = self.fill_box(server)
        before = server.mailbox(USER)
        program = self.prepare(server, IMAP, STARTTLS)
        offset = server.log_size()
        self.run_program(program)

        self.wait_for_downloads(program, box.files)
        page = self.wait_for_page(program)
        self.assertIn("www.example.com", page.name)
        self.assertTrue(page.with_suffix(".eml").is_file(), self.describe_replies(program))
        self.assertIn(b"Weather for today", page.with_suffix(".html").read_bytes())
        wait_until(lambda: all(url in self.replies_dat(program) for url in box.answered),
                   CHECK_TIMEOUT, "every answered request in Replies.Dat",
                   lambda: self.replies_dat(program) + "\n" + program.describe())
        log = self.wait_logged_out(server, "imap", offset)

        # Signed in once, over TLS; the user's mail (and the robots') as it was.
        self.assertEqual(len(re.findall(r"imap-login: Info: Login: ", log)), 1, log)
        self.assertRegex(log, r"imap-login: Info: Login: user=<[^>]+>, method=\S+, "
                              r"rip=127\.0\.0\.1, lip=127\.0\.0\.1, .*TLS")
        self.assertEqual(server.mailbox(USER), before)
        for path in program.path("replies").rglob("*"):
            if path.is_file():
                self.assertNotIn(b"An old page", path.read_bytes(), path)
        self.assertEqual(sorted(p.name for p in program.path("downloads").iterdir()),
                         sorted(box.files))
        self.assert_answered(program, box.answered, [UNANSWERED_URL])
        program.stop()
        self.assert_no_secret(program)


class Pop3RepliesTest(RepliesTestCase):
    def test_pop3_without_remove_leaves_every_mail_on_the_server(self):
        server = self.start_dovecot()
        box = self.fill_box(server)
        before = server.mailbox(USER)
        program = self.prepare(server, POP3, SSL_TLS, Remove="0")
        offset = server.log_size()
        self.run_program(program)

        self.wait_for_downloads(program, box.files)
        self.wait_for_page(program)
        log = self.wait_logged_out(server, "pop3", offset)
        self.assertRegex(log, r"pop3-login: Info: Login: .*TLS")
        self.assertRegex(log, r"Logged out .*del=0/\d+")
        self.assertEqual(server.pop3_count(USER), len(before))
        after = server.mailbox(USER)
        self.assertEqual([e.uid for e in after], [e.uid for e in before])
        # The user's own mail keeps its flags (Dovecot itself marks what POP3 retrieved as
        # seen; the robots' replies may so differ).
        robots = (PAGES_ROBOT, SAILDOCS_REPLY)
        self.assertEqual([e for e in after if e.sender not in robots],
                         [e for e in before if e.sender not in robots])
        self.assert_answered(program, box.answered, [UNANSWERED_URL])
        program.stop()
        self.assert_no_secret(program)


class SignInFailureTest(RepliesTestCase):
    """A refused sign-in or an untrusted certificate: one clear line in the debug log, no
    box to click away, nothing fetched. A wrong password goes out once, over TLS, and is not
    tried again; past a certificate the program does not trust, no password goes out."""

    CERT_LINE = f"Certificate not trusted for {HOST}: it is issued by an unknown authority"

    def check_fails(self, source: int, security: int, files, password: str,
                    line: re.Pattern, password_sent: bool) -> None:
        server = self.start_dovecot(files)
        server.deliver(USER, page_reply(time.time() - 3600), time.time() - 3600)
        before = server.mailbox(USER)
        program = self.prepare(server, source, security, password)
        try:
            self.check_failing_run(server, program, source, password, line, password_sent,
                                   before)
        finally:
            program.stop()
        self.assert_no_secret(program, password)

    def check_failing_run(self, server, program, source, password, line, password_sent,
                          before) -> None:
        offset = server.log_size()
        self.run_program(program)
        protocol = SERVICE[source].lower()
        # The connection's end in Dovecot's log, then the program's line about it.
        server.wait_for_log(rf"{protocol}-login: Info: (Disconnected|Aborted login)", offset,
                            CHECK_TIMEOUT)
        program.wait_for_log(re.compile(rf"^(?!{re.escape(DIALOGUE)}).*(?:{line.pattern})"),
                             CHECK_TIMEOUT)
        log = server.log_since(offset)
        given = re.findall(r"given password: (.*)\)", log)
        if password_sent:
            self.assertEqual(given, [password], log)  # once: no retry with it
            self.assertRegex(log, r"auth failed, 1 attempts.*\bTLS\b")  # and only over TLS
        else:
            self.assertEqual(given, [], log)
            self.assertRegex(log, r"no auth attempts")
        # One line says it; the transcript of the dialogue ("Replies: " lines, as SMTP.LOG
        # keeps the SMTP one) may show the same words as the step where it ended.
        lines = [m for m in program.log_messages()
                 if line.search(m) and not m.startswith(DIALOGUE)]
        self.assertEqual(len(lines), 1, program.describe())
        self.assertEqual(self.display.visible_windows("^(Warning|Error|Information)$"), [])
        self.assertFalse(self.page_files(program))
        self.assertEqual(server.mailbox(USER), before)

    def test_a_wrong_password_gives_one_line(self):
        for source, security in ((IMAP, SSL_TLS), (POP3, STARTTLS)):
            with self.subTest(SERVICE[source]):
                self.check_fails(source, security, self.pki.good, "not-the-password",
                                 re.compile(rf"{SERVICE[source]} sign-in refused by "
                                            rf"{re.escape(HOST)}\b"),
                                 password_sent=True)

    def test_an_untrusted_certificate_gives_one_line_and_no_password_is_sent(self):
        for source, security in ((IMAP, STARTTLS), (POP3, SSL_TLS)):
            with self.subTest(SERVICE[source]):
                self.check_fails(source, security, self.pki.unknown_authority, PASSWORD,
                                 re.compile(re.escape(self.CERT_LINE)), password_sent=False)


if __name__ == "__main__":
    unittest.main()
