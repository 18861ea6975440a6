// Program-wide state of the application shell.
#pragma once

#include <string>

namespace tw {

// Folder of the executable with its trailing backslash; every data file but the settings
// file lives here.
extern std::string ProgramFolder;
// The application's title: the caption of message boxes.
extern const char* const ApplicationTitle;
// The settings file, opened by its bare name.
extern const char* const SettingsFileName;

}  // namespace tw
