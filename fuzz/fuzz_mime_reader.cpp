// Fuzzes the reading of a reply mail: the MIME reader on its own (header fields bounded,
// every part started is ended), the head for matching, and the whole reply written into its
// folders, with nothing outside them and no half-written file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mail/MimeReader.h"
#include "mail/ReplyReader.h"
#include "support/FuzzWorld.h"
#include "support/ReplyWorld.h"

namespace {

struct Checker : tw::mail::MimeHandler {
    int open = 0;
    void message(const tw::mail::MimeHeaders& headers) override {
        for (const auto& field : headers.fields)
            tw::fuzz::Require(field.second.size() <= tw::mail::kMaxHeaderField,
                              "a header field longer than its bound");
    }
    void partStart(const tw::mail::ContentInfo& info, const tw::mail::MimeHeaders&) override {
        tw::fuzz::Require(open == 0, "a part started inside another");
        tw::fuzz::Require(!info.type.empty() && !info.subtype.empty(), "an empty content type");
        ++open;
    }
    void partData(std::string_view) override {
        tw::fuzz::Require(open == 1, "data outside a part");
    }
    void partEnd() override { --open; }
    void problem(const std::string& what) override {
        tw::fuzz::Require(!what.empty(), "an empty problem line");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tw;
    auto& world = fuzz::World::get();
    world.reset();
    static fuzz::ReplyWorld replies;
    replies.reset();
    const std::string text(reinterpret_cast<const char*>(data), size);

    Checker checker;
    auto input = mail::LineInput::FromText(text);
    mail::ReadMime(*input, checker);
    fuzz::Require(checker.open == 0, "a part never ended");

    const std::string path = replies.put(text);
    const mail::ReplyHead head = mail::ReadReplyHead(path);
    fuzz::Require(head.firstLines.size() <= 4096, "first lines beyond 4 KB");
    const mail::ReplyReport report = mail::ReadReply(path, "page", replies.folders);
    replies.check(report);
    for (const auto& line : report.problems) fuzz::Require(!line.empty(), "an empty problem line");
    world.checkContained();
    return 0;
}
