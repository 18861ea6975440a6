/*
 * Turns one IMAP server response, read from a FetchWire, into an ImapResponse and looks up items
 * in a FETCH result. The parser takes the tag first, then branches: a continuation or a status
 * line keeps its remainder as text, while an untagged data line goes through a recursive reader
 * that builds a tree of values. Literals met on the way are either handed to the caller's sink
 * piece by piece, kept in memory, or read past. Input that breaks the grammar or a limit goes to
 * wire_.unreadable(), and the code after such a call relies on it not returning.
 */
#include "mail/ImapResponse.h"

#include <cctype>

#include "mail/FetchWire.h"
#include "util/Text.h"

namespace tw::mail {

namespace {

constexpr std::size_t kMaxLine = 64 * 1024;         // a status line, or an atom
constexpr std::size_t kMaxKeptLiteral = 64 * 1024;  // literals kept in memory
constexpr std::size_t kMaxValues = 100000;          // values in one response
constexpr std::uint64_t kMaxLiteral = 1ull << 40;   // a claimed size beyond any mailbox
constexpr std::size_t kMaxKept = 8 * 1024 * 1024;   // texts kept of one response together
// values() calls itself for each nested list, so this also bounds stack use: 32 open lists are
// accepted, the 33rd is refused.
constexpr int kMaxDepth = 32;

// Holds the state of a single response; the limits in count_ and kept_ are never reset, so each
// response needs a new Parser.
class Parser {
public:
    Parser(FetchWire& wire, ImapLiteralSink sink) : wire_(wire), sink_(sink) {}

    ImapResponse read() {
        ImapResponse r;
        r.tag = word();
        if (r.tag.empty()) wire_.unreadable("response (no tag)");
        if (r.tag == "+") {
            r.text = restOfLine();
            return r;
        }
        if (!space()) {
            // "tag\r\n" alone: nothing more to read.
            endOfLine();
            wire_.unreadable(Concat({"response \"", PrintableLine(r.tag), "\""}));
        }
        std::string first = word();
        const std::string upper = UpperAscii(first);
        if (upper == "OK" || upper == "NO" || upper == "BAD" || upper == "BYE" ||
            upper == "PREAUTH") {
            r.status = upper;
            std::string rest = restOfLine();
            if (!rest.empty() && rest.front() == '[') {
                // With "[UIDNEXT 5] Ready" the code becomes "UIDNEXT 5" and the text "Ready". If
                // the bracket is never closed, the whole remainder stays in the text and the code
                // is left unset.
                const std::size_t close = rest.find(']');
                if (close != std::string::npos) {
                    r.code = rest.substr(1, close - 1);
                    rest.erase(0, close + 1);
                    if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
                }
            }
            r.text = rest;
            return r;
        }
        // Status words are accepted under any tag, but data is accepted only on untagged "*"
        // lines.
        if (r.tag != "*")
            wire_.unreadable(
                Concat({"response \"", PrintableLine(Concat({r.tag, " ", first})), "\""}));
        // "* 12 FETCH (UID 7)" gives number 12, name "FETCH" and one list value. The cast matters
        // because isdigit is undefined for negative char values.
        if (!first.empty() && std::isdigit(static_cast<unsigned char>(first[0]))) {
            r.number = 0;
            for (char c : first) {
                // The bound is tested before multiplying, so the largest number that gets through
                // is 10,000,000,000,009.
                if (!std::isdigit(static_cast<unsigned char>(c)) || r.number > 1'000'000'000'000LL)
                    wire_.unreadable("message number");
                r.number = r.number * 10 + (c - '0');
            }
            if (!space()) wire_.unreadable("response after a message number");
            first = word();
        }
        r.name = UpperAscii(first);
        values(r.values, 0);
        return r;
    }

private:
    // Reads the values of a list (depth > 0, ending at ')') or of the line (ending at CR LF).
    void values(std::vector<ImapValue>& out, int depth) {
        // The atom directly before a literal tells the sink what the literal belongs to: for
        // "BODY[] {5}" it is "BODY[]". Any other kind of value clears it, so a literal is never
        // credited to an earlier item.
        std::string lastAtom;
        for (;;) {
            const char c = wire_.peek();
            if (c == ' ') {
                wire_.get();
                continue;
            }
            if (c == '\r' || c == '\n') {
                if (depth > 0) wire_.unreadable("response (a list not closed)");
                endOfLine();
                return;
            }
            if (c == ')') {
                wire_.get();
                if (depth == 0) wire_.unreadable("response (a list closed twice)");
                return;
            }
            // Counted across all depths, so nesting can't get round the limit.
            if (++count_ > kMaxValues) wire_.unreadable("response (too many values)");
            ImapValue v;
            if (c == '(') {
                wire_.get();
                if (depth + 1 > kMaxDepth) wire_.unreadable("response (lists nested too deep)");
                v.kind = ImapValue::Kind::List;
                values(v.items, depth + 1);
                lastAtom.clear();
            } else if (c == '"') {
                v.kind = ImapValue::Kind::String;
                v.text = quoted();
                lastAtom.clear();
            } else if (c == '{' || c == '~') {
                literal(v, lastAtom);
                lastAtom.clear();
            } else {
                v.text = word();
                if (v.text.empty()) wire_.unreadable("response (a stray character)");
                lastAtom = UpperAscii(v.text);
                // Only the bare atom becomes Nil; a quoted "NIL" took the branch above and stays a
                // String.
                if (lastAtom == "NIL") v.kind = ImapValue::Kind::Nil;
            }
            // The size of the value itself is added so that masses of empty or tiny values also
            // use up the budget.
            kept_ += v.text.size() + sizeof(ImapValue);
            if (kept_ > kMaxKept) wire_.unreadable("response (too large)");
            out.push_back(std::move(v));
        }
    }

    void literal(ImapValue& v, const std::string& atom) {
        // The second get() runs only after a '~', so both "{5}" and "~{5}" leave the wire at the
        // first digit.
        if (wire_.get() == '~' && wire_.get() != '{') wire_.unreadable("literal");
        std::uint64_t size = 0;
        std::size_t digits = 0;
        for (char c = wire_.get(); c != '}'; c = wire_.get()) {
            if (c == '+' && digits > 0) continue;  // a non-synchronizing literal's mark
            // Thirteen digits fit easily in 64 bits, so the sum below can't overflow before it is
            // compared with kMaxLiteral.
            if (!std::isdigit(static_cast<unsigned char>(c)) || ++digits > 13)
                wire_.unreadable("literal size");
            size = size * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (digits == 0 || size > kMaxLiteral) wire_.unreadable("literal size");
        const char end = wire_.get();
        // Takes CR LF or a bare LF. This line end belongs to the literal's header and must be
        // consumed here, or values() would take it for the end of the response.
        if (end == '\r' ? wire_.get() != '\n' : end != '\n')
            wire_.unreadable("literal (no line end)");
        // The sink is asked before any of the literal's bytes are read; an empty result means it
        // declines. Whichever branch follows asks for exactly size bytes, which keeps the parser
        // in step with the rest of the line.
        const CallRef<void(std::string_view)> to =
            sink_ ? sink_(atom, size) : CallRef<void(std::string_view)>();
        if (to) {
            v.kind = ImapValue::Kind::Streamed;
            v.literalSize = size;
            wire_.readExact(size, to);
        } else if (size <= kMaxKeptLiteral && kept_ + size <= kMaxKept) {
            v.kind = ImapValue::Kind::String;
            v.text.reserve(static_cast<std::size_t>(size));
            wire_.readExact(size, [&v](std::string_view piece) { v.text.append(piece); });
        } else {
            v.kind = ImapValue::Kind::Streamed;  // skipped: nobody wanted it
            v.literalSize = size;
            wire_.readExact(size, [](std::string_view) {});
        }
    }

    std::string quoted() {
        wire_.get();  // the opening quote
        std::string s;
        for (;;) {
            char c = wire_.get();
            if (c == '"') return s;
            if (c == '\r' || c == '\n') wire_.unreadable("quoted string");
            // The character after a backslash is taken as it is, so \" adds a quote instead of
            // ending the string.
            if (c == '\\') c = wire_.get();
            if (s.size() >= kMaxLine) wire_.unreadable("quoted string (too long)");
            s += c;
        }
    }

    // An atom: anything up to a space, a parenthesis, a quote or the line's end; "[...]"
    // sections are taken whole, with their spaces and parentheses ("BODY[HEADER.FIELDS (FROM)]").
    std::string word() {
        // Peeks before taking, so the character that ends the atom stays on the wire for the
        // caller. The result is empty if the first character already ends it.
        std::string s;
        int bracket = 0;
        for (;;) {
            const char c = wire_.peek();
            if (c == '\r' || c == '\n') break;
            if (bracket == 0 && (c == ' ' || c == '(' || c == ')' || c == '"' || c == '{')) break;
            if (c == '[') ++bracket;
            if (c == ']' && bracket > 0) --bracket;
            if (s.size() >= kMaxLine) wire_.unreadable("response (an atom too long)");
            s += wire_.get();
        }
        return s;
    }

    bool space() {
        if (wire_.peek() != ' ') return false;
        wire_.get();
        return true;
    }

    std::string restOfLine() {
        std::string line = wire_.readLine(kMaxLine);
        // A line of nothing but spaces has no first other character, so all of it is erased.
        line.erase(0, line.find_first_not_of(' ') == std::string::npos
                          ? line.size()
                          : line.find_first_not_of(' '));
        return line;
    }

    void endOfLine() {
        // The CR is optional, the LF is not.
        if (wire_.peek() == '\r') wire_.get();
        if (wire_.get() != '\n') wire_.unreadable("line end");
    }

    FetchWire& wire_;
    ImapLiteralSink sink_;
    std::size_t count_ = 0;
    std::size_t kept_ = 0;
};

}  // namespace

ImapResponse ReadImapResponse(FetchWire& wire, ImapLiteralSink sink) {
    return Parser(wire, sink).read();
}

// Finds the value that follows the given name in a FETCH response, ignoring case, or returns null.
// The pointer refers into the response, so it must not outlive it or a change to its values.
const ImapValue* FetchItem(const ImapResponse& response, std::string_view name) {
    if (response.name != "FETCH" || response.values.empty() ||
        response.values[0].kind != ImapValue::Kind::List)
        return nullptr;
    const auto& items = response.values[0].items;
    // The list alternates names and values: in (UID 7 FLAGS ()) the names sit at 0 and 2. A last
    // name without a value is passed over.
    for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
        if (items[i].kind != ImapValue::Kind::Atom) continue;
        if (EqualNoCase(items[i].text, name)) return &items[i + 1];
    }
    return nullptr;
}

}  // namespace tw::mail
