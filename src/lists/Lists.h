// The request lists of the main window: the history of sent requests, the queue of requests
// waiting to be sent, and the hot list of useful addresses.
#pragma once

#include <string>

namespace tw {

class TfrmProps;

// History: adds "<url> via <server> on <date> <time>" at the top, keeps at most 250 entries,
// and notes the time in LastHistoryTime.
void AddToHistory(TfrmProps& form, const std::string& server, const std::string& url);
// Queue: adds an entry at the end, unless it is queued already; removes an entry.
void AddToQueue(TfrmProps& form, const std::string& address);
void RemoveFromQueue(TfrmProps& form, const std::string& address);
// Sends the queue from its head while sending succeeds (QueueSending set meanwhile).
void SendQueue(TfrmProps& form);

}  // namespace tw
