// "Start Tarnwick when I sign in to Windows": the value "Tarnwick" in the user's list of
// programs started at sign-in, holding the quoted program path and "/s". The Preferences
// check box shows whether the value starts this copy and sets or removes it on "&Ok".
#pragma once

#include <optional>
#include <string>

namespace tw {

class TfrmProps;

// The name of the value, shared with the setup program.
inline constexpr const char* kRunAtSignInName = "Tarnwick";

// The command line that starts the program at `exePath` quietly at sign-in.
std::string RunAtSignInCommand(const std::string& exePath);

// The program path a command line starts: the quoted text when it begins with a quote, else
// everything up to the first blank (up to ".exe" when there is one).
std::string ProgramOfCommand(const std::string& commandLine);

// What the stored value is to this copy.
enum class RunValueState { Missing, Ours, OtherCopy };
RunValueState ClassifyRunValue(const std::optional<std::string>& value, const std::string& exePath);

// What "&Ok" does with the value: the box ticked makes it start this copy (an other copy's
// value is replaced); unticked removes only a value that starts this copy.
enum class RunValueChange { None, Write, Remove };
RunValueChange DecideRunValueChange(const std::optional<std::string>& value,
                                    const std::string& exePath, bool ticked);

// Sets the check box from the stored value.
void LoadStartAtSignIn(TfrmProps& form);
// Applies the check box; a refused change is reported and the box shows what is stored.
void SaveStartAtSignIn(TfrmProps& form);

}  // namespace tw
