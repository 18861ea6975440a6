// The streaming decoders: each case decoded whole and cut at every position gives the same
// bytes, and damage is counted, not fatal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail/Decoders.h"
#include "support/Base64Text.h"
#include "uudecoder/uu_test_support.h"

namespace tw::mail {
namespace {

template <class Decoder>
std::string DecodeInTwo(const std::string& text, size_t cut, size_t* bad = nullptr) {
    Decoder d;
    std::string out;
    d.feed(std::string_view(text).substr(0, cut), out);
    d.feed(std::string_view(text).substr(cut), out);
    d.finish(out);
    if (bad) {
        if constexpr (std::is_same_v<Decoder, Base64Decoder>)
            *bad = d.badCharacters();
        else
            *bad = d.badSequences();
    }
    return out;
}

struct Case {
    const char* name;
    std::string input;
    std::string expected;
    size_t bad;
};

TEST(Base64Decoder, GivesTheSameBytesWhereverTheInputIsCut) {
    const std::string data = test::SampleBytes(200);
    const std::vector<Case> cases = {
        {"whole groups", test::Base64Lines(data.substr(0, 99)), data.substr(0, 99), 0},
        {"one byte padded", test::Base64Lines("A"), "A", 0},
        {"two bytes padded", test::Base64Lines("AB"), "AB", 0},
        {"padding missing", "QUI", "AB", 0},
        {"LF line ends and blanks", "QU\nJD\t RA==\n", "ABCD", 0},
        {"characters outside the alphabet", "QU*JD!", "ABC", 2},
        {"a lone character at the end", "QUJDR", "ABC", 1},
        {"two bodies one after another", "QQ==QkM=", "ABC", 0},
        {"empty", "", "", 0},
    };
    for (const auto& c : cases) {
        for (size_t cut = 0; cut <= c.input.size(); ++cut) {
            size_t bad = 0;
            EXPECT_EQ(DecodeInTwo<Base64Decoder>(c.input, cut, &bad), c.expected)
                << c.name << " cut at " << cut;
            EXPECT_EQ(bad, c.bad) << c.name << " cut at " << cut;
        }
    }
}

TEST(QuotedPrintableDecoder, GivesTheSameBytesWhereverTheInputIsCut) {
    const std::vector<Case> cases = {
        {"plain lines", "one\r\ntwo\r\n", "one\r\ntwo\r\n", 0},
        {"encoded bytes either case", "caf=E9 =3d=3D", "caf\xE9 ==", 0},
        {"soft line break", "long=\r\nline\r\n", "longline\r\n", 0},
        {"soft line break with LF and blanks after it", "long= \t\nline\n", "longline\r\n", 0},
        {"blanks at the line end dropped", "text  \r\nnext\t\r\n", "text\r\nnext\r\n", 0},
        {"blanks inside kept", "a  b\r\n", "a  b\r\n", 0},
        {"broken sequences kept", "=G1 and =4\r\n", "=G1 and =4\r\n", 2},
        {"equals and blanks then text", "a= b\r\n", "a= b\r\n", 1},
        {"soft break at the very end", "end=", "end", 0},
        {"broken sequence at the very end", "x=4", "x=4", 1},
    };
    for (const auto& c : cases) {
        for (size_t cut = 0; cut <= c.input.size(); ++cut) {
            size_t bad = 0;
            EXPECT_EQ(DecodeInTwo<QuotedPrintableDecoder>(c.input, cut, &bad), c.expected)
                << c.name << " cut at " << cut;
            EXPECT_EQ(bad, c.bad) << c.name << " cut at " << cut;
        }
    }
}

// `text` with `line` put after its first data line.
std::string WithLineAfterFirstData(std::string text, const std::string& line) {
    return text.insert(text.find("\r\n", text.find("\r\n") + 2) + 2, line);
}

// Keeps what the scanner hands over.
struct Files : UuScanner::Sink {
    struct File {
        std::string name, data;
        bool complete = false;
    };
    std::vector<File> files;
    void begin(const std::string& name) override { files.push_back({name, {}, false}); }
    void data(std::string_view bytes) override { files.back().data.append(bytes); }
    void end(bool complete) override { files.back().complete = complete; }
};

TEST(UuScanner, FindsEveryFileWhereverTheTextIsCut) {
    const std::string a = test::SampleBytes(100, 1), b = test::SampleBytes(46, 2);
    struct UuCase {
        const char* name;
        std::string text;
        std::vector<Files::File> expected;
        size_t skipped;
    };
    std::string lfOnly = test::UuEncode("lf.bin", a);
    for (size_t at; (at = lfOnly.find("\r\n")) != std::string::npos;) lfOnly.erase(at, 1);
    const std::vector<UuCase> cases = {
        {"one file in text",
         "Hello\r\n\r\n" + test::UuEncode("a.bin", a) + "Bye\r\n",
         {{"a.bin", a, true}},
         0},
        {"two files",
         test::UuEncode("a.bin", a) + "between\r\n" + test::UuEncode("b b.txt", b),
         {{"a.bin", a, true}, {"b b.txt", b, true}},
         0},
        {"LF line ends", lfOnly, {{"lf.bin", a, true}}, 0},
        {"quoted name", "begin 644 \"x y.bin\"\r\n" + test::UuBody(b), {{"x y.bin", b, true}}, 0},
        {"a line of text among the data is skipped",
         WithLineAfterFirstData(test::UuEncode("a.bin", a), "-- cut here, part 2 --\r\n"),
         {{"a.bin", a, true}},
         1},
        {"a signature line among the data is skipped",
         WithLineAfterFirstData(test::UuEncode("a.bin", a), "-- \r\n"),
         {{"a.bin", a, true}},
         1},
        {"no end line",
         "begin 600 t.bin\r\n" + test::UuBody(b).substr(0, 62),
         {{"t.bin", b.substr(0, 45), false}},
         0},
        {"a new begin inside a file",
         "begin 600 one\r\n" + test::UuBody(b).substr(0, 62) + test::UuEncode("two", a),
         {{"one", b.substr(0, 45), false}, {"two", a, true}},
         0},
        {"no file", "begin here\r\nend\r\n", {}, 0},
        {"a begin line in prose", "begin 100 metres from the shore\r\nthen turn\r\n", {}, 0},
        {"an empty file", "begin 644 empty\r\n`\r\nend\r\n", {{"empty", "", true}}, 0},
    };
    for (const auto& c : cases) {
        for (size_t cut = 0; cut <= c.text.size(); ++cut) {
            Files files;
            UuScanner scanner(files);
            scanner.feed(std::string_view(c.text).substr(0, cut));
            scanner.feed(std::string_view(c.text).substr(cut));
            scanner.finish();
            ASSERT_EQ(files.files.size(), c.expected.size()) << c.name << " cut at " << cut;
            for (size_t i = 0; i < files.files.size(); ++i) {
                EXPECT_EQ(files.files[i].name, c.expected[i].name) << c.name;
                EXPECT_EQ(files.files[i].data, c.expected[i].data) << c.name << " cut at " << cut;
                EXPECT_EQ(files.files[i].complete, c.expected[i].complete) << c.name;
            }
            EXPECT_EQ(scanner.skippedLines(), c.skipped) << c.name;
        }
    }
}

TEST(DecodeUuLine, RefusesCharactersOutsideTheAlphabetAndFillsMissingOnes) {
    std::string out = "x";
    EXPECT_FALSE(DecodeUuLine("#86)C~", out));
    EXPECT_EQ(out, "x");
    EXPECT_TRUE(DecodeUuLine("#86)C", out));
    EXPECT_EQ(out, "xabc");
    EXPECT_TRUE(DecodeUuLine("#86", out));  // trailing characters stripped: zeros
    EXPECT_EQ(out, std::string("xabca`\0", 7));
}

}  // namespace
}  // namespace tw::mail
