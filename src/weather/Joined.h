// Texts joined from pieces in one go. A message made of literals, names and numbers then costs
// one call with a list of pieces, not a temporary string per piece (each with its destructor
// and unwinding entry) as a chain of + does; numbers are written by the join itself.
#pragma once

#include <cstdarg>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tw::weather {

// A number as a piece of a joined text, in decimal digits.
struct Number {
    explicit Number(long long v) : value(v) {}
    long long value;
};

// One piece of a joined text: a text, or a number written in decimal digits.
class Piece {
public:
    Piece(std::string_view text) : text_(text.data()), size_(text.size()) {}
    Piece(const char* text) : Piece(std::string_view(text)) {}
    Piece(const std::string& text) : text_(text.data()), size_(text.size()) {}
    Piece(Number n) : text_(nullptr), number_(n.value) {}

    // The digits of a number go to `digits` (room for 20 and a sign).
    std::string_view Text(char (&digits)[21]) const;

private:
    const char* text_;
    union {
        size_t size_;
        long long number_;
    };
};

std::string Joined(std::initializer_list<Piece> parts);
void Append(std::string& text, std::initializer_list<Piece> parts);
// The decimal digits of `value` as a string ("-12", "0").
std::string NumberText(long long value);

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
