// Replies from a folder of mail files that another mail program writes (.eml or .mime, one
// message each): each new file from a robot is copied into the spool; the folder itself is
// only read, never changed.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "mail/FetchSources.h"
#include "mail/MailHead.h"
#include "platform/Connection.h"
#include "util/Error.h"
#include "util/Text.h"

namespace tw::mail {

namespace {

constexpr std::size_t kHeadBytes = 256 * 1024;  // read of each file to find its sender
constexpr std::size_t kPiece = 64 * 1024;

class InFile {
public:
    explicit InFile(const std::string& path) : f_(std::fopen(path.c_str(), "rb")) {}
    ~InFile() {
        if (f_) std::fclose(f_);
    }
    InFile(const InFile&) = delete;
    InFile& operator=(const InFile&) = delete;
    bool open() const { return f_ != nullptr; }
    // Up to n bytes; an empty answer at the end. Throws when the read fails.
    std::string read(std::size_t n) {
        std::string bytes(n, '\0');
        const std::size_t got = std::fread(bytes.data(), 1, n, f_);
        if (got < n && std::ferror(f_)) ThrowError("read error");
        bytes.resize(got);
        return bytes;
    }

private:
    std::FILE* f_;
};

}  // namespace

int FetchFolder(const FetchJob& job) {
    const FetchSettings& s = job.settings;
    if (s.folder.empty()) ThrowNetError("No folder of mail files is set for replies");
    std::vector<std::string> all;
    if (!listFiles(s.folder, all))
        ThrowNetError(
            Concat({"The mail folder ", s.folder, " cannot be read: ", lastErrorText()}));
    std::vector<std::string> names;
    for (const auto& name : all) {
        const std::size_t dot = name.rfind('.');
        const std::string_view ext =
            dot == std::string::npos ? std::string_view() : std::string_view(name).substr(dot);
        if (!EqualNoCase(ext, ".eml") && !EqualNoCase(ext, ".mime")) continue;
        if (job.fetched.contains(Concat({"file:", name}))) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());

    const double oldest = OldestArrival(s.replyDays);
    int count = 0;
    for (const auto& name : names) {
        const std::string key = Concat({"file:", name});
        const std::string source = joinInFolder(s.folder, name);
        InFile in(source);
        if (!in.open()) {
            if (job.log)
                job.log(Concat({"--- ", name, " cannot be opened; tried again next time"}));
            continue;
        }
        try {
            const std::string head = in.read(kHeadBytes);
            const MailHeadFacts facts = ReadMailHead(head);
            if (!IsRobotAddress(facts.from, s.fromAddresses)) continue;
            if (facts.arrived && *facts.arrived < oldest) continue;
            const std::string messageId = MessageIdOf(head);
            if (job.fetched.containsMessageId(messageId)) {
                if (job.log) job.log(Concat({"--- ", name, " was read before as ", messageId}));
                job.fetched.add(key, messageId);
                continue;
            }
            SpoolFile copy(job.spool, Concat({"file-", name}));
            std::uint64_t size = head.size();
            bool tooLarge = size > s.maxReplyBytes;
            if (!tooLarge) copy.write(head);
            for (std::string piece = in.read(kPiece); !piece.empty() && !tooLarge;
                 piece = in.read(kPiece)) {
                size += piece.size();
                tooLarge = size > s.maxReplyBytes;
                if (!tooLarge) copy.write(piece);
            }
            if (tooLarge) {
                job.problem(Concat({"The reply ", name, " is more than MaxReplyKB (",
                                    SizeText(s.maxReplyBytes), "); it is not read"}));
                continue;
            }
            const std::string path = copy.commit();
            if (job.log) job.log(Concat({"--- Read ", name}));
            job.deliver(key, path, messageId);
            ++count;
        } catch (const Error& e) {
            if (std::string_view(e.what()) != "read error") throw;
            if (job.log) job.log(Concat({"--- ", name, " cannot be read; tried again next time"}));
        }
    }
    return count;
}

}  // namespace tw::mail
