// Fuzzes the small text parsers with arbitrary bytes: list lines, mail header fields,
// numbers, and repeated replacement.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lists/ListFile.h"
#include "util/ParseField.h"
#include "util/StrToIntOrZero.h"
#include "util/replace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    tw::SplitListLines(text);
    tw::ParseField("Subject: ", text);
    int32_t value = 0;
    tw::ParseInteger(text, true, value);
    tw::StrToIntOrZero(text);
    if (size >= 2) {
        // The first bytes choose the old and new texts; the rest is the text.
        const size_t oldLen = 1 + data[0] % 3;
        const size_t newLen = data[1] % 4;
        if (size >= 2 + oldLen + newLen) {
            const std::string oldText = text.substr(2, oldLen);
            const std::string newText = text.substr(2 + oldLen, newLen);
            tw::ReplaceAll(oldText, text.substr(2 + oldLen + newLen), newText);
        }
    }
    return 0;
}
