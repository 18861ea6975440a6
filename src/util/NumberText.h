// Numbers as text the way printf's "%0*d", "%0*X" and "%.*f" write them, without printf: the
// program's own formats (file names, dates, stamps) need no more, and the C library's printf
// brings a whole floating-point formatter into the Windows executable.
#pragma once

#include <string>
#include <string_view>

namespace tw {

// The decimal digits of `value`, with zeros in front up to `width` characters (a minus sign
// counts among them), as "%0*lld".
std::string PaddedDecimal(long long value, int width = 0);

// The hexadecimal digits of `value` (capitals when `upper`), with zeros in front up to `width`
// digits, as "%0*llX" or "%0*llx".
std::string HexDigits(unsigned long long value, int width = 0, bool upper = true);

// `value` with `places` digits after the point (0 to 9), rounded to the nearest, halves to
// even, as "%.*f" for finite values whose whole part fits in 18 digits.
std::string FixedDecimal(double value, int places);

// A number's decimal digits (a minus sign in front when below zero) held in the object itself:
// nothing to allocate or free, so a message put together with Concat({"Part ", Decimal(n)})
// builds no temporary string for the number.
class Decimal {
public:
    explicit Decimal(long long value);
    explicit Decimal(unsigned long long value);
    explicit Decimal(int value) : Decimal(static_cast<long long>(value)) {}
    explicit Decimal(unsigned value) : Decimal(static_cast<unsigned long long>(value)) {}
    explicit Decimal(long value) : Decimal(static_cast<long long>(value)) {}
    explicit Decimal(unsigned long value) : Decimal(static_cast<unsigned long long>(value)) {}
    operator std::string_view() const { return {text_ + start_, sizeof text_ - start_}; }

private:
    void fill(unsigned long long magnitude, bool negative);
    char text_[21];
    unsigned char start_;
};
}  // namespace tw
