/*
 * Formats and parses real numbers the same way in every locale. formatRealStd lets std::to_chars
 * produce a 15-digit scientific form, takes its digits and exponent apart, then builds fixed or
 * exponent notation from them. formatReal only wraps that in a QString, and formatDecimals trims
 * Qt's fixed-point text. parseReal accepts a number only when from_chars consumes the whole
 * trimmed text.
 */
#include "platform/numfmt.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace platform {

std::string formatRealStd(double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    if (value == 0.0)
        return "0";

    // 15 significant digits in scientific form: d.dddddddddddddde[+-]x
    char buf[64];
    // Fourteen digits after the point plus the one before it give 15 significant digits: 0.1
    // becomes "1.00000000000000e-01".
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    std::string sci(buf, res.ptr);
    const auto epos = sci.find('e');
    std::string mant = sci.substr(0, epos);
    const int exp10 = std::atoi(sci.c_str() + epos + 1);
    bool negative = false;
    if (!mant.empty() && mant[0] == '-') {
        negative = true;
        mant.erase(0, 1);
    }
    std::string digits;
    for (char c : mant)
        if (c != '.')
            digits += c;
    // At least one digit is kept, so a mantissa of all zeros cannot empty the string that
    // digits[0] reads.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out = negative ? "-" : "";
    // With digits "15" and exponent 16 this gives "1.5E16"; with digits "1" and exponent -6 it
    // gives "1E-6".
    if (exp10 < -5 || exp10 >= 15) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'E';
        out += std::to_string(exp10);
        return out;
    }
    if (exp10 < 0) {
        out += "0.";
        // With exponent -3 and digits "25", two zeros follow "0.", which gives "0.0025".
        out += std::string(static_cast<size_t>(-exp10 - 1), '0');
        out += digits;
        return out;
    }
    // With 1234.5 (exponent 3) the first four of the digits "12345" come before the point. With
    // 1200 the digits "12" are padded to "1200".
    const size_t intDigits = static_cast<size_t>(exp10) + 1;
    if (digits.size() <= intDigits) {
        out += digits;
        out += std::string(intDigits - digits.size(), '0');
    } else {
        out += digits.substr(0, intDigits);
        out += '.';
        out += digits.substr(intDigits);
    }
    return out;
}

QString formatReal(double value)
{
    return QString::fromStdString(formatRealStd(value));
}

QString formatDecimals(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    if (text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
    }
    // For example, -0.001 with 2 decimals gives "-0.00", and trimming turns that into "-0".
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

double parseReal(const QString& text, bool* ok)
{
    const std::string s = text.trimmed().toStdString();
    double v = 0.0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    // A trailing rest such as "1.5x" leaves ptr short of the end, so that text is refused.
    const bool good = !s.empty() && res.ec == std::errc() && res.ptr == s.data() + s.size();
    if (ok)
        *ok = good;
    return good ? v : 0.0;
}

}  // namespace platform
