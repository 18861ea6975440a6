#include "servers/ServerDefinitions.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "base/BaseState.h"
#include "base/Diagnostics.h"
#include "platform/FileSystem.h"
#include "platform/Profile.h"
#include "platform/SafeNames.h"
#include "servers/hicombo.h"
#include "util/Error.h"
#include "util/SplitLines.h"
#include "util/StrToIntOrZero.h"
#include "util/Text.h"

namespace tw {

namespace {

const char* const kServerFile = "uservers.da2";

// Every file the program keeps or reads in its folder; none of them is a request template.
const char* const kProgramFiles[] = {
    "History.Dat",
    "Replies.Dat",
    "Queue.Dat",
    "HotList.Dat",
    "DebugLog.Txt",
    "SMTP.LOG",
    "TARNWICK.INI",
    "Suggest.Ini",
    "DistInfo.Dat",
    "uservers.da2",
    "tips.dat",
    "nbinary.ext",
    "unbinary.txt",
    "Friend.Txt",
    "Test Message.Txt",
    "Test Message.Flg",
    "Installer.Flg",
    "uudecoder.tmp",
    "UpdateRestart.Flg",
    "AllowDuplicateInstance.Flg",
};

}  // namespace

// A number as the server file writes it: decimal, or hexadecimal after "$" or "0x".
int32_t ReadServerType(const std::string& server) {
    int32_t type = -1;
    if (!ParseInteger(ReadServerKey(server, "Type"), true, type)) return -1;
    return type;
}

bool SectionHead(const std::string& line, std::string& name) {
    if (line.size() < 2 || line.front() != '[') return false;
    if (line.find(']') != line.size() - 1) return false;
    name = line.substr(1, line.size() - 2);
    return true;
}

std::string TemplateRefusal(const std::string& name) {
    if (name.find_first_of("\\/:") != std::string::npos || name == "." || name == ".." ||
        IsDeviceName(name)) {
        return "is not a file of the program folder";
    }
    std::string_view stripped = name;
    while (!stripped.empty() && (stripped.back() == '.' || stripped.back() == ' '))
        stripped.remove_suffix(1);
    if (stripped.size() < 5 || !EqualNoCase(stripped.substr(stripped.size() - 4), ".txt")) {
        return "is not a text file (.txt)";
    }
    // Windows' short names (such as DEBUGL~1.TXT) may stand for another file of the folder.
    for (size_t i = 0; i + 1 < name.size(); ++i) {
        if (name[i] == '~' && name[i + 1] >= '0' && name[i + 1] <= '9')
            return "is a short name that may stand for another file";
    }
    for (const char* own : kProgramFiles) {
        if (SameFileName(name, own)) return "is one of the program's own files";
    }
    if (SameFileName(name, FileNameForSaving(baseState.app.SettingsFile)) ||
        SameFileName(name, SettingsFileName))
        return "is one of the program's own files";
    return {};
}

std::string ReadServerKey(const std::string& server, const std::string& key) {
    // An empty name would read the lines above the first section.
    if (server.empty()) return {};
    return profile().readString(baseState.app.ProgramFolder + kServerFile, server, key, "");
}

const std::string* Robot::BinaryTemplateFor(int binaryFormat) const {
    if (binaryFormat == 0 || binaryFormat == 2) return &fileBinaryHttpU;
    if (binaryFormat == 1) return &fileBinaryHttpM;
    return nullptr;
}

namespace {

// The robot's keys that read as they are, in the order they are read.
constexpr struct {
    const char* key;
    std::string Robot::*field;
} kRobotTexts[] = {
    {"Info", &Robot::info},
    {"Subject", &Robot::subject},
    {"verbPagesHttp", &Robot::verbPagesHttp},
    {"filePagesHttp", &Robot::filePagesHttp},
    {"verbBinaryHttp", &Robot::verbBinaryHttp},
    {"fileBinaryHttpU", &Robot::fileBinaryHttpU},
    {"fileBinaryHttpM", &Robot::fileBinaryHttpM},
    {"verbSplit", &Robot::verbSplit},
    {"NoChunk", &Robot::noChunk},
    {"ftp", &Robot::ftp},
    {"open", &Robot::open},
    {"binary", &Robot::binary},
    {"uuencode", &Robot::uuencode},
    {"mime", &Robot::mime},
    {"btoa", &Robot::btoa},
    {"verbSplitsuffix", &Robot::verbSplitSuffix},
    {"nosplit", &Robot::noSplit},
    {"cd", &Robot::cd},
    {"ls", &Robot::ls},
    {"WeatherSend", &Robot::weatherSend},
    {"WeatherSubscribe", &Robot::weatherSubscribe},
    {"WeatherCancel", &Robot::weatherCancel},
};

// Adds the addresses the robot's "ReplyFrom" key names (separated by commas, semicolons or
// blanks).
void AddReplyFrom(std::vector<std::string>& addresses, const std::string& server) {
    std::string list = ReadServerKey(server, "ReplyFrom");
    for (char& c : list) {
        if (c == ',' || c == ';' || c == '\t') c = ' ';
    }
    size_t from = 0;
    while ((from = list.find_first_not_of(' ', from)) != std::string::npos) {
        const size_t end = list.find(' ', from);
        addresses.push_back(list.substr(from, end - from));
        from = end;
    }
}

}  // namespace

// A field added to Robot must join the copies below (and kRobotTexts when it is a text).
static_assert(sizeof(Robot) == 23 * sizeof(std::string) + sizeof(std::vector<std::string>) +
                                   2 * sizeof(int),
              "Robot's fields and its copy table differ");

Robot::Robot() = default;
Robot::~Robot() = default;

Robot::Robot(const Robot& other) : Robot() {
    *this = other;
}

Robot::Robot(Robot&& other) noexcept : Robot() {
    *this = std::move(other);
}

Robot& Robot::operator=(const Robot& other) {
    name = other.name;
    for (const auto& text : kRobotTexts) this->*text.field = other.*text.field;
    replyFrom = other.replyFrom;
    several = other.several;
    severalMax = other.severalMax;
    return *this;
}

Robot& Robot::operator=(Robot&& other) noexcept {
    name = std::move(other.name);
    for (const auto& text : kRobotTexts) this->*text.field = std::move(other.*text.field);
    replyFrom = std::move(other.replyFrom);
    several = other.several;
    severalMax = other.severalMax;
    return *this;
}

Robot ReadRobot(const std::string& server) {
    Robot robot;
    robot.name = server;
    auto key = [&](const char* name) { return ReadServerKey(server, name); };
    for (const auto& text : kRobotTexts) robot.*text.field = key(text.key);

    AddReplyFrom(robot.replyFrom, server);

    int32_t several = 0;
    robot.several = ParseInteger(key("Several"), true, several) && several == 1;
    constexpr int32_t kDefaultMax = 10;
    int32_t most = kDefaultMax;
    if (!ParseInteger(key("SeveralMax"), true, most) || most < 1) most = kDefaultMax;
    robot.severalMax = most;
    return robot;
}

ChosenRobots ReadChosenRobots(const std::string& pages, const std::string& binary,
                              const std::string& ftp) {
    ChosenRobots robots;
    robots.pages = ReadRobot(pages);
    robots.binary = binary == pages ? robots.pages : ReadRobot(binary);
    robots.ftp = ftp == pages ? robots.pages : ftp == binary ? robots.binary : ReadRobot(ftp);
    return robots;
}

int RequestsPerMail(const Robot& robot) {
    return robot.several ? robot.severalMax : 1;
}

std::vector<replies::RobotAddresses> RobotReplyAddresses() {
    std::vector<replies::RobotAddresses> robots;
    const std::string path = baseState.app.ProgramFolder + kServerFile;
    std::string text;
    if (!readWholeFile(path, text)) return robots;
    for (const std::string& line : SplitLines(text)) {
        std::string name;
        if (!SectionHead(line, name) || name.empty()) continue;
        replies::RobotAddresses addresses;
        addresses.robot = name;
        addresses.replyFrom.push_back(name);
        AddReplyFrom(addresses.replyFrom, name);
        // The first word of its Info.
        std::string& title = addresses.title;
        title = ReadServerKey(name, "Info");
        title.resize(std::min(title.size(), title.find_first_of(" (`")));
        if (addresses.title.empty()) addresses.title = name;
        robots.push_back(std::move(addresses));
    }
    return robots;
}

std::string InfoSummary(const std::string& info) {
    const std::size_t mark = info.find('`');
    if (mark == std::string::npos) return info;
    return Concat({std::string_view(info).substr(0, mark), " <click for more info>"});
}

void ReadServerValues(ServerValues& values, const Robot& pages, const Robot& binary,
                      int binaryFormat) {
    values.PagesVerb = pages.verbPagesHttp + " ";
    values.PagesTemplate = pages.filePagesHttp;
    values.BinaryVerb = binary.verbBinaryHttp + " ";
    if (const std::string* file = binary.BinaryTemplateFor(binaryFormat))
        values.BinaryTemplate = *file;
}

}  // namespace tw
