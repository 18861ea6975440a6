// Fuzzes the joining of split files: up to four mails (split at "%%%%") read one after
// another into the same folders, as UU parts numbered in their subjects or message/partial
// pieces, then the report of sets waiting too long; and the reading of part numbers from a
// subject. Nothing may land outside the folders, and a set is never reported whole twice.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mail/PartJoiner.h"
#include "mail/ReplyReader.h"
#include "support/FuzzWorld.h"
#include "support/ReplyWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tw;
    auto& world = fuzz::World::get();
    world.reset();
    static fuzz::ReplyWorld replies;
    replies.reset();

    for (const std::string& mailText : fuzz::SplitInput(data, size, 4)) {
        const mail::SubjectPart part = mail::ReadSubjectPart(mailText.substr(0, 200));
        fuzz::Require(
            part.number >= 0 && part.number <= 99999 && part.total >= 0 && part.total <= 99999,
            "a part number beyond five digits");
        fuzz::Require(part.rest.size() <= 200, "the rest of a subject grew");
        const std::string path = replies.put(mailText);
        const mail::ReplyReport report = mail::ReadReply(path, "page", replies.folders);
        replies.check(report);
        world.plat.clock += 3;
    }
    for (const std::string& line : mail::StaleSplitFiles(replies.folders, 1))
        fuzz::Require(line.find(" parts since ") != std::string::npos,
                      "a stale line without its count");
    world.checkContained();
    return 0;
}
