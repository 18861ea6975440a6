// What the tip window tests share: a fresh folder per test, and a fixture with the headless
// backend, a temporary program folder and settings file, a main window, and a record of the
// errors that reach the application-wide report.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/Globals.h"
#include "app/Settings.h"
#include "app/props.h"
#include "extras/Tips.h"
#include "platform/Controls.h"
#include "platform/Profile.h"
#include "platform/headless/HeadlessPlatform.h"
#include "support/TempFolder.h"

namespace tw::test {

using TipsTempFolder = tw::test::TempFolder;

struct Report {
    std::string where;
    std::string message;
};

class TipsTest : public ::testing::Test {
  protected:
    TipsTest() : settings_(makeIniProfile(settingsFolder_.path())) {
        state.app.ProgramFolder = programFolder_.path() + kSep;
        state.app.SettingsFile = SettingsFileName;  // the bare name: the profile's own folder
        setProfile(settings_.get());
        setUnhandledErrorHandler([this](const std::string& where, const std::string& message) {
            reports.push_back({where, message});
        });
        state.settings.TipNumber = 0;
        state.settings.TipEnabled = true;
        state.app.TipShowing = false;
        main_ = std::make_unique<TfrmProps>();
        main_->TaskIcon1.setActive(true);
    }

    ~TipsTest() override {
        main_.reset();
        setUnhandledErrorHandler(nullptr);
        setProfile(nullptr);
        state.app.ProgramFolder.clear();
    }

    TfrmProps& main() { return *main_; }

    void writeTips(const std::string& bytes) {
        std::FILE* f = std::fopen(programFolder_.file("tips.dat").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        ASSERT_EQ(std::fclose(f), 0);
    }

    // Shows a tip as the program does; `whileOpen` acts in the open window, which is then
    // closed with Esc unless it closed itself.
    void showTip(const std::function<void(TfrmTips&)>& whileOpen = {}) {
        ui.duringModal = [&](Form& form) {
            auto& tips = dynamic_cast<TfrmTips&>(form);
            if (whileOpen) whileOpen(tips);
            if (tips.modalResult == mrNone) tips.userKeyDown(27, 0);
        };
        ShowTip(main());
        ui.duringModal = nullptr;
    }

    // The tip text an opening shows.
    std::string openingTip() {
        std::string text = "<window not shown>";
        showTip([&](TfrmTips& tips) { text = tips.StaticText1.text(); });
        return text;
    }

    // As the settings load and the main window's box leave it.
    void setTipsEnabled(bool on) {
        state.settings.TipEnabled = on;
        SaveTipSettings(main());
    }

    std::string storedSetting(const std::string& key) {
        return settings_->readString(SettingsFileName, "General", key, "<missing>");
    }

    HeadlessPlatform ui;
    std::vector<Report> reports;
    TipsTempFolder programFolder_;

  private:
    TipsTempFolder settingsFolder_;
    std::unique_ptr<Profile> settings_;
    std::unique_ptr<TfrmProps> main_;
};

}  // namespace tw::test
