#include "extras/Tips.h"

#include <cstdint>
#include <stdexcept>

#include "app/Globals.h"
#include "app/Settings.h"
#include "app/props.h"
#include "platform/FileSystem.h"
#include "platform/Platform.h"
#include "util/Error.h"
#include "util/ScopeFlag.h"
#include "util/StrToIntOrZero.h"
#include "util/Text.h"
#include "base/placefrm.h"
#include "util/SplitLines.h"
#include "app/readastr.h"

namespace tw {

namespace {

const char* const kTipsFileName = "tips.dat";

// A whole number in decimal, with an optional sign and blanks around it.
bool ParseHelpTopic(std::string_view text, int32_t& topic) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    const std::string number(text.substr(begin, end - begin));
    if (number.empty() || number[0] == '$') return false;
    return ParseInteger(number, false, topic);
}

}  // namespace

TfrmTips::TfrmTips(TfrmProps& mainForm)
    : Form("TfrmTips", "frmTips", "Tarnwick - Tip of the Day"), mainForm_(mainForm) {
    topmostStyle = true;
    dialogBorder = true;
    minimizeBox = false;
    iconPicture = "BRIGHT";

    Image1.setPicture("BRIGHT");
    Label1.fontBold = true;
    Label1.fontSize = 12;
    StaticText1.centered = true;
    StaticText1.wordWrap = true;
    // Tips are plain text: "&" shows as it is.
    StaticText1.showAccelChar = false;
    btnOk.setDefault(true);
    btnOk.cancel = true;
    btnOk.modalResult = mrOk;
    // Help opens only for a tip that names a topic; a first tip whose topic cannot be read
    // leaves it off.
    btnHelp.setEnabled(false);
    LayoutControls();

    // Events run as the message loop runs them: an error goes to the application-wide report.
    auto handler = [this](void (TfrmTips::*method)()) {
        return [this, method] { runEvent(className(), [this, method] { (this->*method)(); }); };
    };
    btnOk.onClick = handler(&TfrmTips::btnOkClick);
    btnNext.onClick = handler(&TfrmTips::btnNextClick);
    btnPrevious.onClick = handler(&TfrmTips::btnPreviousClick);
    btnHelp.onClick = handler(&TfrmTips::btnHelpClick);

    // Centred when shown: by then the backend knows the window's outer size.
    onShow = [this] { PlaceForm(*this, 0.5, 0.5); };

    runEvent(className(), [this] { FormCreate(); });
    chkShowTips.onClick = handler(&TfrmTips::chkShowTipsClick);
    btnOk.setFocus();
}

void TfrmTips::LayoutControls() {
    clientWidth = 420;
    clientHeight = 200;
    Image1.setBounds(12, 12, 32, 32);
    Label1.setBounds(56, 18, 252, 24);
    StaticText1.setBounds(12, 52, 296, 104);
    btnOk.setBounds(324, 12, 84, 25);
    btnNext.setBounds(324, 44, 84, 25);
    btnPrevious.setBounds(324, 76, 84, 25);
    btnHelp.setBounds(324, 131, 84, 25);
    chkShowTips.setBounds(12, 168, 200, 20);
}

void TfrmTips::FormCreate() {
    // Set before the box's handler is hooked: the state already matches the settings.
    chkShowTips.setChecked(state.settings.TipEnabled);
    try {
        LoadTips();
    } catch (const std::exception& e) {
        TipList.clear();
        reportUnhandledError(className(), e.what());
    }
    btnNextClick();
}

void TfrmTips::LoadTips() {
    const std::string path = state.app.ProgramFolder + kTipsFileName;
    if (!fileExists(path)) {
        ThrowError({"Cannot open file \"", path, "\". The file does not exist."});
    }
    TipList = SplitLines(ReadFileString(path));
}

void TfrmTips::btnNextClick() {
    const int count = static_cast<int>(TipList.size());
    if (count > 0) {
        if (state.settings.TipNumber >= 0 && state.settings.TipNumber < count - 1) {
            ++state.settings.TipNumber;
        } else {
            state.settings.TipNumber = 0;
        }
        SaveTipSettings(mainForm_);
    }
    DisplayTip();
}

void TfrmTips::btnPreviousClick() {
    const int count = static_cast<int>(TipList.size());
    if (count > 0) {
        // From line 0, or from a number that lies outside a shorter list, to the last line.
        if (state.settings.TipNumber <= 0 || state.settings.TipNumber >= count) {
            state.settings.TipNumber = count - 1;
        } else {
            --state.settings.TipNumber;
        }
        SaveTipSettings(mainForm_);
    }
    DisplayTip();
}

void TfrmTips::DisplayTip() {
    if (state.settings.TipNumber < 0 ||
        state.settings.TipNumber >= static_cast<int>(TipList.size())) {
        // Only an empty list gets here: an empty tip without help.
        StaticText1.setText("");
        TipHelpTopic = 0;
        btnHelp.setEnabled(false);
        return;
    }
    const std::string& line = TipList[static_cast<size_t>(state.settings.TipNumber)];
    const size_t comma = line.find(',');
    StaticText1.setText(comma == std::string::npos ? line : line.substr(comma + 1));
    const std::string_view topicText = std::string_view(line).substr(0, comma);
    int32_t topic = 0;
    if (!ParseHelpTopic(topicText, topic)) {
        // The Help button, and the topic it opens, stay as they were.
        ThrowError({"'", topicText, "' is not a valid integer value"});
    }
    TipHelpTopic = topic;
    btnHelp.setEnabled(TipHelpTopic != 0);
}

void TfrmTips::btnHelpClick() {
    platform().helpContext(TipHelpTopic);
    btnOkClick();
}

void TfrmTips::btnOkClick() {
    modalResult = mrOk;
}

void TfrmTips::chkShowTipsClick() {
    state.settings.TipEnabled = chkShowTips.checked();
    SaveTipSettings(mainForm_);
}

void ShowTip(TfrmProps& mainForm) {
    if (state.app.TipShowing) return;
    // The flag holds while the tip window lives; the tray icon comes back however the modal
    // run ends.
    ScopeFlag showing(state.app.TipShowing);
    bool trayTakenAway = false;
    ScopeExit giveTrayBack([&] {
        if (trayTakenAway) mainForm.TaskIcon1.setActive(true);
    });
    TfrmTips tips(mainForm);
    mainForm.TaskIcon1.setActive(false);
    trayTakenAway = true;
    platform().showModal(tips);
}

}  // namespace tw
