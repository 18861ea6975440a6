// Program-wide state of the application shell.
#pragma once

#include <string>

#include "platform/Platform.h"

namespace tw {

// Folder of the executable with its trailing backslash; every data file but the settings
// file lives here.
extern std::string ProgramFolder;
// The application's title: the caption of message boxes.
extern const char* const ApplicationTitle;
// The settings file's name, and its full path as chosen at start (ChooseSettingsFile).
extern const char* const SettingsFileName;
extern std::string SettingsFile;

// The command-line parameters joined with nothing between them.
extern std::string JoinedCommandLine;
// "/s": no tip of the day at start-up.
extern bool SilentStart;
// "/p": the timer shows the main window at the first tick that finds it hidden.
extern bool ShowPending;
// The next window of the clipboard viewer chain.
extern WindowHandle NextViewer;
// Timer ticks since start-up or the last daily cycle.
extern int TickCount;
// Both required details are filled in; clipboard changes are acted on only then.
extern bool DetailsComplete;
// A request is being sent: the timer skips its work.
extern bool SendingBusy;
// A queue run is in progress.
extern bool QueueSending;
// A simple mail is being sent: the request bookkeeping keeps quiet.
extern bool QuietSend;
// A tip window is showing.
extern bool TipShowing;
// When the newest history entry was added (0 at start).
extern double LastHistoryTime;

}  // namespace tw
