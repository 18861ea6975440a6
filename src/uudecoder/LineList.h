// The text the UUDecoder collects, held as a list of lines. The pasted texts are kept whole
// and the lines point into them, so that adding a part, removing lines and writing the list
// out each take time in proportion to the text, with no copy of a line.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class LineList {
public:
    LineList() = default;
    LineList(const LineList&) = delete;
    LineList& operator=(const LineList&) = delete;

    // Appends the lines of `text[begin, end)`: CR LF, CR or LF each end a line, and a last
    // line without an end counts too (an empty range adds nothing). The text is kept.
    void append(std::string text, size_t begin = 0, size_t end = std::string::npos);
    // Appends the lines of `text` with blanks and control characters trimmed from both ends,
    // followed by a line end: an empty text adds one empty line.
    void appendTrimmed(std::string text, size_t begin = 0);
    void clear();

    size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    std::string_view operator[](size_t i) const { return lines_[i]; }
    std::vector<std::string> lines() const;

    // Gives line i a new text.
    void set(size_t i, std::string line);
    // Keeps the lines whose flag in `keep` is set, in order.
    void keepIf(const std::vector<bool>& keep);
    // Every line followed by CR LF.
    std::string text() const;

private:
    // Each text on its own: the lines point into them, and adding a text moves none of them.
    std::vector<std::unique_ptr<std::string>> texts_;
    std::vector<std::string_view> lines_;
};

}  // namespace tw
