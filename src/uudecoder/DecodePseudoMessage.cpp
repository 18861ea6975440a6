// The wizard's last step: the pseudo message is read by the mail message object, and each
// decoded file is saved into the "downloads" folder and reported.
#include "app/Diagnostics.h"
#include "app/Globals.h"
#include "app/props.h"
#include "platform/FileSystem.h"
#include "platform/Platform.h"
#include "uudecoder/Decode.h"
#include "uudecoder/SafeNames.h"

namespace tw {

void TfrmDecode::DecodePseudoMessage() {
    lblPart.setText("Processing File");
    MailMessage& message = mainForm_.msMessage1;
    message.clear();
    const std::string pseudoFile = ProgramFolder + kPseudoMessageFile;
    message.loadFromFile(pseudoFile);
    deleteFile(pseudoFile);
    CollectedLines.clear();

    if (message.attachments.empty()) {
        platform().messageDlg("Error decoding attachment", MsgDlgType::Error, mbOK, 0);
    }
    for (size_t i = 0; i < message.attachments.size(); ++i) {
        // A name from the mail may not leave the folder nor name a device: such a file is
        // saved under a safe name, and the dialog says so.
        const std::string& received = message.attachments[i].fileName;
        const std::string name = FileNameForSaving(received);
        const std::string safe = MakeSafeFileName(name, "att." + std::to_string(i));
        message.saveAttachment(i, ProgramFolder + "downloads", safe);
        std::string text = "Decoded\r\n\n" + ProgramFolder + "downloads\\" + safe;
        if (safe != name) {
            WriteLog("Decoded \"" + PrintableName(received) + "\" as " + safe);
            text += "\r\n\nThe name in the file, \"" + PrintableName(received) +
                    "\", is not a safe file name; the file was saved under the name above.";
        }
        platform().messageDlg(text, MsgDlgType::Information, mbOK, 0);
    }
    message.clear();
}

}  // namespace tw
