// Where TARNWICK.INI lives: beside the program when a copy is there (portable use), else in
// the user's own application-data folder, which a standard user may always write.
#pragma once

#include <string>

namespace tw {

// The full path of the settings file. A file in the program folder wins; otherwise
// <appData>\Tarnwick\TARNWICK.INI, the folder made when missing, and a TARNWICK.INI left in
// the Windows folder by an older copy is copied there first so no setting is lost. Without an
// application-data folder the program folder serves.
std::string ChooseSettingsFile(const std::string& programFolder, const std::string& appDataFolder,
                               const std::string& windowsFolder);

// The text of a refused settings write, naming the file's full path.
std::string SettingsWriteError();

}  // namespace tw
