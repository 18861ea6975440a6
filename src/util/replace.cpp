#include "util/replace.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// How ReplaceAll gets the result of "replace the leftmost occurrence, search the whole text
// again, repeat" without searching again.
//
// Let P be the old text (length m >= 1) and N the new one (length n). The current text is kept
// as out + pending: `out` is an output buffer that holds no occurrence of P, `pending` is what
// is still to be read (inserted copies of N, partly read, on top of the rest of the input).
// Characters move one at a time from pending to out, and a matching automaton follows the
// longest suffix of out that is a prefix of P. When out comes to end with P, that occurrence
// is the leftmost of the whole current text: one starting further left would have to end
// further left too, all inside the previous out, which holds none. So the step of the
// definition is: drop P from the end of out and put N in front of pending. What remains of out
// is a prefix of an occurrence-free text, so the invariant holds; the automaton state for it
// depends on its last m - 1 characters only and is recomputed from them.
//
// Cost, counted in characters moved ("steps"); the rest is O(1) per step (a state change has
// at most 256 targets to look at), and recomputing the state after a replacement costs < m,
// paid for by the m characters the replacement removed. With |S| the input length and R the
// number of replacements:
//   - n < m: each replacement removes m characters that were moved and puts n back, so
//     R * m <= |S| + R * n, R <= |S| / (m - n), steps <= |S| * m / (m - n) <= m * |S|.
//     CR CR -> CR: at most 2 |S| steps.
//   - n >= m, and no proper suffix of P begins N: an occurrence cannot start left of the last
//     inserted N (it would end inside N, so a suffix of P would begin N) nor lie inside N, so
//     each one ends past that N and uses up at least one input character: R <= |S|, steps
//     <= (n + 1) |S|, and the result has |S| + R (n - m) characters.
//   - n >= m and a proper suffix of P begins N: the repetition may never end ("aba" -> "baab"
//     on "aaba" grows forever), or take quadratically ("ba" -> "ab") or exponentially
//     ("ab" -> "bba") many steps. These pairs get a budget of 64 (|S| + n) + 65536 steps; past
//     it the result is that of the single pass used when N contains P. Within the budget the
//     result is exact.
// When N contains P the repetition never ends once a replacement was made; the single pass
// (occurrences in the input replaced left to right, N not read again) gives the input itself
// when nothing occurs, which is also what the repetition gives then.

namespace tw {

namespace {

// Matching automaton of a pattern p: in state q, the longest end of what was read that begins
// p has q characters. Besides the step forward, a state keeps only its transitions that do not
// fall back to 0; a pattern of length m has at most m of those in all (Simon's bound).
class Matcher {
  public:
    explicit Matcher(const std::string& p) : p_(p), first_(p.size() + 2, 0) {
        const size_t m = p.size();
        std::vector<uint32_t> fail(m + 1, 0);
        // State 0 falls back to 0 for every character but p[0].
        first_[0] = first_[1] = 0;
        for (size_t q = 1; q <= m; ++q) {
            if (q >= 2) fail[q] = next(fail[q - 1], p[q - 1]);
            const uint32_t r = fail[q];
            const size_t begin = edges_.size();
            auto add = [&](char c, uint32_t to) {
                if (q < m && c == p[q]) return;  // that one is the step forward
                edges_.push_back({c, to});
            };
            add(p[r], r + 1);
            for (size_t i = first_[r]; i < first_[r + 1]; ++i) add(edges_[i].c, edges_[i].to);
            first_[q] = begin;
            first_[q + 1] = edges_.size();
        }
    }

    uint32_t next(uint32_t q, char c) const {
        if (q < p_.size() && p_[q] == c) return q + 1;
        for (size_t i = first_[q]; i < first_[q + 1]; ++i) {
            if (edges_[i].c == c) return edges_[i].to;
        }
        return 0;
    }

    // The state after s[0, end), given that no occurrence of p lies in it: it depends only on
    // the last size() - 1 characters.
    uint32_t stateAfter(const std::string& s, size_t end) const {
        const size_t keep = std::min(end, p_.size() - 1);
        uint32_t q = 0;
        for (size_t i = end - keep; i < end; ++i) q = next(q, s[i]);
        return q;
    }

  private:
    struct Edge {
        char c;
        uint32_t to;
    };
    const std::string& p_;
    std::vector<size_t> first_;  // edges of state q: edges_[first_[q], first_[q + 1])
    std::vector<Edge> edges_;
};

// True when a proper, non-empty suffix of `oldText` is a prefix of `newText`: then an
// occurrence can form across the left seam of an inserted copy.
bool SuffixBeginsNew(const std::string& oldText, const std::string& newText) {
    const size_t k = std::min(oldText.size() - 1, newText.size());
    if (k == 0) return false;
    const std::string head = newText.substr(0, k);
    const Matcher matcher(head);
    uint32_t q = 0;
    for (size_t i = 1; i < oldText.size(); ++i) q = matcher.next(q, oldText[i]);
    return q > 0;
}

constexpr uint64_t kNoBudget = UINT64_MAX;

// Replaces P by N in `text`. With `rescan`, inserted text is read again (the repeated
// leftmost replacement); without, occurrences of the input are replaced in one pass. Gives
// false when `budget` steps did not suffice.
bool Rewrite(const std::string& oldText, const std::string& text, const std::string& newText,
             bool rescan, uint64_t budget, std::string& out) {
    const Matcher matcher(oldText);
    const size_t m = oldText.size();
    const size_t n = newText.size();
    out.clear();
    out.reserve(text.size());
    std::vector<size_t> frames;  // read offsets in copies of N still pending, innermost last
    size_t in = 0;
    uint64_t steps = 0;
    uint32_t q = 0;
    for (;;) {
        char c;
        if (!frames.empty()) {
            c = newText[frames.back()++];
            if (frames.back() == n) frames.pop_back();
        } else if (in < text.size()) {
            if (q == 0) {
                // Nothing matched yet: copy up to the next possible start at once.
                const void* hit = std::memchr(text.data() + in, oldText[0], text.size() - in);
                const size_t stop =
                    hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data())
                        : text.size();
                out.append(text, in, stop - in);
                steps += stop - in;
                in = stop;
                if (in == text.size()) break;
            }
            c = text[in++];
        } else {
            break;
        }
        out.push_back(c);
        q = matcher.next(q, c);
        if (q == m) {
            out.resize(out.size() - m);
            if (rescan) {
                if (n > 0) frames.push_back(0);
                q = matcher.stateAfter(out, out.size());
            } else {
                out += newText;
                q = 0;
            }
        }
        if (++steps > budget) return false;
    }
    return true;
}

}  // namespace

std::string ReplaceAt(const std::string& newText, const std::string& text, size_t pos,
                      size_t oldLength) {
    const size_t head = std::min(pos, text.size());
    const size_t tail = oldLength > text.size() - head ? text.size() : head + oldLength;
    std::string result;
    result.reserve(head + newText.size() + (text.size() - tail));
    result.append(text, 0, head).append(newText).append(text, tail, std::string::npos);
    return result;
}

std::string ReplaceFirst(const std::string& oldText, const std::string& text,
                         const std::string& newText) {
    if (oldText.empty()) return text;
    const size_t pos = text.find(oldText);
    if (pos == std::string::npos) return text;
    return ReplaceAt(newText, text, pos, oldText.size());
}

std::string ReplaceAll(const std::string& oldText, const std::string& text,
                       const std::string& newText) {
    if (oldText.empty()) return text;
    std::string out;
    if (newText.find(oldText) != std::string::npos) {
        Rewrite(oldText, text, newText, false, kNoBudget, out);
        return out;
    }
    const bool mayGrow = newText.size() >= oldText.size() && SuffixBeginsNew(oldText, newText);
    const uint64_t budget =
        mayGrow ? 64 * (uint64_t{text.size()} + newText.size()) + 65536 : kNoBudget;
    if (!Rewrite(oldText, text, newText, true, budget, out)) {
        Rewrite(oldText, text, newText, false, kNoBudget, out);
    }
    return out;
}

}  // namespace tw
