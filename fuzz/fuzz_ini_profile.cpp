// Fuzzes the portable INI reader and writer with arbitrary file contents.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/Profile.h"
#include "support/FuzzWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The world's settings folder: in memory where the system allows, since every write is
    // flushed to the disk.
    static const std::string folder = tw::fuzz::World::get().settingsFolder;
    static auto profile = tw::makeIniProfile(folder);
    const std::string path = folder + "fuzz.ini";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string key = text.substr(0, std::min<size_t>(size, 4));
    profile->readString(path, "General", key, "d");
    profile->readString(path, key, "Email", "");
    profile->writeString(path, "General", "Email", text.substr(0, 40));
    profile->writeString(path, key, "k", "v");
    return 0;
}
