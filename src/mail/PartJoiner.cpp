#include "mail/PartJoiner.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "platform/FileSystem.h"
#include "platform/SafeNames.h"
#include "util/Error.h"
#include "util/NumberText.h"
#include "util/SplitLines.h"
#include "util/Text.h"

namespace tw::mail {

namespace {

// Digits at `at` (blanks before them allowed) as a number up to 99999; -1 when none.
int DigitsAt(const std::string& text, std::size_t& at) {
    while (at < text.size() && text[at] == ' ') ++at;
    int n = 0, count = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && count < 6) {
        n = n * 10 + (text[at++] - '0');
        ++count;
    }
    return count == 0 || count > 5 ? -1 : n;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    return text;
}

constexpr const char* kSetEnding = ".set";

}  // namespace

SubjectPart ReadSubjectPart(const std::string& subject) {
    // Opener, the word between number and count, closer.
    static constexpr struct {
        std::string_view open;
        std::string_view between;
        char close;
    } patterns[] = {{"(part ", " of ", ')'}, {"(", "/", ')'}, {"[", " of ", ']'}, {"[", "/", ']'}};
    const std::string_view text = subject;
    SubjectPart found;
    for (const auto& p : patterns) {
        for (std::size_t open = FindNoCase(subject, p.open, 0); open != std::string::npos;
             open = FindNoCase(subject, p.open, open + 1)) {
            std::size_t at = open + p.open.size();
            const int number = DigitsAt(subject, at);
            if (p.between[0] != ' ')
                while (at < subject.size() && subject[at] == ' ') ++at;
            if (number < 0 || FindNoCase(subject, p.between, at) != at) continue;
            at += p.between.size();
            const int total = DigitsAt(subject, at);
            if (total < 0) continue;
            while (at < subject.size() && subject[at] == ' ') ++at;
            if (at >= subject.size() || subject[at] != p.close) continue;
            found.number = number;
            found.total = total;
            found.rest = std::string(Trimmed(
                Concat({Trimmed(text.substr(0, open)), " ", Trimmed(text.substr(at + 1))})));
            return found;
        }
    }
    found.rest = subject;
    return found;
}

std::string PartStore::key(const Piece& piece) {
    // FNV-1a, 64 bits, over kind and id.
    std::uint64_t h = 1469598103934665603ull;
    const auto hash = [&h](std::string_view text) {
        for (char c : text) {
            h ^= static_cast<unsigned char>(c);
            h *= 1099511628211ull;
        }
    };
    hash(piece.kind);
    hash("\n");
    hash(piece.id);
    return Concat({piece.kind, "-", HexDigits(h, 16, false)});
}

std::string PartStore::setPath(const Piece& piece) const {
    return joinInFolder(folder_, Concat({key(piece), kSetEnding}));
}

std::string PartStore::piecePath(const Piece& piece) const {
    return joinInFolder(folder_, Concat({key(piece), ".", std::to_string(piece.number), ".piece"}));
}

bool PartStore::has(const Piece& piece) const {
    return fileExists(piecePath(piece));
}

bool PartStore::readSet(const std::string& path, PieceSet& set) const {
    std::string text;
    if (!readWholeFile(path, text)) return false;
    for (const std::string& line : SplitLfLines(text)) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = line.substr(0, eq), value = line.substr(eq + 1);
        if (name == "Kind")
            set.kind = value;
        else if (name == "Name")
            set.name = value;
        else if (name == "Total")
            set.total = std::atoi(value.c_str());
        else if (name == "First")
            set.first = std::atof(value.c_str());
    }
    if (set.total < 0 || set.total > kMaxPieces) set.total = 0;
    return true;
}

std::string PartStore::refusal(const Piece& piece) const {
    // Out of range by its own count (named with it), out of its set's count (without it), or
    // a count that differs from the set's.
    bool named = true, mismatch = false;
    PieceSet set;
    if (piece.number < 1 || piece.number > kMaxPieces || piece.total > kMaxPieces ||
        (piece.total > 0 && piece.number > piece.total)) {
    } else if (!readSet(setPath(piece), set)) {
        return {};
    } else if (piece.total > 0 && set.total > 0 && piece.total != set.total) {
        mismatch = true;
    } else if (set.total > 0 && piece.number > set.total) {
        named = false;
    } else {
        return {};
    }
    std::string text =
        Concat({"\"", PrintableName(piece.name), "\": part ", std::to_string(piece.number)});
    if (named && piece.total > 0) text.append(" of ").append(std::to_string(piece.total));
    if (mismatch)
        text.append(" does not match the ")
            .append(std::to_string(set.total))
            .append(" parts of its set and was not used");
    else
        text.append(" is out of range and was not used");
    return text;
}

PieceSet PartStore::note(const Piece& piece, double now) {
    PieceSet set;
    const std::string path = setPath(piece);
    const bool known = readSet(path, set);
    if (!known) {
        set.kind = piece.kind;
        set.name = piece.name;
        set.first = now;
    }
    if (!known || (set.total == 0 && piece.total > 0)) {
        if (set.total == 0) set.total = piece.total;
        const std::string first = FixedDecimal(set.first, 6);
        std::string name = set.name;
        for (char& c : name) {
            if (c == '\r' || c == '\n') c = ' ';
        }
        const std::string text =
            Concat({"Kind=", set.kind, "\r\nName=", name, "\r\nTotal=", std::to_string(set.total),
                    "\r\nFirst=", first, "\r\n"});
        std::string why;
        if (!replaceFileContents(path, text, &why))
            ThrowError(Concat({"Cannot write \"", path, "\": ", why}));
    }
    const int last = set.total > 0 ? set.total : kMaxPieces;
    Piece probe = piece;
    for (int n = 1; n <= last; ++n) {
        probe.number = n;
        if (has(probe)) set.have.push_back(n);
    }
    return set;
}

std::vector<std::string> PartStore::wholeSet(const Piece& piece) const {
    PieceSet set;
    if (!readSet(setPath(piece), set) || set.total == 0) return {};
    std::vector<std::string> paths;
    Piece probe = piece;
    for (int n = 1; n <= set.total; ++n) {
        probe.number = n;
        if (!has(probe)) return {};
        paths.push_back(piecePath(probe));
    }
    return paths;
}

void PartStore::remove(const Piece& piece) const {
    PieceSet set;
    readSet(setPath(piece), set);
    const int last = set.total > 0 ? set.total : kMaxPieces;
    Piece probe = piece;
    for (int n = 1; n <= last; ++n) {
        probe.number = n;
        deleteFile(piecePath(probe));
    }
    deleteFile(setPath(piece));
}

std::string PartStore::waitingLine(const PieceSet& set) {
    return Concat({PrintableName(set.name), ": ", std::to_string(set.have.size()), " of ",
                   set.total > 0 ? std::to_string(set.total) : std::string(1, '?'), " parts"});
}

std::vector<PieceSet> PartStore::sets() const {
    std::vector<PieceSet> found;
    std::vector<std::string> names;
    listFiles(folder_, names);
    for (const std::string& name : names) {
        const std::size_t ending = std::string(kSetEnding).size();
        if (name.size() <= ending || name.compare(name.size() - ending, ending, kSetEnding) != 0)
            continue;
        PieceSet set;
        if (!readSet(joinInFolder(folder_, name), set)) continue;
        const std::string stem = name.substr(0, name.size() - ending);
        const int last = set.total > 0 ? set.total : kMaxPieces;
        for (int n = 1; n <= last; ++n) {
            if (fileExists(joinInFolder(folder_, Concat({stem, ".", std::to_string(n), ".piece"}))))
                set.have.push_back(n);
        }
        found.push_back(std::move(set));
    }
    return found;
}

}  // namespace tw::mail
