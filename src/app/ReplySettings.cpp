#include "app/ReplySettings.h"

#include <algorithm>
#include <initializer_list>

#include "app/FormCall.h"
#include "app/SendViaChoice.h"
#include "app/Settings.h"
#include "app/SmtpSignIn.h"
#include "app/props.h"
#include "base/Diagnostics.h"
#include "base/TopmostMessageDlg.h"
#include "base/placefrm.h"
#include "mail/SmtpAddress.h"
#include "platform/Platform.h"
#include "util/SecureWipe.h"
#include "util/StrToIntOrZero.h"
#include "util/Text.h"
#include "util/Trim.h"

namespace tw {

namespace {

const char* const kReplies = "Replies";
constexpr int kDefaultInterval = 10;
constexpr int kDefaultReplyDays = 14;
constexpr int kDefaultCheckMinutes = 10;
constexpr int kDefaultMaxReplyKB = 20480;
constexpr int kDefaultMaxFilesPerReply = 100;
constexpr int kDefaultPartsDays = 7;
// The items of the security choice are the SMTP server's (SecurityItem).

// The number boxes kept in the section, with the least value each takes and its default.
struct Number {
    Edit TfrmProps::*box;
    const char* key;
    int least;
    int def;
};
constexpr Number kNumbers[] = {
    {&TfrmProps::txtReplyInterval, "Interval", 0, kDefaultInterval},
    {&TfrmProps::txtReplyDays, "ReplyDays", 1, kDefaultReplyDays},
    {&TfrmProps::txtReplyAskAbove, "AskAboveKB", 0, 0},
};

int Source(TfrmProps& form) {
    const int i = form.cboReplySource.itemIndex();
    return i < kReplyOff || i > kReplyFolder ? kReplyOff : i;
}

// The port typed with the server, 0 when none is typed; nothing for no server address.
std::optional<SmtpServerAddress> TypedServer(const std::string& text) {
    return ParseSmtpServer(text, 0);
}

// A whole number of at least `least` in the box, or none.
std::optional<int> NumberIn(const Edit& box, int least) {
    int32_t value = 0;
    if (!ParseInteger(Trim(box.text()), false, value) || value < least) return std::nullopt;
    return value;
}

void ServerTextChanged(TfrmProps& form) {
    const auto server = TypedServer(form.txtReplyServer.text());
    const int suggested = server ? ReplySecurityForPort(Source(form), server->port) : -1;
    // Only a change of the port moves the security, as for the SMTP server.
    if (suggested >= 0 && suggested != form.replyPortSecurity) {
        form.replyPortSecurity = suggested;
        form.optReplySecurity.setItemIndex(suggested);
    }
    ShowReplyPasswordState(form);
}

}  // namespace

int ReplySecurityForPort(int source, int port) {
    if (source == kReplyImap) {
        if (port == 993) return kSecurityTls;
        if (port == 143) return kSecurityStartTls;
    } else if (source == kReplyPop3) {
        if (port == 995) return kSecurityTls;
        if (port == 110) return kSecurityStartTls;
    }
    return -1;
}

std::string ReplyService(int source) {
    if (source == kReplyImap) return "IMAP";
    if (source == kReplyPop3) return "POP3";
    return {};
}

void SetUpReplyControls(TfrmProps& form) {
    form.cboReplySource.setItems(
        {"Nowhere (off)", "An IMAP mailbox", "A POP3 mailbox", "A folder of mail files"});
    form.cboReplySource.setItemIndex(kReplyOff);
    form.cboReplySource.setHint(
        "Where the robots' replies arrive; Tarnwick fetches them from there");
    form.lblReplySource.focusControl = &form.cboReplySource;
    form.lblReplyServer.focusControl = &form.txtReplyServer;
    form.txtReplyServer.setHint(
        "The mailbox server as \"host:port\": IMAP 993 (SSL/TLS) or 143 (STARTTLS), "
        "POP3 995 or 110");
    form.lblReplyFolder.focusControl = &form.txtReplyFolder;
    form.txtReplyFolder.setHint(
        "The folder where your mail program keeps received mail as files (.eml or .mime); "
        "they are only read, never changed");
    form.btnReplyFolderBrowse.setHint("Pick the folder");
    form.lblReplyUser.focusControl = &form.txtReplyUser;
    form.txtReplyUser.setHint("Your user name at the mailbox server");
    form.lblReplyPassword.focusControl = &form.txtReplyPassword;
    form.txtReplyPassword.password = true;
    form.txtReplyPassword.setHint(
        "Your password at the mailbox server, kept in the Windows Credential Manager");
    form.optReplySecurity.setItems({"None", "STARTTLS", "SSL/TLS"});
    form.optReplySecurity.columns = 3;
    form.optReplySecurity.setItemIndex(kSecurityTls);
    form.optReplySecurity.setHint(
        "How the connection to the mailbox is protected; the sign-in is sent only over TLS "
        "(or to this computer)");
    form.lblReplyInterval.focusControl = &form.txtReplyInterval;
    form.txtReplyInterval.setHint(
        "Minutes between checks; 0 checks only when you press \"Check now\"");
    form.lblReplyDays.focusControl = &form.txtReplyDays;
    form.txtReplyDays.setHint("Only replies received within these days are fetched");
    form.lblReplyAskAbove.focusControl = &form.txtReplyAskAbove;
    form.txtReplyAskAbove.setHint(
        "A larger reply waits on the page \"Replies\" until you fetch or delete it; 0 never asks");
    form.chkReplyRemove.setHint("Unticked, every mail stays on the server");
    form.chkReplyMarkSeen.setHint("Unticked, the robots' replies keep their unread mark");

    SetCall(form.cboReplySource.onChange,
            {[](TfrmProps& form) {
                 WriteLog("Replies from: " + form.cboReplySource.text());
                 ReplySourceChanged(form);
                 ServerTextChanged(form);
             },
             &form});
    SetCall(form.txtReplyServer.onChange, {ServerTextChanged, &form});
    SetCall(form.txtReplyUser.onChange, {ShowReplyPasswordState, &form});
    // Never logged: the box's text is a secret.
    SetCall(form.txtReplyPassword.onChange, {[](TfrmProps& form) {
                                                 form.replyPasswordTyped = true;
                                                 ShowReplyPasswordState(form);
                                             },
                                             &form});
    SetCall(form.btnReplyFolderBrowse.onClick,
            {[](TfrmProps& form) {
                 BrowseFolderInto(form.txtReplyFolder,
                                  "Where your mail program keeps received mail");
             },
             &form});
}

void ReplySourceChanged(TfrmProps& form) {
    const int source = Source(form);
    const bool mailbox = source == kReplyImap || source == kReplyPop3;
    const bool folder = source == kReplyFolder;
    for (Control* c : std::initializer_list<Control*>{&form.lblReplyServer, &form.txtReplyServer}) {
        c->setVisible(!folder);
        c->setEnabled(mailbox);
    }
    for (Control* c : std::initializer_list<Control*>{&form.lblReplyFolder, &form.txtReplyFolder,
                                                      &form.btnReplyFolderBrowse}) {
        c->setVisible(folder);
    }
    // Only a mailbox has a sign-in, and gives a reply's size before it is fetched.
    for (Control* c : std::initializer_list<Control*>{
             &form.lblReplyUser, &form.txtReplyUser, &form.lblReplyPassword, &form.txtReplyPassword,
             &form.lblReplyPasswordState, &form.optReplySecurity, &form.lblReplyAskAbove,
             &form.txtReplyAskAbove, &form.lblReplyAskAboveUnit}) {
        c->setEnabled(mailbox);
    }
    for (Control* c : std::initializer_list<Control*>{
             &form.lblReplyInterval, &form.txtReplyInterval, &form.lblReplyMinutes,
             &form.lblReplyDays, &form.txtReplyDays, &form.lblReplyDaysUnit}) {
        c->setEnabled(source != kReplyOff);
    }
    form.chkReplyRemove.setVisible(source == kReplyPop3);
    form.chkReplyMarkSeen.setVisible(source != kReplyPop3);
    form.chkReplyMarkSeen.setEnabled(source == kReplyImap);
}

void ShowReplyPasswordState(TfrmProps& form) {
    const std::string service = ReplyService(Source(form));
    const auto server = TypedServer(form.txtReplyServer.text());
    const std::string user = Trim(form.txtReplyUser.text());
    const char* state = "";
    if (service.empty()) {
    } else if (form.replyPasswordTyped && !form.txtReplyPassword.text().empty()) {
        state = kNewPasswordLine;
    } else if (server && !user.empty() && platform().hasPassword(service, server->host, user)) {
        state = kStoredPasswordLine;
    } else if (!user.empty()) {
        state = kNoPasswordLine;
    }
    ShowPasswordLine(form.lblReplyPasswordState, state);
}

void LoadReplySettings(TfrmProps& form) {
    int source = ReadSettingInteger(kReplies, "Source", kReplyOff);
    if (source < kReplyOff || source > kReplyFolder) source = kReplyOff;
    form.cboReplySource.setItemIndex(source);
    LoadSettingText(form.txtReplyServer, kReplies, "Server");
    const auto server = TypedServer(form.txtReplyServer.text());
    const int byPort = server ? ReplySecurityForPort(source, server->port) : -1;
    int security = ReadSettingInteger(kReplies, "Security", byPort >= 0 ? byPort : kSecurityTls);
    if (security < kSecurityNone || security > kSecurityTls) security = kSecurityTls;
    form.replyPortSecurity = byPort;
    form.optReplySecurity.setItemIndex(security);
    LoadSettingText(form.txtReplyUser, kReplies, "User");
    LoadSettingText(form.txtReplyFolder, kReplies, "Folder");
    // A stored number below the least: 0 when 0 is the least, else the default.
    for (const Number& n : kNumbers) {
        const int value = ReadSettingInteger(kReplies, n.key, n.def);
        (form.*n.box).setText(std::to_string(value >= n.least ? value : n.least > 0 ? n.def : 0));
    }
    form.chkReplyRemove.setChecked(ReadSettingBool(kReplies, "Remove", false));
    form.chkReplyMarkSeen.setChecked(ReadSettingBool(kReplies, "MarkSeen", false));
    ClearPasswordBox(form.txtReplyPassword, form.replyPasswordTyped);
    ReplySourceChanged(form);
    ShowReplyPasswordState(form);
}

namespace {

// A mailbox on the SMTP server, with the same user, may take the SMTP server's password: asked
// when the mailbox was just set up (source, server or user changed) and has none of its own.
void OfferSmtpPassword(TfrmProps& form, const std::string& service, const std::string& host,
                       const std::string& user) {
    const std::string smtpHost = SmtpHostOf(form.txtSMTP.text());
    if (service.empty() || host.empty() || user.empty() || !EqualNoCase(smtpHost, host) ||
        !EqualNoCase(Trim(form.txtSMTPUser.text()), user) ||
        platform().hasPassword(service, host, user)) {
        return;
    }
    std::optional<std::string> password = platform().readSmtpPassword(smtpHost, user);
    if (!password) return;
    if (platform().messageDlg(Concat({"Use the password stored for the SMTP server ", smtpHost,
                                      " for the mailbox too?"}),
                              MsgDlgType::Confirmation, mbYes | mbNo, 0) == mrYes) {
        platform().writePassword(service, host, user, *password);
    }
    SecureWipe(password);
}

}  // namespace

void SaveReplySettings(TfrmProps& form) {
    const int source = Source(form);
    const std::string serverText = Trim(form.txtReplyServer.text());
    const std::string user = Trim(form.txtReplyUser.text());
    const bool mailboxChanged = ReadSettingInteger(kReplies, "Source", kReplyOff) != source ||
                                ReadSettingString(kReplies, "Server", "") != serverText ||
                                ReadSettingString(kReplies, "User", "") != user;
    WriteSettingInteger(kReplies, "Source", source);
    WriteSettingString(kReplies, "Server", serverText);
    WriteSettingInteger(kReplies, "Security", form.optReplySecurity.itemIndex());
    WriteSettingString(kReplies, "User", user);
    WriteSettingString(kReplies, "Folder", Trim(form.txtReplyFolder.text()));
    // The numbers: what the box holds when it is one, else the default.
    for (const Number& n : kNumbers)
        WriteSettingInteger(kReplies, n.key, NumberIn(form.*n.box, n.least).value_or(n.def));
    WriteSettingBool(kReplies, "Remove", form.chkReplyRemove.checked());
    WriteSettingBool(kReplies, "MarkSeen", form.chkReplyMarkSeen.checked());

    const std::string service = ReplyService(source);
    const auto server = TypedServer(form.txtReplyServer.text());
    const std::string& password = form.txtReplyPassword.text();
    // An emptied box keeps the stored password; one without a server or user has nothing to
    // belong to.
    if (form.replyPasswordTyped && !password.empty() && !service.empty() && server &&
        !user.empty()) {
        platform().writePassword(service, server->host, user, password);
    } else if (mailboxChanged && server) {
        OfferSmtpPassword(form, service, server->host, user);
    }
    ClearPasswordBox(form.txtReplyPassword, form.replyPasswordTyped);
    ShowReplyPasswordState(form);
}

bool CheckReplyDetails(TfrmProps& form) {
    if (Source(form) == kReplyOff) return true;
    struct Box {
        Edit& box;
        int least;
        const char* text;
    } boxes[] = {
        {form.txtReplyInterval, 0,
         "The minutes between checks for replies must be a whole number (0: only by hand)"},
        {form.txtReplyDays, 1, "The days of replies to fetch must be a whole number from 1"},
        {form.txtReplyAskAbove, 0,
         "The size above which a reply waits must be a whole number of KB (0: never ask)"},
    };
    for (Box& b : boxes) {
        if (NumberIn(b.box, b.least)) continue;
        if (&b.box == &form.txtReplyAskAbove && Trim(b.box.text()).empty()) continue;  // 0
        TopmostMessageDlg(b.text, MsgDlgType::Error, mbOK, &form, 0);
        PlaceForm(form, 0.5, 0.5);
        form.show();
        form.PageControl1.setActivePage(&form.tbsDetails);
        b.box.setFocus();
        return false;
    }
    return true;
}

bool RepliesOff(TfrmProps& form) {
    return Source(form) == kReplyOff;
}

mail::FetchSettings FetchSettingsOf(TfrmProps& form) {
    const int source = Source(form);
    int security = form.optReplySecurity.itemIndex();
    if (security < kSecurityNone || security > kSecurityTls) security = kSecurityTls;
    const auto server = TypedServer(form.txtReplyServer.text());
    int port = server ? server->port : 0;
    if (server && port == 0) {
        const bool tls = security == kSecurityTls;
        port = source == kReplyPop3 ? (tls ? 995 : 110) : (tls ? 993 : 143);
    }
    // Limits kept only in the settings file; a value below 1 means the default.
    const auto limit = [](const char* key, int def) {
        const int v = ReadSettingInteger(kReplies, key, def);
        return v < 1 ? def : v;
    };
    // Each part made in its place; what is not named keeps its default.
    return {
        .source = static_cast<mail::ReplySource>(source),
        .host = server ? server->host : std::string(),
        .port = port,
        .security = static_cast<mail::ReplySecurity>(security),
        .user = Trim(form.txtReplyUser.text()),
        .folder = Trim(form.txtReplyFolder.text()),
        .remove = source == kReplyPop3 && form.chkReplyRemove.checked(),
        .markSeen = source == kReplyImap && form.chkReplyMarkSeen.checked(),
        .replyDays = NumberIn(form.txtReplyDays, 1).value_or(kDefaultReplyDays),
        .fromAddresses = {},
        .checkSeconds = std::min(limit("CheckMinutes", kDefaultCheckMinutes), 24 * 60) * 60,
        .maxReplyBytes =
            static_cast<unsigned long long>(limit("MaxReplyKB", kDefaultMaxReplyKB)) * 1024,
        .maxFilesPerReply = limit("MaxFilesPerReply", kDefaultMaxFilesPerReply),
        .counter = {},
        .askAboveBytes =
            static_cast<unsigned long long>(NumberIn(form.txtReplyAskAbove, 0).value_or(0)) * 1024,
        .progress = {},
        .stopAsked = {},
    };
}

int ReplyIntervalMinutes(TfrmProps& form) {
    return NumberIn(form.txtReplyInterval, 0).value_or(kDefaultInterval);
}

int ReplyPartsDays() {
    const int days = ReadSettingInteger(kReplies, "PartsDays", kDefaultPartsDays);
    return days < 1 ? kDefaultPartsDays : days;
}

std::optional<std::string> ReplyPassword(TfrmProps& form) {
    const std::string user = Trim(form.txtReplyUser.text());
    if (user.empty()) return std::nullopt;
    if (form.replyPasswordTyped && !form.txtReplyPassword.text().empty())
        return form.txtReplyPassword.text();
    const std::string service = ReplyService(Source(form));
    const auto server = TypedServer(form.txtReplyServer.text());
    if (service.empty() || !server) return std::nullopt;
    return platform().readPassword(service, server->host, user);
}

}  // namespace tw
