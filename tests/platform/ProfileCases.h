// The one table of profile cases. It runs against the portable reader and writer
// (test_profile.cpp) and, in the Windows build, against the real private profile functions
// (win32/test_win32_profile.cpp); the real functions set what the table expects.
//
// Each case starts from a file's bytes (or no file), runs reads and writes in order, and may end
// by comparing the file's bytes. Wine's functions rewrite the whole file from what they parsed
// when they write: blank lines go, blanks around "=" and inside "[ ]" go. Windows and the
// portable writer leave the other lines as they stand. Where that makes the bytes differ, the
// case states no final bytes and checks the result through reads instead.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tw::test {

struct ProfileOp {
    bool isWrite = false;
    std::string section;
    std::string key;
    std::string value;     // reads: the default; writes: the value written
    std::string expected;  // reads: the result
    bool accepted = true;  // writes: what the write returns
};

inline ProfileOp read(std::string section, std::string key, std::string expected,
                      std::string def = "DEF") {
    return {false, std::move(section), std::move(key), std::move(def), std::move(expected), true};
}

inline ProfileOp write(std::string section, std::string key, std::string value,
                       bool accepted = true) {
    return {true, std::move(section), std::move(key), std::move(value), "", accepted};
}

struct ProfileCase {
    std::string name;                                   // a test name: letters and digits
    std::optional<std::string> initial = std::nullopt;  // the bytes before; nullopt: no file
    std::vector<ProfileOp> ops = {};
    std::optional<std::string> final = std::nullopt;  // the bytes after, when the same for all
    bool readOnly = false;                            // the file is made read-only first
    bool missingFolder = false;  // the file lies in a folder that does not exist
    bool absentAfter = false;    // no file may exist afterwards
};

inline const std::vector<ProfileCase>& profileCases() {
    static const std::vector<ProfileCase> cases = [] {
        const std::string x2000(2000, 'x');
        const std::string y2000(2000, 'y');
        const std::string z2000(2000, 'z');
        const std::string w1024(1024, 'w');
        std::vector<ProfileCase> c;

        // --- Names ---
        c.push_back({"NamesIgnoreLetterCase",
                     "[General]\r\nEmail=a@b\r\n",
                     {read("general", "EMAIL", "a@b"), read("GENERAL", "email", "a@b"),
                      write("gEnErAl", "eMaIl", "c@d"), read("General", "Email", "c@d")},
                     // The file keeps its own spelling of both names.
                     "[General]\r\nEmail=c@d\r\n"});
        // Only the ASCII letters fold: 0xE9 and 0xC9 (e and E with acute in code page 1252)
        // are different names to wine.
        c.push_back({"NonAsciiLettersCompareExactly",
                     "[S\xE9]\r\nk\xC9=v\r\n",
                     {read("S\xC9", "k\xC9", "DEF"), read("S\xE9", "k\xE9", "DEF"),
                      read("S\xE9", "k\xC9", "v")}});
        c.push_back(
            {"BlanksAroundNamesAndValues",
             "[S]\r\n  k  =  v  v  \r\n\tt\t=\tv\t\r\n",
             {read("S", "k", "v  v"), read(" S ", " k ", "v  v"), read("\tS", "t\t", "v")}});
        c.push_back({"SectionNamesWithBlanks",
                     "[ My Sec ]\r\nk=1\r\n[A  B]\r\nj=2\r\n[X] note\r\nm=3\r\n",
                     {read("My Sec", "k", "1"), read(" My Sec ", "k", "1"), read("A  B", "j", "2"),
                      read("A B", "j", "DEF"), read("X", "m", "3"), read("X] note", "m", "DEF"),
                      write("My Sec", "n", "4"), read("My Sec", "n", "4"), read("My Sec", "k", "1"),
                      read("X", "m", "3")}});
        c.push_back({"FirstOfDuplicateSectionsCounts",
                     "[S]\r\nk=1\r\n[T]\r\nx=1\r\n[s]\r\nk=2\r\nj=3\r\n",
                     {read("S", "k", "1"), read("S", "j", "DEF"), write("S", "k", "9"),
                      write("S", "j", "8"), read("S", "j", "8")},
                     "[S]\r\nk=9\r\nj=8\r\n[T]\r\nx=1\r\n[s]\r\nk=2\r\nj=3\r\n"});
        c.push_back({"FirstOfDuplicateKeysCounts",
                     "[S]\r\nk=1\r\nK=2\r\n",
                     {read("S", "k", "1"), write("S", "K", "3"), read("S", "k", "3")},
                     "[S]\r\nk=3\r\nK=2\r\n"});
        c.push_back({"KeysBeforeAnySection",
                     "k=0\r\n[S]\r\nj=1\r\n",
                     {read("", "k", "0"), read("S", "k", "DEF"), write("", "k", "5"),
                      write("", "n", "6"), read("", "n", "6")},
                     "k=5\r\nn=6\r\n[S]\r\nj=1\r\n"});

        // --- Values ---
        c.push_back({"ValueKeepsEqualSigns",
                     "[S]\r\nk=a=b\r\n",
                     {read("S", "k", "a=b"), read("S", "k=a", "DEF")}});
        c.push_back({"MissingSectionOrKeyGivesDefault",
                     "[S]\r\nk=1\r\n",
                     {read("S", "x", "DEF"), read("X", "k", "DEF"), read("X", "k", "", "")}});
        c.push_back({.name = "MissingFileGivesDefault",
                     .initial = std::nullopt,
                     .ops = {read("S", "k", "DEF")},
                     .absentAfter = true});
        c.push_back({"EmptyValueIsNotMissing",
                     "[S]\r\nk=\r\nm =  \r\n",
                     {read("S", "k", ""), read("S", "m", "")}});
        // The default loses its trailing spaces (documented) and a pair of quotes (as wine
        // does to values and defaults alike).
        c.push_back({"DefaultTrailingBlanksAndQuotes",
                     "[S]\r\n",
                     {read("S", "x", "  d", "  d  "), read("S", "x", "d", "\"d\""),
                      read("S", "x", "d", "'d'"), read("S", "x", "\"", "\""),
                      read("S", "x", std::string(1023, 'd'), std::string(1500, 'd'))}});
        c.push_back({"LongValuesCutTo1023",
                     "[S]\r\nk=" + x2000 + "\r\nq=\"" + y2000 + "\"\r\nw=" + w1024 + "\r\n",
                     {read("S", "k", x2000.substr(0, 1023)), read("S", "q", y2000.substr(0, 1023)),
                      read("S", "w", w1024.substr(0, 1023))}});
        c.push_back({"LongValueWrittenWhole",
                     std::nullopt,
                     {write("S", "k", z2000), read("S", "k", z2000.substr(0, 1023))},
                     "[S]\r\nk=" + z2000 + "\r\n"});
        // A matching pair of single or double quotes around the trimmed value is dropped.
        c.push_back({"QuotedValues",
                     "[S]\r\na=\"q\"\r\nb='q'\r\nc=\"q\r\nd=q\"\r\ne=\"a\"b\"\r\nf= \"q\" \r\n"
                     "g=\"\"\r\nh=\"\r\ni=\"a\" x\r\nj='q\"\r\nk=\" q \"\r\n",
                     {read("S", "a", "q"), read("S", "b", "q"), read("S", "c", "\"q"),
                      read("S", "d", "q\""), read("S", "e", "a\"b"), read("S", "f", "q"),
                      read("S", "g", ""), read("S", "h", "\""), read("S", "i", "\"a\" x"),
                      read("S", "j", "'q\""), read("S", "k", " q ")}});
        c.push_back({"QuotedValueWrittenAsGiven",
                     std::nullopt,
                     {write("S", "k", "\"q\""), read("S", "k", "q")},
                     "[S]\r\nk=\"q\"\r\n"});

        // --- Lines that are not plain keys ---
        // A line starting ";" is an ordinary line to the profile functions: it hides no key of
        // another name and is never a section head, and ";k" is a key of its own.
        c.push_back({"CommentLines",
                     ";top\r\n[S]\r\n;k=1\r\nk=2\r\n;[T]\r\nj=3\r\n; a note\r\n",
                     {read("S", "k", "2"), read("S", "j", "3"), read("T", "j", "DEF"),
                      read("S", ";k", "1"), write("S", "k", "5")},
                     ";top\r\n[S]\r\n;k=1\r\nk=5\r\n;[T]\r\nj=3\r\n; a note\r\n"});
        // A line without "=" is a key without a value: a read gives the default and hides a
        // later line of the same key; a write fills it in. "[T" lacks its "]": no head.
        c.push_back({"LinesWithoutEquals",
                     "[S]\r\nhello world\r\nm\r\nm=1\r\nk=1\r\n[T\r\nj=2\r\n",
                     {read("S", "hello world", "DEF"), read("S", "hello", "DEF"),
                      read("S", "m", "DEF"), read("S", "k", "1"), read("T", "j", "DEF"),
                      read("S", "j", "2"), write("S", "hello world", "x"), write("S", "m", "2"),
                      read("S", "hello world", "x"), read("S", "m", "2")},
                     "[S]\r\nhello world=x\r\nm=2\r\nm=1\r\nk=1\r\n[T\r\nj=2\r\n"});
        c.push_back({"ByteOrderMarkSkipped",
                     "\xEF\xBB\xBF[S]\r\nk=1\r\n",
                     {read("S", "k", "1"), write("S", "k", "2")},
                     "\xEF\xBB\xBF[S]\r\nk=2\r\n"});

        // --- Line ends: any are read, CR LF is written ---
        c.push_back(
            {"CarriageReturnLineEnds",
             "[S]\rk=1\rj=2\r[T]\rk=3\r",
             {read("S", "k", "1"), read("S", "j", "2"), read("T", "k", "3"), write("S", "j", "7")},
             "[S]\r\nk=1\r\nj=7\r\n[T]\r\nk=3\r\n"});
        c.push_back(
            {"LineFeedLineEnds",
             "[S]\nk=1\nj=2\n[T]\nk=3\n",
             {read("S", "k", "1"), read("S", "j", "2"), read("T", "k", "3"), write("S", "j", "7")},
             "[S]\r\nk=1\r\nj=7\r\n[T]\r\nk=3\r\n"});
        c.push_back({"NoLineEndAtTheEnd",
                     "[S]\r\nk=1",
                     {read("S", "k", "1"), write("S", "j", "2")},
                     "[S]\r\nk=1\r\nj=2\r\n"});

        // --- Writing ---
        c.push_back({"WriteCreatesFile",
                     std::nullopt,
                     {write("S", "k", "v"), read("S", "k", "v")},
                     "[S]\r\nk=v\r\n"});
        c.push_back({"WriteIntoEmptyFile", "", {write("S", "k", "v")}, "[S]\r\nk=v\r\n"});
        c.push_back({"WriteAppendsMissingSection",
                     "[S]\r\nk=1\r\n",
                     {write("T", "j", "2"), read("T", "j", "2"), read("S", "k", "1")},
                     "[S]\r\nk=1\r\n[T]\r\nj=2\r\n"});
        c.push_back({"WriteAppendsMissingSectionAfterLastLine",
                     "[S]\r\nk=1",
                     {write("T", "j", "2")},
                     "[S]\r\nk=1\r\n[T]\r\nj=2\r\n"});
        c.push_back({"WriteReplacesKeyKeepingOtherLines",
                     ";top\r\n[S]\r\na=1\r\nk=old\r\nz=3\r\n[T]\r\nk=x\r\n",
                     {write("s", "K", "new"), read("S", "k", "new"), read("T", "k", "x")},
                     ";top\r\n[S]\r\na=1\r\nk=new\r\nz=3\r\n[T]\r\nk=x\r\n"});
        c.push_back({"WriteAddsKeyAtEndOfSection",
                     "[S]\r\nk=1\r\n[T]\r\nx=1\r\n",
                     {write("S", "j", "2"), read("S", "j", "2"), read("T", "j", "DEF")},
                     "[S]\r\nk=1\r\nj=2\r\n[T]\r\nx=1\r\n"});
        // Wine drops the blank lines here, so only the reads tell.
        c.push_back({"WriteAddsKeyBeforeBlankLines",
                     "[S]\r\nk=1\r\n\r\n[T]\r\n\r\nx=1\r\n",
                     {write("S", "j", "2"), write("T", "k", "3"), read("S", "j", "2"),
                      read("T", "j", "DEF"), read("T", "k", "3"), read("T", "x", "1"),
                      read("S", "k", "1")}});
        c.push_back({"WriteIntoFirstOfDuplicateSections",
                     "[S]\r\nk=1\r\n[S]\r\nj=2\r\n",
                     {write("S", "j", "3"), read("S", "j", "3")},
                     "[S]\r\nk=1\r\nj=3\r\n[S]\r\nj=2\r\n"});
        // Names are trimmed; the value loses its leading blanks but keeps its trailing ones.
        c.push_back({"WriteTrimsNames",
                     "[S]\r\nk=1\r\n",
                     {write(" S ", " k ", "  v  "), read("S", "k", "v")},
                     "[S]\r\nk=v  \r\n"});
        c.push_back({"WriteEmptyValue",
                     "[S]\r\nk=1\r\n",
                     {write("S", "k", ""), read("S", "k", "")},
                     "[S]\r\nk=\r\n"});

        // --- Refused writes leave everything as it was ---
        c.push_back(
            {.name = "ReadOnlyFileRefusesWrites",
             .initial = "[S]\r\nk=1\r\n",
             .ops = {write("S", "k", "2", false), write("T", "j", "1", false), read("S", "k", "1")},
             .final = "[S]\r\nk=1\r\n",
             .readOnly = true});
        c.push_back({.name = "MissingFolderRefusesWrites",
                     .initial = std::nullopt,
                     .ops = {write("S", "k", "v", false), read("S", "k", "DEF")},
                     .missingFolder = true,
                     .absentAfter = true});
        return c;
    }();
    return cases;
}

}  // namespace tw::test
