// ReplaceAll's meaning spelled out the slow way, for its unit test and its fuzz target: the
// repetition as stated, and the one left-to-right pass it falls back on.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tw::test {

// The repetition as stated: replace the leftmost occurrence in the whole current text until
// there is none. Gives nothing when it has not ended within the limits.
inline std::optional<std::string> RepeatedRescan(const std::string& oldText, std::string text,
                                                 const std::string& newText, size_t maxSteps,
                                                 size_t maxLength) {
    if (oldText.empty()) return text;
    for (size_t step = 0;; ++step) {
        const size_t pos = text.find(oldText);
        if (pos == std::string::npos) return text;
        if (step == maxSteps || text.size() > maxLength) return std::nullopt;
        text.replace(pos, oldText.size(), newText);
    }
}

// Occurrences in the input replaced left to right, inserted text not read again.
inline std::string SinglePass(const std::string& oldText, const std::string& text,
                              const std::string& newText) {
    std::string out;
    size_t from = 0;
    for (size_t k; (k = text.find(oldText, from)) != std::string::npos;) {
        out.append(text, from, k - from).append(newText);
        from = k + oldText.size();
    }
    return out.append(text, from, std::string::npos);
}

}  // namespace tw::test
