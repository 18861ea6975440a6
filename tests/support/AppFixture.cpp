#include "support/AppFixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "app/Diagnostics.h"
#include "app/Globals.h"
#include "app/Settings.h"
#include "platform/Controls.h"

namespace tw::testing {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    static std::mt19937_64 rng(std::random_device{}());
    fs::path p;
    do {
        p = fs::temp_directory_path() / ("tarnwick-test-" + std::to_string(rng() % 1000000000));
    } while (fs::exists(p));
    fs::create_directories(p);
    path_ = p.string() + static_cast<char>(fs::path::preferred_separator);
}

TempFolder::~TempFolder() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

AppFixture::AppFixture() : settings(makeIniProfile(settingsFolder.path())) {
    setProfile(settings.get());
    ProgramFolder = programFolder.path();
    plat.exePath = programFolder.path() + "Tarnwick.Exe";
    Checkpoint = 0;
    CurrentOperation.clear();
    SuperDebug = DontSendMode = false;
    DetailsComplete = SendingBusy = QueueSending = QuietSend = TipShowing = false;
    SilentStart = ShowPending = false;
    TickCount = 0;
    NextViewer = 0;
    BinaryFormat = 1;
    SplitFiles = false;
    ChunkSize = 60;
    RequestCount = 0;
    TipNumber = 0;
    TipEnabled = true;
    NewsLetterRequest = 0;
    setUnhandledErrorHandler(ReportUnhandled);
}

AppFixture::~AppFixture() {
    setUnhandledErrorHandler(nullptr);
    setProfile(nullptr);
}

std::vector<std::string> AppFixture::LogMessages() const {
    std::vector<std::string> messages;
    std::istringstream in(LogText());
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t sep = line.find(": ");
        messages.push_back(sep == std::string::npos ? line : line.substr(sep + 2));
    }
    return messages;
}

std::string AppFixture::Setting(const std::string& section, const std::string& key) const {
    return settings->readString("TARNWICK.INI", section, key, "<missing>");
}

void AppFixture::PutSetting(const std::string& section, const std::string& key,
                            const std::string& v) {
    settings->writeString("TARNWICK.INI", section, key, v);
}

void AppFixture::PutProgramFile(const std::string& name, const std::string& bytes) const {
    WriteFile(programFolder.path() + name, bytes);
}

}  // namespace tw::testing
