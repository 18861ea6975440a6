#include "weather/Grib1Reader.h"

#include "platform/FileSystem.h"
#include "weather/Joined.h"

namespace tw::weather {

namespace {

std::uint32_t Octets(std::string_view b, std::size_t at, int count) {
    std::uint32_t v = 0;
    for (int i = 0; i < count; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

int BitsSet(unsigned char c) {
    int n = 0;
    for (; c; c &= static_cast<unsigned char>(c - 1)) ++n;
    return n;
}

// The fault of the message at `at`, with where it starts.
bool Damaged(std::string& why, std::size_t at, const char* format, ...) {
    why.clear();
    va_list args;
    va_start(args, format);
    AppendFormattedList(why, format, args);
    va_end(args);
    AppendFormatted(why, " (message at byte %D)", static_cast<long long>(at));
    return false;
}

// The sections of the message at `at`, which lie before its end mark at `end`.
struct Sections {
    std::string_view b;
    std::size_t at;
    std::size_t end;
    std::string& why;

    // The length of the section at `pos`, checked to fit before the end mark and to be at
    // least `least`.
    [[gnu::noinline]] bool Length(std::size_t pos, const char* name, std::size_t least,
                                  std::uint32_t& length) const {
        if (end - pos < 3) return Damaged(why, at, "the %s does not fit in its message", name);
        length = Octets(b, pos, 3);
        if (length < least || length > end - pos) {
            return Damaged(why, at, "the %s's length (%D) does not fit its message", name,
                           static_cast<long long>(length));
        }
        return true;
    }
};

// One message at `at` (its "GRIB" found there); false with `why` when it is damaged.
[[gnu::noinline]] bool ReadMessage(std::string_view b, std::size_t at, Grib1Message& m,
                                   std::string& why) {
    if (b.size() - at < 8)
        return Damaged(why, at, "the file is cut short in a message's indicator");
    m.offset = at;
    m.length = Octets(b, at + 4, 3);
    const int edition = static_cast<unsigned char>(b[at + 7]);
    if (edition != 1) return Damaged(why, at, "a message of GRIB edition %d, not 1", edition);
    if (m.length < 8 + 28 + 11 + 4)
        return Damaged(why, at, "a message's length (%D) is too short",
                       static_cast<long long>(m.length));
    if (m.length > b.size() - at) {
        return Damaged(why, at, "the file is cut short: a message of %D bytes has only %D",
                       static_cast<long long>(m.length), static_cast<long long>(b.size() - at));
    }
    if (b.substr(at + m.length - 4, 4) != "7777")
        return Damaged(why, at, "a message does not end with 7777");
    const Sections sections{b, at, at + m.length - 4, why};
    std::size_t pos = at + 8;
    const auto section = [&](const char* name, std::size_t least, std::uint32_t& length) {
        return sections.Length(pos, name, least, length);
    };

    std::uint32_t pdsLength = 0;
    if (!section("product definition section", 28, pdsLength)) return false;
    m.table = static_cast<unsigned char>(b[pos + 3]);
    m.centre = static_cast<unsigned char>(b[pos + 4]);
    const unsigned char flags = static_cast<unsigned char>(b[pos + 7]);
    m.parameter = static_cast<unsigned char>(b[pos + 8]);
    m.levelType = static_cast<unsigned char>(b[pos + 9]);
    pos += pdsLength;

    m.gridType = -1;
    m.ni = m.nj = 0;
    if (flags & 0x80) {
        std::uint32_t gdsLength = 0;
        if (!section("grid description section", 6, gdsLength)) return false;
        m.gridType = static_cast<unsigned char>(b[pos + 5]);
        if ((m.gridType == 0 || m.gridType == 4) && gdsLength >= 10) {
            m.ni = static_cast<int>(Octets(b, pos + 6, 2));
            m.nj = static_cast<int>(Octets(b, pos + 8, 2));
        }
        pos += gdsLength;
    }
    m.packed = std::int64_t(m.ni) * m.nj;
    m.bitmap = false;
    if (flags & 0x40) {
        std::uint32_t bmsLength = 0;
        if (!section("bitmap section", 6, bmsLength)) return false;
        m.bitmap = true;
        if (Octets(b, pos + 4, 2) == 0) {
            // the bitmap follows: its marks, less the unused bits at its end
            const int unused = static_cast<unsigned char>(b[pos + 3]) & 0x07;
            std::int64_t marks = 0;
            for (std::size_t i = pos + 6; i < pos + bmsLength; ++i) {
                marks += BitsSet(static_cast<unsigned char>(b[i]));
            }
            if (bmsLength > 6 && unused > 0) {
                const unsigned char last = static_cast<unsigned char>(b[pos + bmsLength - 1]);
                marks -= BitsSet(static_cast<unsigned char>(last & ((1u << unused) - 1)));
            }
            m.packed = marks;
        }
        pos += bmsLength;
    }
    std::uint32_t bdsLength = 0;
    if (!section("binary data section", 11, bdsLength)) return false;
    m.bitsPerValue = static_cast<unsigned char>(b[pos + 10]);
    return true;
}

bool IsPadding(char c) {
    return c == '\0' || c == ' ' || c == '\r' || c == '\n' || c == '\t';
}

}  // namespace

bool ReadGrib1(std::string_view bytes, std::vector<Grib1Message>& messages, std::string& why) {
    messages.clear();
    std::vector<Grib1Message> read;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t found = bytes.find("GRIB", pos);
        if (found == std::string_view::npos) {
            for (std::size_t i = pos; i < bytes.size(); ++i) {
                if (!IsPadding(bytes[i])) {
                    if (read.empty()) break;
                    why = Formatted(
                        "the file ends in bytes that are no GRIB message (cut short?) at byte %D",
                        static_cast<long long>(pos));
                    return false;
                }
            }
            break;
        }
        Grib1Message m;
        if (!ReadMessage(bytes, found, m, why)) return false;
        read.push_back(m);
        pos = found + m.length;
    }
    if (read.empty()) {
        why = "the file holds no GRIB message";
        return false;
    }
    messages = std::move(read);
    return true;
}

bool LoadGrib1(const std::string& path, std::vector<Grib1Message>& messages, std::string& why) {
    std::string bytes;
    if (!readWholeFile(path, bytes)) {
        messages.clear();
        why = "the GRIB file cannot be read: ";
        why += lastErrorText();
        return false;
    }
    return ReadGrib1(bytes, messages, why);
}

}  // namespace tw::weather
