#include "util/NumberText.h"

#include <cmath>

#include "util/Text.h"

namespace tw {

namespace {

std::string Digits(unsigned long long value, int base, bool upper) {
    const char* digits = upper ? kHexUpper : kHexLower;
    char text[24];
    int at = sizeof text;
    do {
        text[--at] = digits[value % base];
        value /= base;
    } while (value != 0);
    return std::string(text + at, sizeof text - at);
}

std::string Padded(std::string digits, int width) {
    if (width > 0 && digits.size() < static_cast<size_t>(width))
        digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    return digits;
}

}  // namespace

std::string PaddedDecimal(long long value, int width) {
    if (value >= 0) return Padded(Digits(static_cast<unsigned long long>(value), 10, false), width);
    // The magnitude as unsigned, so that the smallest long long has one too.
    const unsigned long long magnitude = 0ull - static_cast<unsigned long long>(value);
    return "-" + Padded(Digits(magnitude, 10, false), width - 1);
}

Decimal::Decimal(long long value) {
    // The magnitude as unsigned, so that the smallest long long has one too.
    fill(value < 0 ? 0ull - static_cast<unsigned long long>(value)
                   : static_cast<unsigned long long>(value),
         value < 0);
}

Decimal::Decimal(unsigned long long value) {
    fill(value, false);
}

void Decimal::fill(unsigned long long magnitude, bool negative) {
    unsigned at = sizeof text_;
    do {
        text_[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) text_[--at] = '-';
    start_ = static_cast<unsigned char>(at);
}

std::string HexDigits(unsigned long long value, int width, bool upper) {
    return Padded(Digits(value, 16, upper), width);
}

std::string FixedDecimal(double value, int places) {
    if (places < 0) places = 0;
    if (places > 9) places = 9;
    const double magnitude = std::fabs(value);
    std::string text = std::signbit(value) ? "-" : "";
    if (places == 0) {
        // nearbyint rounds halves to even, as printf does.
        return text + Digits(static_cast<unsigned long long>(std::nearbyint(magnitude)), 10, false);
    }
    double whole = std::floor(magnitude);
    double scale = 1;
    for (int i = 0; i < places; ++i) scale *= 10;
    // The fraction is exact (a double less its whole part); only its scaling rounds.
    double fraction = std::nearbyint((magnitude - whole) * scale);
    if (fraction >= scale) {
        fraction -= scale;
        whole += 1;
    }
    text += Digits(static_cast<unsigned long long>(whole), 10, false);
    text += "." + Padded(Digits(static_cast<unsigned long long>(fraction), 10, false), places);
    return text;
}

}  // namespace tw
