// What the reply fetchers read of a mail's head before fetching it whole: who sent it and
// when it arrived, and whether that makes it a robot's reply worth fetching.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::mail {

struct MailHeadFacts {
    std::string from;               // the sender's address, lower case; empty when unreadable
    std::optional<double> arrived;  // UTC, days since 30 Dec 1899: the newest Received: stamp,
                                    // else Date:; none when neither can be read
};

// Reads the head (the bytes up to the first empty line; more is ignored). Folded lines are
// joined; bad or missing fields give empty facts, never a throw.
MailHeadFacts ReadMailHead(std::string_view head);

// The address in a From: field's value ("Name <a@b>", "a@b (Name)", "a@b"), lower case.
std::string FromAddress(std::string_view value);

// An RFC 5322 date ("Tue, 15 Dec 2026 21:05:00 +0100") as UTC days since 30 Dec 1899.
std::optional<double> ParseMailDate(std::string_view text);

// True when `from` is one of `robots` (compared without regard to letter case).
bool IsRobotAddress(const std::string& from, const std::vector<std::string>& robots);

// A date as IMAP's SEARCH SINCE wants it: "15-Dec-2026".
std::string ImapDate(double when);

}  // namespace tw::mail
