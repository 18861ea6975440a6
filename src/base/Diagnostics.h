// The debug log "DebugLog.Txt", the checkpoint number and the last sending step, and the
// error reports that show them, so that a user's log tells where the program was.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Appends one line "date time: message" to the debug log, opening and closing the file.
// A line that cannot be written is lost; nothing is reported.
void WriteLog(const std::string& message);
// The same for a fixed text: the string is built here, not at each of the many callers.
void WriteLog(const char* message);
// The same for a line put together from pieces, joined here rather than at each caller.
void WriteLog(std::initializer_list<std::string_view> pieces);
// Appends one such line per message, all with the same date and time, opening the file once:
// for many lines at a time (each open and close of the file costs far more than the line).
void WriteLogLines(const std::vector<std::string>& messages);
// Sets the checkpoint number.
void SetCheckpoint(int32_t number);
// Writes "LPS " and the checkpoint number.
void LogCheckpoint();
// Sets the checkpoint number and logs it.
void SetLoggedCheckpoint(int32_t number);
void SetCurrentOperation(const char* text);
// "Error in " where "." checkpoint " with " detail; also written to the log.
std::string FormatError(std::string_view where, std::string_view detail);
// The report in an exclamation message box.
void ReportError(std::string_view where, std::string_view detail);
// The report in a warning dialog with OK and Help (opening helpContext).
void ReportWarning(std::string_view where, std::string_view detail, int helpContext);
// The report of an error that no operation handled: where is the window's class name.
void ReportUnhandled(const std::string& where, const std::string& message);
// Cuts the log to about its last 32000 characters, then logs "Log trimmed".
void TrimDebugLog();
// Path of the debug log.
std::string DebugLogPath();

}  // namespace tw
