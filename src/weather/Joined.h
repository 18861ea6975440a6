// Texts of the weather room made in one go from a format and its values (not a temporary string
// per piece, each with its destructor and unwinding entry, as a chain of + makes), and the
// splitting and trimming its readers share.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace tw::weather {

// A text made from `format`, each placeholder in it filled by the next argument: %d an int,
// %D a long long, %m an int of thousandths written as a decimal ("0.25"), %s a const char*,
// %S a const std::string*, %v a const std::string_view*. Any other byte is itself. A call
// then costs the arguments alone, where a list of pieces costs each piece's making. The
// compiler does not check the arguments against the format: pass exactly these types.
std::string Formatted(const char* format, ...);
void AppendFormatted(std::string& text, const char* format, ...);
void AppendFormattedList(std::string& text, const char* format, va_list args);

// The parts of a text between separators, one by one, without a list to hold them: "a,,b"
// gives "a", "" and "b"; an empty text gives one empty part.
class Parts {
public:
    Parts(std::string_view text, char separator) : rest_(text), separator_(separator) {}
    // The next part; false once the last one was given.
    bool Next(std::string_view& part);

private:
    std::string_view rest_;
    char separator_;
    bool done_ = false;
};
// The text in exactly `count` parts; false when it has more or fewer.
bool SplitExactly(std::string_view text, char separator, std::string_view* parts, size_t count);

// The text without the blanks and control characters (bytes up to 32) around it, as Trim
// gives it, but as a view into it.
std::string_view Trimmed(std::string_view text);

}  // namespace tw::weather
