// The wizard's last step: the pseudo message is read by a mail message object of its own, and
// each decoded file is saved into the "downloads" folder and reported.
#include <stdexcept>

#include "base/BaseState.h"
#include "base/Diagnostics.h"
#include "mail/MailMessage.h"
#include "platform/FileSystem.h"
#include "platform/Platform.h"
#include "platform/SafeNames.h"
#include "util/Error.h"
#include "util/NumberText.h"
#include "util/Text.h"
#include "uudecoder/Decode.h"
#include "uudecoder/UuText.h"

namespace tw {

void TfrmDecode::DecodePseudoMessage() {
    lblPart.setText("Processing File");
    const std::string pseudoFile = baseState.app.ProgramFolder + kPseudoMessageFile;
    std::string text;
    if (!fileExists(pseudoFile)) {
        ThrowError({"Cannot open file \"", pseudoFile, "\". The file does not exist."});
    }
    if (!readWholeFile(pseudoFile, text))
        ThrowError({"Cannot open file \"", pseudoFile, "\". ", lastErrorText()});
    // A message object of this step's own, not the main window's: the dialogs below let other
    // events run, and a request composed meanwhile fills and clears the main window's.
    MailMessage decoded;
    decoded.loadFromText(text);
    const std::vector<UuBlockSize> sizes = UuBlockSizes(text);
    text.clear();
    deleteFile(pseudoFile);
    CollectedLines.clear();

    if (decoded.attachments.empty()) {
        platform().messageDlg("Error decoding attachment", MsgDlgType::Error, mbOK, 0);
    }
    const std::string downloads = baseState.app.ProgramFolder + "downloads";
    for (size_t i = 0; i < decoded.attachments.size(); ++i) {
        // A name from the mail may not leave the folder nor name a device: such a file is
        // saved under a safe name, and the dialog says so.
        const std::string& received = decoded.attachments[i].fileName;
        const std::string name = FileNameForSaving(received);
        const std::string safe = MakeSafeFileName(name, Concat({"att.", Decimal(i)}));
        // A file of that name already in the folder stays: this one gets a number.
        const std::string saved = FreeFileName(downloads, safe);
        decoded.saveAttachment(i, downloads, saved);

        // The reader gives up on a block it cannot decode and keeps the whole text instead,
        // as "original.eml" after the blocks it read.
        const bool wholeText = i >= sizes.size();
        const size_t size = decoded.attachments[i].data.size();
        const bool damaged = !wholeText && sizes[i].damaged(size);
        const char* heading = "Decoded";
        MsgDlgType type = MsgDlgType::Information;
        if (wholeText) {
            heading = "Not decoded";
            type = MsgDlgType::Warning;
        } else if (damaged) {
            heading = "Damaged";
            type = MsgDlgType::Warning;
        }
        std::string message =
            Concat({heading, "\r\n\n", baseState.app.ProgramFolder, "downloads\\", saved});
        if (wholeText) {
            WriteLog({"Not decoded: a line holds a character outside UUencode; the text was "
                      "saved as ",
                      saved});
            message +=
                "\r\n\nA line of the encoded text holds a character that UUencode does "
                "not use, so the file could not be decoded. The whole text was saved "
                "under the name above.";
        } else if (damaged) {
            const size_t held = sizes[i].held < size ? sizes[i].held : size;
            const Decimal promised(sizes[i].promised);
            const Decimal holds(held);
            WriteLog({"Damaged: ", saved, ", ", promised, " bytes promised, ", holds, " held"});
            message.append("\r\n\nThe encoded lines promise ")
                .append(promised)
                .append(" bytes but hold only ")
                .append(holds)
                .append("; the rest was filled with zeros. Ask the sender for the file again.");
        }
        if (safe != name) {
            const std::string shown = PrintableName(received);
            WriteLog({"Decoded \"", shown, "\" as ", safe});
            message.append("\r\n\nThe name in the file, \"")
                .append(shown)
                .append("\", is not a safe file name; the file was saved under the name above.");
        }
        if (saved != safe) {
            WriteLog({"Decoded ", safe, " as ", saved, ": the name was taken"});
            message.append("\r\n\nA file named \"")
                .append(safe)
                .append("\" is already in the downloads folder; it was left as it is and this "
                        "file was saved under the name above.");
        }
        platform().messageDlg(message, type, mbOK, 0);
    }
}

}  // namespace tw
