#include "lists/ListFile.h"

#include <cstdio>
#include <stdexcept>

#include "platform/FileSystem.h"
#include "util/readastr.h"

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

std::vector<std::string> LoadListFile(const std::string& path) {
    if (!fileExists(path)) return {};
    return SplitListLines(ReadFileString(path));
}

void SaveListFile(const std::string& path, const std::vector<std::string>& entries) {
    std::string text;
    for (const auto& e : entries) {
        text += e;
        text += "\r\n";
    }
    const std::string temp = path + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) throw std::runtime_error("Cannot create file \"" + temp + "\". " + lastErrorText());
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const bool flushed = std::fflush(f) == 0;
    const bool closed = std::fclose(f) == 0;
    if (!written || !flushed || !closed) {
        const std::string why = lastErrorText();
        deleteFile(temp);
        throw std::runtime_error("Cannot write file \"" + path + "\". " + why);
    }
    if (!replaceFile(temp, path)) {
        const std::string why = lastErrorText();
        deleteFile(temp);
        throw std::runtime_error("Cannot write file \"" + path + "\". " + why);
    }
}

}  // namespace tw
