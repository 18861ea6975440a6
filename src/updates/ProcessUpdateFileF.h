// Update files: a mail text that holds, between two marker lines, UUencoded data files for
// the program folder. Copying such a text to the clipboard applies it and restarts the
// program so that the fresh files are read.
#pragma once

#include <string>

namespace tw {

class TfrmProps;

inline constexpr const char* kUpdateBeginMarker = "---Begin Tarnwick Update File---";
inline constexpr const char* kUpdateEndMarker = "---End Tarnwick Update File---";
// Written just before the restart after an update; the new copy uses it to leave alone the
// same text when the clipboard reports it again right after the start.
inline constexpr const char* kUpdateRestartMarker = "UpdateRestart.Flg";

// Looks for the markers in a clipboard text. Without them, nothing happens. With them, the
// enclosed files are written into the program folder (files Windows would run or load as
// code, the program itself and its settings are skipped and logged), and the program says it
// will restart and restarts. Errors reach the caller after the restart has been tried.
void ProcessUpdateFile(TfrmProps& form, const std::string& text);

// Why an update may not write a file of this name into the program folder; empty when it may.
std::string UpdateRefusal(const std::string& fileName, const std::string& executableName);

}  // namespace tw
