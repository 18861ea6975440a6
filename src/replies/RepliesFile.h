// Replies.Dat: the replies kept in the folder "replies", newest first, one line each with
// tab-separated fields. It holds the link from a reply to the request it answers, so that
// History.Dat keeps its own line layout. Written whole and put in place in one step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tw::replies {

struct ReplyRecord {
    // Copied and moved through one table of its texts (RepliesFile.cpp), not by inline copies
    // of each: a text added here goes in that table.
    ReplyRecord();
    ReplyRecord(const ReplyRecord& other);
    ReplyRecord(ReplyRecord&& other) noexcept;
    ReplyRecord& operator=(const ReplyRecord& other);
    ReplyRecord& operator=(ReplyRecord&& other) noexcept;
    ~ReplyRecord();

    std::string when;      // when it arrived, in the user's date and time formats
    std::string robot;     // the robot that sent it (its section name), or the sender
    std::string request;   // the address it answers; empty when it matched no request
    std::string page;      // the page's file name in the replies folder (.txt), or empty
    std::string html;      // the HTML part's file name beside it, or empty
    std::string mail;      // the original mail's file name beside it (.eml)
    std::uint64_t size = 0;          // the mail's size in bytes
    std::vector<std::string> files;  // files decoded into downloads (full paths)
    std::string note;      // what was wrong with the mail or is still waiting, or empty
    std::string piece;     // "part 2 of 3 of chart.bin" for a piece of a split file, or empty
};

// One line of the file (without its end); tabs and line ends inside fields become blanks.
std::string FormatReplyRecord(const ReplyRecord& record);
// The record of a line; false for a line that is no record (too few fields, bad size).
bool ParseReplyRecord(const std::string& line, ReplyRecord& record);

struct RepliesFileContents {
    std::vector<ReplyRecord> records;
    std::vector<std::string> badLines;  // "line <n>: <text>" of each line that was skipped
};
// Reads the file; a missing file gives no records. Raises when it exists but cannot be read.
RepliesFileContents LoadRepliesFile(const std::string& path);
// Replaces the file in one step; raises with the reason when it cannot be written (the old
// file then stays as it was).
void SaveRepliesFile(const std::string& path, const std::vector<ReplyRecord>& records);

}  // namespace tw::replies
