// The server definitions file "uservers.da2": the three server lists of the page "Servers",
// filled at start-up with the suggestions of "Suggest.Ini" offered once, the lookup of one key
// of a server, the values kept ready for the chosen servers, and the server information texts.
#pragma once

#include <string>
#include <vector>

#include "replies/Matching.h"

namespace tw {

class TfrmProps;

// The chosen servers' values the composer uses.
struct ServerValues {
    std::string PagesVerb;       // the pages server's verbPagesHttp and one space
    std::string PagesTemplate;   // the pages server's filePagesHttp
    std::string BinaryVerb;      // the binary server's verbBinaryHttp and one space
    std::string BinaryTemplate;  // its fileBinaryHttpU or fileBinaryHttpM by BinaryFormat
};

// The value of `key` in the section `server` of uservers.da2, read from the file as it is now;
// empty when the file, the section or the key is missing (and for an empty server name).
std::string ReadServerKey(const std::string& server, const std::string& key);

// How many requests the robot takes in one mail: 1, unless its section says "Several=1"; then
// its "SeveralMax" (10 when missing or not a positive number).
int RequestsPerMail(const std::string& server);

// Every robot of uservers.da2 with the addresses its replies come from: its own (the section
// name) and those its "ReplyFrom" key names (separated by commas or blanks), and its short
// name for notices (the first word of its "Info", else the section name). Empty when the file
// cannot be read.
std::vector<replies::RobotAddresses> RobotReplyAddresses();

// Why a file named by a server definition may not serve as a request template; empty when it
// may. A template is a text file (".txt") of the program folder, named without a folder, and
// none of the program's own lists, logs, settings or mail texts: a definition (which an
// update file may bring) must not mail any other file to a robot.
std::string TemplateRefusal(const std::string& name);

// The start-up step: fills the three server lists from uservers.da2, reads the distribution
// tag, offers new suggestions and applies the stored choices. Raises when the file cannot be
// opened or read, or when Suggest.Ini cannot be written; the start-up then stops there.
void LoadServerDefinitions(TfrmProps& form);

// Asks whether to take the suggested server instead of the chosen one (when they differ);
// gives the name to use. A Yes sets ServerChoiceChanged.
std::string AdviseServer(const std::string& chosen, const std::string& suggested,
                         const std::string& kind);

// Refreshes the three information labels and the values kept for the chosen servers.
void RefreshServerValues(TfrmProps& form);
// Reads the values of these pages and binary servers; the binary template by the format
// (fileBinaryHttpU for UUencoded and Btoa, fileBinaryHttpM for MIME, kept for any other).
void ReadServerValues(ServerValues& values, const std::string& pages, const std::string& binary,
                      int binaryFormat);

// The label text of a server description: its part before the first backquote followed by
// " <click for more info>", or the whole text when it holds no backquote.
std::string InfoSummary(const std::string& info);

}  // namespace tw
