#include "app/ServerPages.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include "app/Globals.h"
#include "app/Settings.h"
#include "app/props.h"
#include "base/Diagnostics.h"
#include "base/TopmostMessageDlg.h"
#include "platform/FileSystem.h"
#include "platform/Platform.h"
#include "platform/Profile.h"
#include "platform/ReadFileString.h"
#include "servers/ServerDefinitions.h"
#include "servers/hicombo.h"
#include "util/Error.h"
#include "util/SplitLines.h"
#include "util/StrToIntOrZero.h"
#include "util/Text.h"
#include "util/replace.h"

namespace tw {

namespace {

const char* const kServerFile = "uservers.da2";
const char* const kSuggestFile = "Suggest.Ini";
const char* const kDistFile = "DistInfo.Dat";
const char* const kServers = "Servers";

// One key of a file beside the program (not the settings file).
std::string ReadKey(const std::string& file, const char* key, std::string_view def,
                    const char* section = kServers) {
    return profile().readString(file, section, key, std::string(def));
}

bool ReadYesNo(const std::string& file, const char* key) {
    int32_t value = 0;
    if (!ParseInteger(ReadKey(file, key, ""), true, value)) return false;
    return value != 0;
}

struct Role {
    ComboBox& list;
    const char* kind;        // in the advice question
    const char* key;         // in Suggest.Ini and in the settings file
    int32_t checkpoints[5];  // before each step, and at its end
};

void ApplyChoice(const Role& role, bool offerSuggestions, const std::string& suggestFile) {
    SetLoggedCheckpoint(role.checkpoints[0]);
    // Nothing is selected yet, so the default suggestion is the empty text.
    const std::string suggested = ReadKey(suggestFile, role.key, role.list.text());
    SetLoggedCheckpoint(role.checkpoints[1]);
    std::string chosen = ReadSettingString(kServers, role.key, suggested);
    SetLoggedCheckpoint(role.checkpoints[2]);
    if (offerSuggestions) chosen = AdviseServer(chosen, suggested, role.kind);
    SetLoggedCheckpoint(role.checkpoints[3]);
    SelectComboItem(chosen, role.list);
    EnsureComboSelection(role.list);
    SetLoggedCheckpoint(role.checkpoints[4]);
}

void LoadServers(TfrmProps& form, const std::string& path) {
    SetLoggedCheckpoint(90912);
    form.cboFTPservers.clearItems();
    form.cboHTTPServersBinary.clearItems();
    form.cboHTTPServersPages.clearItems();

    state.servers.DistributionTag =
        ReadKey(Concat({state.app.ProgramFolder, kDistFile}), "DistInfo", "", "General");
    SetLoggedCheckpoint(90913);

    for (const std::string& line : SplitLines(ReadFileString(path))) {
        std::string name;
        if (!SectionHead(line, name)) continue;
        switch (ReadServerType(name)) {
            case 0:
                form.cboHTTPServersPages.addItem(name);
                break;
            case 1:
            case 3:
                form.cboHTTPServersBinary.addItem(name);
                break;
            case 2:
                form.cboFTPservers.addItem(name);
                break;
            case 320:
                form.cboHTTPServersBinary.addItem(name);
                form.cboHTTPServersPages.addItem(name);
                form.cboFTPservers.addItem(name);
                break;
            default:
                break;
        }
    }
    SetLoggedCheckpoint(90914);

    const std::string suggestFile = Concat({state.app.ProgramFolder, kSuggestFile});
    state.servers.ServerChoiceChanged = false;
    const bool used = ReadYesNo(suggestFile, "Used");
    SetLoggedCheckpoint(90915);
    if (!used) {
        SetLoggedCheckpoint(909159);
        // The tray icon is off while the questions may be open.
        form.TaskIcon1.setActive(false);
    }

    const Role roles[] = {
        {form.cboFTPservers, "Ftp Server", "FTP", {90916, 90917, 92900, 92901, 92902}},
        {form.cboHTTPServersBinary,
         "Http Binary Server",
         "HTTPBinary",
         {92903, 92904, 92905, 92906, 92907}},
        {form.cboHTTPServersPages,
         "Http Page Server",
         "HTTPPages",
         {92908, 92909, 92910, 92911, 92912}}};
    for (const Role& role : roles) ApplyChoice(role, !used, suggestFile);

    SetLoggedCheckpoint(90977);
    // A file marked already is not written again: a Suggest.Ini or program folder the user
    // may not write does not stop every start here.
    if (!used && !profile().writeString(suggestFile, kServers, "Used", "1")) {
        ThrowError(Concat({"Unable to write to ", suggestFile}));
    }
    if (!used) {
        SetLoggedCheckpoint(90978);
        form.TaskIcon1.setActive(true);
    }
    SetLoggedCheckpoint(90919);
    if (state.servers.ServerChoiceChanged) {
        SetLoggedCheckpoint(90920);
        SaveServerChoices(form);
    }
    WriteLog("Loaded Server File");
}

}  // namespace

void LoadServerDefinitions(TfrmProps& form) {
    const std::string path = Concat({state.app.ProgramFolder, kServerFile});
    SetLoggedCheckpoint(90911);
    // A file that cannot be opened cannot be closed either: that error is the one reported,
    // and the closing checkpoint is not reached.
    if (!fileExists(path)) {
        ThrowError(
            Concat({"Cannot open file \"", path, "\". The system cannot find the file specified"}));
    }
    try {
        LoadServers(form, path);
    } catch (...) {
        SetLoggedCheckpoint(90999);
        throw;
    }
    SetLoggedCheckpoint(90999);
}

std::string AdviseServer(const std::string& chosen, const std::string& suggested,
                         std::string_view kind) {
    SetCheckpoint(93900);
    if (chosen == suggested) return chosen;
    const std::string text =
        Concat({"The ", kind, " is set to ", chosen, " but we believe ", suggested,
                " is better right now.\r\n\n",
                "Press Yes to accept this change. Press No to continue using ", chosen});
    if (TopmostMessageDlg(text, MsgDlgType::Information, mbYes | mbNo, nullptr, 0) == mrYes) {
        state.servers.ServerChoiceChanged = true;
        return suggested;
    }
    return chosen;
}

void RefreshServerValues(TfrmProps& form) {
    WriteLog("UDSI");
    const ChosenRobots robots =
        ReadChosenRobots(form.cboHTTPServersPages.text(), form.cboHTTPServersBinary.text(),
                         form.cboFTPservers.text());
    form.infoHTTPServersPages.setText(InfoSummary(robots.pages.info));
    form.infoHTTPServersBinary.setText(InfoSummary(robots.binary.info));
    form.infoFTPservers.setText(InfoSummary(robots.ftp.info));
    ReadServerValues(state.servers, robots.pages, robots.binary, state.settings.BinaryFormat);
}

// A changed choice refreshes the kept values and the information labels; a click on a label
// shows the server's whole description.

void TfrmProps::cboHTTPServersPagesChange() {
    RefreshServerValues(*this);
}

void TfrmProps::cboHTTPServersBinaryChange() {
    RefreshServerValues(*this);
}

void TfrmProps::cboFTPserversChange() {
    RefreshServerValues(*this);
}

void TfrmProps::infoHTTPServersPagesClick(Label& sender) {
    ComboBox* list = &cboHTTPServersPages;
    if (&sender == &infoHTTPServersBinary) list = &cboHTTPServersBinary;
    if (&sender == &infoFTPservers) list = &cboFTPservers;
    const std::string& server = list->text();
    const std::string info = ReplaceAll("`", ReadServerKey(server, "Info"), "\r\n");
    const std::string upper = UpperAscii(server);
    platform().messageDlg(
        Concat({"Expanded information (if any) about ", upper, " is shown below:\r\n\n", info}),
        MsgDlgType::Custom, mbOK, 0);
}

}  // namespace tw
