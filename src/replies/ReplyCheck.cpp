#include "replies/ReplyCheck.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "platform/FileSystem.h"
#include "util/Error.h"
#include "util/NumberText.h"
#include "util/Text.h"

namespace tw::replies {

namespace {

constexpr size_t kMaxPageName = 100;

std::string WithoutEnd(std::string folder) {
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return folder;
}

// A name not taken in the replies folder by a page, an HTML part or a mail of that name.
std::string FreeName(const std::string& folder, const std::string& name) {
    auto taken = [&](const std::string& n) {
        std::string path = joinInFolder(folder, n);
        const size_t stem = path.size();
        for (const char* extension : {".txt", ".html", ".eml"}) {
            path.resize(stem);
            if (fileExists(path += extension)) return true;
        }
        return false;
    };
    if (!taken(name)) return name;
    for (int i = 2;; ++i) {
        const std::string candidate = Concat({name, " (", Decimal(i), ")"});
        if (!taken(candidate)) return candidate;
    }
}

void JoinLines(std::string& text, const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
        if (!text.empty()) text += "; ";
        text += l;
    }
}

}  // namespace

std::string ReplyPageName(const std::string& stamp, const std::string& requestOrSubject) {
    std::string_view what = requestOrSubject;
    if (const size_t scheme = what.find("://"); scheme != std::string::npos) {
        what.remove_prefix(scheme + 3);
    } else if (what.substr(0, 5) == "news:") {
        what.remove_prefix(5);
    }
    std::string safe;
    for (char c : what) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == ' ' || c == '(' ||
            c == ')' || c == ',' || c == '+' || c == '=' || c == '~') {
            safe += c;
        } else if (u >= 0x80) {
            safe += c;  // letters of the code page
        } else {
            safe += '_';
        }
        if (safe.size() >= kMaxPageName) break;
    }
    // Collapse runs of replacements and trim what Windows drops at the end of a name.
    std::string collapsed;
    for (char c : safe) {
        if (c == '_' && !collapsed.empty() && collapsed.back() == '_') continue;
        collapsed += c;
    }
    while (!collapsed.empty() &&
           (collapsed.back() == '.' || collapsed.back() == ' ' || collapsed.back() == '_')) {
        collapsed.pop_back();
    }
    while (!collapsed.empty() && (collapsed.front() == '_' || collapsed.front() == ' ')) {
        collapsed.erase(0, 1);
    }
    if (collapsed.empty()) collapsed = "reply";
    // The stamp comes first, so the name is never a device name ("CON", "NUL").
    return stamp.empty() ? "reply " + collapsed : stamp + " " + collapsed;
}

bool IsAnswered(const std::string& historyEntry, const std::vector<ReplyRecord>& records) {
    const std::string address = RequestOfHistoryEntry(historyEntry).address;
    return std::any_of(records.begin(), records.end(), [&address](const ReplyRecord& r) {
        return !r.request.empty() && r.request == address;
    });
}

ReplyCheckResult RunReplyCheck(const ReplyCheckSettings& settings, const ReplyCheckSteps& steps,
                               std::vector<ReplyRecord>& records,
                               const std::function<void(const std::string&)>& log) {
    ReplyCheckResult result;
    std::vector<SentRequest> requests;
    requests.reserve(settings.history.size());
    for (const std::string& entry : settings.history) {
        requests.push_back(RequestOfHistoryEntry(entry));
    }

    // The folders of each reply: its files are marked as from the request's address.
    mail::ReplyFolders folders = settings.folders;
    auto onReply = [&](const mail::FetchedReply& fetched) {
        const mail::ReplyHead head = steps.readHead(fetched.path);
        const RobotAddresses* robot = RobotOfSender(head.from, settings.robots);
        const int match =
            MatchReply(head, robot ? std::string_view(robot->robot) : std::string_view(), requests);
        ReplyRecord record;
        const std::string& request = record.request;
        if (match >= 0) record.request = requests[static_cast<size_t>(match)].address;
        const std::string pageName =
            FreeName(settings.folders.replies,
                     ReplyPageName(settings.stamp, request.empty() ? head.subject : request));

        // Raises when a folder cannot be written: the reply then stays unfetched.
        folders.origin = request;
        mail::ReplyReport report = steps.readReply(fetched.path, pageName, folders);
        // A reply may bring only so many files; the rest are taken away again.
        const size_t maxFiles = static_cast<size_t>(std::max(1, settings.maxFilesPerReply));
        if (report.files.size() > maxFiles) {
            const size_t over = report.files.size() - maxFiles;
            for (size_t i = maxFiles; i < report.files.size(); ++i) {
                deleteFile(report.files[i].path);
            }
            report.files.resize(maxFiles);
            report.problems.push_back(
                Concat({Decimal(over), " more files were not kept: a reply ", "brings at most ",
                        Decimal(maxFiles), " (MaxFilesPerReply)"}));
        }

        if (settings.dateOf) record.when = settings.dateOf(head.date);
        if (record.when.empty()) record.when = settings.when;
        record.robot = robot ? robot->robot : head.from;
        if (!report.pagePath.empty()) record.page = Concat({pageName, ".txt"});
        if (!report.htmlPath.empty()) record.html = Concat({pageName, ".html"});
        record.size = fileSize(fetched.path);
        for (const mail::ReplyFile& f : report.files) record.files.push_back(f.path);
        JoinLines(record.note, report.problems);
        JoinLines(record.note, report.waiting);
        record.piece = report.piece;

        record.mail = Concat({pageName, ".eml"});
        if (!replaceFile(fetched.path, joinInFolder(settings.folders.replies, record.mail))) {
            ThrowError({"Cannot move the reply into \"",
                                WithoutEnd(settings.folders.replies), "\": ", lastErrorText()});
        }

        records.insert(records.begin(), record);
        try {
            SaveRepliesFile(settings.repliesFile, records);
        } catch (...) {
            records.erase(records.begin());
            throw;
        }

        std::string notice = "Reply from ";
        notice += robot && !robot->title.empty() ? robot->title : record.robot;
        notice += ": ";
        if (!request.empty()) {
            notice += request;
        } else if (!report.piece.empty()) {
            notice += report.piece;
        } else {
            notice.append("\"").append(head.subject).append("\" (unmatched)");
        }
        log(Concat({notice, " saved as ", pageName}));
        for (const auto* notes : {&report.problems, &report.waiting}) {
            for (const std::string& n : *notes) log(Concat({"Reply ", pageName, ": ", n}));
        }
        result.notices.push_back(std::move(notice));
        result.added.push_back(std::move(record));
    };

    try {
        for (const std::string* folder : {&settings.folders.replies, &settings.folders.parts,
                                          &settings.folders.downloads, &settings.spool}) {
            const std::string path = WithoutEnd(*folder);
            if (!path.empty() && !createFolder(path)) {
                ThrowError({"Cannot create the folder \"", path, "\": ", lastErrorText()});
            }
        }
        steps.fetch(onReply);
    } catch (const mail::CheckStopped&) {
        result.stopped = true;
        log(Concat({"Checking for replies stopped by the user after ",
                    Decimal(result.added.size()),
                    result.added.size() == 1 ? " new reply" : " new replies"}));
    } catch (const std::exception& e) {
        result.failure = e.what();
        if (result.failure.empty()) result.failure = "unknown error";
        log(Concat({"Checking for replies failed: ", result.failure}));
    }

    try {
        result.stale = steps.staleSplitFiles(settings.folders, settings.partsDays);
    } catch (const std::exception& e) {
        result.stale.push_back(Concat({"Cannot look at the waiting parts: ", e.what()}));
    }
    for (const std::string& s : result.stale) log(Concat({"Split file still incomplete: ", s}));
    return result;
}

}  // namespace tw::replies
