// Request admission: what happens to a recognised address — sent now, offered for the queue,
// refused as a repeat, or dropped — and what follows a send that worked or failed.
#pragma once

#include <string>

namespace tw {

class TfrmProps;

// The whole handling of one recognised address (clipboard or manual entry).
void RequestAddress(TfrmProps& form, const std::string& address);
// By "When requesting files or pages": ask (all, or only .zip and .exe) or just go on.
bool ConfirmRequest(TfrmProps& form, const std::string& address, const std::string& prefix);
// Asks prefix + address + " by e-mail?" with the main window moved out of the way.
bool AskByMail(TfrmProps& form, const std::string& address, const std::string& prefix);

// Where the clipboard watcher and "&Go" hand a recognised address. An address that arrives
// while a request is being sent is held (the newest one) and admitted as soon as the send
// has finished, so a copy made meanwhile is not lost.
void AdmitAddress(TfrmProps& form, const std::string& address);
// Admits what was held, in the order it came, once no send is running (also called by the
// timer).
void AdmitHeldAddress(TfrmProps& form);
// The hot list's "Request" and "&Send Queue": done now, or, while a mail is being sent, held
// with a notice and done right after it.
void RequestPicked(TfrmProps& form, const std::string& address);
void RequestQueueRun(TfrmProps& form);

}  // namespace tw
