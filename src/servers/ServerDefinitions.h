// The server definitions file "uservers.da2": the three server lists of the page "Servers",
// filled at start-up with the suggestions of "Suggest.Ini" offered once, the lookup of one key
// of a server, one robot's section read as a value, the values kept ready for the chosen
// servers, and the server information texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "replies/Matching.h"

namespace tw {


// The chosen servers' values the composer uses, kept from the last refresh of the page
// "Servers" (RefreshServerValues) until the next one.
struct ServerValues {
    std::string PagesVerb;       // the pages server's verbPagesHttp and one space
    std::string PagesTemplate;   // the pages server's filePagesHttp
    std::string BinaryVerb;      // the binary server's verbBinaryHttp and one space
    std::string BinaryTemplate;  // its fileBinaryHttpU or fileBinaryHttpM by BinaryFormat
};

// One robot as its section of uservers.da2 defines it at the moment it was read (ReadRobot):
// the words and templates of its requests, its subject, where its replies come from, how
// many requests it takes in a mail, and its weather forms. A key missing from the section,
// like one left empty, reads as the empty text.
struct Robot {
    // Copied and moved field by field through one table of its texts (ServerDefinitions.cpp),
    // rather than by two dozen inline string copies: a text added here goes in that table.
    Robot();
    Robot(const Robot& other);
    Robot(Robot&& other) noexcept;
    Robot& operator=(const Robot& other);
    Robot& operator=(Robot&& other) noexcept;
    ~Robot();

    std::string name;  // the section name: the robot's address
    std::string info;  // Info: its description, each backquote a line break
    std::string subject;
    // Page and binary requests: the command words before the address and the template files.
    std::string verbPagesHttp;
    std::string filePagesHttp;
    std::string verbBinaryHttp;
    std::string fileBinaryHttpU;  // for UUencoded and Btoa replies
    std::string fileBinaryHttpM;  // for MIME replies
    // The split option: verbSplit and the chunk size, or NoChunk when files are not split.
    std::string verbSplit;
    std::string noChunk;
    // "same": ftp addresses go to it as binary requests instead of as an FTP script.
    std::string ftp;
    // The lines of an FTP script.
    std::string open;
    std::string binary;
    std::string uuencode;
    std::string mime;
    std::string btoa;
    std::string verbSplitSuffix;  // verbSplitsuffix: right after the chunk size
    std::string noSplit;          // nosplit: the whole split line when files are not split
    std::string cd;
    std::string ls;
    // The other addresses its replies come from (ReplyFrom, separated by commas or blanks).
    std::vector<std::string> replyFrom;
    // Several=1: it reads many requests in one mail, up to SeveralMax (10 when missing or not
    // a positive number).
    bool several = false;
    int severalMax = 10;
    // Its weather forms (WeatherSend, WeatherSubscribe, WeatherCancel).
    std::string weatherSend;
    std::string weatherSubscribe;
    std::string weatherCancel;

    // The binary template for this return format (0 UUencoded, 1 MIME, 2 Btoa); nothing for
    // any other format.
    const std::string* BinaryTemplateFor(int binaryFormat) const;
};

// The robots of the three roles of the page "Servers", as one request sees them.
struct ChosenRobots {
    Robot pages;
    Robot binary;
    Robot ftp;
};

// The value of `key` in the section `server` of uservers.da2, read from the file as it is now;
// empty when the file, the section or the key is missing (and for an empty server name).
std::string ReadServerKey(const std::string& server, const std::string& key);

// The robot's section read from uservers.da2 as the file is now, each key as ReadServerKey
// reads it; every key is empty when the file or the section is missing, or the name is empty.
Robot ReadRobot(const std::string& server);
// The three chosen robots; a robot chosen for several roles is read once.
ChosenRobots ReadChosenRobots(const std::string& pages, const std::string& binary,
                              const std::string& ftp);

// How many requests the robot takes in one mail: its SeveralMax when it says Several=1, else 1.
int RequestsPerMail(const Robot& robot);

// Every robot of uservers.da2 with the addresses its replies come from: its own (the section
// name) and those its "ReplyFrom" key names (separated by commas or blanks), and its short
// name for notices (the first word of its "Info", else the section name). Empty when the file
// cannot be read.
std::vector<replies::RobotAddresses> RobotReplyAddresses();

// The "Type" key of a server's section (-1 when missing or no number).
int32_t ReadServerType(const std::string& server);
// A section head: "[" first, and the first "]" is the last character. Gives the name between
// the brackets, untrimmed.
bool SectionHead(const std::string& line, std::string& name);

// Why a file named by a server definition may not serve as a request template; empty when it
// may. A template is a text file (".txt") of the program folder, named without a folder, and
// none of the program's own lists, logs, settings or mail texts: a definition (which an
// update file may bring) must not mail any other file to a robot.
std::string TemplateRefusal(const std::string& name);

// The values of these pages and binary robots; the binary template by the format
// (fileBinaryHttpU for UUencoded and Btoa, fileBinaryHttpM for MIME, kept for any other).
void ReadServerValues(ServerValues& values, const Robot& pages, const Robot& binary,
                      int binaryFormat);

// The label text of a server description: its part before the first backquote followed by
// " <click for more info>", or the whole text when it holds no backquote.
std::string InfoSummary(const std::string& info);

}  // namespace tw
