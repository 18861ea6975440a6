#include "usage/ReplyEstimate.h"

#include <string_view>

#include "usage/UsageText.h"
#include "util/Text.h"

namespace tw::usage {

namespace {

// The host of an address as it is written, without a leading "www." in any case.
std::string_view HostIn(std::string_view address) {
    std::string_view host = address;
    const std::size_t scheme = host.find("://");
    if (scheme != std::string_view::npos) host.remove_prefix(scheme + 3);
    host = host.substr(0, host.find_first_of("/?#"));
    const std::size_t at = host.rfind('@');
    if (at != std::string_view::npos) host.remove_prefix(at + 1);
    if (!host.empty() && host[0] == '[') {
        const std::size_t close = host.find(']');
        if (close != std::string_view::npos) host = host.substr(0, close + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    if (StartsWithNoCase(host, "www.")) host.remove_prefix(4);
    return host;
}

}  // namespace

std::string HostOf(std::string_view address) {
    return LowerAscii(HostIn(address));
}

namespace {

// The name of the file a piece belongs to: what follows the last " of ".
std::string_view PieceFile(std::string_view piece) {
    const std::size_t at = piece.rfind(" of ");
    return at == std::string_view::npos ? piece : piece.substr(at + 4);
}

}  // namespace

[[gnu::noinline]] ReplyEstimate EstimateReply(const std::vector<PastReply>& newestFirst,
                                              const std::string& address, RequestKind kind,
                                              RequestKind (*kindOf)(const std::string&)) {
    const std::string_view host = HostIn(address);
    ReplyEstimate estimate;
    if (host.empty()) return estimate;

    struct Answer {
        std::string_view request;
        std::string_view file;  // of a split file; empty for a whole reply
        std::uint64_t bytes;
    };
    Answer answers[kEstimateAnswers];
    std::size_t n = 0;
    for (const PastReply& r : newestFirst) {
        if (r.request.empty() || !EqualNoCase(HostIn(r.request), host) ||
            kindOf(std::string(r.request)) != kind)
            continue;
        // The pieces of one split file add up; a whole reply has no file.
        const std::string_view file = PieceFile(r.piece);
        if (!file.empty()) {
            Answer* same = nullptr;
            for (std::size_t i = 0; i < n && !same; ++i) {
                if (!answers[i].file.empty() && answers[i].request == r.request &&
                    answers[i].file == file)
                    same = &answers[i];
            }
            if (same) {
                same->bytes += r.bytes;
                continue;
            }
            // A further piece of the last answer may still come, so a new split file only
            // starts an answer while there is room for one.
        }
        if (n < kEstimateAnswers) answers[n++] = {r.request, file, r.bytes};
    }
    if (n == 0) return estimate;

    // The sizes in order.
    std::uint64_t sizes[kEstimateAnswers];
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t i = k;
        for (; i > 0 && sizes[i - 1] > answers[k].bytes; --i) sizes[i] = sizes[i - 1];
        sizes[i] = answers[k].bytes;
    }
    estimate.known = true;
    estimate.answers = n;
    estimate.bytes =
        n % 2 ? sizes[n / 2] : sizes[n / 2 - 1] + (sizes[n / 2] - sizes[n / 2 - 1]) / 2;
    return estimate;
}

std::string EstimateText(const ReplyEstimate& estimate, const UsageSettings& settings) {
    if (!estimate.known) return "size unknown";
    std::string text = "expected about ";
    text += CostText(estimate.bytes, settings);
    return text;
}

}  // namespace tw::usage
