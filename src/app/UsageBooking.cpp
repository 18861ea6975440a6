#include "app/UsageBooking.h"

#include <algorithm>
#include <map>

#include "app/ProgramState.h"
#include "app/props.h"
#include "weather/WeatherForm.h"
#include "platform/Connection.h"
#include "replies/RepliesFile.h"
#include "request/BinaryUrl.h"

namespace tw {

void BookReplyCheck(const std::vector<replies::ReplyRecord>& added, const LinkCounter* link) {
    std::uint64_t left = link ? link->received : 0;
    for (const replies::ReplyRecord& r : added) {
        const std::uint64_t bytes = link ? std::min<std::uint64_t>(r.size, left) : r.size;
        left -= link ? bytes : 0;
        BookLink(usage::Cause::Reply, r.robot, 0, bytes);
    }
    if (link) BookLink(usage::Cause::Check, {}, link->sent, left);
}

namespace {

// The queue's list box asks for the text of every entry at each change of the list (a queue
// may hold thousands), and an estimate reads the settings and the extension lists: those are
// read once and the texts kept by host and kind, until the replies are shown anew or the
// settings change (ForgetReplyEstimates).
struct EstimateCache {
    bool valid = false;
    std::size_t records = 0;
    usage::UsageSettings settings;
    std::string pageExtensions;
    std::map<std::string, std::string> texts;
};

EstimateCache& estimates() {
    static EstimateCache cache;
    return cache;
}

usage::RequestKind KindOf(const std::string& address) {
    return IsBinaryAddress(address, estimates().pageExtensions) ? usage::RequestKind::File
                                                                : usage::RequestKind::Page;
}

}  // namespace

void ForgetReplyEstimates() {
    // Read anew at the next estimate.
    estimates().valid = false;
}

std::string ReplyEstimateText(const std::string& address) {
    const std::vector<replies::ReplyRecord>& records = state.replies.records;
    EstimateCache& cache = estimates();
    if (!cache.valid || cache.records != records.size()) {
        cache.texts.clear();
        cache.valid = true;
        cache.records = records.size();
        cache.settings = CurrentUsageSettings();
        cache.pageExtensions = PageExtensionLists();
    }
    // A weather request weighs what the Weather page estimates for it.
    weather::SizeEstimate forecast;
    const std::string line = weather::WeatherLineOf(address);
    if (!line.empty() && state.windows.frmProps &&
        state.windows.frmProps->weatherPage.EstimateOfLine(line, forecast)) {
        usage::ReplyEstimate estimate;
        estimate.known = true;
        estimate.bytes = static_cast<std::uint64_t>(forecast.mailBytes);
        estimate.answers = 1;
        return usage::EstimateText(estimate, cache.settings);
    }
    const usage::RequestKind kind = KindOf(address);
    std::string key = usage::HostOf(address);
    key += kind == usage::RequestKind::File ? "\nf" : "\np";
    const auto known = cache.texts.find(key);
    if (known != cache.texts.end()) return known->second;
    // Views of the records, made for this estimate only.
    std::vector<usage::PastReply> past(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        past[i] = {records[i].request, records[i].size, records[i].piece};
    const usage::ReplyEstimate estimate = usage::EstimateReply(past, address, kind, KindOf);
    return cache.texts[key] = usage::EstimateText(estimate, cache.settings);
}

}  // namespace tw
