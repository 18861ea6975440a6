// The application shell's constants, and the program-wide state (app/ProgramState.h).
#pragma once

#include "app/ProgramState.h"

namespace tw {

// The application's title: the caption of message boxes.
extern const char* const ApplicationTitle;
// The settings file's name; its full path is state.app.SettingsFile.
extern const char* const SettingsFileName;

}  // namespace tw
