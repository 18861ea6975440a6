#include "updates/ProcessUpdateFileF.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <vector>

#include "base/BaseState.h"
#include "base/Diagnostics.h"
#include "base/TopmostMessageDlg.h"
#include "base/fileutil.h"
#include "mail/MailMessage.h"
#include "platform/FileSystem.h"
#include "platform/Platform.h"
#include "platform/ReadFileString.h"
#include "platform/SafeNames.h"
#include "servers/ServerDefinitions.h"
#include "util/NumberText.h"
#include "util/SplitLines.h"
#include "util/Text.h"
#include "util/Trim.h"
#include "util/replace.h"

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
    return Concat(
        {FixedDecimal(platform().now(), 8), "\r\n", HexDigits(TextHash(text), 16, false), "\r\n"});
}

// The time and the hash of a marker: a decimal number, blanks or line ends, hexadecimal
// digits (an optional 0x before them). False when either is missing.
bool ReadRestartMarker(const std::string& content, double& when, unsigned long long& hash) {
    const char* at = content.c_str();
    while (std::isspace(static_cast<unsigned char>(*at))) ++at;
    const char* number = at;
    if (*at == '-' || *at == '+') ++at;
    const char* digits = at;
    while (std::isdigit(static_cast<unsigned char>(*at))) ++at;
    bool any = at != digits;
    if (*at == '.') {
        ++at;
        const char* fraction = at;
        while (std::isdigit(static_cast<unsigned char>(*at))) ++at;
        any = any || at != fraction;
    }
    if (!any) return false;
    when = std::atof(std::string(number, at).c_str());
    while (std::isspace(static_cast<unsigned char>(*at))) ++at;
    if (!std::isxdigit(static_cast<unsigned char>(*at))) return false;
    char* end = nullptr;
    hash = std::strtoull(at, &end, 16);
    return end != at;
}

// True when the copy that ended for the restart applied this very text a moment ago. The
// marker is used up by the first update text that comes along.
bool AppliedBeforeRestart(const std::string& text) {
    const std::string marker = baseState.app.ProgramFolder + kUpdateRestartMarker;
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
    if (!ReadRestartMarker(content, when, hash)) return false;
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

// The data files the program reads from its folder, which the maker may refresh.
const char* const kDataFiles[] = {
    "uservers.da2", "Suggest.Ini",  "DistInfo.Dat", "HotList.Dat",      "tips.dat",
    "nbinary.ext",  "unbinary.txt", "Friend.Txt",   "Test Message.Txt", "weather.dat",
};

namespace {

// Why an update may not write this name; null when it may. `dataName` gets the data file's
// name as the program reads it when the name is one.
const char* RefusalOf(const std::string& fileName, std::string_view executableName,
                      const std::vector<std::string>& templates,
                      const char** dataName = nullptr) {
    if (SameFileName(fileName, executableName)) return "the program's own executable";
    if (IsCodeFileName(fileName)) return "a file Windows would run or load as code";
    static constexpr struct {
        const char* name;
        const char* refusal;
    } kOwnFiles[] = {
        {"TARNWICK.INI", "the user's settings file"},
        {"Installer.Flg", "the installer's marker file"},
        {"desktop.ini", "a file Windows reads for the folder"},
    };
    for (const auto& own : kOwnFiles) {
        if (SameFileName(fileName, own.name)) return own.refusal;
    }
    if (MayBeShortName(fileName)) return "a short name that may stand for another file";
    for (const char* data : kDataFiles) {
        if (SameFileName(fileName, data)) {
            if (dataName) *dataName = data;
            return nullptr;
        }
    }
    for (const std::string& t : templates) {
        if (SameFileName(fileName, t) && TemplateRefusal(t).empty()) return nullptr;
    }
    return "not one of the program's data files or request templates";
}

}  // namespace

std::string UpdateRefusal(const std::string& fileName, const std::string& executableName,
                          const std::vector<std::string>& templates) {
    const char* refusal = RefusalOf(fileName, executableName, templates);
    return refusal ? refusal : "";
}

std::vector<std::string> TemplateNames(const std::string& serverFile) {
    std::vector<std::string> names;
    for (const std::string& line : SplitLines(serverFile)) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = Trim(line.substr(0, equals));
        if (EqualNoCase(key, "filepageshttp") || EqualNoCase(key, "filebinaryhttpu") ||
            EqualNoCase(key, "filebinaryhttpm")) {
            std::string value = Trim(line.substr(equals + 1));
            if (!value.empty()) names.push_back(std::move(value));
        }
    }
    return names;
}

namespace {

// Only one update question at a time: the question lets other events run, and the same mail
// may be copied again meanwhile.
bool AskingAboutAnUpdate = false;

// What becomes of the attachment of the same index.
struct PlannedFile {
    std::string name;               // written under this name, or shown with its refusal
    const char* refusal = nullptr;  // null when it is written
};

std::string Question(const std::vector<PlannedFile>& plan) {
    std::string text = "This update file would write these files into the program folder:\r\n";
    for (const auto& file : plan) {
        if (!file.refusal) text.append("\r\n    ").append(PrintableName(file.name));
    }
    bool heading = false;
    for (const auto& file : plan) {
        if (!file.refusal) continue;
        if (!heading) text += "\r\n\r\nIt also holds files that Tarnwick does not write:\r\n";
        heading = true;
        text.append(Concat({"\r\n    ", PrintableName(file.name), " (", file.refusal, ")"}));
    }
    return text.append("\r\n\r\nWrite the files and restart Tarnwick with the fresh data?");
}

}  // namespace

bool ProcessUpdateFile(const std::string& text) {
    const size_t begin = text.find(kUpdateBeginMarker);
    const size_t end = begin == std::string::npos ? std::string::npos : text.find(kUpdateEndMarker);
    if (begin == std::string::npos || end == std::string::npos || end <= begin) return false;
    if (AppliedBeforeRestart(text)) {
        WriteLog("Update file: applied just before the restart, not again");
        return false;
    }
    if (AskingAboutAnUpdate) {
        WriteLog("Update file: another update is being asked about, this one is left alone");
        return false;
    }

    // Read by a message object of its own: the main window's may hold a request that is
    // being sent.
    const std::string collapsed = ReplaceAll("\r\r", text, "\r");
    const size_t firstBegin = collapsed.find("begin ");
    MailMessage update;
    update.loadFromText(Concat(
        {"PseudoHeader: x\r\n\r\n",
         std::string_view(collapsed).substr(firstBegin == std::string::npos ? 0 : firstBegin)}));
    if (update.attachments.empty()) return false;

    // The templates the server definitions name, those in the folder and those the update
    // brings.
    std::vector<std::string> templates =
        TemplateNames(ReadFileString(baseState.app.ProgramFolder + "uservers.da2"));
    for (const auto& attachment : update.attachments) {
        if (SameFileName(FileNameForSaving(attachment.fileName), "uservers.da2")) {
            for (auto& name : TemplateNames(attachment.data)) templates.push_back(std::move(name));
        }
    }

    const std::string executable = FileNameForSaving(platform().executablePath());
    std::vector<PlannedFile> plan(update.attachments.size());
    size_t accepted = 0;
    for (size_t i = 0; i < plan.size(); ++i) {
        const std::string& received = update.attachments[i].fileName;
        PlannedFile& file = plan[i];
        file.name = MakeSafeFileName(FileNameForSaving(received), Concat({"att.", Decimal(i)}));
        const char* data = nullptr;
        file.refusal = RefusalOf(file.name, executable, templates, &data);
        if (!file.refusal) {
            // The data files under the names the program reads them by.
            if (data) file.name = data;
            ++accepted;
        } else {
            file.name = received;
            WriteLog({"Update file: skipped \"", PrintableName(received), "\", ", file.refusal});
        }
    }
    if (accepted == 0) {
        WriteLog("Update file: nothing written, no restart");
        return false;
    }

    int answer = mrNo;
    AskingAboutAnUpdate = true;
    try {
        answer =
            TopmostMessageDlg(Question(plan), MsgDlgType::Confirmation, mbYes | mbNo, nullptr, 0);
    } catch (...) {
        AskingAboutAnUpdate = false;
        throw;
    }
    AskingAboutAnUpdate = false;
    if (answer != mrYes) {
        WriteLog("Update file: not wanted, nothing written");
        return false;
    }

    // Each file in one step (temporary file, flushed, renamed over the old one): a failure
    // leaves the old file whole, and the files after it unwritten.
    std::string written;
    for (size_t k = 0; k < plan.size(); ++k) {
        const PlannedFile& file = plan[k];
        if (file.refusal) continue;
        std::string why;
        if (!replaceFileContents(baseState.app.ProgramFolder + file.name,
                                 update.attachments[k].data, &why)) {
            std::string notWritten;
            for (size_t later = k; later < plan.size(); ++later) {
                if (!plan[later].refusal)
                    notWritten.append("\r\n    ").append(PrintableName(plan[later].name));
            }
            const std::string shown = PrintableName(file.name);
            WriteLog({"Update file: cannot write ", shown, ": ", why, "; no restart"});
            TopmostMessageDlg(Concat({"The update could not write ", shown, ": ", why, "\r\n\r\n",
                                      written.empty() ? "Nothing was written." : "Written:",
                                      written, "\r\n\r\nNot written:", notWritten,
                                      "\r\n\r\nTarnwick does not restart. Copy the update again to "
                                      "try once more."}),
                              MsgDlgType::Error, mbOK, nullptr, 0);
            return false;
        }
        const std::string shown = PrintableName(file.name);
        written.append("\r\n    ").append(shown);
        WriteLog({"Update file: wrote ", shown});
    }
    WriteFileString(baseState.app.ProgramFolder + kUpdateRestartMarker, RestartMarkerText(text));
    return true;
}

}  // namespace tw
