// Helpers for the helper tests: a temporary folder removed afterwards, byte-exact file access
// that does not go through the code under test, and a file that exists but cannot be read.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#endif

namespace tw::testing_util {

class TempFolder {
  public:
    TempFolder() {
        static int counter = 0;
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = std::filesystem::temp_directory_path() /
                ("tarnwick-util-" + std::to_string(stamp) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // The folder with a trailing separator, as the program folder is kept.
    std::string withSeparator() const { return (path_ / "").string(); }

  private:
    std::filesystem::path path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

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

}  // namespace tw::testing_util
