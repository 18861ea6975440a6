// Reading a mail message: its header lines, and every UUencoded block of its body turned into
// an attachment; and saving one attachment as a file.
#include <stdexcept>
#include <string_view>

#include "mail/Decoders.h"
#include "mail/MailMessage.h"
#include "platform/FileSystem.h"
#include "util/Error.h"
#include "util/Text.h"

namespace tw {

namespace {

constexpr size_t kMaxAttachmentName = 255;

// The name on a begin line, from its eleventh character: up to the next blank, or between
// double quotation marks.
std::string BeginLineName(std::string_view line) {
    if (line.size() <= 10) return {};
    std::string_view rest = line.substr(10);
    if (rest.front() == '"') {
        rest.remove_prefix(1);
        const size_t close = rest.find('"');
        if (close == std::string_view::npos) return {};
        rest = rest.substr(0, close);
    } else {
        rest = rest.substr(0, rest.find(' '));
    }
    return std::string(rest.substr(0, kMaxAttachmentName));
}

}  // namespace

void MailMessage::loadFromText(const std::string& text) {
    headers.clear();
    attachments.clear();
    mail::LineReader reader(text);
    std::string_view line;

    // The header block, up to the first empty line. There is no MIME handling: the body is
    // read as plain text.
    while (reader.next(line) && !line.empty()) headers.emplace_back(line);

    while (mail::NextUuBegin(reader, line)) {
        MailAttachment attachment;
        // Room for the decoded bytes of all that is left of the text, at most.
        attachment.data.reserve((text.size() - reader.position()) / 4 * 3);
        attachment.fileName = BeginLineName(line);
        if (attachment.fileName.empty()) {
            attachment.fileName = Concat({"att.", std::to_string(attachments.size())});
        }
        while (mail::NextUuDataLine(reader, line)) {
            if (!mail::DecodeUuLine(line, attachment.data)) {
                // A block that cannot be decoded: the whole message is kept as it came, and
                // reading ends.
                attachments.push_back({"original.eml", text});
                return;
            }
        }
        // Given back only when much of the room stayed unused (a message with more files
        // after this one): copying a large file's bytes again costs more than the slack.
        if (attachment.data.capacity() - attachment.data.size() > attachment.data.size() / 4)
            attachment.data.shrink_to_fit();
        attachments.push_back(std::move(attachment));
    }
}

void MailMessage::loadFromFile(const std::string& path) {
    if (!fileExists(path)) {
        ThrowError(Concat({"Cannot open file \"", path, "\". The file does not exist."}));
    }
    std::string text;
    if (!readWholeFile(path, text))
        ThrowError(Concat({"Cannot open file \"", path, "\". ", lastErrorText()}));
    loadFromText(text);
}

void MailMessage::saveAttachment(std::size_t index, const std::string& folder,
                                 const std::string& fileName) const {
    const MailAttachment& attachment = attachments.at(index);
    // Only a plain name: the file lands in the folder itself.
    if (fileName.empty() || fileName == "." || fileName == ".." ||
        fileName.find_first_of("\\/:") != std::string::npos) {
        ThrowError(Concat({"Cannot save an attachment as \"", fileName, "\""}));
    }
    const std::string path = joinInFolder(folder, fileName);
    if (!writeFileBytes(path, attachment.data))
        ThrowError(Concat({"Cannot create file \"", path, "\". ", lastErrorText()}));
}

}  // namespace tw
