#pragma once
// Locale-free formatting of real numbers for SQL statements and text files.
#include <QString>
#include <string>

namespace platform {

// The general form: at most 15 significant digits, trailing zeros dropped, "." as separator,
// fixed notation unless the magnitude is below 0.00001 or needs more than 15 integer digits,
// then exponent notation as in "1E-6" and "1.5E16".
std::string formatRealStd(double value);
QString formatReal(double value);
// A single-precision value is widened to double first and prints with the widened digits.
inline QString formatReal(float value) { return formatReal(static_cast<double>(value)); }

// A value as the program's number labels show it: at most `decimals` decimals, trailing zeros
// (and a trailing ".") dropped, "." as separator, "0" for a value that rounds to minus zero.
QString formatDecimals(double value, int decimals);

// Parses a number written with "." whatever the user's locale; ok tells whether it was one.
double parseReal(const QString& text, bool* ok = nullptr);

}  // namespace platform
