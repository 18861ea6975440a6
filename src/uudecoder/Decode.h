// The UUDecoder wizard TfrmDecode: collects the parts of a UUencoded file one at a time from
// the clipboard, checks their part numbers, joins them, removes the lines that are no
// UUencoded data, and decodes the result into the "downloads" folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Controls.h"
#include "uudecoder/LineList.h"

namespace tw {

// The pseudo message file in the program folder, written just before it is read.
inline constexpr const char* kPseudoMessageFile = "uudecoder.tmp";

class TfrmDecode : public Form {
public:
    explicit TfrmDecode(Form& mainForm);

    StaticText UseYourOwnMailer{
        this, "UseYourOwnMailer",
        "Use this tool to unscramble UUencoded files received from \"Bymail\" servers. Tip: "
        "Many e-mail programs have their own tools"};
    StaticText lblPart{this, "lblPart"};
    StaticText lblInstruct{
        this, "lblInstruct",
        "Please place the part referenced above into the Windows Clipboard. In most e-mail "
        "prograns, the sequence  Right-click, Select All, Right-click, Copy will be needed."};
    Button btnHelp{this, "btnHelp", "&Help"};
    Button btnNext{this, "btnNext", "&Next >>"};
    Button btnCancel{this, "btnCancel", "&Cancel"};

    // The part asked for next, from 1.
    int32_t ExpectedPart = 1;
    // The text collected so far, as lines.
    LineList CollectedLines;

    void FormCreate();
    // "Part " and ExpectedPart on the step label; empties the clipboard and pauses 50 ms.
    void ShowExpectedPart();
    // Compares the part number in a mail subject with ExpectedPart and, when they differ,
    // asks the user; gives the answer (mrRetry abandons the step).
    int CheckPartNumber(const std::string& subject);
    void btnNextClick();
    void btnCancelClick();
    void btnHelpClick();
    // Removes from CollectedLines the lines that are no UUencoded data, logging each.
    void CleanJoinedLines();
    // Reads the pseudo message file, saves its files into the downloads folder and tells the
    // user (DecodePseudoMessage.cpp).
    void DecodePseudoMessage();

private:
    // What is kept of each part taken, to know the same text when it comes again.
    struct PartDigest {
        size_t hash;
        size_t size;
        size_t part;
    };

    void LayoutControls();
    // The number of an earlier part whose text this one repeats; 0 when it is new.
    size_t EarlierPartLike(const std::string& text) const;
    void RememberPart(const std::string& text);
    // The step's work on a copied part, and what ends each step however it went.
    void TakePart(std::string& text);
    void EndStep();
    // Saves CollectedLines, under the one-field header, as the pseudo message file; throws
    // when it cannot be written.
    void SavePseudoMessage() const;

    Form& mainForm_;
    std::vector<PartDigest> partDigests_;
};

// The part number that `opener` ... `terminator` encloses in a subject; 0 for none.
int32_t ReadPartNumber(const std::string& subject, std::string_view opener,
                       std::string_view terminator);

// The walk of CleanJoinedLines: from the last line back to the second, removing every line
// that is no UUencoded data and adding each to `removed` as the debug log shows it ("NU:" and
// the line), in the order it is met.
void CleanJoinedLines(LineList& lines, std::vector<std::string>& removed);

// Writes the pseudo message: the one-field header, an empty line, then every line ended by
// CR LF. False when the file could not be written whole.
bool WritePseudoMessage(const LineList& lines, const std::string& path);

// The main window's "UUDecoder" button: hides the main window, runs the wizard modally and
// shows the main window again when it closes.
void btnDecoderToolsClick(Form& mainForm);

}  // namespace tw
