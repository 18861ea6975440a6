// A program world for tests: the headless backend, a fresh program folder and settings
// folder, and the program-wide state reset as at process start.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Profile.h"
#include "platform/headless/HeadlessPlatform.h"

namespace tw::testing {

// A new empty folder under the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // The folder's path with a trailing separator.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

class AppFixture : public ::testing::Test {
protected:
    AppFixture();
    ~AppFixture() override;

    // The messages of the debug log's lines (what follows "date time: ").
    std::vector<std::string> LogMessages() const;
    std::string LogText() const { return ReadFile(programFolder.path() + "DebugLog.Txt"); }
    // The settings file's path and a direct read of one of its keys.
    std::string SettingsPath() const { return settingsFolder.path() + "TARNWICK.INI"; }
    std::string Setting(const std::string& section, const std::string& key) const;
    void PutSetting(const std::string& section, const std::string& key, const std::string& v);
    // Writes a data file into the program folder.
    void PutProgramFile(const std::string& name, const std::string& bytes) const;

    HeadlessPlatform plat;
    TempFolder programFolder;
    TempFolder settingsFolder;
    std::unique_ptr<Profile> settings;
};

}  // namespace tw::testing
