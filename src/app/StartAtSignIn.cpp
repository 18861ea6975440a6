#include "app/StartAtSignIn.h"

#include <stdexcept>

#include "app/props.h"
#include "base/Diagnostics.h"
#include "platform/Platform.h"
#include "util/Error.h"
#include "util/Text.h"

namespace tw {

namespace {

char Fold(char c) { return c == '/' ? '\\' : UpperAscii(c); }

// Windows file names: letter case and the kind of slash do not matter.
bool SamePath(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i])) return false;
    }
    return true;
}

std::string TrimLeft(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

std::string RunAtSignInCommand(const std::string& exePath) {
    return Concat({"\"", exePath, "\" /s"});
}

std::string ProgramOfCommand(const std::string& commandLine) {
    const std::string text = TrimLeft(commandLine);
    if (!text.empty() && text[0] == '"') {
        const size_t close = text.find('"', 1);
        return text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    const size_t exe = FindNoCase(text, ".EXE");
    if (exe != std::string::npos) return text.substr(0, exe + 4);
    return text.substr(0, text.find_first_of(" \t"));
}

RunValueState ClassifyRunValue(const std::optional<std::string>& value,
                               const std::string& exePath) {
    if (!value) return RunValueState::Missing;
    return SamePath(ProgramOfCommand(*value), exePath) ? RunValueState::Ours
                                                       : RunValueState::OtherCopy;
}

RunValueChange DecideRunValueChange(const std::optional<std::string>& value,
                                    const std::string& exePath, bool ticked) {
    const RunValueState state = ClassifyRunValue(value, exePath);
    if (ticked) {
        // A value of ours in another form (an older command line) is brought into line.
        return value && *value == RunAtSignInCommand(exePath) ? RunValueChange::None
                                                              : RunValueChange::Write;
    }
    return state == RunValueState::Ours ? RunValueChange::Remove : RunValueChange::None;
}

void LoadStartAtSignIn(TfrmProps& form) {
    const std::string exe = platform().executablePath();
    form.chkStartAtSignIn.setChecked(
        ClassifyRunValue(platform().readRunAtSignIn(kRunAtSignInName), exe) == RunValueState::Ours);
}

void SaveStartAtSignIn(TfrmProps& form) {
    const std::string exe = platform().executablePath();
    const std::optional<std::string> value = platform().readRunAtSignIn(kRunAtSignInName);
    try {
        switch (DecideRunValueChange(value, exe, form.chkStartAtSignIn.checked())) {
            case RunValueChange::None:
                return;
            case RunValueChange::Write:
            {
                const std::string command = RunAtSignInCommand(exe);
                platform().writeRunAtSignIn(kRunAtSignInName, command);
                WriteLog(Concat({"Starts at sign-in: ", command}));
            }
                return;
            case RunValueChange::Remove:
                platform().deleteRunAtSignIn(kRunAtSignInName);
                WriteLog("No longer starts at sign-in");
                return;
        }
    } catch (const Error& e) {
        WriteLog(e.what());
        platform().messageDlg(e.what(), MsgDlgType::Error, mbOK, 0);
        LoadStartAtSignIn(form);
    }
}

}  // namespace tw
