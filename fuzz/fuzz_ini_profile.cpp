// Fuzzes the portable INI reader and writer with arbitrary file contents. Beyond not crashing:
// what was written reads back as written, and a write leaves the other sections' keys alone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Profile.h"
#include "support/FuzzWorld.h"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A text that a read gives back unchanged: one line, no blanks at its ends, no pair of quotes
// around it (the reader trims those).
bool ReadsBackAsItIs(const std::string& s) {
    if (s.find_first_of("\r\n") != std::string::npos) return false;
    if (!s.empty() && (IsBlank(s.front()) || IsBlank(s.back()))) return false;
    return !(s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front());
}

// A section name that can be written as a head "[name]" and found again.
bool UsableSectionName(const std::string& s) {
    return ReadsBackAsItIs(s) && s.find_first_of("[]") == std::string::npos;
}

}  // namespace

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
    const std::string value = text.substr(0, 40);
    profile->readString(path, "General", key, "d");
    const std::string otherEmail = profile->readString(path, key, "Email", "");

    const bool wrote = profile->writeString(path, "General", "Email", value);
    Require(wrote);
    if (ReadsBackAsItIs(value)) {
        Require(profile->readString(path, "General", "Email", "d") == value);
    }
    if (UsableSectionName(key)) {
        // "General" is longer than the four bytes of `key`: another section.
        Require(profile->readString(path, key, "Email", "") == otherEmail);
        Require(profile->writeString(path, key, "k", "v"));
        Require(profile->readString(path, key, "k", "") == "v");
        if (ReadsBackAsItIs(value)) {
            Require(profile->readString(path, "General", "Email", "d") == value);
        }
    } else {
        profile->writeString(path, key, "k", "v");
    }
    return 0;
}
