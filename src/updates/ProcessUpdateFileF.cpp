#include "updates/ProcessUpdateFileF.h"

#include <cstdint>
#include <cstdio>
#include <exception>

#include "app/Diagnostics.h"
#include "app/Globals.h"
#include "app/Startup.h"
#include "app/props.h"
#include "platform/FileSystem.h"
#include "platform/Platform.h"
#include "util/TopmostMessageDlg.h"
#include "util/fileutil.h"
#include "util/readastr.h"
#include "util/replace.h"
#include "uudecoder/Decode.h"
#include "uudecoder/SafeNames.h"

namespace tw {

namespace {

// How long after a restart the same update text is taken for the one just applied.
constexpr double kRestartWindowDays = 2.0 / (24 * 60);

uint64_t TextHash(const std::string& text) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string RestartMarkerText(const std::string& text) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.8f\r\n%016llx\r\n", platform().now(),
                  static_cast<unsigned long long>(TextHash(text)));
    return buffer;
}

// True when the copy that ended for the restart applied this very text a moment ago. The
// marker is used up by the first update text that comes along.
bool AppliedBeforeRestart(const std::string& text) {
    const std::string marker = ProgramFolder + kUpdateRestartMarker;
    if (!fileExists(marker)) return false;
    std::string content;
    try {
        content = ReadFileString(marker);
    } catch (const std::exception&) {
        // Unreadable: treated as absent.
    }
    deleteFile(marker);
    double when = 0;
    unsigned long long hash = 0;
    if (std::sscanf(content.c_str(), "%lf %llx", &when, &hash) != 2) return false;
    const double age = platform().now() - when;
    return hash == TextHash(text) && age >= 0 && age < kRestartWindowDays;
}

// Windows' short names (such as TARNWI~1.EXE) may stand for another file of the folder.
bool MayBeShortName(const std::string& name) {
    for (size_t i = 0; i + 1 < name.size(); ++i) {
        if (name[i] == '~' && name[i + 1] >= '0' && name[i + 1] <= '9') return true;
    }
    return false;
}

}  // namespace

std::string UpdateRefusal(const std::string& fileName, const std::string& executableName) {
    if (SameFileName(fileName, executableName)) return "the program's own executable";
    if (IsCodeFileName(fileName)) return "a file Windows would run or load as code";
    if (SameFileName(fileName, "TARNWICK.INI")) return "the user's settings file";
    if (SameFileName(fileName, "Installer.Flg")) return "the installer's marker file";
    if (SameFileName(fileName, "desktop.ini")) return "a file Windows reads for the folder";
    if (MayBeShortName(fileName)) return "a short name that may stand for another file";
    return {};
}

void ProcessUpdateFile(TfrmProps& form, const std::string& text) {
    const size_t begin = text.find(kUpdateBeginMarker);
    const size_t end = begin == std::string::npos ? std::string::npos : text.find(kUpdateEndMarker);
    const bool isUpdate = begin != std::string::npos && end != std::string::npos && end > begin;
    const std::string pseudoFile = ProgramFolder + kPseudoMessageFile;

    size_t count = 0;    // attachments found
    size_t skipped = 0;  // of those, refused
    std::exception_ptr error;
    if (isUpdate && AppliedBeforeRestart(text)) {
        WriteLog("Update file: applied just before the restart, not again");
    } else if (isUpdate) {
        try {
            const std::string collapsed = ReplaceAll("\r\r", text, "\r");
            const size_t firstBegin = collapsed.find("begin ");
            WriteFileString(
                pseudoFile,
                "PseudoHeader: x\r\n\r\n" +
                    (firstBegin == std::string::npos ? collapsed : collapsed.substr(firstBegin)));
            MailMessage& message = form.msMessage1;
            message.clear();
            message.loadFromFile(pseudoFile);
            count = message.attachments.size();
            const std::string executable = FileNameForSaving(platform().executablePath());
            for (size_t i = 0; i < count; ++i) {
                const std::string& received = message.attachments[i].fileName;
                const std::string name = FileNameForSaving(received);
                const std::string safe = MakeSafeFileName(name, "att." + std::to_string(i));
                const std::string refusal = UpdateRefusal(safe, executable);
                if (!refusal.empty()) {
                    WriteLog("Update file: skipped \"" + PrintableName(received) + "\", " +
                             refusal);
                    ++skipped;
                    continue;
                }
                if (safe != name) {
                    WriteLog("Update file: \"" + PrintableName(received) +
                             "\" is not a safe file name, written as " + safe);
                }
                message.saveAttachment(i, ProgramFolder, safe);
            }
            message.clear();
        } catch (const std::exception& e) {
            WriteLog("Update file: " + std::string(e.what()));
            error = std::current_exception();
        } catch (...) {
            error = std::current_exception();
        }
    }

    deleteFile(pseudoFile);
    if (count > 0 && skipped == count) {
        WriteLog("Update file: nothing written, no restart");
    } else if (count > 0) {
        TopmostMessageDlg("Tarnwick will restart with fresh data", MsgDlgType::Information, mbOK,
                          nullptr, 0);
        WriteFileString(ProgramFolder + kUpdateRestartMarker, RestartMarkerText(text));
        RestartProgram(form);
    }
    if (error) std::rethrow_exception(error);
}

}  // namespace tw
