// INI-style settings files read and written one key at a time, by file name, section and key,
// as the Windows private profile functions do. On Windows the real functions serve
// (Win32Profile); elsewhere IniProfile follows the same rules.
#pragma once

#include <memory>
#include <string>

namespace tw {

class Profile {
public:
    virtual ~Profile() = default;
    // The value of the key: the text after its first "=", trimmed of blanks, without a pair of
    // quotes around it, at most 1023 characters. The default (less its trailing spaces and a
    // pair of quotes) when the file, the section or the key is missing, or the key's line has
    // no "=". Section and key compare without ASCII letter case; of two sections or keys with
    // the same name the first counts; lines before the first section form the section "".
    virtual std::string readString(const std::string& file, const std::string& section,
                                   const std::string& key, const std::string& def) = 0;
    // Writes the value into the first section and key of those names, creating the file, the
    // section (at the end) or the key (at the end of its section) as needed. False when the
    // system refuses (a read-only file, a missing or closed folder); the file is then unchanged.
    virtual bool writeString(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& value) = 0;
};

// The portable reader and writer. A bare file name (no folder) lands in `defaultFolder`,
// as the Windows functions put it in the Windows directory.
std::unique_ptr<Profile> makeIniProfile(const std::string& defaultFolder);

// The profile the program uses; set at start.
Profile& profile();
void setProfile(Profile* p);

}  // namespace tw
