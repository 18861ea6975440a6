#include "mail/MimeReader.h"

#include <cstring>

#include "mail/Decoders.h"
#include "util/Text.h"
#include "util/UuLines.h"

namespace tw::mail {

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
// The longest segment handed on: a longer line comes in pieces.
constexpr std::size_t kMaxSegment = 64 * 1024;
// Multiparts nested deeper are read as one part.
constexpr int kMaxDepth = 32;
constexpr std::size_t kMaxFields = 1000;

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (IsBlank(text.front()) || text.front() == '\r' || text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// "%XX" sequences of an RFC 2231 value as bytes.
std::string PercentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

int SmallNumber(std::string_view text) {
    text = TrimBlanks(text);
    if (text.empty() || text.size() > 6) return -1;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

// --- LineInput ---

LineInput::LineInput(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
    if (file_) buffer_.resize(kBufferSize);
}

std::unique_ptr<LineInput> LineInput::FromText(std::string text) {
    std::unique_ptr<LineInput> input(new LineInput());
    input->fromText_ = true;
    input->buffer_ = std::move(text);
    input->fill_ = input->buffer_.size();
    input->eof_ = true;
    return input;
}

LineInput::~LineInput() {
    if (file_) std::fclose(file_);
}

bool LineInput::refill() {
    if (eof_ || !file_) {
        eof_ = true;
        return false;
    }
    if (pos_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + pos_, fill_ - pos_);
        fill_ -= pos_;
        nextPos_ -= pos_;
        pos_ = 0;
    }
    const std::size_t got = std::fread(buffer_.data() + fill_, 1, buffer_.size() - fill_, file_);
    fill_ += got;
    if (got == 0) eof_ = true;
    return got > 0;
}

bool LineInput::next(Segment& segment) {
    if (repeat_) {
        repeat_ = false;
        segment = last_;
        return hasLast_;
    }
    pos_ = nextPos_;
    for (;;) {
        const std::size_t avail = fill_ - pos_;
        const char* start = buffer_.data() + pos_;
        const std::size_t look = avail < kMaxSegment ? avail : kMaxSegment;
        if (const void* lf = std::memchr(start, '\n', look)) {
            const std::size_t length = static_cast<const char*>(lf) - start;
            std::size_t textLength = length;
            if (textLength > 0 && start[textLength - 1] == '\r') --textLength;
            segment = {std::string_view(start, textLength), lineStart_, true, true,
                       textLength < length};
            nextPos_ = pos_ + length + 1;
            lineStart_ = true;
            break;
        }
        if (avail >= kMaxSegment) {
            std::size_t cut = kMaxSegment;
            if (start[cut - 1] == '\r') --cut;  // it may belong to the line end
            segment = {std::string_view(start, cut), lineStart_, false, false, false};
            nextPos_ = pos_ + cut;
            lineStart_ = false;
            break;
        }
        if (eof_ || (!refill() && fill_ - pos_ == avail)) {
            eof_ = true;
            const std::size_t rest = fill_ - pos_;
            if (rest == 0) {
                hasLast_ = false;
                return false;
            }
            const char* at = buffer_.data() + pos_;
            std::size_t textLength = rest;
            if (at[textLength - 1] == '\r') --textLength;
            segment = {std::string_view(at, textLength), lineStart_, true, textLength < rest,
                       textLength < rest};
            nextPos_ = fill_;
            lineStart_ = true;
            break;
        }
    }
    last_ = segment;
    hasLast_ = true;
    return true;
}

// --- Header fields ---

std::string MimeHeaders::get(std::string_view name) const {
    for (const auto& [n, v] : fields) {
        if (EqualNoCase(n, name)) return v;
    }
    return {};
}

bool MimeHeaders::has(std::string_view name) const {
    for (const auto& field : fields) {
        if (EqualNoCase(field.first, name)) return true;
    }
    return false;
}

std::string CharsetToAnsi(std::string_view bytes, std::string_view charset, unsigned codePage) {
    if (codePage != 1252 || !(EqualNoCase(charset, "utf-8") || EqualNoCase(charset, "utf8")))
        return std::string(bytes);
    // The characters Windows-1252 puts at 0x80 to 0x9F.
    static const unsigned short kHigh[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        unsigned code = 0;
        std::size_t length = 1;
        if (c < 0x80) {
            code = c;
        } else if ((c & 0xE0) == 0xC0) {
            code = c & 0x1F;
            length = 2;
        } else if ((c & 0xF0) == 0xE0) {
            code = c & 0x0F;
            length = 3;
        } else if ((c & 0xF8) == 0xF0) {
            code = c & 0x07;
            length = 4;
        } else {
            out += '?';
            ++i;
            continue;
        }
        bool valid = i + length <= bytes.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const unsigned char more = static_cast<unsigned char>(bytes[i + k]);
            valid = (more & 0xC0) == 0x80;
            code = code << 6 | (more & 0x3F);
        }
        if (!valid) {
            out += '?';
            ++i;
            continue;
        }
        i += length;
        char ansi = '?';
        if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
            ansi = static_cast<char>(code);
        } else {
            for (int k = 0; k < 32; ++k) {
                if (kHigh[k] != 0 && kHigh[k] == code) ansi = static_cast<char>(0x80 + k);
            }
        }
        out += ansi;
    }
    return out;
}

std::string DecodeEncodedWords(std::string_view text, unsigned codePage) {
    std::string out;
    std::size_t at = 0;
    bool lastWasEncoded = false;
    while (at < text.size()) {
        const std::size_t open = text.find("=?", at);
        if (open == std::string_view::npos) break;
        // =?charset?E?text?=
        const std::size_t q1 = text.find('?', open + 2);
        const std::size_t q2 = q1 == std::string_view::npos ? q1 : text.find('?', q1 + 1);
        const std::size_t close = q2 == std::string_view::npos ? q2 : text.find("?=", q2 + 1);
        if (close == std::string_view::npos || q2 != q1 + 2) {
            out.append(text.substr(at, open + 2 - at));
            at = open + 2;
            lastWasEncoded = false;
            continue;
        }
        const std::string_view between = text.substr(at, open - at);
        const bool onlyBlanks = TrimBlanks(between).empty();
        if (!(lastWasEncoded && onlyBlanks)) out.append(between);
        const char kind = LowerAscii(text[q1 + 1]);
        const std::string_view payload = text.substr(q2 + 1, close - q2 - 1);
        std::string_view charset = text.substr(open + 2, q1 - open - 2);
        charset = charset.substr(0, charset.find('*'));  // RFC 2231 language
        std::string word;
        if (kind == 'b') {
            Base64Decoder decoder;
            decoder.feed(payload, word);
            decoder.finish(word);
            out += CharsetToAnsi(word, charset, codePage);
        } else if (kind == 'q') {
            for (std::size_t i = 0; i < payload.size(); ++i) {
                if (payload[i] == '_') {
                    word += ' ';
                } else if (payload[i] == '=' && i + 2 < payload.size() &&
                           HexValue(payload[i + 1]) >= 0 && HexValue(payload[i + 2]) >= 0) {
                    word +=
                        static_cast<char>(HexValue(payload[i + 1]) * 16 + HexValue(payload[i + 2]));
                    i += 2;
                } else {
                    word += payload[i];
                }
            }
            out += CharsetToAnsi(word, charset, codePage);
        } else {
            out.append(text.substr(open, close + 2 - open));
        }
        at = close + 2;
        lastWasEncoded = true;
    }
    if (at < text.size()) out.append(text.substr(at));
    return out;
}

std::pair<std::string, std::map<std::string, std::string>> ParseParameters(std::string_view value,
                                                                           unsigned codePage) {
    std::map<std::string, std::string> params;
    // RFC 2231 sections: name -> number -> (encoded, text).
    std::map<std::string, std::map<int, std::pair<bool, std::string>>> sections;
    std::string main;
    std::size_t at = 0;
    bool first = true;
    while (at <= value.size()) {
        // One item up to a semicolon outside quotation marks.
        std::string item;
        bool quoted = false;
        for (; at < value.size(); ++at) {
            const char c = value[at];
            // A backslash escapes only a quotation mark or a backslash: Windows mail
            // programs write paths in quoted names unescaped.
            if (quoted && c == '\\' && at + 1 < value.size() &&
                (value[at + 1] == '"' || value[at + 1] == '\\')) {
                item += value[++at];
                continue;
            }
            if (c == '"') {
                quoted = !quoted;
                item += c;
                continue;
            }
            if (c == ';' && !quoted) break;
            item += c;
        }
        ++at;
        if (first) {
            main = std::string(TrimBlanks(item));
            first = false;
            continue;
        }
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        std::string name = LowerAscii(TrimBlanks(std::string_view(item).substr(0, eq)));
        std::string_view raw = TrimBlanks(std::string_view(item).substr(eq + 1));
        std::string text;
        if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
            text = std::string(raw.substr(1, raw.size() - 2));
        } else {
            text = std::string(raw);
            if (!text.empty() && text.front() == '"') text.erase(0, 1);  // unclosed quotation
        }
        if (name.empty()) continue;
        const std::size_t star = name.find('*');
        if (star == std::string::npos) {
            if (!params.count(name)) params[name] = text;
            continue;
        }
        // name*  |  name*N  |  name*N*
        std::string_view rest = std::string_view(name).substr(star + 1);
        bool encoded = false;
        int number = 0;
        if (rest.empty()) {
            encoded = true;
        } else {
            if (rest.back() == '*') {
                encoded = true;
                rest.remove_suffix(1);
            }
            number = SmallNumber(rest);
            if (number < 0 || number > 999) continue;
        }
        sections[name.substr(0, star)][number] = {encoded, text};
    }
    for (const auto& [name, parts] : sections) {
        std::string joined, charset;
        int expected = 0;
        for (const auto& [number, part] : parts) {
            if (number != expected++) break;  // a gap: the sections after it are lost
            std::string_view text = part.second;
            if (part.first) {
                if (number == 0) {
                    // charset'language'text
                    const std::size_t q1 = text.find('\'');
                    const std::size_t q2 =
                        q1 == std::string_view::npos ? q1 : text.find('\'', q1 + 1);
                    if (q2 != std::string_view::npos) {
                        charset = std::string(text.substr(0, q1));
                        text = text.substr(q2 + 1);
                    }
                }
                joined += CharsetToAnsi(PercentDecode(text), charset, codePage);
            } else {
                joined += text;
            }
        }
        // The RFC 2231 form wins over a plain one given beside it.
        params[name] = joined;
    }
    return {main, params};
}

ContentInfo ReadContentInfo(const MimeHeaders& headers, unsigned codePage) {
    ContentInfo info;
    const std::string contentType = headers.get("Content-Type");
    if (!contentType.empty()) {
        auto [main, params] = ParseParameters(contentType, codePage);
        const std::size_t slash = main.find('/');
        if (slash != std::string::npos && slash > 0 && slash + 1 < main.size()) {
            info.type = LowerAscii(TrimBlanks(std::string_view(main).substr(0, slash)));
            info.subtype = LowerAscii(TrimBlanks(std::string_view(main).substr(slash + 1)));
        }
        info.params = std::move(params);
    }
    const std::string encoding = LowerAscii(TrimBlanks(headers.get("Content-Transfer-Encoding")));
    if (!encoding.empty()) info.encoding = encoding;
    const std::string disposition = headers.get("Content-Disposition");
    if (!disposition.empty()) {
        auto [main, params] = ParseParameters(disposition, codePage);
        info.attachment = EqualNoCase(main, "attachment");
        if (auto it = params.find("filename"); it != params.end()) info.fileName = it->second;
    }
    if (info.fileName.empty()) {
        if (auto it = info.params.find("name"); it != info.params.end()) info.fileName = it->second;
    }
    info.fileName = DecodeEncodedWords(info.fileName, codePage);
    if (info.is("message", "partial")) {
        info.partialId = info.params["id"];
        info.partNumber = SmallNumber(info.params["number"]);
        info.partTotal = info.params.count("total") ? SmallNumber(info.params["total"]) : 0;
    }
    return info;
}

// --- The reader ---

namespace {

class Reader {
public:
    Reader(LineInput& input, MimeHandler& handler, unsigned codePage)
        : in_(input), handler_(handler), codePage_(codePage) {}

    void run() {
        // A byte order mark before the first field, as some Windows programs write, is no part
        // of it.
        LineInput::Segment first;
        if (in_.next(first)) {
            if (first.text.substr(0, 3) == "\xEF\xBB\xBF") in_.dropFront(3);
            in_.unread();
        }
        MimeHeaders headers;
        const bool any = readHeaders(headers, true, true);
        handler_.message(headers);
        LineInput::Segment s;
        if (!any && !in_.next(s)) {
            handler_.problem("The mail file is empty");
            return;
        }
        if (!any) {
            in_.unread();
            handler_.problem("The mail has no header lines");
        }
        if (handler_.done()) return;
        readEntity(headers, 0);
    }

private:
    // Where reading a body stopped.
    struct Stop {
        int level = -1;  // the boundary's multipart, -1: the end of the file
        bool close = false;
    };

    // The enclosing multipart whose boundary this line is, innermost first; -1 for none.
    Stop boundaryOf(const LineInput::Segment& s) const {
        if (boundaries_.empty() || !s.lineStart || !s.lineEnd || s.text.size() < 3 ||
            s.text[0] != '-' || s.text[1] != '-')
            return {};
        std::string_view text = s.text.substr(2);
        while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
        for (int level = static_cast<int>(boundaries_.size()) - 1; level >= 0; --level) {
            const std::string& b = boundaries_[level];
            if (text.size() < b.size() || text.compare(0, b.size(), b) != 0) continue;
            const std::string_view after = text.substr(b.size());
            if (after.empty()) return {level, false};
            if (after == "--") return {level, true};
        }
        return {};
    }

    // Skips the mbox "From " line that Unix mail programs and many exports write before a
    // mail's first field.
    void skipEnvelopeLine() {
        LineInput::Segment s;
        if (!in_.next(s)) return;
        if (!s.lineStart || s.text.substr(0, 5) != "From ") {
            in_.unread();
            return;
        }
        while (!s.lineEnd && in_.next(s)) {
        }
    }

    // Reads a header block up to its empty line, or up to the first line that is neither a
    // field nor the continuation of one (that line is the first of the body then, as mail
    // readers take it). False when not one field was found (the lines read belong to the
    // body then). `top`: the mail's own header block; `mailStart`: the block begins a mail
    // (the top one, or a forwarded message/rfc822), which may begin with an mbox "From " line.
    bool readHeaders(MimeHeaders& headers, bool top, bool mailStart = false) {
        if (mailStart) skipEnvelopeLine();
        LineInput::Segment s;
        bool cutReported = false;
        std::size_t fieldSize = 0;
        bool dropped = false;
        while (in_.next(s)) {
            if (s.lineStart) {
                if (s.text.empty() && s.lineEnd) return true;  // the empty line
                if (boundaryOf(s).level >= 0) {
                    in_.unread();
                    if (!headers.fields.empty() || !top)
                        handler_.problem("A part ends inside its header lines");
                    return !headers.fields.empty();
                }
                if (IsBlank(s.text[0]) && !headers.fields.empty()) {
                    // A folded line continues the field before it.
                    std::string_view more = s.text;
                    while (!more.empty() && IsBlank(more.front())) more.remove_prefix(1);
                    appendField(headers, " ", fieldSize, dropped, cutReported);
                    appendField(headers, more, fieldSize, dropped, cutReported);
                    continue;
                }
                const std::size_t colon = s.text.find(':');
                const bool isField =
                    colon != std::string_view::npos && colon > 0 &&
                    s.text.substr(0, colon).find_first_of(" \t") == std::string_view::npos;
                if (!isField) {
                    // The body begins here: without any field, the text is all body.
                    in_.unread();
                    return !headers.fields.empty();
                }
                if (headers.fields.size() >= kMaxFields) {
                    if (!dropped)
                        handler_.problem("Too many header lines: the rest were passed over");
                    dropped = true;
                    continue;
                }
                headers.fields.emplace_back(std::string(TrimBlanks(s.text.substr(0, colon))),
                                            std::string());
                fieldSize = 0;
                dropped = false;
                cutReported = false;
                std::string_view value = s.text.substr(colon + 1);
                while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
                appendField(headers, value, fieldSize, dropped, cutReported);
            } else if (!headers.fields.empty()) {
                appendField(headers, s.text, fieldSize, dropped, cutReported);
            }
        }
        return !headers.fields.empty();
    }

    void appendField(MimeHeaders& headers, std::string_view text, std::size_t& size, bool dropped,
                     bool& cutReported) {
        if (dropped) return;
        size += text.size();
        std::string& value = headers.fields.back().second;
        if (value.size() + text.size() > kMaxHeaderField) {
            value.append(text.substr(0, kMaxHeaderField - value.size()));
            if (!cutReported) {
                handler_.problem(
                    Concat({"The header line \"",
                            std::string_view(headers.fields.back().first).substr(0, 40),
                            "\" is too long and was cut"}));
                cutReported = true;
            }
            return;
        }
        value.append(text);
    }

    // Reads the body of a part whose header block was just read, up to a boundary of an
    // enclosing multipart or the end of the file.
    Stop readEntity(const MimeHeaders& headers, int depth) {
        const ContentInfo info = ReadContentInfo(headers, codePage_);
        if (info.type == "multipart") {
            auto it = info.params.find("boundary");
            if (it == info.params.end() || it->second.empty()) {
                handler_.problem("A multipart without a boundary was read as one part");
            } else if (depth >= kMaxDepth) {
                handler_.problem(
                    "Multiparts nested too deep: the inner ones were read as one part");
            } else {
                return readMultipart(it->second, depth);
            }
        }
        if (info.is("message", "rfc822") && depth < kMaxDepth &&
            (info.encoding == "7bit" || info.encoding == "8bit" || info.encoding == "binary")) {
            MimeHeaders inner;
            readHeaders(inner, false, true);
            return readEntity(inner, depth + 1);
        }
        return readLeaf(info, headers);
    }

    Stop readMultipart(const std::string& boundary, int depth) {
        boundaries_.push_back(boundary);
        const int level = static_cast<int>(boundaries_.size()) - 1;
        LineInput::Segment s;
        Stop stop;
        // The preamble, up to the first boundary.
        for (;;) {
            if (!in_.next(s)) {
                handler_.problem(
                    Concat({"A multipart holds none of its parts (boundary \"",
                            std::string_view(boundary).substr(0, 70), "\" not found)"}));
                boundaries_.pop_back();
                return {};
            }
            stop = boundaryOf(s);
            if (stop.level >= 0) break;
        }
        for (;;) {
            if (stop.level < level) {
                handler_.problem("A multipart ends without its closing boundary");
                boundaries_.pop_back();
                return stop;
            }
            if (stop.close) break;
            if (handler_.done()) {
                boundaries_.pop_back();
                return {};
            }
            MimeHeaders part;
            readHeaders(part, false);
            stop = readEntity(part, depth + 1);
            if (stop.level < 0) {
                handler_.problem("A multipart ends without its closing boundary");
                boundaries_.pop_back();
                return stop;
            }
        }
        boundaries_.pop_back();
        // The epilogue, up to an outer boundary.
        while (in_.next(s)) {
            const Stop outer = boundaryOf(s);
            if (outer.level >= 0) return outer;
        }
        return {};
    }

    Stop readLeaf(const ContentInfo& info, const MimeHeaders& headers) {
        enum class Coding { Plain, Base64, QuotedPrintable };
        Coding coding = Coding::Plain;
        if (info.encoding == "base64") {
            coding = Coding::Base64;
        } else if (info.encoding == "quoted-printable") {
            coding = Coding::QuotedPrintable;
        } else if (info.encoding != "7bit" && info.encoding != "8bit" &&
                   info.encoding != "binary" && info.encoding.rfind("x-uu", 0) != 0 &&
                   info.encoding != "uuencode") {
            handler_.problem(Concat({"An unknown transfer encoding \"",
                                     std::string_view(info.encoding).substr(0, 40),
                                     "\" was read as plain text"}));
        }
        handler_.partStart(info, headers);
        Base64Decoder base64;
        QuotedPrintableDecoder qp;
        std::string out;
        // A named file sent as it is keeps the line ends of the mail file (LF alone in a mail
        // that Unix programs wrote); the page and text are given CR LF.
        const bool ownLineEnds =
            coding == Coding::Plain && (info.attachment || !info.fileName.empty());
        bool pendingLineEnd = false, pendingCrlf = true;
        LineInput::Segment s;
        Stop stop;
        auto give = [&](std::string_view bytes) {
            switch (coding) {
                case Coding::Plain:
                    handler_.partData(bytes);
                    return;
                case Coding::Base64:
                    base64.feed(bytes, out);
                    break;
                case Coding::QuotedPrintable:
                    qp.feed(bytes, out);
                    break;
            }
            if (!out.empty()) {
                handler_.partData(out);
                out.clear();
            }
        };
        bool stopped = false;
        while (in_.next(s)) {
            stop = boundaryOf(s);
            if (stop.level >= 0) {
                stopped = true;
                break;
            }
            if (pendingLineEnd) give(pendingCrlf || !ownLineEnds ? "\r\n" : "\n");
            pendingLineEnd = false;
            give(s.text);
            if (s.lineEnd && s.terminated) {
                pendingLineEnd = true;
                pendingCrlf = s.crlf;
            }
            if (handler_.done()) break;
        }
        // The line end before a boundary belongs to the boundary.
        if (!stopped && pendingLineEnd) give(pendingCrlf || !ownLineEnds ? "\r\n" : "\n");
        if (coding == Coding::Base64) {
            base64.finish(out);
            if (base64.badCharacters() > 0)
                handler_.problem(
                    Concat({std::to_string(base64.badCharacters()),
                            " characters that are no base64 were passed over", namedPart(info)}));
        } else if (coding == Coding::QuotedPrintable) {
            qp.finish(out);
            if (qp.badSequences() > 0)
                handler_.problem(Concat({std::to_string(qp.badSequences()),
                                         " broken quoted-printable sequences were kept as written",
                                         namedPart(info)}));
        }
        if (!out.empty()) handler_.partData(out);
        handler_.partEnd();
        return stopped ? stop : Stop{};
    }

    // " in "<name>"" for a named part; nothing for another.
    static std::string namedPart(const ContentInfo& info) {
        if (info.fileName.empty()) return {};
        return Concat({" in \"", std::string_view(info.fileName).substr(0, 80), "\""});
    }

    LineInput& in_;
    MimeHandler& handler_;
    std::vector<std::string> boundaries_;
    unsigned codePage_;
};

}  // namespace

void ReadMime(LineInput& input, MimeHandler& handler, unsigned codePage) {
    Reader(input, handler, codePage).run();
}

}  // namespace tw::mail
