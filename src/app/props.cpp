#include "app/props.h"

#include "app/FormCall.h"
#include "app/Globals.h"
#include "app/ListPages.h"
#include "app/RepliesPage.h"
#include "app/ReplySettings.h"
#include "app/SendViaChoice.h"
#include "app/SendingPages.h"
#include "app/ServerPages.h"
#include "app/Settings.h"
#include "app/SmtpSignIn.h"
#include "app/StartAtSignIn.h"
#include "app/Startup.h"
#include "base/Diagnostics.h"
#include "base/TopmostMessageDlg.h"
#include "base/placefrm.h"
#include "extras/PlainMail.h"
#include "extras/Tips.h"
#include "lists/Lists.h"
#include "platform/FileSystem.h"
#include "request/Admission.h"
#include "request/ClipboardWatcher.h"
#include "servers/ServerDefinitions.h"
#include "util/StrToIntOrZero.h"
#include "util/Text.h"
#include "util/Trim.h"
#include "uudecoder/Decode.h"

namespace tw {

namespace {

// A list box shows one of the lists: it starts with its entries and then makes each change the
// list makes, so its selection moves as the entries do.
void ShowList(const TfrmProps* window, ListBox& box, EntryList& list) {
    box.setItems(list.entries());
    list.watch(window, [&box, &list](EntryList::Change change, int index) {
        switch (change) {
            case EntryList::Change::Inserted:
                box.insertItem(index, list.at(index));
                break;
            case EntryList::Change::Erased:
                box.deleteItem(index);
                break;
            case EntryList::Change::Replaced:
                box.setItems(list.entries());
                break;
        }
    });
}

// The list boxes' context-menu handlers, one type for the three (as FormCall is for the
// window's other handlers).
struct ListCall {
    TfrmProps* form;
    ListBox* list;
    void operator()(int index) const { ListMouseDown(*form, *list, index); }
};

}  // namespace

TfrmProps::~TfrmProps() {
    if (&seat() == &seat_) setSeat(previousSeat_);
    state.lists.History.unwatch(this);
    state.lists.Queue.unwatch(this);
    state.lists.HotList.unwatch(this);
}

TfrmProps::TfrmProps() : Form("TfrmProps", "frmProps", "Tarnwick") {
    state.windows.frmProps = this;
    previousSeat_ = setSeat(&seat_);
    clientWidth = 640;
    clientHeight = 516;
    minimizeBox = true;
    helpButton = true;
    keyPreview = true;

    PageControl1.pages = {&tbsGeneral, &tbsDetails,     &tbsServers, &tbsHistory,
                          &tbsReplies, &tbsUsage,       &tbsQueue,   &tbsHotList,
                          &tbsWeather, &tbsPreferences, &tbsFriend,  &tbsAbout};
    tbsGeneral.helpContext = 4000;
    tbsServers.helpContext = 4002;
    tbsHistory.helpContext = 4003;
    tbsQueue.helpContext = 4004;

    optEnabled.setItems({"Y&es", "&No"});
    optEnabled.columns = 2;
    optEnabled.helpContext = 2;
    optConfirm.setItems({"&Ask me to confirm all requests",
                         "Ask me to confirm &ZIP and EXE files only", "&Just do it"});
    optConfirm.helpContext = 3;
    chkCheckHistory.helpContext = 17;
    grpManual.helpContext = 22;
    lblEmail.focusControl = &txtEmail;
    lblSMTP.focusControl = &txtSMTP;
    txtEmail.helpContext = 2000;
    txtSMTP.helpContext = 2001;
    btnTestMail.helpContext = 2001;
    btnTestMail.setHint("Sends a mail to your own address now, to check these settings");
    SetCall(btnTestMail.onClick, {btnTestMailClick, this});
    SetCall(btnFSend.onClick, {btnFSendClick, this});
    SetUpSignInControls(*this);
    SetUpSendViaControls(*this);
    SetUpReplyControls(*this);
    optSendVia.helpContext = 2006;
    grpReplies.helpContext = 2005;
    lstHistory.helpContext = 9;
    grpQueueWhen.helpContext = 25;
    chkOnFailure.helpContext = 26;
    chkNotEnabled.helpContext = 27;
    chkNever.helpContext = 28;
    btnSend.helpContext = 29;
    chkCombineQueued.helpContext = 29;
    optBinaryFormat.setItems({"&UUencoded", "&MIME", "&Btoa"});
    optBinaryFormat.columns = 3;
    optBinaryFormat.helpContext = 7550;
    grpSplit.helpContext = 7550;
    lblChunksize.focusControl = &medChunksize;
    for (Label* info : {&infoHTTPServersPages, &infoHTTPServersBinary, &infoFTPservers}) {
        info->wordWrap = true;
        info->setHint("Click to expand");
    }
    lblFriendHeading.fontBold = true;
    lblFriendHeading.fontSize = 12;

    btnUnload.helpContext = 19;
    btnUnload.setHint("Remove Tarnwick from memory");
    btnUUDecoder.setHint("For processing files received");
    btnCancel.setHint("Close without changes");
    btnCancel.cancel = true;
    btnOk.setHint("Confirm the changes you made");

    imgDim.setPicture(kPictureDim);
    imgDim.hide();
    imgBright.setPicture(kPictureBright);
    imgBright.hide();
    imgAbout.setPicture(kPictureBright);

    LayoutControls();
    // The timer runs and the tray icon shows from the moment the window exists.
    Timer1.setEnabled(true);
    TaskIcon1.setActive(true);

    SetCall(txtEmail.onChange, {[](TfrmProps& f) { f.txtEmailChange(); }, this});
    SetCall(txtSMTP.onChange, {[](TfrmProps& f) { f.txtSMTPChange(); }, this});
    SetCall(optEnabled.onClick, {[](TfrmProps& f) { f.ShowEnabledState(); }, this});
    SetCall(btnOk.onClick, {[](TfrmProps& f) { f.btnOkClick(); }, this});
    SetCall(btnCancel.onClick, {[](TfrmProps& f) { f.btnCancelClick(); }, this});
    SetCall(btnUnload.onClick, {[](TfrmProps& f) { f.btnUnloadClick(); }, this});
    SetCall(btnHelp.onClick, {[](TfrmProps& f) { f.btnHelpClick(); }, this});
    SetCall(btnGo.onClick, {btnGoClick, this});
    SetCall(btnNow.onClick, {[](TfrmProps& f) { f.btnNowClick(); }, this});
    SetCall(btnUUDecoder.onClick, {[](TfrmProps& f) { btnDecoderToolsClick(f); }, this});
    SetCall(chkShowTips.onClick, {[](TfrmProps& f) { f.chkShowTipsClick(); }, this});
    // The list pages (lists/).
    mnuHistory.items = {&mnuShowDetail, &mnuDeletefromHistory, &mnuRequestAgain, &mnuHelp};
    SetCall(mnuShowDetail.onClick, {mnuShowDetailClick, this});
    SetCall(mnuDeletefromHistory.onClick, {mnuDeletefromHistoryClick, this});
    SetCall(mnuRequestAgain.onClick, {mnuRequestAgainClick, this});
    SetCall(mnuHelp.onClick, {mnuHelpClick, this});
    lstHistory.onContextPopup = ListCall{this, &lstHistory};
    mnuQueue.items = {&Delete1, &RequestNow1, &DeleteAll1};
    SetCall(Delete1.onClick, {Delete1Click, this});
    SetCall(RequestNow1.onClick, {RequestNow1Click, this});
    SetCall(DeleteAll1.onClick, {[](TfrmProps&) { DeleteAll1Click(); }, this});
    lstQueue.onContextPopup = ListCall{this, &lstQueue};
    lstHot.onContextPopup = ListCall{this, &lstHot};
    ShowList(this, lstHistory, state.lists.History);
    ShowList(this, lstQueue, state.lists.Queue);
    ShowList(this, lstHot, state.lists.HotList);
    SetUpRepliesPage(*this);
    SetCall(btnSend.onClick, {btnSendClick, this});
    SetCall(btnSearch.onClick, {btnSearchClick, this});
    SetCall(btnRequest.onClick, {btnRequestClick, this});
    SetCall(cboHTTPServersPages.onChange,
            {[](TfrmProps& f) { f.cboHTTPServersPagesChange(); }, this});
    SetCall(cboHTTPServersBinary.onChange,
            {[](TfrmProps& f) { f.cboHTTPServersBinaryChange(); }, this});
    SetCall(cboFTPservers.onChange, {[](TfrmProps& f) { f.cboFTPserversChange(); }, this});
    for (Label* info : {&infoHTTPServersPages, &infoHTTPServersBinary, &infoFTPservers}) {
        info->onClick = [this, info] { infoHTTPServersPagesClick(*info); };
    }
    onCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
    SetCall(onResize, {[](TfrmProps& f) { f.FormResize(); }, this});
    SetCall(onShow, {[](TfrmProps& f) { f.FormShow(); }, this});
    onKeyDown = [this](unsigned& key, unsigned shift) { FormKeyDown(key, shift); };
    SetCall(TaskIcon1.onClick, {[](TfrmProps& f) { f.TaskIcon1Click(); }, this});
    SetCall(TaskIcon1.onRightClick, {[](TfrmProps& f) { f.TaskIcon1RightClick(); }, this});
    SetCall(Timer1.onTimer, {[](TfrmProps& f) { f.Timer1Timer(); }, this});
    mnuTray.items = {&mnuTrayStopCheck, &mnuTrayShow};
    SetCall(mnuTrayStopCheck.onClick, {btnStopCheckClick, this});
    SetCall(mnuTrayShow.onClick, {[](TfrmProps& f) { f.ShowCentred(); }, this});
    onMessage = [this](unsigned msg, uintptr_t wParam, intptr_t lParam, intptr_t& result) {
        return HandleWindowMessage(*this, msg, wParam, lParam, result);
    };

    const FormCall refresh{[](TfrmProps& f) {
                               if (!f.refreshSuspended) f.RefreshControls();
                           },
                           this};
    SetCall(PageControl1.onChange, refresh);
    SetCall(chkNoSplit.onClick, refresh);
    SetCall(medChunksize.onChange, refresh);
    SetCall(txtLookFor.onChange, {txtLookForChange, this});
    SetCall(lstHot.onClick, refresh);
    SetCall(txtFName.onChange, refresh);
    SetCall(txtFemail.onChange, refresh);
    SetCall(txtMyName.onChange, refresh);
    SetCall(chkNever.onMouseUp, refresh);
}

void TfrmProps::ShowEnabledState() {
    state.app.EnabledOff = optEnabled.itemIndex() == 1;
    if (state.app.EnabledOff) {
        TaskIcon1.setPicture(kPictureDim, "(Tarnwick)");
    } else {
        TaskIcon1.setPicture(kPictureBright, "Tarnwick");
    }
}

void TfrmProps::txtEmailChange() {
    WriteLog("Email: " + txtEmail.text());
}

void TfrmProps::txtSMTPChange() {
    WriteLog("SMTP: " + txtSMTP.text());
    SmtpServerTextChanged(*this);
}

void TfrmProps::RefreshControls() {
    TabSheet* page = PageControl1.activePage();
    btnGo.setDefault(page == &tbsGeneral);
    btnRequest.setDefault(page == &tbsHotList);
    btnSend.setDefault(page == &tbsQueue);
    btnCheckNow.setDefault(page == &tbsReplies);
    btnFSend.setDefault(page == &tbsFriend);

    btnFSend.setEnabled(!txtFName.text().empty() &&
                        txtFemail.text().find('@') != std::string::npos &&
                        !txtMyName.text().empty());
    btnSearch.setEnabled(!Trim(txtLookFor.text()).empty());

    state.settings.SplitFiles = !chkNoSplit.checked();
    state.settings.BinaryFormat = optBinaryFormat.itemIndex();
    RefreshServerValues(*this);
    state.settings.ChunkSize = StrToIntOrZero(medChunksize.text());
    lblChunksize.setEnabled(!chkNoSplit.checked());
    medChunksize.setEnabled(!chkNoSplit.checked());

    if (state.settings.ChunkSize <= 0 && state.settings.SplitFiles) {
        platform().messageDlg("The Chunksize is not legal", MsgDlgType::Error, mbRetry, 0);
        show();
        PageControl1.setActivePage(&tbsPreferences);
        medChunksize.setFocus();
        btnOk.setEnabled(false);
    } else {
        btnOk.setEnabled(true);
    }

    chkOnFailure.setEnabled(!chkNever.checked());
    chkNotEnabled.setEnabled(!chkNever.checked());
    btnSend.setEnabled(!state.lists.Queue.empty());
    btnRequest.setEnabled(lstHot.itemIndex() >= 0);
}

bool TfrmProps::CheckField(Edit& field, Label& label, int helpContext) {
    if (!Trim(field.text()).empty()) return true;
    TopmostMessageDlg(Concat({"The required field, ", label.text(), " is empty"}),
                      MsgDlgType::Error, mbOK | mbHelp, this, helpContext);
    PlaceForm(*this, 0.5, 0.5);
    show();
    PageControl1.setActivePage(&tbsDetails);
    field.setFocus();
    return false;
}

bool IsEmailAddress(const std::string& text) {
    const std::string address = Trim(text);
    for (unsigned char c : address) {
        if (c <= ' ' || c == 127) return false;
    }
    const size_t at = address.find('@');
    if (at == std::string::npos || at == 0 || address.find('@', at + 1) != std::string::npos)
        return false;
    const std::string domain = address.substr(at + 1);
    const size_t dot = domain.find('.', 1);
    return dot != std::string::npos && dot + 1 < domain.size() && domain.back() != '.';
}

bool TfrmProps::CheckEmailAddress() {
    const std::string text = Trim(txtEmail.text());
    if (text.empty() || IsEmailAddress(text)) return true;
    WriteLog("Not an e-mail address: " + text);
    TopmostMessageDlg("This is not an e-mail address: " + text, MsgDlgType::Error, mbOK | mbHelp,
                      this, 2000);
    PlaceForm(*this, 0.5, 0.5);
    show();
    PageControl1.setActivePage(&tbsDetails);
    txtEmail.setFocus();
    return false;
}

bool TfrmProps::CheckDetails() {
    // The server box is needed only when requests go to the SMTP server.
    return CheckField(txtEmail, lblEmail, 2000) && CheckEmailAddress() &&
           (!SendsThroughSmtp(*this) || CheckField(txtSMTP, lblSMTP, 2001));
}

void TfrmProps::ShowCentred() {
    if (startingUp) {
        showAsked = true;
        return;
    }
    PlaceForm(*this, 0.5, 0.5);
    show();
    platform().bringToFront(*this);
}

void TfrmProps::btnOkClick() {
    state.app.DetailsComplete = CheckDetails();
    if (!state.app.DetailsComplete) return;
    if (!CheckReplyDetails(*this)) return;
    SaveSettings(*this);
    RepliesSettingsSaved(*this);
    SaveStartAtSignIn(*this);
    SetCheckpoint(2345);
    hide();
}

void TfrmProps::btnCancelClick() {
    SetCheckpoint(4410);
    LoadSettings(*this);
    SetCheckpoint(4411);
    hide();
}

void TfrmProps::btnUnloadClick() {
    SetCheckpoint(99999);
    platform().terminate();
}

void TfrmProps::btnHelpClick() {
    platform().helpContents();
}

void TfrmProps::FormCloseQuery(bool& canClose) {
    SetCheckpoint(91000);
    if (visible()) {
        btnCancelClick();
        canClose = false;
    } else {
        canClose = true;
    }
    SetCheckpoint(91010);
}

void TfrmProps::FormResize() {
    if (windowState() == WindowState::Minimized) {
        hide();
        setWindowState(WindowState::Normal);
    }
}

void TfrmProps::FormShow() {
    platform().bringToFront(*this);
}

void TfrmProps::FormKeyDown(unsigned& key, unsigned shift) {
    // F3 searches the hot list again while its list or its Search button has the focus.
    if (key == 114 && (lstHot.focused() || btnSearch.focused())) {
        btnSearchClick(*this);
        return;
    }
    // Enter in "Look for" searches rather than pressing "Request", the page's default button.
    if (key == 13 && txtLookFor.focused()) {
        key = 0;
        if (btnSearch.enabled()) btnSearchClick(*this);
        return;
    }
    if (!(shift & ssCtrl) || !(shift & ssAlt)) return;
    auto toggle = [](const char* question, bool& flag) {
        const std::string text =
            Concat({std::string(question), (flag ? "ON" : "OFF"), ". Change?"});
        if (platform().messageDlg(text, MsgDlgType::Confirmation, mbYes | mbNo, 0) != mrNo) {
            flag = !flag;
        }
    };
    // The key stroke is used up by the question: it must not also type into a box.
    if (key == 'A') {
        key = 0;
        toggle("Super debug status is: ", state.diagnostics.SuperDebug);
    } else if (key == '1') {
        key = 0;
        toggle("Don't send mode is: ", state.diagnostics.DontSendMode);
    }
}

void TfrmProps::TaskIcon1Click() {
    optEnabled.setItemIndex(state.app.EnabledOff ? 0 : 1);
    ShowEnabledState();
}

void TfrmProps::TaskIcon1RightClick() {
    // While a check for replies runs, a menu that can stop it; else the window at once.
    if (state.replies.checking) {
        TaskIcon1.popupMenu = &mnuTray;
        return;
    }
    TaskIcon1.popupMenu = nullptr;
    ShowCentred();
}

void TfrmProps::Timer1Timer() {
    const std::string marker = state.app.ProgramFolder + "Installer.Flg";
    if (fileExists(marker)) {
        deleteFile(marker);
        platform().terminate();
    }
    ++state.app.TickCount;
    if (state.request.SendingBusy) return;
    // An address copied during a send that another command started waits no longer than this.
    AdmitHeldAddress(*this);
    RepliesTimerTick(*this);
    if (state.app.TickCount > 14400) {
        state.app.TickCount = 0;
        TrimDebugLog();
        if (state.settings.TipEnabled) ShowTip(*this);
        return;
    }
    if (state.app.ShowPending && !visible()) {
        show();
        state.app.ShowPending = false;
    }
}

void TfrmProps::chkShowTipsClick() {
    state.settings.TipEnabled = chkShowTips.checked();
    SaveTipSettings(*this);
}

void TfrmProps::btnNowClick() {
    ShowTip(*this);
}

}  // namespace tw
