// Reading POP3 server responses (RFC 1939, RFC 2449): the status line "+OK ..." or
// "-ERR ...", and multi-line answers ended by a line of one ".", with the server's dot-stuffing
// undone. A long answer (a whole mail) is streamed to the caller in pieces.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "mail/CallRef.h"

namespace tw::mail {

class FetchWire;

struct Pop3Status {
    bool ok = false;
    std::string text;  // after "+OK " or "-ERR "
};

// Reads one status line; a line that is neither +OK nor -ERR is an unreadable response.
Pop3Status ReadPop3Status(FetchWire& wire);

// Reads a multi-line answer's lines up to the closing ".", unstuffed, each with its CR LF,
// handing them to `sink` in pieces (a line may come in several). Gives the bytes handed on.
std::uint64_t ReadPop3Lines(FetchWire& wire, CallRef<void(std::string_view)> sink);

}  // namespace tw::mail
