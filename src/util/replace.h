// Replacing texts inside texts: at a position, the first occurrence, or every occurrence
// (including those that replacements themselves bring about).
#pragma once

#include <cstddef>
#include <string>

namespace tw {

// The first `pos` characters of `text`, then `newText`, then the rest of `text` from
// `pos + oldLength` on. Positions past the end of `text` count as its end.
std::string ReplaceAt(const std::string& newText, const std::string& text, size_t pos,
                      size_t oldLength);

// `text` with the leftmost occurrence of `oldText` replaced by `newText`; unchanged when
// `oldText` is empty or does not occur.
std::string ReplaceFirst(const std::string& oldText, const std::string& text,
                         const std::string& newText);

// The result of applying ReplaceFirst again and again, each time to the whole current text,
// until `oldText` no longer occurs: text inserted by one replacement is searched again, and
// occurrences formed across its seams are replaced too (CR CR by CR collapses any run of CRs).
// An empty `oldText` replaces nothing.
//
// Where that repetition would never end — `newText` contains `oldText` — the result is that of
// one left-to-right pass instead: each occurrence in `text` is replaced once, leftmost first,
// and inserted text is not searched again. The same pass answers for the rare pairs whose
// repetition keeps growing the text although `newText` does not contain `oldText` (a suffix of
// `oldText` starts `newText` and `newText` is not shorter), once the repetition has taken
// 64 * (text length + new length) + 65536 character steps.
//
// Time: linear in the text for a fixed pair; see replace.cpp for the bounds.
std::string ReplaceAll(const std::string& oldText, const std::string& text,
                       const std::string& newText);

}  // namespace tw
