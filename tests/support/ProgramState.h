// The program-wide state as a fresh start has it, before the settings are read: every test
// world (the GoogleTest fixture, the fuzz targets' scratch world) begins from it.
#pragma once

#include "app/Globals.h"
#include "request/Admission.h"

namespace tw::test {

inline void ResetProgramState() {
    Checkpoint = 0;
    CurrentOperation.clear();
    SuperDebug = DontSendMode = false;
    DetailsComplete = SendingBusy = QueueSending = QuietSend = TipShowing = false;
    SilentStart = ShowPending = false;
    TickCount = 0;
    NextViewer = 0;
    BinaryFormat = 1;
    SplitFiles = false;
    ChunkSize = 60;
    RequestCount = 0;
    TipNumber = 0;
    TipEnabled = true;
    NewsLetterRequest = 0;
    LastHistoryTime = 0;
    ForgetHeldWork();
}

}  // namespace tw::test
