#include "platform/SafeNames.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

#include "platform/FileSystem.h"
#include "util/Error.h"
#include "util/Text.h"

namespace tw {

namespace {

// Windows drops trailing dots and blanks from a file name.
std::string_view WithoutTrailingDotsAndBlanks(std::string_view s) {
    while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.remove_suffix(1);
    return s;
}

bool IsReservedChar(unsigned char c) {
    return c < 32 || c == 127 || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' ||
           c == '\\' || c == '|' || c == '?' || c == '*';
}

// Windows also takes the superscript digits 1, 2 and 3 (in the ANSI code page) as port
// numbers.
bool IsPortDigit(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (c >= '0' && c <= '9') || u == 0xB9 || u == 0xB2 || u == 0xB3;
}

constexpr std::array<std::string_view, 52> kCodeExtensions = {
    "exe",    "dll",      "com",   "bat",        "cmd",  "scr",        "pif",         "msi",
    "msp",    "mst",      "msix",  "msixbundle", "appx", "appxbundle", "ps1",         "psm1",
    "psd1",   "ps1xml",   "ps2",   "ps2xml",     "psc1", "psc2",       "vbs",         "vbe",
    "vb",     "js",       "jse",   "wsf",        "wsh",  "ws",         "wsc",         "sct",
    "hta",    "lnk",      "url",   "scf",        "cpl",  "ocx",        "sys",         "drv",
    "reg",    "inf",      "chm",   "hlp",        "msc",  "jar",        "application", "appref-ms",
    "gadget", "manifest", "local", "diagcab",
};

constexpr std::array<std::string_view, 12> kMoreCodeExtensions = {
    "library-ms", "settingcontent-ms", "shb", "shs", "xll", "ax", "efi", "mui", "acm", "ime", "tsp",
    "config",
};

}  // namespace

std::string FileNameForSaving(const std::string& name) {
    const size_t cut = name.find_last_of("\\/:");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

bool IsDeviceName(const std::string& name) {
    std::string_view base = WithoutTrailingDotsAndBlanks(name);
    base = base.substr(0, base.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    const std::string lower = LowerAscii(base);
    for (std::string_view device : {"con", "nul", "prn", "aux", "conin$", "conout$", "clock$"}) {
        if (lower == device) return true;
    }
    return lower.size() == 4 &&
           (lower.compare(0, 3, "com") == 0 || lower.compare(0, 3, "lpt") == 0) &&
           IsPortDigit(lower[3]);
}

std::string MakeSafeFileName(const std::string& name, const std::string& fallback) {
    std::string safe = name;
    for (char& c : safe) {
        if (IsReservedChar(static_cast<unsigned char>(c))) c = '_';
    }
    safe.resize(WithoutTrailingDotsAndBlanks(safe).size());
    if (safe.empty()) return fallback;
    if (IsDeviceName(safe)) safe.insert(safe.begin(), '_');
    // Explorer reads a folder's desktop.ini as the folder's own look (its icon, its name, the
    // program that shows it): one that came from outside is kept as text.
    if (LowerAscii(safe) == "desktop.ini") safe += ".txt";
    return safe;
}

std::string FreeFileName(const std::string& folder, const std::string& name) {
    if (!fileExists(joinInFolder(folder, name))) return name;
    // A dot that starts the name opens no extension.
    const size_t dot = name.rfind('.');
    const size_t cut = dot == std::string::npos || dot == 0 ? name.size() : dot;
    constexpr int kMostCopies = 9999;
    for (int n = 2; n <= kMostCopies; ++n) {
        const std::string candidate =
            Concat({name.substr(0, cut), " (", std::to_string(n), ")", name.substr(cut)});
        if (!fileExists(joinInFolder(folder, candidate))) return candidate;
    }
    ThrowError(Concat({"No free name for \"", name, "\" in ", folder}));
}

bool IsCodeFileName(const std::string& name) {
    const std::string_view stripped = WithoutTrailingDotsAndBlanks(name);
    const size_t dot = stripped.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string ext = LowerAscii(stripped.substr(dot + 1));
    auto listed = [&ext](const auto& list) {
        return std::find(list.begin(), list.end(), ext) != list.end();
    };
    return listed(kCodeExtensions) || listed(kMoreCodeExtensions);
}

bool SameFileName(std::string_view a, std::string_view b) {
    return EqualNoCase(WithoutTrailingDotsAndBlanks(a), WithoutTrailingDotsAndBlanks(b));
}

std::string PrintableName(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) c = '?';
    }
    return out;
}

}  // namespace tw
