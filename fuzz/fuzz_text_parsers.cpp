// Fuzzes the small text parsers with arbitrary bytes: list lines, mail header fields, numbers,
// and repeated replacement. Beyond not crashing: the two integer readers agree with each
// other, and ReplaceAll keeps the promises its unit test holds it to.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lists/ListFile.h"
#include "support/ReplaceOracle.h"
#include "util/ParseField.h"
#include "util/StrToIntOrZero.h"
#include "util/replace.h"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

// StrToIntOrZero is ParseInteger without "0x" on the text less its blanks and control bytes
// at both ends, and 0 where that reads no number; "0x" texts read the same as "$" ones.
void CheckIntegerReaders(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
    const std::string core = text.substr(first, last - first);
    int32_t value = 0;
    const bool read = tw::ParseInteger(core, false, value);
    Require(tw::StrToIntOrZero(text) == (read ? value : 0));
    if (read) {
        // Decimal: the same number as the C library reads; never "0x".
        Require(core.size() < 2 || core[0] != '0' || (core[1] != 'x' && core[1] != 'X'));
        if (core[0] != '$') Require(std::strtoll(core.c_str(), nullptr, 10) == value);
    }
    int32_t withHex = 0;
    const bool readWithHex = tw::ParseInteger(core, true, withHex);
    if (core.size() > 2 && core[0] == '0' && (core[1] == 'x' || core[1] == 'X')) {
        int32_t dollar = 0;
        const bool readDollar = tw::ParseInteger("$" + core.substr(2), false, dollar);
        Require(readWithHex == readDollar && (!readWithHex || withHex == dollar));
    } else {
        Require(readWithHex == read && (!read || withHex == value));
    }
}

// The invariants of ReplaceAll's unit test: the repetition's own result wherever it ends, one
// left-to-right pass where the new text holds the old one, otherwise no old text left or the
// one pass.
void CheckReplaceAll(const std::string& oldText, const std::string& text,
                     const std::string& newText) {
    const std::string got = tw::ReplaceAll(oldText, text, newText);
    const auto repeated = tw::test::RepeatedRescan(oldText, text, newText, 2000,
                                                   2 * text.size() + 256);
    if (repeated) {
        Require(got == *repeated);
    } else if (newText.find(oldText) != std::string::npos) {
        Require(got == tw::test::SinglePass(oldText, text, newText));
    } else {
        Require(got.find(oldText) == std::string::npos ||
                got == tw::test::SinglePass(oldText, text, newText));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    tw::SplitListLines(text);
    tw::ParseField("Subject: ", text);
    CheckIntegerReaders(text);
    // Numbers are short: the first line alone, as a typed chunk size or a part number is.
    CheckIntegerReaders(text.substr(0, text.find('\n')));
    if (size >= 2) {
        // The first bytes choose the old and new texts; the rest is the text.
        const size_t oldLen = 1 + data[0] % 3;
        const size_t newLen = data[1] % 4;
        if (size >= 2 + oldLen + newLen) {
            const std::string oldText = text.substr(2, oldLen);
            const std::string newText = text.substr(2 + oldLen, newLen);
            CheckReplaceAll(oldText, text.substr(2 + oldLen + newLen), newText);
        }
    }
    return 0;
}
