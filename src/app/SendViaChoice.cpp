#include "app/SendViaChoice.h"

#include <initializer_list>

#include "app/FormCall.h"
#include "app/Settings.h"
#include "app/props.h"
#include "platform/Platform.h"
#include "request/DispatchRoute.h"

namespace tw {

namespace {

const char* const kServers = "Servers";

}  // namespace

void SetUpSendViaControls(TfrmProps& form) {
    form.optSendVia.setItems({"The SMTP ser&ver", "My &mail program", "&A folder"});
    form.optSendVia.columns = 3;
    form.optSendVia.setItemIndex(kSendViaSmtp);
    form.optSendVia.setHint(
        "The SMTP server sends each request at once; your mail program (or a folder it reads) "
        "sends it at its next connection");
    form.lblOutboxFolder.focusControl = &form.txtOutboxFolder;
    form.txtOutboxFolder.setHint("The folder each request is written into as an .eml file");
    form.btnOutboxBrowse.setHint("Choose the folder");
    SetCall(form.optSendVia.onClick, {ShowSendViaState, &form});
    SetCall(form.btnOutboxBrowse.onClick,
            {[](TfrmProps& form) {
                 BrowseFolderInto(form.txtOutboxFolder, "The folder for the requests' mail files");
             },
             &form});
    ShowSendViaState(form);
}

void BrowseFolderInto(Edit& box, const char* title) {
    if (auto folder = platform().browseForFolder(title, box.text())) box.setText(*folder);
}

bool SendsThroughSmtp(TfrmProps& form) {
    return SendViaFromSetting(form.optSendVia.itemIndex()) == kSendViaSmtp;
}

void ShowSendViaState(TfrmProps& form) {
    const int via = SendViaFromSetting(form.optSendVia.itemIndex());
    const bool smtp = via == kSendViaSmtp;
    for (Control* c : std::initializer_list<Control*>{
             &form.lblSMTP, &form.txtSMTP, &form.optSecurity, &form.lblSMTPUser, &form.txtSMTPUser,
             &form.lblSMTPPassword, &form.txtSMTPPassword, &form.lblPasswordState})
        c->setEnabled(smtp);
    const bool folder = via == kSendViaFolder;
    for (Control* c : std::initializer_list<Control*>{&form.lblOutboxFolder, &form.txtOutboxFolder,
                                                      &form.btnOutboxBrowse})
        c->setEnabled(folder);
}

void LoadSendViaSettings(TfrmProps& form) {
    LoadSettingText(form.txtOutboxFolder, kServers, "OutboxFolder");
    form.optSendVia.setItemIndex(SendViaFromSetting(ReadSettingInteger(kServers, "SendVia", 0)));
    ShowSendViaState(form);
}

void SaveSendViaSettings(TfrmProps& form) {
    WriteSettingInteger(kServers, "SendVia", SendViaFromSetting(form.optSendVia.itemIndex()));
    WriteSettingString(kServers, "OutboxFolder", form.txtOutboxFolder.text());
}

}  // namespace tw
