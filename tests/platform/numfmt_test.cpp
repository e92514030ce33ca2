/*
 * Checks the real-number text forms: formatRealStd writes the general form with fifteen
 * significant digits and an upper-case E, the float overload widens to double first, and neither
 * formatting nor parsing follows a German locale. parseReal reports through its flag whether the
 * text was a number, giving 0 when not.
 */
#include "platform/numfmt.h"

#include <QLocale>
#include <clocale>
#include <gtest/gtest.h>

namespace {

struct Case {
    double value;
    const char* text;
};

TEST(FormatReal, GeneralFormWithFifteenDigits)
{
    // Sixteen digits, as in 1234567890123456, round to fifteen and turn to exponent form; fifteen
    // stay plain.
    const Case cases[] = {
        {static_cast<double>(0.1f), "0.100000001490116"}, // a float is widened first
        {39154.5, "39154.5"},
        {1e-6, "1E-6"},
        {0.00001, "0.00001"},
        {1.5e-7, "1.5E-7"},
        {1e16, "1E16"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346E15"},
        {0.0, "0"},
        {-2.5, "-2.5"},
        {100.0, "100"},
        {-0.000123, "-0.000123"},
        {2.0 / 3.0, "0.666666666666667"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::formatRealStd(c.value), c.text) << "value " << c.value;
}

TEST(FormatReal, FloatOverloadWidens)
{
    EXPECT_EQ(platform::formatReal(0.1f), QStringLiteral("0.100000001490116"));
    EXPECT_EQ(platform::formatReal(2.5f), QStringLiteral("2.5"));
}

TEST(FormatReal, IgnoresTheUsersLocale)
{
    // A locale with a decimal comma must not change the text.
    const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(platform::formatReal(-2.5), QStringLiteral("-2.5"));
    EXPECT_EQ(platform::formatReal(39154.5), QStringLiteral("39154.5"));
    bool ok = false;
    EXPECT_DOUBLE_EQ(platform::parseReal(QStringLiteral("3.25"), &ok), 3.25);
    EXPECT_TRUE(ok);
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, "C");
    (void)set;
}

TEST(ParseReal, RefusesText)
{
    // Starting true shows that parseReal clears the flag itself.
    bool ok = true;
    EXPECT_EQ(platform::parseReal(QStringLiteral("abc"), &ok), 0.0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(platform::parseReal(QStringLiteral(""), &ok), 0.0);
    EXPECT_FALSE(ok);
    EXPECT_DOUBLE_EQ(platform::parseReal(QStringLiteral(" -1E-6 "), &ok), -1e-6);
    EXPECT_TRUE(ok);
}

}  // namespace
