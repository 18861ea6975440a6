// Reading IMAP server responses (RFC 9051, RFC 3501): tagged and untagged responses,
// continuation requests, status texts with their [codes], and data made of atoms, quoted
// strings, NIL, nested lists and literals {n}. A literal the caller asks for is streamed to
// it in pieces; others are kept when small and skipped when large, so memory stays bounded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/CallRef.h"

namespace tw::mail {

class FetchWire;

struct ImapValue {
    enum class Kind { Atom, String, Nil, List, Streamed };
    Kind kind = Kind::Atom;
    std::string text;               // the atom (as sent) or the string's bytes
    std::vector<ImapValue> items;   // a list's values
    std::uint64_t literalSize = 0;  // a Streamed literal's size
};

struct ImapResponse {
    std::string tag;        // "*" untagged, "+" a continuation request, else the command's tag
    std::string status;     // "OK", "NO", "BAD", "BYE", "PREAUTH" in upper case, else empty
    std::string code;       // a status's response code without the brackets ("UIDVALIDITY 7")
    std::string text;       // a status's or continuation's text after the code
    long long number = -1;  // "* 12 FETCH ...": 12
    std::string name;       // untagged data's name in upper case: "CAPABILITY", "SEARCH", "FETCH"
    std::vector<ImapValue> values;  // untagged data after its name
};

// Asked when a literal begins: `atom` is the atom just before it at its level ("BODY[]"),
// `size` its length. Returns a sink to stream it to (one that outlives the response), or an
// empty one to let the reader keep or skip it.
using ImapLiteralSink =
    CallRef<CallRef<void(std::string_view)>(const std::string& atom, std::uint64_t size)>;

// Reads one whole response; throws NetError (through the wire) when it cannot be read. Without
// a sink every literal is kept or skipped.
ImapResponse ReadImapResponse(FetchWire& wire, ImapLiteralSink sink = {});

// The value of an untagged FETCH response's item `name` ("UID", "BODY[]", in capitals),
// nullptr when absent.
const ImapValue* FetchItem(const ImapResponse& response, std::string_view name);

}  // namespace tw::mail
