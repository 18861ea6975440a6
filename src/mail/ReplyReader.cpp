#include "mail/ReplyReader.h"

#include <stdexcept>

namespace tw::mail {

ReplyHead ReadReplyHead(const std::string&) { return {}; }

ReplyReport ReadReply(const std::string&, const std::string&, const ReplyFolders&) {
    throw std::runtime_error("Reading replies is not built yet");
}

std::vector<std::string> StaleSplitFiles(const ReplyFolders&, int) { return {}; }

}  // namespace tw::mail
