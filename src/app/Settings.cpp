#include "app/Settings.h"

#include <stdexcept>

#include "app/Globals.h"
#include "app/ReplySettings.h"
#include "app/SendViaChoice.h"
#include "app/SettingsLocation.h"
#include "app/SmtpSignIn.h"
#include "app/StartAtSignIn.h"
#include "app/UsagePage.h"
#include "app/props.h"
#include "base/Diagnostics.h"
#include "platform/Profile.h"
#include "util/Error.h"
#include "util/StrToIntOrZero.h"

namespace tw {

namespace {
const char* const kGeneral = "General";
const char* const kServers = "Servers";

// The ticks of the main window kept under [General], in the order they are written (reading
// them sets the boxes only: no box has a handler that reads another).
struct Tick {
    CheckBox TfrmProps::*box;
    const char* key;
    bool def;
};
constexpr Tick kTicks[] = {
    {&TfrmProps::chkCheckHistory, "CheckHistory", true},
    {&TfrmProps::chkOnFailure, "chkOnFailure", true},
    {&TfrmProps::chkNotEnabled, "chkNotEnabled", false},
    {&TfrmProps::chkNever, "chkNever", false},
    {&TfrmProps::chkCombineQueued, "CombineQueued", false},
};

// The server lists' choices under [Servers].
struct Choice {
    ComboBox TfrmProps::*list;
    const char* key;
};
constexpr Choice kChoices[] = {
    {&TfrmProps::cboFTPservers, "FTP"},
    {&TfrmProps::cboHTTPServersBinary, "HTTPBinary"},
    {&TfrmProps::cboHTTPServersPages, "HTTPPages"},
};
}  // namespace

std::string ReadSettingString(const char* section, const char* key, std::string_view def) {
    return profile().readString(state.app.SettingsFile, section, key, std::string(def));
}

int32_t ReadSettingInteger(const char* section, const char* key, int32_t def) {
    const std::string text = ReadSettingString(section, key, "");
    int32_t value = 0;
    return ParseInteger(text, true, value) ? value : def;
}

bool ReadSettingBool(const char* section, const char* key, bool def) {
    return ReadSettingInteger(section, key, def ? 1 : 0) != 0;
}

void WriteSettingString(const char* section, const char* key, std::string_view value) {
    if (!profile().writeString(state.app.SettingsFile, section, key, std::string(value))) {
        ThrowError(SettingsWriteError());
    }
}

void WriteSettingInteger(const char* section, const char* key, int32_t value) {
    WriteSettingString(section, key, std::to_string(value));
}

void WriteSettingBool(const char* section, const char* key, bool value) {
    WriteSettingString(section, key, value ? "1" : "0");
}

void LoadSettingText(Edit& box, const char* section, const char* key) {
    box.setText(ReadSettingString(section, key, ""));
}

void LoadSettings(TfrmProps& form) {
    SetCheckpoint(1001);
    SetCheckpoint(1002);
    LoadSettingText(form.txtEmail, kGeneral, "Email");
    LoadSettingText(form.txtSMTP, kServers, "SMTP");
    LoadSignInSettings(form);
    LoadSendViaSettings(form);
    LoadReplySettings(form);
    LoadUsageSettings(form);

    SetCheckpoint(1003);
    form.optConfirm.setItemIndex(ReadSettingInteger(kGeneral, "Confirm", 2));
    state.settings.BinaryFormat = ReadSettingInteger(kGeneral, "prefBinaryFormat", 1);
    if (state.settings.BinaryFormat < 0) state.settings.BinaryFormat = 1;
    state.settings.RequestCount = ReadSettingInteger(kGeneral, "RequestCount", 0);
    state.settings.ChunkSize = ReadSettingInteger(kGeneral, "ChunkSize", 60);
    state.settings.SplitFiles = ReadSettingBool(kGeneral, "Chunks", false);

    SetCheckpoint(1004);
    int enabled = ReadSettingInteger(kGeneral, "Enabled", 0);
    if (enabled > 1) enabled = 0;
    form.optEnabled.setItemIndex(enabled);
    form.ShowEnabledState();

    SetCheckpoint(1006);
    for (const Tick& t : kTicks)
        (form.*t.box).setChecked(ReadSettingBool(kGeneral, t.key, t.def));

    SetCheckpoint(1011);
    state.settings.TipNumber = ReadSettingInteger(kGeneral, "TipNumber", 0);
    state.settings.TipEnabled = ReadSettingBool(kGeneral, "TipEnabled", true);

    SetCheckpoint(1012);
    WriteSettingString(kGeneral, "LocalRoot", state.app.ProgramFolder);
    state.settings.NewsLetterRequest =
        static_cast<uint8_t>(ReadSettingInteger(kGeneral, "NewsLetterRequest", 0) & 0xFF);

    SetCheckpoint(1013);
    // Not in the settings file: the system's list of programs started at sign-in.
    LoadStartAtSignIn(form);
}

void SaveSettings(TfrmProps& form) {
    SetCheckpoint(1101);
    SetCheckpoint(1102);
    WriteSettingString(kGeneral, "Email", form.txtEmail.text());
    WriteSettingString(kServers, "SMTP", form.txtSMTP.text());
    SaveSignInSettings(form);
    SaveSendViaSettings(form);
    SaveReplySettings(form);
    SaveUsageSettings(form);

    SetCheckpoint(1103);
    WriteSettingInteger(kGeneral, "Confirm", form.optConfirm.itemIndex());
    WriteSettingInteger(kGeneral, "prefBinaryFormat", state.settings.BinaryFormat);

    SetCheckpoint(1104);
    WriteSettingInteger(kGeneral, "Enabled", form.optEnabled.itemIndex());

    SetCheckpoint(1105);
    for (const Tick& t : kTicks) WriteSettingBool(kGeneral, t.key, (form.*t.box).checked());
    WriteSettingInteger(kGeneral, "RequestCount", state.settings.RequestCount);
    WriteSettingInteger(kGeneral, "ChunkSize", state.settings.ChunkSize);
    WriteSettingBool(kGeneral, "Chunks", state.settings.SplitFiles);

    SetCheckpoint(1106);
    SaveServerChoices(form);

    SetCheckpoint(1199);
}

void SaveServerChoices(TfrmProps& form) {
    for (const Choice& c : kChoices) WriteSettingString(kServers, c.key, (form.*c.list).text());
}

void SaveNewsletterState() {
    WriteSettingInteger(kGeneral, "NewsLetterRequest", state.settings.NewsLetterRequest);
}

void SaveTipSettings(TfrmProps& form) {
    WriteSettingInteger(kGeneral, "TipNumber", state.settings.TipNumber);
    WriteSettingBool(kGeneral, "TipEnabled", state.settings.TipEnabled);
    form.chkShowTips.setChecked(state.settings.TipEnabled);
}

}  // namespace tw
