// Which sent request a robot's reply answers: the robot is known by the reply's sender (its
// own address or the reply address its definition names), the request by its address (or the
// first command of its mail) appearing in the reply's subject or first lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mail/ReplyReader.h"

namespace tw::replies {

// A robot and the addresses its replies come from (its own first).
struct RobotAddresses {
    std::string robot;                  // the section name in uservers.da2
    std::string title;                  // the robot's short name for notices ("Saildocs")
    std::vector<std::string> replyFrom;  // every address it answers from
};

// One request sent, as the history keeps it.
struct SentRequest {
    std::string address;  // the address requested
    std::string robot;    // the robot it went to
    std::string command;  // the first command of its mail, when known ("send http://...")
};

// The robot the sender address belongs to (letter case ignored); null when none.
const RobotAddresses* RobotOfSender(const std::string& from,
                                    const std::vector<RobotAddresses>& robots);

// The index in `requests` (newest first) of the request the reply answers, -1 when none.
// The longest address found wins, then a request to the sending robot, then the newest one.
// An address counts only where it ends in the text: "http://a.example/x" is not found in
// "http://a.example/xy".
int MatchReply(const mail::ReplyHead& head, std::string_view senderRobot,
               const std::vector<SentRequest>& requests);

// A history entry ("<address> via <robot> on <when>") as a sent request.
SentRequest RequestOfHistoryEntry(const std::string& entry);

}  // namespace tw::replies
