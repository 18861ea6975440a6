#include "app/Globals.h"

namespace tw {

const char* const ApplicationTitle = "Tarnwick";
const char* const SettingsFileName = "TARNWICK.INI";

}  // namespace tw
