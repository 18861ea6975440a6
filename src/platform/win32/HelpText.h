// The plain text of a help page, for the small pop-up help window: the HTML of the page's
// body without its tags, entities decoded to Windows-1252 bytes, paragraphs as line breaks.
#pragma once

#include <cstddef>
#include <string>

namespace tw::win32 {

// The text of an HTML page. Block elements (p, br, div, li, headings, table rows) end a line;
// a blank line at most separates paragraphs; other white space collapses to one blank.
std::string HtmlToPlainText(const std::string& html);

// The text cut to at most about `limit` characters, at a blank where there is one, with "..."
// appended when it was cut.
std::string ShortenText(const std::string& text, size_t limit);

}  // namespace tw::win32
