// The MIME reader on mail shapes met in the wild: each case is read from text and the parts,
// their decoded bodies and the problems found are compared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail/MailHead.h"
#include "mail/MimeReader.h"
#include "uudecoder/uu_test_support.h"

namespace tw::mail {
namespace {

struct Recorder : MimeHandler {
    struct Part {
        std::string type, fileName, body;
    };
    MimeHeaders top;
    std::vector<Part> parts;
    std::vector<std::string> problems;

    void message(const MimeHeaders& headers) override { top = headers; }
    void partStart(const ContentInfo& info, const MimeHeaders&) override {
        parts.push_back({info.type + "/" + info.subtype, info.fileName, {}});
    }
    void partData(std::string_view bytes) override { parts.back().body.append(bytes); }
    void partEnd() override {}
    void problem(std::string_view what) override { problems.emplace_back(what); }
};

// Input and recorder both live until ReadMime returns, and the recorder is then handed out by
// value, so each call starts with empty lists.
Recorder Read(const std::string& text) {
    Recorder recorder;
    auto input = LineInput::FromText(text);
    ReadMime(*input, recorder);
    return recorder;
}

struct Shape {
    const char* name;
    std::string mail;
    std::vector<Recorder::Part> parts;
    // Only the number of problems is compared, so their wording can change without touching the
    // table.
    size_t problems;
};

// Ends after a header line, without the empty line, so a case can add its own fields. A case
// without more fields starts with the "\r\n" that closes the headers.
const std::string kHead = "From: Robot <robot@example.org>\r\nSubject: Re: http://a.example/\r\n";

TEST(MimeReader, ReadsTheShapesOfRealMail) {
    const std::vector<Shape> shapes = {
        {"plain text, no MIME",
         kHead + "\r\nline 1\r\nline 2\r\n",
         {{"text/plain", "", "line 1\r\nline 2\r\n"}},
         0},
        {"LF line ends",
         "Subject: x\nFrom: a@b\n\nline 1\nline 2\n",
         {{"text/plain", "", "line 1\r\nline 2\r\n"}},
         0},
        {"last line without its end", kHead + "\r\nonly", {{"text/plain", "", "only"}}, 0},
        {"quoted-printable page",
         kHead + "Content-Type: text/plain; charset=iso-8859-1\r\n"
                 "Content-Transfer-Encoding: Quoted-Printable\r\n\r\ncaf=E9 long=\r\nline\r\n",
         {{"text/plain", "", "caf\xE9 longline\r\n"}},
         0},
        {"text and a base64 attachment",
         kHead + "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"=_b1\"\r\n\r\n"
                 "preamble\r\n--=_b1\r\nContent-Type: text/plain\r\n\r\nthe page\r\n"
                 "--=_b1\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\n"
                 "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n"
                 " filename=\"a.zip\"\r\n\r\nAAEC\r\n/w==\r\n--=_b1--\r\nepilogue\r\n",
         {{"text/plain", "", "the page"},
          {"application/octet-stream", "a.zip", std::string("\0\1\2\xff", 4)}},
         0},
        {"nested alternative inside mixed",
         kHead +
             "Content-Type: multipart/mixed; boundary=outer\r\n\r\n--outer\r\n"
             "Content-Type: multipart/alternative; boundary=inner\r\n\r\n--inner\r\n"
             "Content-Type: text/plain\r\n\r\nplain\r\n--inner\r\nContent-Type: text/html\r\n\r\n"
             "<p>html</p>\r\n--inner--\r\n--outer\r\nContent-Type: image/png; name=x.png\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\nQUJD\r\n--outer--\r\n",
         {{"text/plain", "", "plain"},
          {"text/html", "", "<p>html</p>"},
          {"image/png", "x.png", "ABC"}},
         0},
        {"inner closing boundary missing",
         kHead + "Content-Type: multipart/mixed; boundary=outer\r\n\r\n--outer\r\n"
                 "Content-Type: multipart/alternative; boundary=inner\r\n\r\n--inner\r\n\r\none\r\n"
                 "--outer\r\n\r\ntwo\r\n--outer--\r\n",
         {{"text/plain", "", "one"}, {"text/plain", "", "two"}},
         1},
        {"closing boundary missing at the end",
         kHead + "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\none\r\n",
         {{"text/plain", "", "one\r\n"}},
         1},
        {"boundary never found",
         kHead + "Content-Type: multipart/mixed; boundary=b\r\n\r\nno parts at all\r\n",
         {},
         1},
        {"multipart without boundary read as one part",
         kHead + "Content-Type: multipart/mixed\r\n\r\nbody\r\n",
         {{"multipart/mixed", "", "body\r\n"}},
         1},
        {"bad base64 skipped and counted",
         kHead + "Content-Type: application/zip; name=z.zip\r\nContent-Transfer-Encoding: "
                 "base64\r\n\r\n"
                 "QU*JD\r\n",
         {{"application/zip", "z.zip", "ABC"}},
         1},
        {"no header lines at all",
         "just text\r\nmore\r\n",
         {{"text/plain", "", "just text\r\nmore\r\n"}},
         1},
        {"RFC 2231 file name in sections",
         kHead + "Content-Type: application/pdf\r\nContent-Disposition: attachment;\r\n"
                 " filename*0*=UTF-8''caf%C3%A9%20;\r\n filename*1=\"menu.pdf\"\r\n"
                 "Content-Transfer-Encoding: base64\r\n\r\nQQ==\r\n",
         {{"application/pdf", "caf\xC3\xA9 menu.pdf", "A"}},
         0},
        {"RFC 2047 file name",
         kHead + "Content-Type: application/pdf; name=\"=?iso-8859-1?Q?r=E9sum=E9?= "
                 "=?iso-8859-1?B?LnBkZg==?=\"\r\n"
                 "Content-Transfer-Encoding: base64\r\n\r\nQQ==\r\n",
         {{"application/pdf", "r\xE9sum\xE9.pdf", "A"}},
         0},
        {"message/partial keeps its body as it is",
         kHead + "Content-Type: message/partial; id=\"abc@x\"; number=2; total=3\r\n\r\n"
                 "QUJD\r\nline two\r\n",
         {{"message/partial", "", "QUJD\r\nline two\r\n"}},
         0},
        {"attached mail read through",
         kHead + "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: "
                 "message/rfc822\r\n\r\n"
                 "Subject: inner\r\nContent-Type: text/plain\r\n\r\ninner text\r\n--b--\r\n",
         {{"text/plain", "", "inner text"}},
         0},
        {"unknown transfer encoding read as plain",
         kHead + "Content-Transfer-Encoding: x-strange\r\n\r\nbody\r\n",
         {{"text/plain", "", "body\r\n"}},
         1},
        // Mail files written by other programs, read as mail readers read them.
        {"a line that is no field ends the header and begins the body",
         kHead + "this is no field\r\nContent-Type: text/plain\r\n\r\nbody\r\n",
         {{"text/plain", "", "this is no field\r\nContent-Type: text/plain\r\n\r\nbody\r\n"}},
         0},
        {"no blank line after the header",
         kHead + "Dear user, here is the page.\r\nline 2\r\n",
         {{"text/plain", "", "Dear user, here is the page.\r\nline 2\r\n"}},
         0},
        {"an mbox From line first, LF line ends",
         "From robot@example.org  Mon Dec 14 10:00:00 1998\nFrom: Robot <robot@example.org>\n"
         "Content-Type: multipart/mixed; boundary=b\n\n--b\n\nthe page\n--b\n"
         "Content-Type: application/zip; name=a.zip\nContent-Transfer-Encoding: base64\n\n"
         "AAEC\n/w==\n--b--\n",
         {{"text/plain", "", "the page"},
          {"application/zip", "a.zip", std::string("\0\1\2\xff", 4)}},
         0},
        {"a byte order mark before the first field",
         "\xEF\xBB\xBF" + kHead +
             "Content-Type: image/png; name=x.png\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\nQUJD\r\n",
         {{"image/png", "x.png", "ABC"}},
         0},
        {"a byte order mark, then an mbox From line",
         "\xEF\xBB\xBF"
         "From robot@example.org Mon Dec 14 10:00:00 1998\r\n" +
             kHead + "\r\ntext\r\n",
         {{"text/plain", "", "text\r\n"}},
         0},
        {"a forwarded mail that begins with an mbox From line",
         kHead + "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                 "Content-Type: message/rfc822\r\n\r\n"
                 "From robot@example.org Mon Dec 14 10:00:00 1998\r\nSubject: inner\r\n"
                 "Content-Type: application/octet-stream; name=f.bin\r\n"
                 "Content-Transfer-Encoding: base64\r\n\r\nQUJD\r\n--b--\r\n",
         {{"application/octet-stream", "f.bin", "ABC"}},
         0},
        {"a named file sent as it is keeps the LF line ends of its mail",
         "From: a@b\nContent-Type: multipart/mixed; boundary=b\n\n--b\n\npage\nline\n--b\n"
         "Content-Type: text/plain; name=run.sh\n\n#!/bin/sh\necho hi\n--b--\n",
         {{"text/plain", "", "page\r\nline"}, {"text/plain", "run.sh", "#!/bin/sh\necho hi"}},
         0},
        {"a named file in a CR LF mail keeps CR LF",
         kHead + "Content-Type: text/plain; name=notes.txt\r\n\r\none\r\ntwo\r\n",
         {{"text/plain", "notes.txt", "one\r\ntwo\r\n"}},
         0},
    };
    for (const auto& shape : shapes) {
        const Recorder got = Read(shape.mail);
        ASSERT_EQ(got.parts.size(), shape.parts.size()) << shape.name;
        for (size_t i = 0; i < got.parts.size(); ++i) {
            EXPECT_EQ(got.parts[i].type, shape.parts[i].type) << shape.name;
            EXPECT_EQ(got.parts[i].fileName, shape.parts[i].fileName) << shape.name;
            EXPECT_EQ(got.parts[i].body, shape.parts[i].body) << shape.name;
        }
        EXPECT_EQ(got.problems.size(), shape.problems)
            << shape.name << ": " << (got.problems.empty() ? "" : got.problems.front());
    }
}

TEST(MimeReader, TheHeaderOfAMailFileFromAnotherProgramIsReadWhole) {
    const std::string fields = "From: Robot <robot@example.org>\nSubject: Re: x\n";
    for (const std::string& start :
         {std::string(), std::string("\xEF\xBB\xBF"),
          std::string("From robot@example.org Mon Dec 14 10:00:00 1998\n"),
          std::string("\xEF\xBB\xBF"
                      "From robot@example.org Mon Dec 14 10:00:00 1998\n")}) {
        const Recorder got = Read(start + fields + "body line\n");
        SCOPED_TRACE(start);
        ASSERT_EQ(got.top.fields.size(), 2u);
        EXPECT_EQ(got.top.fields[0].first, "From");
        EXPECT_EQ(got.top.get("From"), "Robot <robot@example.org>");
        EXPECT_EQ(got.top.get("Subject"), "Re: x");
        ASSERT_EQ(got.parts.size(), 1u);
        EXPECT_EQ(got.parts[0].body, "body line\r\n");
        EXPECT_TRUE(got.problems.empty()) << got.problems.front();
    }
    // Only a mail's first line is its envelope; later, "From " text is the body's.
    const Recorder later = Read(fields + "\nFrom the robot with love\n");
    ASSERT_EQ(later.parts.size(), 1u);
    EXPECT_EQ(later.parts[0].body, "From the robot with love\r\n");
}

TEST(MimeReader, UnfoldsHeaderFieldsAndCutsAHugeOne) {
    const std::string huge(1024 * 1024, 'x');
    const Recorder got =
        Read("Subject: one\r\n\ttwo\r\nX-Huge: " + huge + "\r\nFrom: a@b\r\n\r\nbody\r\n");
    // The line end and the tab of the folded line become one blank. The name is found whatever its
    // case.
    EXPECT_EQ(got.top.get("subject"), "one two");
    EXPECT_EQ(got.top.get("X-Huge").size(), kMaxHeaderField);
    // The field after the huge one is still read, so the cut drops the rest of that field and not
    // the headers that follow.
    EXPECT_EQ(got.top.get("From"), "a@b");
    ASSERT_EQ(got.problems.size(), 1u);
    EXPECT_NE(got.problems[0].find("X-Huge"), std::string::npos);
    ASSERT_EQ(got.parts.size(), 1u);
    EXPECT_EQ(got.parts[0].body, "body\r\n");
}

TEST(MimeReader, ALongLineComesWholeThroughItsSegments) {
    // 307200 bytes are 102400 whole groups of three, so the loop below leaves nothing over and the
    // text needs no "=" padding. It becomes a single line of 409600 characters.
    const std::string data = test::SampleBytes(300 * 1024);
    std::string encoded;
    {
        static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (size_t i = 0; i + 3 <= data.size(); i += 3) {
            // The casts to unsigned char matter: where char is signed, a byte above 127 would be
            // negative and spill ones into the higher bits.
            const unsigned v = static_cast<unsigned char>(data[i]) << 16 |
                               static_cast<unsigned char>(data[i + 1]) << 8 |
                               static_cast<unsigned char>(data[i + 2]);
            // Takes six bits at a time from the top. The bytes 0, 1, 2 make v 258, which gives the
            // indexes 0, 0, 4 and 2, "AAEC".
            for (int k = 18; k >= 0; k -= 6) encoded += a[v >> k & 63];
        }
    }
    const Recorder got = Read(kHead +
                              "Content-Type: application/octet-stream\r\n"
                              "Content-Transfer-Encoding: base64\r\n\r\n" +
                              encoded + "\r\n");
    ASSERT_EQ(got.parts.size(), 1u);
    // A group of four characters split wrongly between two segments would change the bytes from
    // there on, so the whole body is compared.
    EXPECT_EQ(got.parts[0].body, data.substr(0, data.size() / 3 * 3));
}

TEST(MimeReader, DecodesEncodedWordsAndFindsAddresses) {
    // The blank between two encoded words is dropped, so the one in "Hello World" comes from the
    // "_" of the second. Blanks next to plain text stay. A word that is not closed or has an
    // unknown encoding letter is left as written.
    const struct {
        const char* in;
        const char* out;
    } words[] = {
        {"=?utf-8?B?SGVsbG8=?= =?utf-8?Q?_World?=", "Hello World"},
        {"Re: =?ISO-8859-1?Q?caf=E9?= now", "Re: caf\xE9 now"},
        {"=?broken", "=?broken"},
        {"a =?x?Z?unknown?= b", "a =?x?Z?unknown?= b"},
    };
    for (const auto& w : words) EXPECT_EQ(DecodeEncodedWords(w.in), w.out) << w.in;
    // UTF-8 as Windows-1252 text where that is the code page; its bytes elsewhere.
    const char* utf8 = "=?UTF-8?Q?caf=C3=A9_=E2=82=AC_=E2=98=83_=C3?=";
    // C3 A9 becomes E9 and the euro sign E2 82 AC becomes 80. The character E2 98 83 has no place
    // in Windows-1252 and the last C3 is cut short, so each becomes one question mark.
    EXPECT_EQ(DecodeEncodedWords(utf8, 1252), "caf\xE9 \x80 ? ?");
    // With another code page the bytes pass unchanged, even the incomplete C3, but "_" is still a
    // blank.
    EXPECT_EQ(DecodeEncodedWords(utf8, 1251), "caf\xC3\xA9 \xE2\x82\xAC \xE2\x98\x83 \xC3");
    EXPECT_EQ(DecodeEncodedWords("=?iso-8859-1?Q?caf=E9?=", 1252), "caf\xE9");
    // The code page applies to RFC 2231 parameters too: the curly quotes E2 80 9C and E2 80 9D
    // become 93 and 94.
    EXPECT_EQ(ParseParameters("attachment; filename*=utf-8''%E2%80%9Cq%E2%80%9D.txt", 1252)
                  .second.at("filename"),
              "\x93q\x94.txt");
    // The address is taken from the angle brackets, or without them from the text with the comment
    // in parentheses left out. An empty field gives an empty address.
    EXPECT_EQ(FromAddress("\"Saildocs\" <query-reply@saildocs.com>"), "query-reply@saildocs.com");
    EXPECT_EQ(FromAddress("robot@example.org (The Robot)"), "robot@example.org");
    EXPECT_EQ(FromAddress(""), "");
}

TEST(FromAddress, ReadsOneMailboxByTheGrammarOfTheField) {
    const struct {
        const char* from;
        const char* address;  // "": no single sender
    } cases[] = {
        {"Saildocs <Query-Reply@Saildocs.com>", "query-reply@saildocs.com"},
        {"query-reply@saildocs.com", "query-reply@saildocs.com"},
        {"<query-reply@saildocs.com>", "query-reply@saildocs.com"},
        {"\"Robot, The\" <robot@example.net>", "robot@example.net"},
        {"\"<evil@x>\" <robot@example.net>", "robot@example.net"},
        {"\"a \\\" <evil@x>\" <robot@example.net>", "robot@example.net"},
        {"Dr. Robot (the (nested) one) <robot@example.net> (sent by us)", "robot@example.net"},
        {"robot@example.net (Robot <evil@x>)", "robot@example.net"},
        {"robot @ example . net", "robot@example.net"},
        {"robot@example.net <robot@example.net>", "robot@example.net"},
        {"=?utf-8?Q?Robot_=C3=A9?= <robot@example.net>", "robot@example.net"},
        {"<@relay.example:robot@example.net>", "robot@example.net"},
        {"\"robot\"@example.net", "\"robot\"@example.net"},
        {"robot@[192.0.2.1]", "robot@[192.0.2.1]"},
        {"robot@example.net,", "robot@example.net"},
        // A comment or a second address never counts as the sender.
        {"<evil@x> (<query@saildocs.com>)", "evil@x"},
        {"evil@x (query@saildocs.com)", "evil@x"},
        {"\"a\" <query@saildocs.com> evil@x", ""},
        {"<query@saildocs.com> <evil@x>", ""},
        {"query@saildocs.com, evil@x", ""},
        {"Saildocs <query@saildocs.com>, Evil <evil@x>", ""},
        {"robots: query@saildocs.com;", ""},
        {"robots: query@saildocs.com, evil@x;", ""},
        {"undisclosed-recipients:;", ""},
        // Text that is no address.
        {"Saildocs", ""},
        {"<>", ""},
        {"\"unclosed <query@saildocs.com>", ""},
        {"(unclosed <query@saildocs.com>", ""},
        {"query@saildocs.com (unclosed", ""},
        {"Robot <query@saildocs.com", ""},
        {"query@", ""},
        {"@saildocs.com", ""},
        {"a@b.", ""},
        {"(\\", ""},
        {"\"\\", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FromAddress(c.from), c.address) << c.from;
}

}  // namespace
}  // namespace tw::mail
