#include "app/SettingsLocation.h"

#include "app/Globals.h"
#include "app/readastr.h"
#include "base/Diagnostics.h"
#include "platform/FileSystem.h"
#include "util/Text.h"

namespace tw {

namespace {

// `name` in the folder: a separator between them, of the kind the folder already uses, unless
// the folder ends with one.
std::string InFolder(const std::string& folder, std::string_view name) {
    const bool closed = folder.empty() || folder.back() == '\\' || folder.back() == '/';
    return Concat({folder, closed ? "" : folder.find('/') != std::string::npos ? "/" : "\\", name});
}

// Copies the bytes of `from` into `to`, never leaving half a settings file behind.
bool CopySettings(const std::string& from, const std::string& to) {
    try {
        return replaceFileContents(to, ReadFileString(from));
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::string ChooseSettingsFile(const std::string& programFolder, const std::string& appDataFolder,
                               const std::string& windowsFolder) {
    const std::string portable = InFolder(programFolder, SettingsFileName);
    if (fileExists(portable) || appDataFolder.empty()) return portable;

    const std::string folder = InFolder(appDataFolder, "Tarnwick");
    const std::string perUser = InFolder(folder, SettingsFileName);
    if (fileExists(perUser)) return perUser;
    if (!createFolder(folder)) {
        WriteLog(Concat({"Cannot create the settings folder ", folder, ": ", lastErrorText()}));
        return perUser;  // the first write reports it, naming the file
    }
    if (!windowsFolder.empty()) {
        const std::string legacy = InFolder(windowsFolder, SettingsFileName);
        if (fileExists(legacy)) {
            if (CopySettings(legacy, perUser))
                WriteLog(Concat({"Settings copied from ", legacy}));
            else
                WriteLog(Concat({"Cannot copy the settings from ", legacy, ": ", lastErrorText()}));
        }
    }
    return perUser;
}

std::string SettingsWriteError() {
    std::string text = Concat({"Unable to write to ", SettingsFileName});
    if (state.app.SettingsFile != SettingsFileName)
        text += Concat({" (", state.app.SettingsFile, ")"});
    return text;
}

}  // namespace tw
