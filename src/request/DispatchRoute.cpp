#include "request/DispatchRoute.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "mail/MailMessage.h"
#include "mail/SmtpClient.h"
#include "platform/DateTime.h"
#include "platform/FileSystem.h"
#include "platform/Platform.h"
#include "util/Error.h"
#include "util/NumberText.h"
#include "util/ScopeFlag.h"
#include "util/Text.h"

namespace tw {

namespace {

// The main window's SMTP client, sending the message it is given.
class SmtpRoute : public MailRoute {
public:
    explicit SmtpRoute(SmtpClient& smtp) : smtp_(smtp) {}
    void deliver(MailMessage& message) override {
        ScopeFlag<MailMessage*> restore(smtp_.message, &message);
        smtp_.connect();
        smtp_.send();
    }
    bool raisesSentEvent() const override { return true; }

private:
    SmtpClient& smtp_;
};

class FolderRoute : public MailRoute {
public:
    explicit FolderRoute(std::string folder) : folder_(std::move(folder)) {}
    void deliver(MailMessage& message) override {
        StampMessage(message);
        const std::string text = EmlText(message);
        WriteEmlFile(folder_, text, platform().now());
        handedOver = text.size();
    }

private:
    std::string folder_;
};

class MailProgramRoute : public MailRoute {
public:
    void deliver(MailMessage& message) override {
        StampMessage(message);
        MapiMail mail;
        const std::pair<const std::vector<MailAddress>*, std::vector<std::string>*> lists[] = {
            {&message.recipients, &mail.to},
            {&message.ccRecipients, &mail.cc},
            {&message.bccRecipients, &mail.bcc},
        };
        for (const auto& [from, to] : lists) {
            for (const auto& a : *from)
                if (!a.address.empty()) to->push_back(a.address);
        }
        if (mail.to.empty() && mail.cc.empty() && mail.bcc.empty())
            ThrowError("The message has no recipient address");
        mail.subject = message.subject;
        for (const auto& line : message.body) mail.body.append(line).append("\r\n");
        std::string why;
        const int code = platform().mapiSendMail(mail, why);
        if (code == kMapiSuccess) {
            handedOver = EmlText(message).size();
            return;
        }
        // What the platform found out says more than the result code: it comes first.
        if (!why.empty()) ThrowError({why, " (", MapiResultName(code), ")"});
        ThrowError({"The mail program did not take the mail (", MapiResultName(code), ")"});
    }
};

}  // namespace

int SendViaFromSetting(int value) {
    return value == kSendViaMailProgram || value == kSendViaFolder ? value : kSendViaSmtp;
}

std::unique_ptr<MailRoute> MakeFolderRoute(const std::string& folder) {
    return std::make_unique<FolderRoute>(folder);
}

std::unique_ptr<MailRoute> MakeMailProgramRoute() { return std::make_unique<MailProgramRoute>(); }

std::unique_ptr<MailRoute> RouteFor(int sendVia, const std::string& outboxFolder,
                                    SmtpClient& smtp) {
    switch (SendViaFromSetting(sendVia)) {
        case kSendViaMailProgram:
            return MakeMailProgramRoute();
        case kSendViaFolder:
            return MakeFolderRoute(outboxFolder);
        default:
            return std::make_unique<SmtpRoute>(smtp);
    }
}

std::string EmlText(const MailMessage& message) {
    std::string text = message.buildText();
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) text += "\r\n";
    return text;
}

std::string EmlFileName(double localTime, int n) {
    const DateTimeParts t = DecodeDateTime(localTime);
    // "2026-12-15 221530 1.eml": the parts after the year always have two digits.
    std::string name = PaddedDecimal(t.year, 4);
    const char* separator = "-- ";
    for (int part : {t.month, t.day, t.hour, t.minute, t.second}) {
        if (*separator) name += *separator++;
        name += static_cast<char>('0' + part / 10);
        name += static_cast<char>('0' + part % 10);
    }
    name.append(" ").append(Decimal(n)).append(".eml");
    return name;
}

std::string WriteEmlFile(const std::string& folder, const std::string& text, double localTime) {
    if (folder.empty())
        ThrowError("No folder is chosen for the requests: choose one on My Details");
    std::string base = folder;
#ifdef _WIN32
    if (base.back() != '\\' && base.back() != '/') base += '\\';
#else
    if (base.back() != '/') base += '/';
#endif
    for (int n = 1; n < 10000; ++n) {
        std::string path = base + EmlFileName(localTime, n);
        const size_t length = path.size();
        path += ".tmp";
        const bool taken = fileExists(path);
        path.resize(length);
        if (taken || fileExists(path)) continue;
        std::string why;
        if (!replaceFileContents(path, text, &why))
            ThrowError({"Could not write the request into the folder ", folder, ": ", why});
        return path;
    }
    ThrowError({"The folder ", folder, " has no free name for another request"});
}

}  // namespace tw
