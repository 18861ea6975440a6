#include "mail/ReplyFetch.h"

#include <algorithm>
#include <stdexcept>

namespace tw::mail {

FetchedKeys::FetchedKeys(std::string path) : path_(std::move(path)) {}

bool FetchedKeys::contains(const std::string& key) const {
    return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

void FetchedKeys::add(const std::string& key) { keys_.push_back(key); }

int FetchReplies(Network&, const FetchSettings&, const std::string&, FetchedKeys&,
                 const std::string&, const std::function<void(const FetchedReply&)>&,
                 const std::function<void(const std::string&)>&) {
    throw std::runtime_error("Fetching replies is not built yet");
}

}  // namespace tw::mail
