#include "app/SmtpSignIn.h"

#include <algorithm>

#include "app/FormCall.h"
#include "app/Settings.h"
#include "app/props.h"
#include "mail/SmtpAddress.h"
#include "mail/SmtpClient.h"
#include "platform/Platform.h"
#include "util/SecureWipe.h"
#include "util/Trim.h"

namespace tw {

namespace {

const char* const kServers = "Servers";

}  // namespace

void ClearPasswordBox(Edit& box, bool& typed) {
    box.setText("");
    typed = false;
}

void SetUpSignInControls(TfrmProps& form) {
    form.optSecurity.setItems({"None", "STA&RTTLS", "SSL/TLS"});
    form.optSecurity.columns = 3;
    form.optSecurity.setItemIndex(kSecurityNone);
    form.optSecurity.helpContext = 2002;
    form.optSecurity.setHint(
        "How the connection to the SMTP server is protected; "
        "your provider says which to use");
    form.lblSMTPUser.focusControl = &form.txtSMTPUser;
    form.txtSMTPUser.helpContext = 2003;
    form.txtSMTPUser.setHint("Your user name at the SMTP server; empty when it needs no sign-in");
    form.lblSMTPPassword.focusControl = &form.txtSMTPPassword;
    form.txtSMTPPassword.helpContext = 2004;
    form.txtSMTPPassword.password = true;
    form.txtSMTPPassword.setHint(
        "Your password at the SMTP server, kept in the Windows Credential Manager");
    form.lblPasswordState.helpContext = 2004;

    SetCall(form.txtSMTPUser.onChange, {ShowPasswordState, &form});
    // Never logged: the box's text is a secret.
    SetCall(form.txtSMTPPassword.onChange, {[](TfrmProps& form) {
                                                form.passwordTyped = true;
                                                ShowPasswordState(form);
                                            },
                                            &form});
}

void SmtpServerTextChanged(TfrmProps& form) {
    const int suggested = SecurityForServerText(form.txtSMTP.text());
    // Only a change of the port moves the security, so a choice the user made stays while
    // the server's name is corrected.
    if (suggested >= 0 && suggested != form.portSecurity) {
        form.portSecurity = suggested;
        form.optSecurity.setItemIndex(suggested);
    }
    ShowPasswordState(form);
}

void ShowPasswordState(TfrmProps& form) {
    const std::string host = SmtpHostOf(form.txtSMTP.text());
    const std::string user = Trim(form.txtSMTPUser.text());
    const char* state = "";
    if (form.passwordTyped && !form.txtSMTPPassword.text().empty()) {
        state = kNewPasswordLine;
    } else if (!host.empty() && !user.empty() && platform().hasSmtpPassword(host, user)) {
        state = kStoredPasswordLine;
    } else if (!user.empty()) {
        state = kNoPasswordLine;
    }
    ShowPasswordLine(form.lblPasswordState, state);
}

void ShowPasswordLine(Label& line, const char* text) {
    if (line.text() != text) line.setText(text);
}

void LoadSignInSettings(TfrmProps& form) {
    const int byPort = std::max(0, SecurityForServerText(form.txtSMTP.text()));
    int security = ReadSettingInteger(kServers, "SMTPSecurity", byPort);
    if (security < kSecurityNone || security > kSecurityTls) security = byPort;
    form.optSecurity.setItemIndex(security);
    LoadSettingText(form.txtSMTPUser, kServers, "SMTPUser");
    ClearPasswordBox(form.txtSMTPPassword, form.passwordTyped);
    ShowPasswordState(form);
}

void SaveSignInSettings(TfrmProps& form) {
    WriteSettingInteger(kServers, "SMTPSecurity", form.optSecurity.itemIndex());
    WriteSettingString(kServers, "SMTPUser", form.txtSMTPUser.text());
    const std::string& password = form.txtSMTPPassword.text();
    const std::string host = SmtpHostOf(form.txtSMTP.text());
    const std::string user = Trim(form.txtSMTPUser.text());
    // An emptied box keeps the stored password; a password without a server or user has
    // nothing to belong to.
    if (form.passwordTyped && !password.empty() && !host.empty() && !user.empty()) {
        platform().writeSmtpPassword(host, user, password);
    }
    ClearPasswordBox(form.txtSMTPPassword, form.passwordTyped);
    ShowPasswordState(form);
}

SmtpSettings SmtpSettingsFrom(TfrmProps& form) {
    return {form.txtSMTP.text(), form.optSecurity.itemIndex(), form.txtSMTPUser.text(),
            [&form]() -> std::optional<std::string> {
                if (form.passwordTyped && !form.txtSMTPPassword.text().empty())
                    return form.txtSMTPPassword.text();
                return std::nullopt;
            }};
}

void ConfigureSecurity(TfrmProps& form, SmtpClient& client) {
    ConfigureSecurity(SmtpSettingsFrom(form), client);
}

}  // namespace tw
