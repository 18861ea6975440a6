// Fuzzes the mail message reader (header lines, UUencoded blocks turned into attachments)
// with arbitrary mail files, and the rules for the names those attachments are saved under:
// a safe name stays inside its folder, names no device, and is safe again as it is.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "mail/MailMessage.h"
#include "support/FuzzWorld.h"
#include "platform/SafeNames.h"

namespace {

bool HasReservedChar(const std::string& name) {
    for (unsigned char c : name) {
        if (c < 32 || c == 127 ||
            std::string("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string::npos)
            return true;
    }
    return false;
}

void CheckNameRules(const std::string& received, size_t index) {
    using namespace tw;
    const std::string name = FileNameForSaving(received);
    fuzz::Require(name.find_first_of("\\/:") == std::string::npos,
                  "a name for saving keeps a folder part");
    const std::string fallback = "att." + std::to_string(index);
    const std::string safe = MakeSafeFileName(name, fallback);
    fuzz::Require(!safe.empty() && safe != "." && safe != "..", "an empty safe name");
    fuzz::Require(!HasReservedChar(safe), "a safe name holds a reserved character");
    fuzz::Require(safe.back() != '.' && safe.back() != ' ', "a safe name ends with a dot or blank");
    fuzz::Require(!IsDeviceName(safe), "a safe name is a device name");
    fuzz::Require(MakeSafeFileName(safe, fallback) == safe, "a safe name is changed again");
    fuzz::Require(SameFileName(safe, safe), "a name differs from itself");
    const std::string shown = PrintableName(received);
    bool control = false;
    for (unsigned char c : shown) control = control || c < 32 || c == 127;
    fuzz::Require(shown.size() == received.size() && !control,
                  "a printable name holds a control character");
    IsCodeFileName(safe);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tw;
    auto& world = fuzz::World::get();
    world.reset();
    const std::string text(reinterpret_cast<const char*>(data), size);

    MailMessage message;
    message.loadFromText(text);
    for (const auto& header : message.headers) {
        fuzz::Require(!header.empty() && header.find_first_of("\r\n") == std::string::npos,
                      "a header line is empty or holds a line end");
    }
    const std::string folder = world.programFolder + "downloads";
    for (size_t i = 0; i < message.attachments.size(); ++i) {
        const auto& attachment = message.attachments[i];
        fuzz::Require(attachment.fileName.size() <= 255 || attachment.fileName == "original.eml",
                      "an attachment name longer than 255 characters");
        // A data line gives at most 63 bytes (characters it lacks count as zero), and takes
        // at least its length character and a line end.
        fuzz::Require(attachment.data.size() <= 32 * (text.size() + 1),
                      "an attachment larger than its lines can hold");
        CheckNameRules(attachment.fileName, i);
        if (i < 4) {
            const std::string safe = MakeSafeFileName(FileNameForSaving(attachment.fileName),
                                                      "att." + std::to_string(i));
            try {
                message.saveAttachment(i, folder, safe);
                fuzz::Require(
                    std::filesystem::file_size(folder + "/" + safe) == attachment.data.size(),
                    "a saved attachment has another size");
            } catch (const std::runtime_error&) {
                // A name the file system refuses (too long) is reported, not a fault.
            }
        }
    }
    // The same mail read from a file.
    world.put("mail.eml", text);
    MailMessage fromFile;
    fromFile.loadFromFile(world.programFolder + "mail.eml");
    fuzz::Require(fromFile.attachments.size() == message.attachments.size() &&
                      fromFile.headers == message.headers,
                  "the mail reads differently from a file");
    // Any text as a name, without the mail around it.
    CheckNameRules(text.substr(0, 300), 0);
    world.checkContained();
    return 0;
}
