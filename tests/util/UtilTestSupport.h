// Helpers for the helper tests: a temporary folder removed afterwards, byte-exact file access
// that does not go through the code under test, and a file that exists but cannot be read.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/TempFolder.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#endif

namespace tw::testing_util {

using tw::test::TempFolder;

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    tw::test::WriteFile(path, bytes);
}

inline std::string ReadBytes(const std::string& path) { return tw::test::ReadFile(path); }

// An existing file that cannot be opened or read while this object lives; an empty path where
// the system offers none.
class UnreadableFile {
  public:
    explicit UnreadableFile(const TempFolder& folder) {
#ifdef _WIN32
        path_ = folder.file("locked.dat");
        WriteBytes(path_, "locked");
        // Opened without sharing: nobody else can open it now.
        handle_ = _sopen(path_.c_str(), _O_RDWR | _O_BINARY, _SH_DENYRW, _S_IREAD | _S_IWRITE);
        if (handle_ < 0) path_.clear();
#elif defined(__linux__)
        (void)folder;
        // A regular file whose reading at offset 0 fails with an I/O error.
        path_ = "/proc/self/mem";
#else
        (void)folder;
#endif
    }
    ~UnreadableFile() {
#ifdef _WIN32
        if (handle_ >= 0) _close(handle_);
#endif
    }
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;

    const std::string& path() const {
        return path_;
    }

  private:
    std::string path_;
#ifdef _WIN32
    int handle_ = -1;
#endif
};

}  // namespace tw::test_util
