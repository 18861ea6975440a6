#include "app/Globals.h"

namespace tw {

std::string ProgramFolder;
const char* const ApplicationTitle = "Tarnwick";
const char* const SettingsFileName = "TARNWICK.INI";

}  // namespace tw
