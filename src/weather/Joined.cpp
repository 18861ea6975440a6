#include "weather/Joined.h"

#include "util/NumberText.h"

namespace tw::weather {

void AppendFormattedList(std::string& text, const char* format, va_list args) {
    while (*format) {
        if (*format != '%') {
            const char* end = format;
            while (*end && *end != '%') ++end;
            text.append(format, static_cast<size_t>(end - format));
            format = end;
            continue;
        }
        const char kind = format[1];
        format += 2;
        switch (kind) {
            case 'd':
                text += Decimal(va_arg(args, int));
                break;
            case 'D':
                text += Decimal(va_arg(args, long long));
                break;
            case 'm': {
                // Thousandths: the whole part, then up to three decimals without trailing zeros.
                const int milli = va_arg(args, int);
                text += Decimal(milli / 1000);
                const int frac = milli % 1000;
                if (frac != 0) {
                    const char decimals[4] = {'.', char('0' + frac / 100),
                                              char('0' + frac / 10 % 10), char('0' + frac % 10)};
                    size_t length = 4;
                    while (decimals[length - 1] == '0') --length;
                    text.append(decimals, length);
                }
                break;
            }
            case 's':
                text += va_arg(args, const char*);
                break;
            case 'S':
                text += *va_arg(args, const std::string*);
                break;
            case 'v':
                text += *va_arg(args, const std::string_view*);
                break;
            default:
                // Never written: a format ends with no lone '%'.
                return;
        }
    }
}

std::string Formatted(const char* format, ...) {
    std::string text;
    va_list args;
    va_start(args, format);
    AppendFormattedList(text, format, args);
    va_end(args);
    return text;
}

void AppendFormatted(std::string& text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendFormattedList(text, format, args);
    va_end(args);
}

bool Parts::Next(std::string_view& part) {
    if (done_) return false;
    const size_t at = rest_.find(separator_);
    part = rest_.substr(0, at);
    if (at == std::string_view::npos)
        done_ = true;
    else
        rest_.remove_prefix(at + 1);
    return true;
}

bool SplitExactly(std::string_view text, char separator, std::string_view* parts, size_t count) {
    Parts all(text, separator);
    size_t n = 0;
    for (std::string_view part; all.Next(part); ++n) {
        if (n == count) return false;
        parts[n] = part;
    }
    return n == count;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

}  // namespace tw::weather
