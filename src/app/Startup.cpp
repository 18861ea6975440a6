#include "app/Startup.h"

#include <exception>

#include "app/Globals.h"
#include "app/RepliesPage.h"
#include "app/SendingPages.h"
#include "app/ServerPages.h"
#include "app/Settings.h"
#include "app/SettingsLocation.h"
#include "app/WindowSeat.h"
#include "base/placefrm.h"
#include "app/props.h"
#include "base/Diagnostics.h"
#include "base/fileutil.h"
#include "extras/Newsletter.h"
#include "extras/Tips.h"
#include "lists/Lists.h"
#include "platform/FileSystem.h"
#include "request/Admission.h"
#include "request/ClipboardWatcher.h"
#include "request/Dispatch.h"
#include "servers/ServerDefinitions.h"
#include "updates/ProcessUpdateFileF.h"
#include "util/PathOfF.h"
#include "util/Text.h"

namespace tw {

namespace {

// A list page filled from its file shows its first entries.
void ShowFromTop(ListBox& list) {
    if (list.count() > 0) list.setTopIndex(0);
}

const char* const kMainWindowClass = "TfrmProps";

std::string FileNameOf(const std::string& path) {
    return path.substr(PathOfF(path).size());
}

// The file name without its ".EXE" ending (any letter case).
std::string WithoutExe(const std::string& name) {
    if (name.size() >= 4) {
        if (EqualNoCase(std::string_view(name).substr(name.size() - 4), ".EXE"))
            return name.substr(0, name.size() - 4);
    }
    return name;
}

// Beside the program: lets the copy started by a restart run while this one still does.
std::string DuplicateMarker() {
    return Concat({state.app.ProgramFolder, "AllowDuplicateInstance.Flg"});
}

}  // namespace

std::string VersionLine() {
    return Concat({"Tarnwick version ", platform().fileVersion()});
}

bool StartProcess() {
    const std::string exe = platform().executablePath();
    const std::string name = FileNameOf(exe);
    const bool otherCopy = platform().claimInstanceMutex(name);
    state.app.ProgramFolder = PathOfF(exe);
    WriteLog("Started Tarnwick");
    const std::string marker = DuplicateMarker();
    if (fileExists(marker)) {
        deleteFile(marker);
    } else if (otherCopy) {
        platform().activateRunningCopy(WithoutExe(name));
        return false;
    }
    state.app.SettingsFile = ChooseSettingsFile(state.app.ProgramFolder, platform().appDataFolder(),
                                                platform().windowsFolder());
    return true;
}

void FormCreate(TfrmProps& form) {
    // The tray icon is there from the window's creation, and the start-up's message rounds
    // handle a click on it: the window it asks for shows once the start-up has ended, however
    // it ends, with the settings in its controls.
    form.startingUp = true;
    struct StartedUp {
        TfrmProps& form;
        ~StartedUp() {
            form.startingUp = false;
            if (form.showAsked && std::uncaught_exceptions() == 0) {
                form.showAsked = false;
                form.ShowCentred();
            }
        }
    } startedUp{form};
    state.diagnostics.SuperDebug = false;
    state.diagnostics.DontSendMode = false;
    state.request.QuietSend = false;
    state.lists.QueueSending = false;
    state.app.TipShowing = false;
    state.app.TickCount = 0;
    state.lists.LastHistoryTime = 0;
    state.lists.HotSearchPos = 0;
    SetCheckpoint(90901);

    state.app.JoinedCommandLine.clear();
    for (const auto& p : platform().commandLineParams()) state.app.JoinedCommandLine += p;
    WriteLog(Concat({"Cmd:", state.app.JoinedCommandLine}));

    state.app.SilentStart = state.app.JoinedCommandLine.find("/s") != std::string::npos;
    state.app.ShowPending = state.app.JoinedCommandLine.find("/p") != std::string::npos;

    // Centred from the start (the window has its real size now), so that whatever shows it
    // first ("/p", a question about missing details) shows it in the middle of the screen.
    PlaceForm(form, 0.5, 0.5);

    form.lblVersion.setText(VersionLine());
    WriteLog(form.lblVersion.text());
    setUnhandledErrorHandler(ReportUnhandled);

    SetLoggedCheckpoint(90902);
    platform().processMessages();
    SetLoggedCheckpoint(90903);

    form.PageControl1.setActivePage(&form.tbsGeneral);
    SetLoggedCheckpoint(90904);

    AttachSmtpEvents(*state.request.Dispatch);
    SetLoggedCheckpoint(90905);

    // The main window is never shown by the message loop itself, and the program has no
    // taskbar button: the backend keeps the window hidden and off the taskbar.
    SetLoggedCheckpoint(90906);
    SetLoggedCheckpoint(90907);

    form.hide();
    SetLoggedCheckpoint(90910);

    LoadServerDefinitions(form);

    SetCheckpoint(91900);
    LoadHistory();
    ShowFromTop(form.lstHistory);
    form.historyLoaded = true;
    SetCheckpoint(91901);
    LoadQueue();
    ShowFromTop(form.lstQueue);
    form.queueLoaded = true;
    SetCheckpoint(91902);
    LoadHotList();
    ShowFromTop(form.lstHot);
    LoadReplies(form);

    SetCheckpoint(4400);
    LoadSettings(form);

    SetCheckpoint(4401);
    if (state.settings.TipEnabled) form.chkShowTips.setChecked(true);

    SetCheckpoint(4407);
    // Every clipboard text the watcher acts on goes to the update-file processing first.
    state.watcher.OnClipboardText = [&form](const std::string& text) {
        if (ProcessUpdateFile(text)) RestartProgram(form);
    };
    state.watcher.OnAddress = [&form](const std::string& address) { AdmitAddress(form, address); };
    state.watcher.NextViewer = platform().joinClipboardChain(form);
    form.inClipboardChain = true;
    SetCheckpoint(4408);

    SetCheckpoint(4410);
    if (state.app.JoinedCommandLine.find("/i") != std::string::npos) form.hide();
    // The preference controls take the stored values without a control refresh in between,
    // which would read a box that does not hold the stored chunk size yet.
    form.refreshSuspended = true;
    form.optBinaryFormat.setItemIndex(state.settings.BinaryFormat);
    form.medChunksize.setText(std::to_string(state.settings.ChunkSize));
    form.chkNoSplit.setChecked(!state.settings.SplitFiles);
    form.refreshSuspended = false;

    SetCheckpoint(4411);
    form.hide();

    SetCheckpoint(4412);
    form.RefreshControls();

    SetCheckpoint(4413);
    state.app.DetailsComplete = form.CheckDetails();

    SetCheckpoint(4414);
    if (state.settings.TipEnabled && !state.app.SilentStart) ShowTip(form);

    SetCheckpoint(4415);
    AskNewsletter();

    SetCheckpoint(4416);
    SaveNewsletterState();

    SetCheckpoint(4417);
    TrimDebugLog();
}

// Each list is written back only when it was read at start, so a start that stopped early (or
// a file that could not be read) never overwrites a list with an empty one; and a failure to
// save one list does not keep the other from being saved.
void SaveLists(TfrmProps& form) {
    auto guarded = [](const Event& step) { runEvent(kMainWindowClass, step); };
    if (form.historyLoaded) {
        SetCheckpoint(90000);
        state.lists.History.cutTo(HistoryLimit);
        SetCheckpoint(90010);
        guarded([&] { SaveHistory(); });
    }
    if (form.queueLoaded) {
        SetCheckpoint(90020);
        guarded([&] { SaveQueue(); });
    }
}

void FormDestroy(TfrmProps& form) {
    SaveLists(form);
    ReleaseProgressWindow();
    if (form.inClipboardChain) {
        SetCheckpoint(90021);
        platform().leaveClipboardChain(form, state.watcher.NextViewer);
    }
    // A second run (the end of the session, then the process end) writes nothing again.
    form.historyLoaded = form.queueLoaded = form.inClipboardChain = false;
}

void RestartProgram(TfrmProps& form) {
    const std::string marker = DuplicateMarker();
    std::string failed;  // what could not be done, and why
    if (!writeWholeFile(marker, "\r")) {
        failed = Concat({"Cannot write ", marker, ": ", lastErrorText()});
    } else {
        // The new copy reads the lists at its start: they are on the disk before it runs.
        SaveLists(form);
        if (platform().startProgram(
                RestartCommandLine(platform().executablePath(), state.app.JoinedCommandLine))) {
            platform().endProcess();
            return;
        }
        const std::string why = lastErrorText();
        deleteFile(marker);
        failed = Concat({"Cannot start ", platform().executablePath(), ": ", why});
    }
    ReportError("RestartProgram",
                Concat({failed, ". Tarnwick keeps running; restart it by hand."}));
}

void ProcessUpdateFile(TfrmProps& form, const std::string& text) {
    if (ProcessUpdateFile(text)) RestartProgram(form);
}

std::string RestartCommandLine(const std::string& executable, const std::string& parameters) {
    std::string line = Concat({"\"", executable, "\""});
    if (!parameters.empty()) {
        line += ' ';
        line += parameters;
    }
    return line;
}

bool HandleWindowMessage(TfrmProps& form, unsigned msg, uintptr_t wParam, intptr_t lParam,
                         intptr_t& result) {
    // A second start asks the running copy to show its window (registered messages lie at
    // 0xC000 and above).
    if (msg >= 0xC000 && msg == platform().registerWindowMessage(kShowWindowMessageName)) {
        form.ShowCentred();
        result = 0;
        return true;
    }
    switch (msg) {
        case kWmDrawClipboard:
            result = ClipboardChanged();
            return true;
        case kWmChangeCbChain:
            result = ClipboardChainChanged(static_cast<WindowHandle>(wParam),
                                           static_cast<WindowHandle>(lParam));
            return true;
        case kWmQueryEndSession: {
            bool canClose = true;
            form.FormCloseQuery(canClose);
            result = canClose ? 1 : 0;
            return true;
        }
        case kWmEndSession:
            // The session ends (or an installer closes the program): save, then end the
            // process rather than linger outside the clipboard chain.
            result = 0;
            if (wParam) {
                FormDestroy(form);
                platform().endProcess();
            }
            return true;
        default:
            return false;
    }
}

}  // namespace tw
