#include "base/Diagnostics.h"

#include <cstdio>

#include "base/BaseState.h"
#include "base/ShowMessageBox.h"
#include "base/fileutil.h"
#include "platform/Platform.h"
#include "util/NumberText.h"
#include "util/Text.h"

namespace tw {

std::string DebugLogPath() { return baseState.app.ProgramFolder + "DebugLog.Txt"; }

namespace {

// Appends the lines, all with the same date and time, opening the file once.
void AppendLogLines(const std::string* messages, size_t count) {
    // Never raises and never reports: a log that cannot be written must not set off error
    // reports, which would themselves write to the log.
    try {
        if (count == 0) return;
        const double now = platform().now();
        const std::string stamp =
            Concat({platform().formatShortDate(now), " ", platform().formatLongTime(now), ": "});
        size_t size = 0;
        for (size_t i = 0; i < count; ++i) size += stamp.size() + messages[i].size() + 2;
        std::string text;
        text.reserve(size);
        for (size_t i = 0; i < count; ++i) text.append(stamp).append(messages[i]).append("\r\n");
        if (std::FILE* f = std::fopen(DebugLogPath().c_str(), "ab")) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
    } catch (...) {
    }
}

}  // namespace

void WriteLog(const std::string& message) {
    AppendLogLines(&message, 1);
}

void WriteLog(const char* message) { WriteLog(std::string(message)); }

void WriteLog(std::initializer_list<std::string_view> pieces) { WriteLog(Concat(pieces)); }

void WriteLogLines(const std::vector<std::string>& messages) {
    AppendLogLines(messages.data(), messages.size());
}

void SetCheckpoint(int32_t number) { baseState.diagnostics.Checkpoint = number; }

void LogCheckpoint() { WriteLog({"LPS ", Decimal(baseState.diagnostics.Checkpoint)}); }

void SetLoggedCheckpoint(int32_t number) {
    baseState.diagnostics.Checkpoint = number;
    LogCheckpoint();
}

void SetCurrentOperation(const char* text) {
    baseState.diagnostics.CurrentOperation = text;
    WriteLog(text);
}

std::string FormatError(std::string_view where, std::string_view detail) {
    std::string text = Concat({"Error in ", where, ".",
                               Decimal(baseState.diagnostics.Checkpoint), " with ", detail});
    WriteLog(text);
    return text;
}

void ReportError(std::string_view where, std::string_view detail) {
    const std::string text = FormatError(where, detail);
    ShowMessageBox(text, 0, kMbOk);
}

void ReportWarning(std::string_view where, std::string_view detail, int helpContext) {
    const std::string text = FormatError(where, detail);
    platform().messageDlg(text, MsgDlgType::Warning, mbOK | mbHelp, helpContext);
}

void ReportUnhandled(const std::string& where, const std::string& message) {
    ReportError(where, Concat({"UH ", message}));
}

void TrimDebugLog() {
    TrimFileToSizeCosmetic(DebugLogPath(), 32000);
    WriteLog("Log trimmed");
}

}  // namespace tw
