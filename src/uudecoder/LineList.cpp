#include "uudecoder/LineList.h"

#include <algorithm>

namespace tw {

void LineList::append(std::string text, size_t begin, size_t end) {
    texts_.push_back(std::move(text));
    const std::string_view all = texts_.back();
    const std::string_view t = all.substr(0, std::min(end, all.size()));
    size_t pos = std::min(begin, t.size());
    while (pos < t.size()) {
        const size_t stop = t.find_first_of("\r\n", pos);
        if (stop == std::string_view::npos) {
            lines_.push_back(t.substr(pos));
            break;
        }
        lines_.push_back(t.substr(pos, stop - pos));
        pos = stop + 1;
        if (t[stop] == '\r' && pos < t.size() && t[pos] == '\n') ++pos;
    }
}

void LineList::appendTrimmed(std::string text, size_t begin) {
    size_t first = std::min(begin, text.size());
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
    if (first == last) {
        lines_.emplace_back();
        return;
    }
    // The trimmed text ends in a character that ends no line, so its last line is whole.
    append(std::move(text), first, last);
}

void LineList::clear() {
    lines_.clear();
    texts_.clear();
}

std::vector<std::string> LineList::lines() const {
    return {lines_.begin(), lines_.end()};
}

void LineList::keepIf(const std::function<bool(size_t)>& keep) {
    size_t out = 0;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (keep(i)) lines_[out++] = lines_[i];
    }
    lines_.resize(out);
}

std::string LineList::text() const {
    size_t total = 0;
    for (const auto& line : lines_) total += line.size() + 2;
    std::string out;
    out.reserve(total);
    for (const auto& line : lines_) out.append(line).append("\r\n");
    return out;
}

}  // namespace tw
