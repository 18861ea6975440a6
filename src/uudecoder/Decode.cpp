#include "uudecoder/Decode.h"

#include <algorithm>
#include <stdexcept>

#include "base/BaseState.h"
#include "base/Diagnostics.h"
#include "base/placefrm.h"
#include "platform/FileSystem.h"
#include "platform/Platform.h"
#include "platform/SystemCalls.h"
#include "util/Error.h"
#include "util/NumberText.h"
#include "util/ParseField.h"
#include "util/StrToIntOrZero.h"
#include "util/Text.h"
#include "util/replace.h"
#include "uudecoder/UuText.h"

namespace tw {

namespace {

constexpr int kHelpTopic = 21;
constexpr int kPartNumberHelpTopic = 9005;
// A data line of 45 bytes: "M" and 60 characters.
constexpr size_t kFullLineLength = 61;

bool StartsWithNoCase(std::string_view text, size_t at, std::string_view prefix) {
    return at <= text.size() && tw::StartsWithNoCase(text.substr(at), prefix);
}

// Start of the first line that begins with "begin " in any case; npos when none does.
size_t FindBeginLine(const std::string& text) {
    size_t at = 0;
    for (;;) {
        if (StartsWithNoCase(text, at, "begin ")) return at;
        const size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) return std::string::npos;
        at = end + 1;
        if (text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
    }
}

// A first part that also holds the end of the file: a grave accent or a blank directly
// followed by CR LF and "end", letter case ignored.
bool FirstPartHoldsEnd(const std::string& text) {
    for (size_t at = text.find("\r\n", 1); at != std::string::npos;
         at = text.find("\r\n", at + 1)) {
        const char before = text[at - 1];
        if ((before == '`' || before == ' ') && StartsWithNoCase(text, at + 2, "end")) return true;
    }
    return false;
}

// A later part that holds the end of the file: a line of one grave accent or one blank, then
// a line starting "end", exactly.
bool LaterPartHoldsEnd(const std::string& text) {
    // The zero-length line may open the part, when the one before ended with the last data
    // line.
    for (const char* lines : {"\r\n`\r\nend", "\r\n \r\nend"}) {
        if (text.find(lines) != std::string::npos || text.compare(0, 6, lines + 2) == 0)
            return true;
    }
    return false;
}

// A text of blanks and control characters at most: trimmed as a part is, nothing is left.
bool HoldsNothing(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

bool IsZeroLengthLine(std::string_view line) {
    return line.size() == 1 && (line[0] == '`' || line[0] == ' ');
}

bool IsDataLine(std::string_view line) {
    return (line.size() == kFullLineLength && line[0] == 'M') || line.starts_with("end") ||
           line.starts_with("begin ") || IsZeroLengthLine(line);
}

void Warning(std::initializer_list<std::string_view> pieces) {
    platform().messageDlg(Concat(pieces), MsgDlgType::Warning, mbOK, 0);
}

}  // namespace

int32_t ReadPartNumber(const std::string& subject, std::string_view opener,
                       std::string_view terminator) {
    if (opener.empty()) return 0;
    const size_t open = subject.find(opener);
    if (open == std::string::npos) return 0;
    const size_t from = open + opener.size();
    if (terminator.empty()) return 0;
    const size_t close = subject.find(terminator, from);
    if (close == std::string::npos) return 0;
    return StrToIntOrZero(subject.substr(from, close - from));
}

void CleanJoinedLines(LineList& lines, std::vector<std::string>& removed) {
    const size_t n = lines.size();
    if (n < 2) return;
    // A full data line that lost its trailing blanks (the trim of a pasted part takes them
    // from its last line) is no longer 61 characters long: when it follows the begin line or
    // another full data line, its blanks are put back, as the reader would read them, and it
    // stays.
    for (size_t i = 1; i < n; ++i) {
        const std::string_view line = lines[i];
        const std::string_view before = lines[i - 1];
        if (!line.empty() && line.size() < kFullLineLength && line[0] == 'M' &&
            IsUuDataLine(line) &&
            ((before.size() == kFullLineLength && before[0] == 'M') ||
             StartsWithNoCase(before, 0, "begin "))) {
            std::string padded(line);
            padded.resize(kFullLineLength, ' ');
            lines.set(i, std::move(padded));
        }
    }
    std::vector<bool> keep(n, true);
    // The line that follows at the moment of the walk: the nearest one further down that
    // survived.
    size_t following = std::string::npos;
    for (size_t i = n - 1; i >= 1; --i) {
        const std::string_view line = lines[i];
        if (IsDataLine(line) ||
            (following != std::string::npos && IsZeroLengthLine(lines[following]))) {
            following = i;
        } else {
            removed.push_back(Concat({"NU:", line}));
            keep[i] = false;
        }
    }
    lines.keepIf(keep);
}

TfrmDecode::TfrmDecode(Form& mainForm)
    : Form("TfrmDecode", "frmDecode", "Tarnwick - UUDecoder"), mainForm_(mainForm) {
    topmostStyle = true;
    dialogBorder = true;
    minimizeBox = false;
    helpContext = kHelpTopic;

    UseYourOwnMailer.centered = true;
    UseYourOwnMailer.wordWrap = true;
    lblPart.centered = true;
    lblPart.fontBold = true;
    lblPart.fontSize = 14;
    lblInstruct.centered = true;
    lblInstruct.wordWrap = true;
    btnNext.setDefault(true);
    btnCancel.cancel = true;
    LayoutControls();

    // Events run as the message loop runs them: an error goes to the application-wide report.
    auto handler = [this](void (TfrmDecode::*method)()) {
        return [this, method] { runEvent(className(), [this, method] { (this->*method)(); }); };
    };
    btnNext.onClick = handler(&TfrmDecode::btnNextClick);
    btnCancel.onClick = handler(&TfrmDecode::btnCancelClick);
    btnHelp.onClick = handler(&TfrmDecode::btnHelpClick);
    onShow = [this] { PlaceForm(*this, 0.5, 0.5); };

    runEvent(className(), [this] { FormCreate(); });
    btnNext.setFocus();
}

void TfrmDecode::LayoutControls() {
    clientWidth = 360;
    clientHeight = 232;
    UseYourOwnMailer.setBounds(12, 10, 336, 44);
    lblPart.setBounds(12, 62, 336, 30);
    lblInstruct.setBounds(12, 100, 336, 72);
    btnHelp.setBounds(12, 192, 84, 25);
    btnNext.setBounds(168, 192, 84, 25);
    btnCancel.setBounds(264, 192, 84, 25);
}

void TfrmDecode::FormCreate() {
    deleteFile(baseState.app.ProgramFolder + kPseudoMessageFile);
    ExpectedPart = 1;
    CollectedLines.clear();
    partDigests_.clear();
    ShowExpectedPart();
}

void TfrmDecode::ShowExpectedPart() {
    lblPart.setText(Concat({"Part ", Decimal(ExpectedPart)}));
    platform().emptyClipboard();
    PauseMilliseconds(50);
}

int TfrmDecode::CheckPartNumber(const std::string& subject) {
    int32_t number = 0;
    const char* const patterns[][2] = {{"(", "/"}, {"(part ", " of "}, {"[", " of "}};
    for (const auto& pattern : patterns) {
        const int32_t found = ReadPartNumber(subject, pattern[0], pattern[1]);
        if (found > 0) number = found;
    }
    if (number == 0 || number == ExpectedPart) return mrOk;
    return platform().messageDlg(
        Concat({"Expecting part ", Decimal(ExpectedPart), " but found:\r\n\n", subject,
                "\r\n\nThis is probably incorrect"}),
        MsgDlgType::Warning, mbRetry | mbIgnore | mbHelp, kPartNumberHelpTopic);
}

size_t TfrmDecode::EarlierPartLike(const std::string& text) const {
    if (text.empty()) return 0;
    const PartDigest digest{std::hash<std::string>{}(text), text.size(), 0};
    for (const auto& earlier : partDigests_) {
        if (earlier.hash == digest.hash && earlier.size == digest.size) return earlier.part;
    }
    return 0;
}

void TfrmDecode::RememberPart(const std::string& text) {
    if (!text.empty())
        partDigests_.push_back(
            {std::hash<std::string>{}(text), text.size(), static_cast<size_t>(ExpectedPart)});
}

void TfrmDecode::btnNextClick() {
    // Mail programs copy LF or CR CR LF line ends: every test below reads CR LF.
    std::string text = NormalisePastedPart(platform().clipboardText());
    if (HoldsNothing(text)) {
        // Nothing was copied, or the read found no text: taken as a part it would spoil the
        // file without a word. The step counts nothing and keeps what it has.
        Warning({"The clipboard is empty. Copy part ", Decimal(ExpectedPart),
                 " of the mail and press Next."});
        return;
    }
    if (CheckPartNumber(ParseField("Subject: ", text)) == mrRetry) return;
    try {
        TakePart(text);
    } catch (...) {
        EndStep();
        throw;
    }
    EndStep();
}

void TfrmDecode::EndStep() {
    deleteFile(baseState.app.ProgramFolder + kPseudoMessageFile);
    ShowExpectedPart();
}

void TfrmDecode::TakePart(std::string& text) {
    if (const size_t earlier = EarlierPartLike(text); earlier != 0) {
        // A subject without a number lets the same mail be copied twice; joined twice it
        // would spoil the file.
        Warning({"This is the text of part ", Decimal(earlier), " again.\r\n\nPlease place part ",
                 Decimal(ExpectedPart), " into the Windows Clipboard and press Next."});
    } else if (ExpectedPart <= 1) {
        if (FindBeginLine(text) == std::string::npos) {
            platform().messageDlg("Bad first part", MsgDlgType::Error, mbCancel, 0);
        } else {
            const bool last = FirstPartHoldsEnd(text);
            RememberPart(text);
            std::string replaced = ReplaceAll("begin 0600 ", text, "begin 600 ");
            const size_t begin = FindBeginLine(replaced);
            CollectedLines.clear();
            CollectedLines.appendTrimmed(std::move(replaced), begin);
            if (last) {
                // A file in one part is decoded as it came, without cleaning.
                SavePseudoMessage();
                DecodePseudoMessage();
                close();
            } else {
                ExpectedPart = 2;
            }
        }
    } else {
        const bool last = LaterPartHoldsEnd(text);
        RememberPart(text);
        CollectedLines.appendTrimmed(std::move(text));
        if (!last) {
            ++ExpectedPart;
            platform().beep();
        } else {
            lblPart.setText("Joining and cleaning up parts");
            CleanJoinedLines();
            SavePseudoMessage();
            DecodePseudoMessage();
            close();
        }
    }
}

void TfrmDecode::CleanJoinedLines() {
    // Every removed line goes to the debug log, all in one write: a file in many parts loses
    // thousands of header lines here.
    std::vector<std::string> removed;
    tw::CleanJoinedLines(CollectedLines, removed);
    WriteLogLines(removed);
}

void TfrmDecode::SavePseudoMessage() const {
    const std::string path = baseState.app.ProgramFolder + kPseudoMessageFile;
    if (!WritePseudoMessage(CollectedLines, path))
        ThrowError({"Cannot create file \"", path, "\". ", lastErrorText()});
}

bool WritePseudoMessage(const LineList& lines, const std::string& path) {
    // Line by line through the writer's buffer: a file of many parts is never held a second
    // time in memory.
    FileWriter out(path);
    out.write("PseudoHeader: x\r\n\r\n");
    for (size_t i = 0; i < lines.size(); ++i) {
        out.write(lines[i]);
        out.write("\r\n");
    }
    return out.close();
}

void TfrmDecode::btnCancelClick() {
    close();
}

void TfrmDecode::btnHelpClick() {
    platform().helpContext(kHelpTopic);
}

void btnDecoderToolsClick(Form& mainForm) {
    mainForm.hide();
    try {
        TfrmDecode wizard(mainForm);
        platform().showModal(wizard);
    } catch (...) {
        mainForm.show();
        throw;
    }
    mainForm.show();
}

}  // namespace tw
