#include "uudecoder/LineList.h"

#include <algorithm>

namespace tw {

void LineList::append(std::string text, size_t begin, size_t end) {
    texts_.push_back(std::make_unique<std::string>(std::move(text)));
    const std::string_view all = *texts_.back();
    const std::string_view t = all.substr(0, std::min(end, all.size()));
    const char* const data = t.data();
    const size_t size = t.size();
    size_t pos = std::min(begin, size);
    // One pass over the text; a plain test per character is several times faster than
    // find_first_of with a set of two.
    while (pos < size) {
        size_t stop = pos;
        while (stop < size && data[stop] != '\r' && data[stop] != '\n') ++stop;
        lines_.push_back(t.substr(pos, stop - pos));
        if (stop == size) break;
        pos = stop + 1;
        if (data[stop] == '\r' && pos < size && data[pos] == '\n') ++pos;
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

void LineList::set(size_t i, std::string line) {
    std::string_view& target = lines_.at(i);
    texts_.push_back(std::make_unique<std::string>(std::move(line)));
    target = *texts_.back();
}

void LineList::keepIf(const std::vector<bool>& keep) {
    size_t out = 0;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (keep[i]) lines_[out++] = lines_[i];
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
