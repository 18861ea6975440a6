#include "mail/Pop3Response.h"

#include "mail/FetchWire.h"
#include "util/Text.h"

namespace tw::mail {

Pop3Status ReadPop3Status(FetchWire& wire) {
    const std::string line = wire.readLine(4096);
    wire.log(Concat({"S: ", PrintableLine(line)}));
    Pop3Status s;
    if (line.rfind("+OK", 0) == 0) {
        s.ok = true;
        s.text = line.substr(3);
    } else if (line.rfind("-ERR", 0) == 0) {
        s.text = line.substr(4);
    } else {
        wire.unreadable(Concat({"response \"", PrintableLine(line), "\""}));
    }
    if (!s.text.empty() && s.text.front() == ' ') s.text.erase(0, 1);
    return s;
}

std::uint64_t ReadPop3Lines(FetchWire& wire, CallRef<void(std::string_view)> sink) {
    std::uint64_t total = 0;
    bool lineStart = true;
    for (;;) {
        if (lineStart) {
            // ".\r\n" ends the answer and "..x" stands for ".x". Two bytes are always there
            // to look at: every line is followed at least by the closing one.
            std::string_view head = wire.buffered(2);
            if (head[0] == '.') {
                if (head[1] == '\n') {
                    wire.consume(2);
                    return total;
                }
                if (head[1] == '\r') {
                    head = wire.buffered(3);
                    if (head[2] == '\n') {
                        wire.consume(3);
                        return total;
                    }
                }
                wire.consume(1);  // the stuffed dot
            }
            lineStart = false;
        }
        const std::string_view have = wire.buffered();
        const std::size_t nl = have.find('\n');
        const std::size_t take = nl == std::string_view::npos ? have.size() : nl + 1;
        sink(have.substr(0, take));
        total += take;
        wire.consume(take);
        if (nl != std::string_view::npos) lineStart = true;
    }
}

}  // namespace tw::mail
