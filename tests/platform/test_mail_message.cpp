// The outgoing mail text: headers, body encodings, the checks that keep outside text out of
// header lines, and the text helpers behind them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/MailMessage.h"
#include "platform/MailText.h"

namespace tw {
namespace {

const std::string kMime =
    "Mime-Version: 1.0\r\n"
    "Content-Type: text/plain; charset=\"us-ascii\"\r\n";

MailMessage Request(const std::string& subject, const std::string& body) {
    MailMessage m;
    m.senderAddress = "user@example.org";
    m.recipients.push_back({"robot@example.net", "Robot"});
    m.subject = subject;
    m.body.push_back(body);
    return m;
}

// Decodes quoted-printable the way a gateway would (RFC 2045 6.7).
std::string DecodeQp(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out += text[i];
        } else if (text.compare(i + 1, 2, "\r\n") == 0) {
            i += 2;
        } else {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
    }
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

TEST(MailMessageText, RequestMailAsTheGatewayReceivesIt) {
    MailMessage m = Request("GET", "SEND http://example.com/\r\nQUIT");
    EXPECT_EQ(m.buildText(),
              "From: <user@example.org>\r\n"
              "To: <robot@example.net>\r\n"
              "Subject: GET\r\n" +
                  kMime +
                  "Content-Transfer-Encoding: 7bit\r\n"
                  "\r\n"
                  "SEND http://example.com/\r\nQUIT\r\n");
}

TEST(MailMessageText, NoSubjectLineWhenEmptyBlindCopiesNeverShownExtraHeadersLast) {
    MailMessage m = Request("", "x");
    m.recipients.push_back({"second@example.net", ""});
    m.ccRecipients.push_back({"copy@example.net", "Copy"});
    m.bccRecipients.push_back({"hidden@example.net", "Velmora Newsletter Request"});
    m.extraHeaders.push_back("X-Mailer: Tarnwick");
    m.body.push_back("second entry");
    EXPECT_EQ(m.buildText(),
              "From: <user@example.org>\r\n"
              "To: <robot@example.net>, <second@example.net>\r\n"
              "Cc: <copy@example.net>\r\n" +
                  kMime +
                  "Content-Transfer-Encoding: 7bit\r\n"
                  "X-Mailer: Tarnwick\r\n"
                  "\r\n"
                  "x\r\nsecond entry\r\n");
}

TEST(MailMessageText, BareLineBreaksGoOutAsCrLf) {
    // Tell-a-friend bodies hold CR LF LF; a bare LF or CR never reaches the wire.
    MailMessage m = Request("s", "From: A   To: B\r\n\nText\rmore\n");
    const std::string text = m.buildText();
    EXPECT_EQ(text.substr(text.find("\r\n\r\n") + 4),
              "From: A   To: B\r\n\r\nText\r\nmore\r\n\r\n");
}

TEST(MailMessageText, BodyIsQuotedPrintableFrom256Characters) {
    const std::string entry255(255, 'a');
    EXPECT_NE(Request("s", entry255).buildText().find("Content-Transfer-Encoding: 7bit\r\n"),
              std::string::npos);

    // 256 characters with the bytes that quoted-printable must encode.
    std::string entry = "a=b \r\ntab\t\r\nlong ";
    while (entry.size() < 256) entry += "word ";
    entry += "\r\n\xE9t\xE9 ";
    const std::string text = Request("s", entry).buildText();
    ASSERT_NE(text.find("Content-Transfer-Encoding: quoted-printable\r\n"), std::string::npos);
    const std::string body = text.substr(text.find("\r\n\r\n") + 4);
    for (const auto& line : Lines(body)) {
        EXPECT_LE(line.size(), 76u) << line;
        EXPECT_TRUE(line.empty() || (line.back() != ' ' && line.back() != '\t')) << line;
        for (unsigned char c : line) EXPECT_LT(c, 0x80) << line;
    }
    EXPECT_EQ(body.substr(0, 21), "a=3Db=20\r\ntab=09\r\nlon");
    EXPECT_EQ(DecodeQp(body), entry + "\r\n");
}

TEST(MailMessageText, ShortBodyWithBytesOutside7BitIsQuotedPrintable) {
    const std::string text = Request("s", "http://example.com/caf\xE9").buildText();
    EXPECT_NE(text.find("Content-Transfer-Encoding: quoted-printable\r\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.find("\r\n\r\n") + 4), "http://example.com/caf=E9\r\n");
}

TEST(MailMessageText, OutsideTextCannotAddHeaderLines) {
    struct Case {
        const char* name;
        void (*spoil)(MailMessage&);
        const char* error;
    };
    const Case cases[] = {
        {"subject CR LF", [](MailMessage& m) { m.subject = "GET\r\nBcc: evil@example.com"; },
         "The subject holds a line break"},
        {"subject LF", [](MailMessage& m) { m.subject = "GET\nX: y"; },
         "The subject holds a line break"},
        {"subject NUL", [](MailMessage& m) { m.subject = std::string("GET\0x", 5); },
         "The subject holds a NUL character"},
        {"recipient", [](MailMessage& m) { m.recipients[0].address = "a@b\r\nBcc: c@d"; },
         "The recipient address holds a line break"},
        {"sender", [](MailMessage& m) { m.senderAddress = "a@b\rX"; },
         "The sender address holds a line break"},
        {"sender bracket", [](MailMessage& m) { m.senderAddress = "a@b> SIZE=1"; },
         "The sender address holds an angle bracket"},
        {"copy tab",
         [](MailMessage& m) {
             m.ccRecipients.push_back({"a@b\tc", ""});
         },
         "The copy recipient address holds a control character"},
        {"extra header", [](MailMessage& m) { m.extraHeaders.push_back("X-A: 1\r\nX-B: 2"); },
         "The extra header line holds a line break"},
        {"extra header without name",
         [](MailMessage& m) { m.extraHeaders.push_back("no colon here"); },
         "The extra header line \"no colon here\" is not a \"Name: value\" line"},
    };
    for (const auto& c : cases) {
        MailMessage m = Request("GET", "body");
        c.spoil(m);
        try {
            m.buildText();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.name;
        }
    }
}

TEST(MailMessageText, HeaderLinesLongerThan998AreFoldedAtABlankOrRefused) {
    std::string value;
    while (value.size() < 2500) value += "word" + std::to_string(value.size()) + " ";
    MailMessage m = Request("GET", "b");
    m.extraHeaders.push_back("X-Long: " + value);
    const std::string text = m.buildText();
    const std::string headers = text.substr(0, text.find("\r\n\r\n"));
    std::string unfolded;
    for (const auto& line : Lines(headers)) {
        EXPECT_LE(line.size(), 998u);
        if (line[0] == ' ')
            unfolded += line;  // unfolding removes only the CR LF
        else if (line.rfind("X-Long:", 0) == 0)
            unfolded = line;
    }
    EXPECT_EQ(unfolded, "X-Long: " + value);

    MailMessage unbroken = Request(std::string(1200, 'x'), "b");
    EXPECT_THROW(unbroken.buildText(), std::runtime_error);
}

TEST(MailMessageText, ClearEmptiesEverything) {
    MailMessage m = Request("s", "b");
    m.ccRecipients.push_back({"c@d", ""});
    m.bccRecipients.push_back({"e@f", ""});
    m.extraHeaders.push_back("X: y");
    m.headers.push_back("PseudoHeader: x");
    m.attachments.push_back({"a.bin", "data"});
    m.clear();
    EXPECT_TRUE(m.recipients.empty() && m.ccRecipients.empty() && m.bccRecipients.empty());
    EXPECT_TRUE(m.subject.empty() && m.body.empty() && m.senderAddress.empty());
    EXPECT_TRUE(m.extraHeaders.empty() && m.headers.empty() && m.attachments.empty());
}

TEST(MailText, QuotedPrintableCases) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain text", "plain text"},
        {"a=b", "a=3Db"},
        {"end space \r\nend tab\t", "end space=20\r\nend tab=09"},
        {"inner \t blanks", "inner \t blanks"},
        {"\x01\x7F\xFF", "=01=7F=FF"},
        {std::string(76, 'x'), std::string(76, 'x')},
        {std::string(77, 'x'), std::string(75, 'x') + "=\r\nxx"},
        // An encoded byte is never split by a soft break.
        {std::string(74, 'x') + "=", std::string(74, 'x') + "=\r\n=3D"},
        {"\r\n\r\n", "\r\n\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(QuotedPrintable(c.in), c.out) << c.in;
}

TEST(MailText, DotStuffingDoublesEveryLeadingDot) {
    const struct {
        std::string in, out;
    } cases[] = {
        {".", "..\r\n"},
        {".\r\n", "..\r\n"},
        {"a\r\n.\r\nb\r\n", "a\r\n..\r\nb\r\n"},
        {".hidden\r\n..two\r\nmid.dle\r\n", "..hidden\r\n...two\r\nmid.dle\r\n"},
        {"no end", "no end\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(DotStuff(c.in), c.out) << c.in;
}

TEST(MailText, Base64OfRfc4648Vectors) {
    EXPECT_EQ(Base64(""), "");
    EXPECT_EQ(Base64("f"), "Zg==");
    EXPECT_EQ(Base64("fo"), "Zm8=");
    EXPECT_EQ(Base64("foo"), "Zm9v");
    EXPECT_EQ(Base64("foobar"), "Zm9vYmFy");
    EXPECT_EQ(Base64(std::string("\0user\0pass", 10)), "AHVzZXIAcGFzcw==");
}

}  // namespace
}  // namespace tw
