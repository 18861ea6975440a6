// Date-times as days since 30 December 1899 with the time of day as the fraction, the form
// stored in the program's state (the fast-duplicate test compares them), and their parts.
#pragma once

#include <string>

namespace tw {

struct DateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

double EncodeDateTime(const DateTimeParts& p);
DateTimeParts DecodeDateTime(double when);
// Formats with a Windows-style picture: d dd M MM yyyy yy for dates, h hh H HH m mm s ss tt
// for times; other characters stand as they are, text in single quotes is copied.
std::string FormatDateTimePicture(double when, const std::string& picture);

}  // namespace tw
