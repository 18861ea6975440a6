// A program world for tests: the headless backend, a fresh program folder and settings
// folder, and the program-wide state reset as at process start.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Profile.h"
#include "platform/headless/HeadlessPlatform.h"
#include "support/TempFolder.h"

namespace tw::test {

class AppFixture : public ::testing::Test {
protected:
    AppFixture();
    ~AppFixture() override;

    // The messages of the debug log's lines (what follows "date time: ").
    std::vector<std::string> LogMessages() const;
    std::string LogText() const { return ReadFile(programFolder.withSeparator() + "DebugLog.Txt"); }
    // The settings file's path and a direct read of one of its keys.
    std::string SettingsPath() const { return settingsFolder.withSeparator() + "TARNWICK.INI"; }
    std::string Setting(const std::string& section, const std::string& key) const;
    void PutSetting(const std::string& section, const std::string& key, const std::string& v);
    // Writes a data file into the program folder.
    void PutProgramFile(const std::string& name, const std::string& bytes) const;
    // A server file and the settings a start needs to run through without questions.
    void PutReadyToStart();

    HeadlessPlatform plat;
    TempFolder programFolder;
    TempFolder settingsFolder;
    std::unique_ptr<Profile> settings;
};

}  // namespace tw::test
