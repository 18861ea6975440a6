#include "platform/ReadFileString.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/FileSystem.h"
#include "util/Error.h"
#include "util/Text.h"

namespace tw {

std::string ReadFileString(const std::string& fileName) {
    if (!fileExists(fileName)) return {};
    std::FILE* f = std::fopen(fileName.c_str(), "rb");
    if (!f) {
        ThrowError(Concat({"Cannot open file \"", fileName, "\". ", std::strerror(errno)}));
    }
    // Read straight into the string, a block at a time (no large buffer on the stack).
    std::string text;
    constexpr size_t kBlock = 65536;
    for (;;) {
        const size_t had = text.size();
        text.resize(had + kBlock);
        const size_t got = std::fread(text.data() + had, 1, kBlock, f);
        text.resize(had + got);
        if (got < kBlock) break;
    }
    const bool failed = std::ferror(f) != 0;
    const int error = errno;
    std::fclose(f);
    if (failed) {
        ThrowError(Concat({"Read error in file \"", fileName, "\". ", std::strerror(error)}));
    }
    return text;
}

}  // namespace tw
