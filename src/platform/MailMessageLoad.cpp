// Reading a mail message: its header lines, and every UUencoded block of its body turned into
// an attachment; and saving one attachment as a file.
#include <fstream>
#include <stdexcept>
#include <string_view>

#include "platform/FileSystem.h"
#include "platform/MailMessage.h"
#include "util/StrToIntOrZero.h"

namespace tw {

namespace {

constexpr size_t kMaxAttachmentName = 255;

// Walks the lines of a text: CR LF, LF or CR end a line; a final line without an end counts.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}
    bool next(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        size_t end = pos_;
        while (end < text_.size() && text_[end] != '\r' && text_[end] != '\n') ++end;
        if (end == text_.size()) {
            line = text_.substr(pos_);
            pos_ = text_.size();
            return true;
        }
        line = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        if (text_[end] == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
        return true;
    }
    size_t position() const { return pos_; }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

// "begin" in any case, then, after any blanks, three characters that form a whole number.
bool IsBeginLine(std::string_view line) {
    if (line.size() < 9 || !EqualsNoCase(line.substr(0, 5), "begin")) return false;
    size_t i = 5;
    while (i < line.size() && line[i] == ' ') ++i;
    if (line.size() - i < 3) return false;
    int32_t mode = 0;
    return ParseInteger(std::string(line.substr(i, 3)), false, mode);
}

// The name on a begin line, from its eleventh character: up to the next blank, or between
// double quotation marks.
std::string BeginLineName(std::string_view line) {
    if (line.size() <= 10) return {};
    std::string_view rest = line.substr(10);
    if (rest.front() == '"') {
        rest.remove_prefix(1);
        const size_t close = rest.find('"');
        if (close == std::string_view::npos) return {};
        rest = rest.substr(0, close);
    } else {
        rest = rest.substr(0, rest.find(' '));
    }
    return std::string(rest.substr(0, kMaxAttachmentName));
}

bool IsEndOfData(std::string_view line) {
    if (line == "`") return true;
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    return EqualsNoCase(line, "end");
}

// Value of a UUencode character: 33 to 95 stand for 1 to 63, the grave accent and the blank
// for 0; -1 for any other character.
int UuValue(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u == '`' || u == ' ') return 0;
    if (u >= 33 && u <= 95) return u - 32;
    return -1;
}

// Decodes one data line onto `out`; false when it holds a character outside the alphabet.
// Characters missing at the end of a line (mail programs drop trailing blanks) count as 0.
bool DecodeDataLine(std::string_view line, std::string& out) {
    for (char c : line) {
        if (UuValue(c) < 0) return false;
    }
    const size_t length = static_cast<size_t>(UuValue(line[0]));
    const size_t start = out.size();
    out.resize(start + length);
    char* dest = out.data() + start;
    size_t written = 0;
    size_t i = 1;
    while (written < length) {
        int v[4];
        for (int k = 0; k < 4; ++k, ++i) v[k] = i < line.size() ? UuValue(line[i]) : 0;
        const unsigned char bytes[3] = {
            static_cast<unsigned char>((v[0] << 2) | (v[1] >> 4)),
            static_cast<unsigned char>(((v[1] & 15) << 4) | (v[2] >> 2)),
            static_cast<unsigned char>(((v[2] & 3) << 6) | v[3]),
        };
        for (int k = 0; k < 3 && written < length; ++k)
            dest[written++] = static_cast<char>(bytes[k]);
    }
    return true;
}

}  // namespace

void MailMessage::loadFromText(const std::string& text) {
    headers.clear();
    attachments.clear();
    LineReader reader(text);
    std::string_view line;

    // The header block, up to the first empty line. There is no MIME handling: the body is
    // read as plain text.
    while (reader.next(line) && !line.empty()) headers.emplace_back(line);

    for (;;) {
        bool found = false;
        while (reader.next(line)) {
            if (IsBeginLine(line)) {
                found = true;
                break;
            }
        }
        if (!found) return;
        MailAttachment attachment;
        // Room for the decoded bytes of all that is left of the text, at most.
        attachment.data.reserve((text.size() - reader.position()) / 4 * 3);
        attachment.fileName = BeginLineName(line);
        if (attachment.fileName.empty()) {
            attachment.fileName = "att." + std::to_string(attachments.size());
        }
        while (reader.next(line) && !IsEndOfData(line)) {
            if (line.empty()) continue;
            if (!DecodeDataLine(line, attachment.data)) {
                // A block that cannot be decoded: the whole message is kept as it came, and
                // reading ends.
                attachments.push_back({"original.eml", text});
                return;
            }
        }
        attachment.data.shrink_to_fit();
        attachments.push_back(std::move(attachment));
    }
}

void MailMessage::loadFromFile(const std::string& path) {
    if (!fileExists(path)) {
        throw std::runtime_error("Cannot open file \"" + path + "\". The file does not exist.");
    }
    // Read in one piece: the file's size is known, so the text is not grown step by step.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("Cannot open file \"" + path + "\". " + lastErrorText());
    std::string text(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (!in) throw std::runtime_error("Read error in file \"" + path + "\"");
    loadFromText(text);
}

void MailMessage::saveAttachment(std::size_t index, const std::string& folder,
                                 const std::string& fileName) const {
    const MailAttachment& attachment = attachments.at(index);
    // Only a plain name: the file lands in the folder itself.
    if (fileName.empty() || fileName == "." || fileName == ".." ||
        fileName.find_first_of("\\/:") != std::string::npos) {
        throw std::runtime_error("Cannot save an attachment as \"" + fileName + "\"");
    }
    std::string path = folder;
#ifdef _WIN32
    if (path.empty() || path.back() != '\\') path += '\\';
#else
    if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '/';
#endif
    path += fileName;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(attachment.data.data(), static_cast<std::streamsize>(attachment.data.size()));
    if (out) out.close();
    if (!out) throw std::runtime_error("Cannot create file \"" + path + "\". " + lastErrorText());
}

}  // namespace tw
