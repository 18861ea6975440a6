#include "request/Composer.h"

#include <stdexcept>

#include "base/BaseState.h"
#include "base/Diagnostics.h"
#include "mail/MailMessage.h"
#include "platform/Platform.h"
#include "platform/ReadFileString.h"
#include "platform/SafeNames.h"
#include "request/BinaryUrl.h"
#include "servers/ServerDefinitions.h"
#include "util/Error.h"
#include "util/FirstWord.h"
#include "util/NumberText.h"
#include "util/Text.h"
#include "util/replace.h"

namespace tw {

namespace {

// Recipient, subject and sender are cut to this many characters.
constexpr std::size_t kFieldLimit = 255;
// Three seconds, as a fraction of a day.
constexpr double kFastDuplicate = 3.472222e-5;
constexpr char kFieldMark = '\x9F';    // separates the parts of a mailserver form
constexpr char kAddressMark = '\xFE';  // a template's place for the address
constexpr char kSplitMark = '\xFD';    // a binary template's place for the split option

// What a refused text comes from: the copied address itself can never be sent, while the
// user's own settings and server definitions can be mended.
enum class From { Settings, Address };

[[noreturn]] void Refuse(From from, std::initializer_list<std::string_view> pieces) {
    if (from == From::Address) throw UnsendableAddress(Concat(pieces));
    ThrowError(pieces);
}

// Texts that end up in a header line or an SMTP command must not break that line.
void CheckLine(const std::string& text, const char* what, From from = From::Settings) {
    if (text.find_first_of("\r\n") != std::string::npos) {
        Refuse(from, {"The ", what, " holds a line break"});
    }
    if (text.find('\0') != std::string::npos) {
        Refuse(from, {"The ", what, " holds a zero byte"});
    }
}

// A recipient goes into "RCPT TO:<...>": besides line breaks, no control character and no
// angle bracket may close the address early or add parameters to the command.
void CheckAddress(const std::string& text, const char* what, From from) {
    CheckLine(text, what, from);
    // An empty server name goes out of the envelope; a form without a recipient is nothing.
    if (text.empty() && from == From::Address) Refuse(from, {"The ", what, " is empty"});
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || c == '<' || c == '>') {
            Refuse(from, {"The ", what, " \"", text,
                                 "\" holds a character that an e-mail address cannot hold"});
        }
    }
}

void AddRecipient(MailMessage& message, const std::string& address, const char* what,
                  From from = From::Settings) {
    CheckAddress(address, what, from);
    message.recipients.push_back({address.substr(0, kFieldLimit), ""});
    WriteLog({"To: ", address});
}

void SetSubject(MailMessage& message, const std::string& subject, From from = From::Settings) {
    CheckLine(subject, "subject", from);
    message.subject = subject.substr(0, kFieldLimit);
    WriteLog({"Subject: ", message.subject});
}

void AddBody(MailMessage& message, const std::string& body) {
    message.body.push_back(body);
    WriteLog({"Body: ", body});
}

// A template is a text file of the program folder (TemplateRefusal): a server definition
// (which an update file may bring) must not make a request mail out of any other file.
std::string TemplatePath(const std::string& name) {
    const std::string refusal = TemplateRefusal(name);
    if (!refusal.empty()) {
        ThrowError({"The template \"", name, "\" named by the server definitions ", refusal});
    }
    return baseState.app.ProgramFolder + name;
}

// One pass from start to end: each placeholder byte gets its text, and what is put in is not
// searched again. Without a split option, 0xFD bytes stay as they are.
std::string FillTemplate(const std::string& templateName, const std::string& address,
                         const std::string* splitOption) {
    const std::string text = ReadFileString(TemplatePath(templateName));
    std::string out;
    out.reserve(text.size() + address.size());
    for (char c : text) {
        if (c == kAddressMark) {
            out += address;
        } else if (c == kSplitMark && splitOption) {
            out += *splitOption;
        } else {
            out += c;
        }
    }
    return out;
}

struct MailserverForm {
    std::string recipient;
    std::string subject;
    std::string body;
};

// The parts after "mailserver:", separated by 0x9F: recipient, subject (cut to 255), body.
MailserverForm ParseMailserverForm(const std::string& address) {
    constexpr std::string_view marker = "mailserver:";
    const std::string_view form =
        std::string_view(address).substr(address.find(marker) + marker.size());
    MailserverForm out;
    int part = 0;
    for (char c : form) {
        if (part == 0) {
            if (c == kFieldMark) {
                part = 1;
            } else {
                out.recipient += c;
            }
        } else if (part == 1) {
            if (c == kFieldMark) {
                part = 2;
            } else if (out.subject.size() < kFieldLimit) {
                out.subject += c;
            }
        } else {
            out.body += c;
        }
    }
    return out;
}

void ComposeMailserverForm(MailMessage& message, const std::string& address) {
    const MailserverForm form = ParseMailserverForm(address);
    AddRecipient(message, form.recipient, "mailserver form's recipient", From::Address);
    SetSubject(message, form.subject, From::Address);
    std::string body;
    for (char c : form.body) {
        if (c == kFieldMark) {
            body += "\r\n";
        } else {
            body += c;
        }
    }
    AddBody(message, body);
}

// The FTP server's script for an ftp address: open the host, set the formats, change to the
// directory (in two steps when it is long), get the file or list the directory, quit.
std::string FtpScript(const RequestOptions& options, const Robot& ftp, const std::string& address) {
    const std::string_view rest = std::string_view(address).substr(6);  // after "ftp://"
    const std::size_t hostEnd = rest.find('/');
    std::string_view host = rest;
    std::string_view directory;
    std::string_view file;
    // Without a "/" after the host the address names the host's top directory.
    if (hostEnd != std::string::npos) {
        host = rest.substr(0, hostEnd);
        const std::size_t last = rest.rfind('/');
        file = rest.substr(last + 1);
        directory = rest.substr(hostEnd, last - hostEnd);
    }

    std::string script = Concat({ftp.open, " ", host, "\r\n", ftp.binary, "\r\n"});
    script.append(BinaryFormatLine(options, ftp)).append("\r\n");
    script.append(SplitLine(options, ftp)).append("\r\n");
    if (!directory.empty()) {
        // Long directories go in two steps, split at the first "/" from the 60th character.
        const std::size_t split =
            directory.size() < 60 ? std::string::npos : directory.find('/', 59);
        auto cd = [&](std::string_view step) {
            script.append(ftp.cd).append(" ").append(step).append("\r\n");
        };
        if (split == std::string::npos) {
            cd(directory);
        } else {
            cd(directory.substr(0, split));
            cd(directory.substr(split + 1));
        }
    }
    if (file.empty()) {
        script.append(ftp.ls);
    } else {
        script.append("get ").append(file);
    }
    script += "\r\nquit\r\n";
    return script;
}

bool Compose(const RequestOptions& options, const ChosenRobots& robots, MailMessage& message,
             const std::string& address) {
    bool result = false;
    // A line break in the address would start a command line of its own for the robot.
    CheckLine(address, "address", From::Address);

    if (IsMailserverForm(address)) {
        result = true;
        ComposeMailserverForm(message, address);
    }

    const bool isHttp =
        StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://");
    const bool isFtp = StartsWithNoCase(address, "ftp://");
    const Robot& ftp = robots.ftp;
    bool same = false;
    // The template of this request only: later requests keep the binary server's.
    const std::string* binaryTemplate = &options.servers.BinaryTemplate;
    if (isFtp && ftp.ftp == "same") {
        same = true;
        if (const std::string* file = ftp.BinaryTemplateFor(options.binaryFormat))
            binaryTemplate = file;
    }

    if (isHttp || same || StartsWithNoCase(address, "gopher://") ||
        StartsWithNoCase(address, "news:")) {
        result = true;
        std::string body;
        if (same || IsBinaryAddress(address)) {
            const Robot& server = same ? ftp : robots.binary;
            AddRecipient(message, server.name, "server name");
            SetSubject(message, server.subject);
            const std::string splitOption =
                options.splitFiles
                    ? Concat({server.verbSplit, " ", Decimal(options.chunkSize)})
                    : server.noChunk;
            body = binaryTemplate->empty() ? Concat({options.servers.BinaryVerb, " ", address})
                                           : FillTemplate(*binaryTemplate, address, &splitOption);
        } else {
            const Robot& server = robots.pages;
            AddRecipient(message, server.name, "server name");
            SetSubject(message, server.subject);
            body = options.servers.PagesTemplate.empty()
                       ? Concat({options.servers.PagesVerb, address})
                       : FillTemplate(options.servers.PagesTemplate, address, nullptr);
        }
        AddBody(message, body);
    }

    if (isFtp && !isHttp && !same) {
        result = true;
        AddRecipient(message, ftp.name, "server name");
        AddBody(message, FtpScript(options, ftp, address));
    }
    return result;
}

}  // namespace

std::string UnsendableReason(const std::string& address) {
    try {
        CheckLine(address, "address", From::Address);
        if (IsMailserverForm(address)) {
            const MailserverForm form = ParseMailserverForm(address);
            CheckAddress(form.recipient, "mailserver form's recipient", From::Address);
            CheckLine(form.subject, "subject", From::Address);
        }
    } catch (const UnsendableAddress& e) {
        return e.what();
    }
    return {};
}

bool IsMailserverForm(const std::string& text) {
    return text.find("mailserver:") != std::string::npos;
}

std::string BinaryFormatLine(const RequestOptions& options, const Robot& ftp) {
    switch (options.binaryFormat) {
        case 0:
            return ftp.uuencode;
        case 1:
            return ftp.mime;
        case 2:
            return ftp.btoa;
        default:
            return {};
    }
}

std::string SplitLine(const RequestOptions& options, const Robot& ftp) {
    if (!options.splitFiles) return ftp.noSplit;
    return Concat({ftp.verbSplit, " ", Decimal(options.chunkSize), ftp.verbSplitSuffix});
}

ChosenRobots ReadChosenRobots(const RequestOptions& options) {
    return ReadChosenRobots(options.pagesServer, options.binaryServer, options.ftpServer);
}

bool ComposeRequest(const RequestOptions& options, const ChosenRobots& robots, MailMessage& message,
                    const std::string& address) {
    message.clear();
    try {
        return Compose(options, robots, message, address);
    } catch (...) {
        // A refused request leaves nothing half-composed behind.
        message.clear();
        throw;
    }
}

bool PrepareRequest(const RequestOptions& options, const ChosenRobots& robots, MailMessage& message,
                    const std::string& address) {
    if (address.find('\n') != std::string::npos) return false;
    if (!options.newestHistoryEntry.empty() && FirstWord(options.newestHistoryEntry) == address &&
        platform().now() - options.lastHistoryTime < kFastDuplicate) {
        WriteLog("Fast Duplicate Discarded");
        return false;
    }
    CheckLine(options.sender, "e-mail address on \"My Details\"");
    const bool result = ComposeRequest(options, robots, message, address);
    message.senderAddress = options.sender.substr(0, kFieldLimit);
    return result;
}

}  // namespace tw
