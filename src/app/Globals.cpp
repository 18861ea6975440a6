#include "app/Globals.h"

namespace tw {

std::string ProgramFolder;
const char* const ApplicationTitle = "Tarnwick";
const char* const SettingsFileName = "TARNWICK.INI";
std::string SettingsFile = "TARNWICK.INI";

std::string JoinedCommandLine;
bool SilentStart = false;
bool ShowPending = false;
WindowHandle NextViewer = 0;
int TickCount = 0;
bool DetailsComplete = false;
bool SendingBusy = false;
bool QueueSending = false;
bool QuietSend = false;
bool TipShowing = false;
double LastHistoryTime = 0;

}  // namespace tw
