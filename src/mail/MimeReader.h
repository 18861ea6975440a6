// Reading a stored mail file as MIME, in pieces: its header fields (unfolded, each cut at a
// bound), its parts (nested multiparts, lost or missing boundaries), each part's body decoded
// from base64 or quoted-printable, handed on as it is read. Memory stays bounded whatever the
// size of the mail or of its lines.
#pragma once

#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::mail {

// The longest header field kept; the rest of a longer one is dropped.
inline constexpr std::size_t kMaxHeaderField = 16 * 1024;

// A file read line by line through one buffer. A line longer than the buffer allows comes
// in several segments.
class LineInput {
public:
    struct Segment {
        std::string_view text;   // without the line end
        bool lineStart = true;   // the first segment of its line
        bool lineEnd = true;     // the last segment of its line
        bool terminated = true;  // the line had a line end in the file (false: the last line)
        bool crlf = true;        // that line end was CR LF (false: LF alone)
    };

    // Opens the file; ok() says whether it could.
    explicit LineInput(const std::string& path);
    // Reads from text held in memory (for tests and joined pieces).
    static std::unique_ptr<LineInput> FromText(std::string text);
    ~LineInput();
    LineInput(const LineInput&) = delete;
    LineInput& operator=(const LineInput&) = delete;

    bool ok() const { return file_ != nullptr || fromText_; }
    // The next segment; false at the end of the file. Its text stays valid until the next
    // call.
    bool next(Segment& segment);
    // The segment just read comes again with the next call.
    void unread() { repeat_ = true; }
    // The segment just read loses its first `n` bytes (a byte order mark, say), also when it
    // comes again.
    void dropFront(std::size_t n) {
        last_.text.remove_prefix(n < last_.text.size() ? n : last_.text.size());
    }

private:
    LineInput() = default;
    bool refill();

    std::FILE* file_ = nullptr;
    bool fromText_ = false;
    std::string buffer_;
    std::size_t pos_ = 0, fill_ = 0, nextPos_ = 0;
    bool eof_ = false, lineStart_ = true, repeat_ = false, hasLast_ = false;
    Segment last_;
};

// A header block: fields in order, names as written, values unfolded.
struct MimeHeaders {
    std::vector<std::pair<std::string, std::string>> fields;
    // The first field of that name (any case); empty when there is none.
    std::string get(std::string_view name) const;
    bool has(std::string_view name) const;
};

// What a part's header fields say of its content.
struct ContentInfo {
    std::string type = "text";  // lower case
    std::string subtype = "plain";
    std::map<std::string, std::string> params;  // Content-Type parameters, names lower case
    std::string encoding = "7bit";              // Content-Transfer-Encoding, lower case
    bool attachment = false;                    // Content-Disposition: attachment
    std::string fileName;                       // decoded, as the mail gives it; may be empty
    // message/partial
    std::string partialId;
    int partNumber = 0;
    int partTotal = 0;

    bool is(std::string_view t, std::string_view s) const { return type == t && subtype == s; }
};

// Names are given in the ANSI code page `codePage` where their charset allows (see
// DecodeEncodedWords); 0 keeps their bytes.
ContentInfo ReadContentInfo(const MimeHeaders& headers, unsigned codePage = 0);

// A field value's main part and its parameters (RFC 2045, with RFC 2231 continuations and
// charset-encoded values); parameter names lower case.
std::pair<std::string, std::map<std::string, std::string>> ParseParameters(std::string_view value,
                                                                           unsigned codePage = 0);

// RFC 2047 encoded words ("=?charset?B?...?=", "=?charset?Q?...?=") decoded; blanks between
// two encoded words go. Text that is no valid encoded word stays as written. With code page
// 1252, UTF-8 words become Windows-1252 text ("?" for a character it lacks); other
// charsets, and every charset with another code page or 0, keep their bytes.
std::string DecodeEncodedWords(std::string_view text, unsigned codePage = 0);

// Bytes in `charset` as text of the ANSI code page, by the rules above.
std::string CharsetToAnsi(std::string_view bytes, std::string_view charset, unsigned codePage);

// What the reader reports, part by part.
class MimeHandler {
public:
    virtual ~MimeHandler() = default;
    // The top-level header block (empty when the mail has none).
    virtual void message(const MimeHeaders&) {}
    // A part with content (no multipart) begins; `headers` are its own.
    virtual void partStart(const ContentInfo& info, const MimeHeaders& headers) = 0;
    // Decoded bytes of the part's body.
    virtual void partData(std::string_view bytes) = 0;
    virtual void partEnd() = 0;
    // Something wrong with the mail; reading goes on.
    virtual void problem(std::string_view what) = 0;
    // True to stop reading now (after the head is known, say).
    virtual bool done() const { return false; }
};

// Reads the whole mail from `input`, telling `handler` as it goes; names in `codePage` as
// ReadContentInfo gives them. Never throws for bad mail
// (exceptions from the handler pass through).
void ReadMime(LineInput& input, MimeHandler& handler, unsigned codePage = 0);

}  // namespace tw::mail
