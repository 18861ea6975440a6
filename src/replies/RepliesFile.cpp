#include "replies/RepliesFile.h"

#include <stdexcept>

#include "platform/FileSystem.h"
#include "util/Error.h"
#include "util/NumberText.h"
#include "util/Text.h"

namespace tw::replies {

namespace {

constexpr char kFieldEnd = '\t';
constexpr char kFileEnd = '|';  // between the names of decoded files
constexpr size_t kFields = 9;

// Appends `field` with tabs, line ends and NULs (and `alsoBlank`) turned into blanks.
void AppendClean(std::string& out, std::string_view field, char alsoBlank = kFieldEnd) {
    for (char c : field) {
        if (c == '\t' || c == '\r' || c == '\n' || c == '\0' || c == alsoBlank) c = ' ';
        out += c;
    }
}

std::vector<std::string> Split(const std::string& text, char at) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t end = text.find(at); end != std::string::npos; end = text.find(at, from)) {
        parts.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    parts.push_back(text.substr(from));
    return parts;
}

void AppendRecord(std::string& line, const ReplyRecord& r) {
    for (const std::string* field : {&r.when, &r.robot, &r.request, &r.page, &r.html, &r.mail}) {
        AppendClean(line, *field);
        line += kFieldEnd;
    }
    line += std::to_string(r.size);
    line += kFieldEnd;
    for (size_t i = 0; i < r.files.size(); ++i) {
        if (i) line += kFileEnd;
        AppendClean(line, r.files[i], kFileEnd);
    }
    line += kFieldEnd;
    AppendClean(line, r.note);
    // A tenth field only when there is one: older copies read the first nine.
    if (!r.piece.empty()) {
        line += kFieldEnd;
        AppendClean(line, r.piece);
    }
}

constexpr std::string ReplyRecord::*kRecordTexts[] = {
    &ReplyRecord::when, &ReplyRecord::robot, &ReplyRecord::request, &ReplyRecord::page,
    &ReplyRecord::html, &ReplyRecord::mail,  &ReplyRecord::note,    &ReplyRecord::piece,
};
// A text or list added to ReplyRecord would not fit in this: it must join the copies below.
static_assert(sizeof(ReplyRecord) <= sizeof kRecordTexts / sizeof *kRecordTexts *
                                             sizeof(std::string) +
                                         sizeof(std::vector<std::string>) +
                                         2 * sizeof(std::uint64_t),
              "ReplyRecord's fields and its copy table differ");

}  // namespace

ReplyRecord::ReplyRecord() = default;
ReplyRecord::~ReplyRecord() = default;

ReplyRecord::ReplyRecord(const ReplyRecord& other) : ReplyRecord() {
    *this = other;
}

ReplyRecord::ReplyRecord(ReplyRecord&& other) noexcept : ReplyRecord() {
    *this = std::move(other);
}

ReplyRecord& ReplyRecord::operator=(const ReplyRecord& other) {
    for (auto text : kRecordTexts) this->*text = other.*text;
    size = other.size;
    files = other.files;
    return *this;
}

ReplyRecord& ReplyRecord::operator=(ReplyRecord&& other) noexcept {
    for (auto text : kRecordTexts) this->*text = std::move(other.*text);
    size = other.size;
    files = std::move(other.files);
    return *this;
}

std::string FormatReplyRecord(const ReplyRecord& r) {
    std::string line;
    AppendRecord(line, r);
    return line;
}

bool ParseReplyRecord(const std::string& line, ReplyRecord& r) {
    std::vector<std::string> f = Split(line, kFieldEnd);
    if (f.size() < kFields) return false;
    const std::string& digits = f[6];
    if (digits.empty() || digits.size() > 19) return false;
    std::uint64_t size = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        size = size * 10 + static_cast<unsigned>(c - '0');
    }
    r.size = size;
    std::string* text[] = {&r.when, &r.robot, &r.request, &r.page, &r.html, &r.mail};
    for (size_t i = 0; i < 6; ++i) *text[i] = std::move(f[i]);
    r.files.clear();
    if (!f[7].empty()) r.files = Split(f[7], kFileEnd);
    r.note = std::move(f[8]);
    r.piece = f.size() > kFields ? std::move(f[9]) : std::string();
    return true;
}

RepliesFileContents LoadRepliesFile(const std::string& path) {
    RepliesFileContents contents;
    if (!fileExists(path)) return contents;
    std::string bytes;
    if (!readWholeFile(path, bytes)) {
        ThrowError({"Cannot read \"", path, "\": ", lastErrorText()});
    }
    size_t number = 0;
    size_t from = 0;
    while (from < bytes.size()) {
        size_t end = bytes.find('\n', from);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(from, end - from);
        from = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        ReplyRecord record;
        if (ParseReplyRecord(line, record)) {
            contents.records.push_back(std::move(record));
        } else {
            contents.badLines.push_back(
                Concat({"line ", Decimal(number), ": ", std::string_view(line).substr(0, 80)}));
        }
    }
    return contents;
}

void SaveRepliesFile(const std::string& path, const std::vector<ReplyRecord>& records) {
    std::string bytes;
    for (const ReplyRecord& r : records) {
        AppendRecord(bytes, r);
        bytes += "\r\n";
    }
    std::string why;
    if (!replaceFileContents(path, bytes, &why)) {
        ThrowError({"Cannot write \"", path, "\": ", why});
    }
}

}  // namespace tw::replies
