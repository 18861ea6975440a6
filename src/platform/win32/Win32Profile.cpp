#include "platform/win32/Win32Profile.h"

#include <windows.h>

namespace tw {

namespace {

class Win32Profile : public Profile {
  public:
    std::string readString(const std::string& file, const std::string& section,
                           const std::string& key, const std::string& def) override {
        // 1024 bytes: values are cut to 1023 characters.
        char buf[1024];
        DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), def.c_str(), buf,
                                           sizeof buf, file.c_str());
        return std::string(buf, n);
    }

    bool writeString(const std::string& file, const std::string& section, const std::string& key,
                     const std::string& value) override {
        return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(),
                                          file.c_str()) != 0;
    }
};

}  // namespace

std::unique_ptr<Profile> makeWin32Profile() {
    return std::make_unique<Win32Profile>();
}

}  // namespace tw
