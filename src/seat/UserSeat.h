// How the request road and the lists reach the user without knowing the window: they ask the
// seat to confirm, to show a notice, to show the progress of a send and to refresh a page. The
// program's window implements it (app/WindowSeat); a test may put a recorder in its place.
#pragma once

#include <string>

namespace tw {

// The pages a change may have to show anew.
enum class SeatPage {
    Controls,  // the window's controls follow the state (buttons that depend on the lists)
    History,   // the history page, scrolled to its newest entry
    Usage,     // the usage page, after a booking
};

class UserSeat {
public:
    virtual ~UserSeat() = default;
    // A message in the program's message box. `kind` picks the icon (0 exclamation, 1 stop,
    // 2 information, 3 question), `buttons` the system's button set (kMbOk, kMbYesNo). Gives
    // the button pressed (mrYes, mrOk, ...).
    virtual int ask(const std::string& text, int kind, unsigned buttons) = 0;
    // A short notice that closes itself ("Request Queued").
    virtual void notice(const std::string& text) = 0;
    // A notice from the tray icon, for what the user should see even with the window hidden
    // (the month's budget); a seat without one shows the plain notice.
    virtual void trayNotice(const std::string& text) { notice(text); }
    // The progress of a request being sent: shown at 0 with its label, moved on, hidden.
    // The same for a fixed text: the string is built here, not at each caller.
    int ask(const char* text, int kind, unsigned buttons);
    void notice(const char* text);
    virtual void progressStart(const std::string& label) = 0;
    virtual void progressStep(int position) = 0;
    virtual void progressEnd() = 0;
    virtual void refresh(SeatPage page) = 0;
};

// The seat in use: the one set last, or one that shows nothing and answers "No" (and "Ok"
// where that is the only button) while none is set.
UserSeat& seat();
// Puts `next` in use (null: none) and gives the one it replaces.
UserSeat* setSeat(UserSeat* next);

}  // namespace tw
