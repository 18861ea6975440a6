#include "lists/ListFile.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "platform/FileSystem.h"
#include "platform/ReadFileString.h"
#include "util/Error.h"
#include "util/NumberText.h"
#include "util/Text.h"

namespace tw {

std::vector<std::string> SplitListLines(const std::string& text) {
    std::vector<std::string> lines;
    const size_t end = std::min(text.find('\0'), text.size());
    size_t start = 0;
    size_t i = 0;
    while (i < end) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(text.substr(start, i - start));
            i += (c == '\r' && i + 1 < end && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < end) lines.push_back(text.substr(start, end - start));
    return lines;
}

ListFileContents ReadListFile(const std::string& path) {
    ListFileContents contents;
    if (!fileExists(path)) return contents;
    const std::string text = ReadFileString(path);
    contents.lines = SplitListLines(text);
    contents.cutAtZeroByte = text.find('\0') != std::string::npos;
    return contents;
}

std::string KeepListFileCopy(const std::string& path) {
    std::string copy = path + ".bak";
    for (int n = 2; fileExists(copy); ++n) copy = Concat({path, ".bak", Decimal(n)});
    if (!writeWholeFile(copy, ReadFileString(path))) {
        const std::string why = lastErrorText();
        deleteFile(copy);
        ThrowError({"Cannot write file \"", copy, "\". ", why});
    }
    return copy;
}

void SaveListFile(const std::string& path, const std::vector<std::string>& entries) {
    size_t size = 0;
    for (const auto& e : entries) size += e.size() + 2;
    std::string text;
    text.reserve(size);
    for (const auto& e : entries) {
        const size_t start = text.size();
        text += e;
        if (e.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
            for (size_t i = start; i < text.size(); ++i) {
                if (text[i] == '\r' || text[i] == '\n' || text[i] == '\0') text[i] = ' ';
            }
        }
        text += "\r\n";
    }
    std::string why;
    if (!replaceFileContents(path, text, &why))
        ThrowError({"Cannot write file \"", path, "\". ", why});
}

}  // namespace tw
