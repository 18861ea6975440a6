#include "weather/WeatherLearned.h"

#include <algorithm>

#include "platform/FileSystem.h"
#include "util/SplitLines.h"
#include "util/Text.h"
#include "util/Trim.h"
#include "weather/Joined.h"

namespace tw::weather {

int LearnedBits::Bits(std::string_view model, std::string_view code) const {
    for (const LearnedEntry& e : entries_) {
        if (EqualNoCase(e.model, model) && EqualNoCase(e.code, code)) return e.bits;
    }
    return 0;
}

void LearnedBits::Set(std::string_view model, std::string_view code, int bits) {
    for (LearnedEntry& e : entries_) {
        if (EqualNoCase(e.model, model) && EqualNoCase(e.code, code)) {
            e.bits = bits;
            return;
        }
    }
    entries_.push_back({LowerAscii(model), UpperAscii(code), bits});
}

namespace {

bool IsName(std::string_view name) {
    if (name.empty() || name.size() > 32) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::string LearnedText(const LearnedBits& learned) {
    std::string text;
    for (const LearnedEntry& e : learned.Entries()) {
        AppendFormatted(text, "%S,%S,%d\r\n", &e.model, &e.code, e.bits);
    }
    return text;
}

[[gnu::noinline]] LearnedBits ReadLearnedText(const std::string& text, int* skipped) {
    LearnedBits learned;
    int bad = 0;
    for (const std::string& raw : SplitLines(text)) {
        const std::string_view line = Trimmed(raw);
        if (line.empty()) continue;
        const size_t first = line.find(',');
        const size_t second = first == std::string_view::npos ? first : line.find(',', first + 1);
        if (second == std::string_view::npos ||
            line.find(',', second + 1) != std::string_view::npos) {
            ++bad;
            continue;
        }
        const std::string_view model = Trimmed(line.substr(0, first));
        const std::string_view code = Trimmed(line.substr(first + 1, second - first - 1));
        const std::string_view bitsText = Trimmed(line.substr(second + 1));
        int bits = 0;
        bool number = !bitsText.empty() && bitsText.size() <= 2;
        for (char c : bitsText) {
            number = number && c >= '0' && c <= '9';
            if (number) bits = bits * 10 + (c - '0');
        }
        if (!IsName(model) || !IsName(code) || !number || bits < 1 || bits > 64) {
            ++bad;
            continue;
        }
        learned.Set(model, code, bits);
    }
    if (skipped) *skipped = bad;
    return learned;
}

LearnedBits LoadLearned(const std::string& path, int* skipped) {
    std::string text;
    if (!readWholeFile(path, text)) {
        if (skipped) *skipped = 0;
        return {};
    }
    return ReadLearnedText(text, skipped);
}

bool SaveLearned(const std::string& path, const LearnedBits& learned, std::string* why) {
    return replaceFileContents(path, LearnedText(learned), why);
}

int LearnFromGrib(const WeatherModel& model, const std::vector<std::string>& requested,
                  const std::vector<Grib1Message>& messages, LearnedBits& learned) {
    int count = 0;
    for (const std::string& code : requested) {
        const WeatherParam* param = model.Param(code);
        if (!param) continue;
        int bits = 0;
        for (const Grib1Message& m : messages) {
            const bool ours = std::find(param->numbers.begin(), param->numbers.end(),
                                        m.parameter) != param->numbers.end();
            if (ours && m.bitsPerValue > 0 && m.bitsPerValue <= 64) {
                bits = std::max(bits, m.bitsPerValue);
            }
        }
        if (bits > 0) {
            learned.Set(model.name, param->code, bits);
            ++count;
        }
    }
    return count;
}

}  // namespace tw::weather
