#include "mail/ReplyReader.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

#include "mail/Decoders.h"
#include "mail/MailHead.h"
#include "mail/MimeReader.h"
#include "mail/PartJoiner.h"
#include "platform/FileSystem.h"
#include "platform/Platform.h"
#include "platform/SafeNames.h"
#include "util/Error.h"
#include "util/Text.h"

namespace tw::mail {

namespace {

constexpr std::size_t kFirstLinesSize = 4096;
// Names longer than this are shortened, keeping their extension.
constexpr std::size_t kMaxNameLength = 120;

std::string Shown(const std::string& name) {
    return PrintableName(name.substr(0, 80));
}

// A file received as `received` and saved as `saved`: named in the report when the two
// differ.
void NoteSafeName(ReplyReport& report, const std::string& received, const std::string& saved) {
    if (FileNameForSaving(received) != saved)
        report.problems.push_back(
            Concat({"The name \"", Shown(received),
                    "\" is not a safe file name; the file was saved as \"", saved, "\""}));
}

// A received name made safe for a folder, as the UUDecoder wizard makes its names.
std::string SafeName(const std::string& received, const std::string& fallback) {
    std::string name = FileNameForSaving(received);
    if (name.size() > kMaxNameLength) {
        const std::size_t dot = name.rfind('.');
        const std::string extension =
            dot != std::string::npos && name.size() - dot <= 16 ? name.substr(dot) : "";
        name.resize(kMaxNameLength - extension.size());
        name.append(extension);
    }
    return MakeSafeFileName(name, fallback);
}

// A file written under a temporary name and given its own name only when whole, so that
// nothing half-written ever carries a real name. Removed when dropped unfinished.
class OutputFile {
public:
    // `name` is already safe; with `replace` the file takes exactly that name, otherwise the
    // first free one ("name (2).ext").
    OutputFile(std::string folder, std::string name, bool replace = false)
        : folder_(std::move(folder)), name_(std::move(name)), replace_(replace) {
        temp_ = joinInFolder(folder_, FreeFileName(folder_, Concat({name_, ".partial"})));
        writer_ = std::make_unique<FileWriter>(temp_);
    }
    ~OutputFile() {
        if (writer_) {
            writer_->close();
            deleteFile(temp_);
        }
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::string_view bytes) {
        writer_->write(bytes);
        size_ += bytes.size();
    }
    std::uint64_t size() const { return size_; }
    const std::string& name() const { return name_; }

    // The file is given the Mark of the Web with `referrer` before it takes its name; a mark
    // that cannot be written goes into `problems`.
    void markFromInternet(const std::string& referrer, std::vector<std::string>& problems) {
        referrer_ = referrer;
        problems_ = &problems;
    }

    // Closes the file and gives it its name; its path. Throws when it could not be written.
    std::string commit() {
        const bool written = writer_->close();
        writer_.reset();
        std::string why = lastErrorText();
        if (written && problems_ && !tw::markFromInternet(temp_, referrer_))
            problems_->push_back(
                Concat({"The file \"", name_,
                        "\" could not be marked as one from the Internet: ", lastErrorText()}));
        if (written) {
            const std::string path =
                joinInFolder(folder_, replace_ ? name_ : FreeFileName(folder_, name_));
            if (replaceFile(temp_, path)) return path;
            why = lastErrorText();
        }
        deleteFile(temp_);
        ThrowError(Concat({"Cannot write \"", joinInFolder(folder_, name_), "\": ", why}));
    }

private:
    std::string folder_, name_, temp_, referrer_;
    std::vector<std::string>* problems_ = nullptr;
    bool replace_;
    std::unique_ptr<FileWriter> writer_;
    std::uint64_t size_ = 0;
};

// UUencoded files found in text, each written into the downloads folder.
class UuFiles : public UuScanner::Sink {
public:
    UuFiles(const ReplyFolders& folders, ReplyReport& report)
        : folders_(folders), report_(report) {}

    void begin(const std::string& name) override {
        received_ = name;
        file_ = std::make_unique<OutputFile>(
            folders_.downloads,
            SafeName(name, Concat({"file", std::to_string(report_.files.size() + 1)})));
        file_->markFromInternet(folders_.origin, report_.problems);
        file_name_ = file_->name();
    }
    void data(std::string_view bytes) override {
        if (file_) file_->write(bytes);
    }
    void end(bool complete) override {
        if (!file_) return;
        const std::uint64_t size = file_->size();
        const std::string path = file_->commit();
        file_.reset();
        report_.files.push_back({path, size});
        if (!complete)
            report_.problems.push_back(Concat({"The UUencoded file \"", Shown(received_),
                                               "\" has no end line; what came of it was saved"}));
        NoteSafeName(report_, received_, file_name_);
    }

private:
    const ReplyFolders& folders_;
    ReplyReport& report_;
    std::unique_ptr<OutputFile> file_;
    std::string received_, file_name_;
};

// The reply's parts, each sent where it belongs.
class ReplyWriter : public MimeHandler {
public:
    // Without folders only the head and the first lines of the text are gathered and nothing
    // is written; `joined` reads a message joined from message/partial pieces.
    ReplyWriter(const ReplyFolders* folders, std::string pageName, ReplyReport* report,
                ReplyHead* head, bool joined = false)
        : folders_(folders),
          pageName_(std::move(pageName)),
          report_(report),
          head_(head),
          joined_(joined) {
        if (folders_) {
            uuFiles_ = std::make_unique<UuFiles>(*folders_, *report_);
            scanner_ = std::make_unique<UuScanner>(*uuFiles_);
        }
    }

    void message(const MimeHeaders& headers) override {
        const std::string subject =
            DecodeEncodedWords(headers.get("Subject"), platform().ansiCodePage());
        from_ = FromAddress(headers.get("From"));
        if (head_) {
            head_->from = from_;
            head_->subject = subject;
            head_->date = headers.get("Date");
        }
        if (!folders_ || joined_) return;
        const SubjectPart part = ReadSubjectPart(subject);
        // "(1/1)" is a whole file; a number beyond the count is refused by the store.
        if (part.number > 0 && part.total > 0 && !(part.number == 1 && part.total == 1)) {
            split_ = Piece{"uu", Concat({from_, "\n", part.rest}), part.rest.substr(0, 120),
                           part.number, part.total};
            if (split_->name.empty()) split_->name = "split file";
        }
    }

    void partStart(const ContentInfo& info, const MimeHeaders&) override {
        route_ = Route::Discard;
        if (!folders_) {
            if (!textSeen_ && info.is("text", "plain") && !info.attachment &&
                info.fileName.empty()) {
                textSeen_ = true;
                route_ = Route::FirstLines;
            }
            return;
        }
        if (info.is("message", "partial")) {
            partialSeen_ = true;
            startPartial(info);
            return;
        }
        const bool named = info.attachment || !info.fileName.empty();
        if (info.is("text", "plain") && !named) {
            if (split_ && !splitStarted_ && !partialSeen_) {
                splitStarted_ = true;
                startPiece(*split_);
                return;
            }
            scanning_ = true;
            if (!page_ && !pageCommitted_) {
                page_ =
                    std::make_unique<OutputFile>(folders_->replies, Concat({pageName_, ".txt"}));
            } else if (page_) {
                page_->write("\r\n");
            }
            if (page_) {
                route_ = Route::Page;
                return;
            }
            // The page was written before (a joined message's text): this text becomes a file.
        }
        if (info.is("text", "html") && !named && !html_ && report_->htmlPath.empty()) {
            html_ = std::make_unique<OutputFile>(folders_->replies, Concat({pageName_, ".html"}));
            route_ = Route::Html;
            return;
        }
        const char* extension = ".bin";
        if (info.type == "text")
            extension = info.subtype == "html" ? ".html" : ".txt";
        else if (info.is("message", "rfc822"))
            extension = ".eml";
        const std::string fallback =
            Concat({"attachment", std::to_string(report_->files.size() + 1), extension});
        received_ = info.fileName;
        file_ =
            std::make_unique<OutputFile>(folders_->downloads, SafeName(info.fileName, fallback));
        file_->markFromInternet(folders_->origin, report_->problems);
        route_ = Route::File;
    }

    void partData(std::string_view bytes) override {
        switch (route_) {
            case Route::Discard:
                break;
            case Route::FirstLines:
                if (head_->firstLines.size() < kFirstLinesSize)
                    head_->firstLines.append(
                        bytes.substr(0, kFirstLinesSize - head_->firstLines.size()));
                break;
            case Route::Page:
                page_->write(bytes);
                break;
            case Route::Html:
                html_->write(bytes);
                break;
            case Route::File:
                file_->write(bytes);
                break;
            case Route::Piece:
                piece_->write(bytes);
                break;
        }
        if (scanning_) scanner_->feed(bytes);
    }

    void partEnd() override {
        if (scanning_) {
            scanner_->finish();
            scanning_ = false;
            if (scanner_->skippedLines() > skippedReported_) {
                report_->problems.push_back(
                    Concat({std::to_string(scanner_->skippedLines() - skippedReported_),
                            " lines inside UUencoded files were no data and were passed over"}));
                skippedReported_ = scanner_->skippedLines();
            }
        }
        switch (route_) {
            case Route::FirstLines: {
                // Whole lines only, when the cut fell inside one.
                std::string& lines = head_->firstLines;
                if (lines.size() >= kFirstLinesSize) {
                    const std::size_t last = lines.rfind("\r\n");
                    if (last != std::string::npos) lines.resize(last);
                }
                done_ = true;
                break;
            }
            case Route::File: {
                const std::uint64_t size = file_->size();
                const std::string safe = file_->name();
                report_->files.push_back({file_->commit(), size});
                file_.reset();
                if (!received_.empty()) NoteSafeName(*report_, received_, safe);
                break;
            }
            case Route::Piece:
                endPiece();
                break;
            default:
                break;
        }
        route_ = Route::Discard;
    }

    void problem(std::string_view what) override {
        if (report_) report_->problems.emplace_back(what);
    }

    bool done() const override { return done_; }

    // After the mail: the page and HTML part get their names.
    void finish() {
        if (page_) {
            report_->pagePath = page_->commit();
            page_.reset();
            pageCommitted_ = true;
        }
        if (html_) {
            report_->htmlPath = html_->commit();
            html_.reset();
        }
        if (split_ && !splitStarted_ && !partialSeen_)
            report_->problems.push_back(
                Concat({"The part of \"", Shown(split_->name), "\" holds no text to join"}));
    }

    void setPageTaken(bool taken) { pageCommitted_ = taken; }

private:
    enum class Route { Discard, FirstLines, Page, Html, File, Piece };

    void startPartial(const ContentInfo& info) {
        if (joined_) {
            report_->problems.push_back(
                "A joined message is itself a part of another; it was not joined again");
            return;
        }
        if (info.partialId.empty() || info.partNumber < 0) {
            report_->problems.push_back("A message/partial without its id or number was not used");
            return;
        }
        // A set is the sender's own, as a UU split set is: a piece with the same id from
        // anyone else starts a set of its own and never takes the place of a genuine one.
        std::string name = info.partialId.substr(0, 120);
        startPiece(Piece{"partial", Concat({from_, "\n", info.partialId}), name, info.partNumber,
                         info.partTotal > 0 ? info.partTotal : 0});
    }

    void startPiece(const Piece& piece) {
        PartStore store(folders_->parts);
        const std::string refusal = store.refusal(piece);
        if (!refusal.empty()) {
            report_->problems.push_back(refusal);
            return;
        }
        pieceInfo_ = piece;
        if (report_->piece.empty()) {
            const bool total = piece.total > 0;
            report_->piece = Concat({"part ", std::to_string(piece.number), total ? " of " : "",
                                     total ? std::to_string(piece.total) : std::string(), " of ",
                                     Shown(piece.name)});
        }
        if (store.has(piece)) {
            // A part that came before is used once: this copy is passed over.
            route_ = Route::Discard;
            report_->waiting.push_back(PartStore::waitingLine(store.note(piece, platform().now())));
            return;
        }
        piece_ = std::make_unique<OutputFile>(
            folders_->parts,
            Concat({PartStore::key(piece), ".", std::to_string(piece.number), ".piece"}), true);
        route_ = Route::Piece;
    }

    void endPiece() {
        piece_->commit();
        piece_.reset();
        PartStore store(folders_->parts);
        const PieceSet set = store.note(pieceInfo_, platform().now());
        const std::vector<std::string> pieces = store.wholeSet(pieceInfo_);
        if (pieces.empty()) {
            report_->waiting.push_back(PartStore::waitingLine(set));
            return;
        }
        if (pieceInfo_.kind == "uu")
            joinUu(store, pieces);
        else
            joinPartial(store, pieces);
    }

    void joinUu(PartStore& store, const std::vector<std::string>& pieces) {
        UuFiles files(*folders_, *report_);
        UuScanner scanner(files);
        for (const std::string& path : pieces) {
            LineInput input(path);
            if (!input.ok()) ThrowError(Concat({"Cannot read \"", path, "\""}));
            LineInput::Segment s;
            std::string line;
            while (input.next(s)) {
                if (s.lineStart && s.lineEnd) {
                    scanner.line(s.text);
                } else {
                    if (s.lineStart) line.clear();
                    if (line.size() < 1024) line.append(s.text.substr(0, 1024));
                    if (s.lineEnd) scanner.line(line);
                }
            }
        }
        scanner.finish();
        if (scanner.files() == 0) {
            report_->problems.push_back(Concat(
                {"The ", std::to_string(pieces.size()), " parts of \"", Shown(pieceInfo_.name),
                 "\" hold no UUencoded file; they are kept in the parts folder"}));
            return;
        }
        store.remove(pieceInfo_);
    }

    void joinPartial(PartStore& store, const std::vector<std::string>& pieces) {
        // The pieces' texts, one after another, are the whole message (RFC 2046 5.2.2).
        const std::string joinedName = Concat({PartStore::key(pieceInfo_), ".joined"});
        std::string joinedPath;
        {
            OutputFile joined(folders_->parts, joinedName, true);
            std::string buffer(64 * 1024, '\0');
            for (const std::string& path : pieces) {
                std::FILE* f = std::fopen(path.c_str(), "rb");
                if (!f) ThrowError(Concat({"Cannot read \"", path, "\""}));
                for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0;)
                    joined.write(std::string_view(buffer.data(), got));
                std::fclose(f);
            }
            joinedPath = joined.commit();
        }
        try {
            LineInput input(joinedPath);
            if (!input.ok()) ThrowError(Concat({"Cannot read \"", joinedPath, "\""}));
            ReplyWriter inner(folders_, pageName_, report_, nullptr, true);
            inner.setPageTaken(page_ != nullptr || pageCommitted_);
            ReadMime(input, inner, platform().ansiCodePage());
            inner.finish();
        } catch (...) {
            deleteFile(joinedPath);
            throw;
        }
        deleteFile(joinedPath);
        store.remove(pieceInfo_);
    }

    const ReplyFolders* folders_;
    std::string pageName_;
    ReplyReport* report_;
    ReplyHead* head_;
    bool joined_;
    std::string from_;
    Route route_ = Route::Discard;
    bool textSeen_ = false, done_ = false, scanning_ = false, pageCommitted_ = false;
    std::unique_ptr<OutputFile> page_, html_, file_, piece_;
    std::string received_;
    std::unique_ptr<UuFiles> uuFiles_;
    std::unique_ptr<UuScanner> scanner_;
    std::size_t skippedReported_ = 0;
    std::optional<Piece> split_;
    bool splitStarted_ = false, partialSeen_ = false;
    Piece pieceInfo_;
};

}  // namespace

ReplyHead ReadReplyHead(const std::string& emlPath) {
    ReplyHead head;
    LineInput input(emlPath);
    if (!input.ok()) return head;
    ReplyWriter writer(nullptr, {}, nullptr, &head);
    ReadMime(input, writer, platform().ansiCodePage());
    return head;
}

ReplyReport ReadReply(const std::string& emlPath, const std::string& pageName,
                      const ReplyFolders& folders) {
    ReplyReport report;
    LineInput input(emlPath);
    if (!input.ok()) {
        report.problems.push_back(
            Concat({"The mail file \"", emlPath, "\" cannot be read: ", lastErrorText()}));
        return report;
    }
    for (const std::string* folder : {&folders.replies, &folders.parts, &folders.downloads}) {
        if (!createFolder(*folder))
            ThrowError(Concat({"Cannot create the folder \"", *folder, "\": ", lastErrorText()}));
    }
    ReplyWriter writer(&folders, pageName, &report, nullptr);
    ReadMime(input, writer, platform().ansiCodePage());
    writer.finish();
    return report;
}

std::vector<std::string> StaleSplitFiles(const ReplyFolders& folders, int maxAgeDays) {
    std::vector<std::string> lines;
    const double now = platform().now();
    for (const PieceSet& set : PartStore(folders.parts).sets()) {
        if (now - set.first <= maxAgeDays) continue;
        lines.push_back(
            Concat({PartStore::waitingLine(set), " since ", platform().formatShortDate(set.first),
                    " ", platform().formatLongTime(set.first)}));
    }
    return lines;
}

}  // namespace tw::mail
