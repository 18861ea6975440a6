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
    // The value of the key, at most 1023 characters and trimmed of blanks; the default when
    // the file, the section or the key is missing. Section and key compare without case; of
    // two sections with the same name the first counts.
    virtual std::string readString(const std::string& file, const std::string& section,
                                   const std::string& key, const std::string& def) = 0;
    // Writes the value, creating the file, section or key as needed; false when refused.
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
