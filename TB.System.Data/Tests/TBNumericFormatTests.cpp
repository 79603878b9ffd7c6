/*
 * Checks how values with units are turned into text and read back. Make builds a format from a
 * text such as Length,2,meter,0: the dimension, the decimals or a fraction, the unit, and a flag
 * that puts the unit before the number. Format and Parse then convert between the shown text and a
 * value in the base unit of the dimension. Tables of cases hold the expected results, and one test
 * sends values through both directions. Create and Parse return 0 on success and 1 on failure, and
 * a failure is checked through the single record it must leave in TBError::GetCurrent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "TBError.h"
#include "TBNumericFormat.h"
#include "TBTestString.h"
#include "TBUnits.h"

namespace
{

// A text that Create refuses fails the test but does not stop it; the caller then goes on with
// whatever the format holds.
TBNumericFormat Make(char16_t const* text)
{
    TBNumericFormat format;
    EXPECT_EQ(TBNumericFormat::Create(TBString(text), format), 0u) << TBTestUTF8(text);
    return format;
}

std::string Format(TBNumericFormat const& format, double value, int localised = 0)
{
    TBString out;
    format.Format(out, value, localised);
    return TBTestUTF8(out);
}

// Lengths are counted in millimetres: a value of 1500 formats as 1.5 m.
constexpr double kInch = 25.4;
constexpr double kFoot = 304.8;
constexpr double kYard = 914.4;
constexpr double kMile = 1609344.0;

} // namespace

TEST(TBNumericFormatTests, CreateReadsTheFields)
{
    // Fields may be left off from the right. Without the second one the decimals are -1, and
    // without the third the unit stays empty rather than becoming the default unit. A fractN entry
    // fills the fraction and sets the decimals to 0, so fract16 gives 0 and 16.
    struct Case
    {
        char16_t const* text;
        u32 dimension;
        i32 decimals;
        u32 fraction;
        char16_t const* unit;
        u32 front;
    } const cases[] = {
        {u"", TBUnits::None, -1, 0, u"", 0},
        {u"None", TBUnits::None, -1, 0, u"", 0},
        {u"Length", TBUnits::Length, -1, 0, u"", 0},
        {u"Length,2", TBUnits::Length, 2, 0, u"", 0},
        {u"Length,fract16", TBUnits::Length, 0, 16, u"", 0},
        {u"Length,fract32,inch", TBUnits::Length, 0, 32, u"inch", 0},
        {u"Length,3,foot,1", TBUnits::Length, 3, 0, u"foot", 1},
        {u"Price,2,EUR,1", TBUnits::Price, 2, 0, u"EUR", 1},
        {u"Ratio,0,percent", TBUnits::Ratio, 0, 0, u"percent", 0},
        {u"Time,-1,millisecond,0", TBUnits::Time, -1, 0, u"millisecond", 0},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(TBTestUTF8(c.text));
        TBNumericFormat f = Make(c.text);
        EXPECT_EQ(f.GetDimension(), c.dimension);
        EXPECT_EQ(f.GetDecimals(), c.decimals);
        EXPECT_EQ(f.GetFraction(), c.fraction);
        EXPECT_EQ(f.GetUnit(), TBString(c.unit));
        EXPECT_EQ(f.GetUnitInFront(), c.front);
    }
}

TEST(TBNumericFormatTests, CreateFailuresLeaveTheFormatAlone)
{
    // Names must match exactly: neither a lower-case first letter nor a leading space is forgiven.
    // A unit must also belong to the dimension, so meter is refused for Time.
    struct Case
    {
        char16_t const* text;
        char const* id;
        char16_t const* argument;
    } const cases[] = {
        {u"Lengths", "Create.UnknownDimension", u"Lengths"},
        {u"length,2", "Create.UnknownDimension", u"length"},
        {u" Length", "Create.UnknownDimension", u" Length"},
        {u"Length,2,parsec", "Create.UnknownUnit", u"parsec"},
        {u"Time,1,meter", "Create.UnknownUnit", u"meter"},
        // None has no units at all.
        {u"None,2,meter", "GetUnits.NoUnitDefined", u"0"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(TBTestUTF8(c.text));
        // Starts with values that differ from those of a default format, so that both an overwrite
        // and a reset would be noticed below.
        TBNumericFormat format(3, 1);
        EXPECT_EQ(TBNumericFormat::Create(TBString(c.text), format), 1u);
        TBError& errors = TBError::GetCurrent();
        // The list is not emptied between cases, so a count of 1 also requires that the record of
        // the case before is gone.
        ASSERT_EQ(errors.GetErrors().GetCount(), 1);
        EXPECT_STREQ(errors.GetErrors()[0].id, c.id);
        ASSERT_EQ(errors.GetErrors()[0].args.GetCount(), 1);
        EXPECT_EQ(errors.GetErrors()[0].args[0], TBString(c.argument));
        EXPECT_EQ(format.GetDecimals(), 3);
        EXPECT_EQ(format.GetUnitInFront(), 1u);
    }
}

TEST(TBNumericFormatTests, EqualityComparesDimensionUnitAndDecimals)
{
    // The flag for the unit in front takes no part in the comparison.
    EXPECT_TRUE(Make(u"Length,2,meter,0") == Make(u"Length,2,meter,1"));
    // Nor does the fraction: the left side has 0 and the right side 16, while the decimals are 0
    // on both.
    EXPECT_TRUE(Make(u"Length,0,inch") == TBNumericFormat(TBUnits::Length, 16, TBString(u"inch")));
    EXPECT_TRUE(Make(u"Length,2,meter") != Make(u"Length,3,meter"));
    EXPECT_TRUE(Make(u"Length,2,meter") != Make(u"Length,2,foot"));
    EXPECT_TRUE(Make(u"Length,2") != Make(u"Length,2,meter")) << "the default unit is not named";
    EXPECT_TRUE(Make(u"Length,2") != Make(u"Surface,2"));
    // A default format has -1 decimals; the flag in the second one is ignored, as above.
    EXPECT_TRUE(TBNumericFormat() == TBNumericFormat(-1, 1));
}

TEST(TBNumericFormatTests, PlainNumbers)
{
    // With 0 decimals the value passes through single precision, so 16777217 becomes 16777216, the
    // nearest float. A value as large as 1e20 must not take that path, as its float would print
    // 100000002004087734272. The sign is dropped when the digits come out as zero, as for -0.4 or
    // -0.001 with two decimals.
    struct Case
    {
        char16_t const* format;
        double value;
        int localised;
        // With the unit in front, its abbreviation keeps its leading space and the minus sign
        // stays with the digits, which is why -12.5 gives a space, the euro sign and then -12.50.
        char const* text;
    } const cases[] = {
        {u"Length,-1,meter", 1500, 0, "1.5 m"},
        {u"Length,2,meter", 1500, 0, "1.50 m"},
        {u"Length", 1500, 0, "1.5 m"},
        {u"Length,-1,millimeter", 0.05, 0, "0.05 mm"},
        {u"Length,3,kilometer", 1234567, 1, "1.235 km"},
        // Decimals 0: single precision, halves away from zero; no "-0".
        {u"None,0", 2.5, 0, "3"},
        {u"None,0", -2.5, 0, "-3"},
        {u"None,0", 3.5, 0, "4"},
        {u"None,0", 0.4, 0, "0"},
        {u"None,0", -0.4, 0, "0"},
        {u"None,0", 16777217.0, 0, "16777216"},
        // Thousands separator only when localised.
        {u"None,0", 1234567, 1, "1,234,567"},
        {u"None,0", 1234567, 0, "1234567"},
        {u"None,0", -123456, 1, "-123,456"},
        {u"None,0", 999, 1, "999"},
        {u"None,3", 1234.5, 1, "1,234.500"},
        // Decimals -1: up to 12, trailing zeros and a lone separator removed.
        {u"None", 2, 0, "2"},
        {u"None", 0, 0, "0"},
        {u"None", 0.05, 0, "0.05"},
        {u"None", -0.25, 0, "-0.25"},
        {u"None", 1e-13, 0, "0"},
        {u"None", -1e-13, 0, "0"},
        {u"None", 1.0 / 3.0, 0, "0.333333333333"},
        {u"None", 123456789.125, 1, "123,456,789.125"},
        {u"None,2", 0.001, 0, "0.00"},
        {u"None,2", -0.001, 0, "0.00"},
        {u"None,1", 0.05, 0, "0.1"},
        // Units before the number.
        {u"Price,2,EUR,1", 12.5, 0, " €12.50"},
        {u"Price,2,EUR,1", -12.5, 0, " €-12.50"},
        {u"Price,2,CZK", 1000, 1, "1,000.00 Kč"},
        {u"Ratio,0,percent", 0.5, 0, "50%"},
        {u"Angle,-1,degree", std::acos(-1.0) / 2, 0, "90°"},
        {u"Time,1,hour", 5400, 0, "1.5 h"},
        {u"Surface,0,squareFeet", 929030.4, 0, "10 ft²"},
        // Out of every range: no undefined conversion, the digits as they are.
        {u"None,0", 1e20, 0, "100000000000000000000"},
        {u"None,0", -1e19, 0, "-10000000000000000000"},
        {u"None,2", std::numeric_limits<double>::quiet_NaN(), 0, "nan"},
        {u"None", -std::numeric_limits<double>::infinity(), 0, "-inf"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Format(Make(c.format), c.value, c.localised), c.text)
            << TBTestUTF8(c.format) << " " << c.value << " localised " << c.localised;
}

TEST(TBNumericFormatTests, FractionsAndCompositeUnits)
{
    TBNumericFormat inch16(TBUnits::Length, 16, TBString(u"inch"));
    TBNumericFormat inch32(TBUnits::Length, 32, TBString(u"inch"));
    // Decimals or fraction apply to the last, smallest piece only: 3 yards, 2 feet and 1.5 inches
    // with one decimal give 3 yd 2' 1.5". Middle pieces that are zero are still written, as in 3
    // mi 0 yd 2' 1/4", but a zero before a fraction is left out. Fractions are reduced, so 12/16
    // appears as 3/4, and 0.01 inch is too small for a sixteenth and shows as 0.
    struct Case
    {
        TBNumericFormat format;
        double value;
        char const* text;
    } const cases[] = {
        {inch16, 0.5 * kInch, "1/2\""},
        {inch16, 2.0 * kInch, "2\""},
        {inch16, 2.75 * kInch, "2 3/4\""},
        {inch16, 2.0625 * kInch, "2 1/16\""},
        {inch32, 2.0625 * kInch, "2 1/16\""},
        {inch32, 0.03125 * kInch, "1/32\""},
        {inch16, 0.01 * kInch, "0\""},
        // Within 0.0005 below the next whole: that whole.
        {inch16, 2.9996 * kInch, "3\""},
        // The sign stands before the magnitude.
        {inch16, -1.5 * kInch, "-1 1/2\""},
        {inch16, -0.5 * kInch, "-1/2\""},
        // A fraction format of another unit still shows inches.
        {TBNumericFormat(TBUnits::Length, 16, TBString(u"centimeter")), 25, "2 1/2\""},
        // A unit outside the dimension counts 1, not a division by zero.
        {TBNumericFormat(TBUnits::Angle, 16, TBString(u"inch")), 2.5, "2 1/2\""},
        // Composite units: whole units, then the rest in the next smaller unit.
        {Make(u"Length,0,foot"), 2.5 * kFoot, "2' 6\""},
        {Make(u"Length,fract16,foot"), 2 * kFoot + 6.5 * kInch, "2' 6 1/2\""},
        {Make(u"Length,1,yard"), 3 * kYard + 2 * kFoot + 1.5 * kInch, "3 yd 2' 1.5\""},
        {Make(u"Length,0,yard,1"), kYard + kFoot, " yd1 '1 \"0"},
        // 2.5 miles: the rest in thousandths of a millimetre overflows 32 bits.
        {Make(u"Length,0,mile"), 2.5 * kMile, "2 mi 880 yd 0' 0\""},
        {Make(u"Length,0,mile"), 1000 * kMile + kYard, "1000 mi 1 yd 0' 0\""},
        {Make(u"Length,fract16,mile"), 3 * kMile + 2 * kFoot + 0.25 * kInch, "3 mi 0 yd 2' 1/4\""},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Format(c.format, c.value), c.text) << c.value;
}

TEST(TBNumericFormatTests, ParseReadsNumbersWithUnits)
{
    // A number without a unit takes the unit of the format, or the default one of the dimension: 2
    // for Surface is two square metres, 2000000. After a larger unit in a composite length it
    // takes the next smaller one, so 1 mi 200 means 200 yards and 2'6 means 6 inches. Blanks
    // inside a number are skipped, and a fraction with a zero or unreadable denominator adds
    // nothing, so 3 1/0 reads as 3.
    struct Case
    {
        char16_t const* format;
        char16_t const* text;
        int localised;
        // The percent case multiplies by 0.01f widened to double, because that float is off from
        // 0.01 by about 2 parts in 100 million, far more than the tolerance below allows.
        double value;
    } const cases[] = {
        // The digits after the separator are a decimal fraction in every case.
        {u"Length,-1,meter", u"1.05 m", 0, 1050},
        {u"Length,-1,meter", u"1.05", 0, 1050},
        {u"None", u"0.05", 0, 0.05},
        {u"None", u"0.005", 0, 0.005},
        {u"None", u"12.", 0, 12},
        {u"None", u".5", 0, 0.5},
        {u"Length,-1,meter", u" 2 km", 0, 2000000},
        {u"Length,-1,meter", u"-3 cm", 0, -30},
        {u"Length,-1,meter", u"+4mm", 0, 4},
        {u"Length,-1,meter", u"1 000 m", 0, 1000000},
        {u"Length,-1,meter", u"\t7\tmm\t", 0, 7},
        {u"Length,-1,meter", u"1,234.5", 1, 1234500},
        // Not localised, the comma ends the number and is read as a word.
        {u"None", u"1.5", 1, 1.5},
        // The same word in two dimensions: each reads its own unit.
        {u"Time", u"2 m", 0, 120},
        {u"Length", u"2 m", 0, 2000},
        {u"Time", u"1.5 h", 0, 5400},
        {u"Ratio", u"50%", 0, 50 * double(0.01f)},
        {u"Angle", u"90°", 0, 90 * (std::acos(-1.0) / 180.0)},
        {u"Angle,-1,radian", u"2", 0, 2},
        {u"Price", u"3 €", 0, 3},
        {u"Surface", u"2 ft²", 0, 2 * 92903.04},
        {u"Surface", u"2", 0, 2000000},
        // Composite lengths.
        {u"Length", u"1 mi 200 yd", 0, kMile + 200 * kYard},
        {u"Length", u"1 mi 200", 0, kMile + 200 * kYard},
        {u"Length", u"2' 6\"", 0, 2 * kFoot + 6 * kInch},
        {u"Length", u"5 yd 2' 3\"", 0, 5 * kYard + 2 * kFoot + 3 * kInch},
        {u"Length", u"3\"", 0, 3 * kInch},
        {u"Length", u"1 mi ", 0, kMile},
        {u"Length", u"2'6", 0, 2 * kFoot + 6 * kInch},
        // Fractions.
        {u"Length,fract16,inch", u"3 1/2\"", 0, 3.5 * kInch},
        {u"Length,fract16,inch", u"  1/2", 0, 0.5 * kInch},
        {u"Length,fract16,inch", u"3", 0, 3 * kInch},
        {u"Length,fract16,inch", u"3 1/0", 0, 3 * kInch},
        {u"Length,fract16,inch", u"3 1/x", 0, 3 * kInch},
        {u"Length,fract16,foot", u"2' 6 1/2\"", 0, 2 * kFoot + 6.5 * kInch},
    };
    for (Case const& c : cases)
    {
        // No case expects -1, so a Parse that leaves the result untouched is caught.
        double value = -1;
        EXPECT_EQ(Make(c.format).Parse(TBString(c.text), value, c.localised), 0u)
            << TBTestUTF8(c.format) << " " << TBTestUTF8(c.text);
        // The tolerance is relative, 1e-12 of the expected value, so a case expecting 0 would have
        // to match exactly.
        EXPECT_NEAR(value, c.value, std::fabs(c.value) * 1e-12)
            << TBTestUTF8(c.format) << " " << TBTestUTF8(c.text);
    }
}

TEST(TBNumericFormatTests, ParseFailures)
{
    // A syntax error reports the whole text, blanks included. An unknown abbreviation reports just
    // the word that failed, in a composite text too: 2 yd 3 parsec names parsec. Without
    // localisation the comma in 1,5 ends the number, so the word is ,5.
    struct Case
    {
        char16_t const* format;
        char16_t const* text;
        char const* id;
        char16_t const* argument;
        // The full message is compared only where it is given; null skips that check.
        char const* message;
    } const cases[] = {
        {u"Length", u"", "_Parse.SyntaxError", u"", nullptr},
        {u"Length", u"   -", "_Parse.SyntaxError", u"   -", nullptr},
        {u"None", u"+", "_Parse.SyntaxError", u"+", nullptr},
        {u"Length", u"5 xyz", "_Parse.UnknownUnitAbreviation", u"xyz", "Unknown abbreviation : [xyz]"},
        {u"Length", u"5 s", "_Parse.UnknownUnitAbreviation", u"s", nullptr},
        {u"Time", u"5 mm", "_Parse.UnknownUnitAbreviation", u"mm", nullptr},
        {u"None", u"5 m", "_Parse.UnknownUnitAbreviation", u"m", nullptr},
        {u"None", u"1,5", "_Parse.UnknownUnitAbreviation", u",5", nullptr},
        {u"Length,fract16,inch", u"x 1/2", "_Parse.UnknownUnitAbreviation", u"x", nullptr},
        {u"Length", u"2 yd 3 parsec", "_Parse.UnknownUnitAbreviation", u"parsec", nullptr},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(TBTestUTF8(c.format) + " " + TBTestUTF8(c.text));
        double value = -1;
        EXPECT_EQ(Make(c.format).Parse(TBString(c.text), value, 0), 1u);
        TBError& errors = TBError::GetCurrent();
        ASSERT_EQ(errors.GetErrors().GetCount(), 1);
        EXPECT_STREQ(errors.GetErrors()[0].id, c.id);
        ASSERT_EQ(errors.GetErrors()[0].args.GetCount(), 1);
        EXPECT_EQ(errors.GetErrors()[0].args[0], TBString(c.argument));
        if (c.message)
        {
            EXPECT_EQ(TBTestUTF8(errors.GetMessage()), c.message);
        }
    }
}

TEST(TBNumericFormatTests, FormattedTextsReadBack)
{
    // Covers plain decimals, a composite length, fractions and a unit written before the number,
    // which Parse has to accept as well.
    char16_t const* const formats[] = {u"Length,-1,meter",     u"Length,2,centimeter", u"Length,0,mile",
                                       u"Length,fract32,foot", u"Time,3,hour",         u"Price,2,EUR,1"};
    double const values[] = {0, 1, 12.5, 1500, 2.5 * kMile, 1234567.25};
    for (char16_t const* f : formats)
        for (double v : values)
            for (int localised : {0, 1})
            {
                // The same flag goes to Format and Parse, since a text with thousands separators
                // can be read back only as a localised one.
                TBNumericFormat format = Make(f);
                TBString text;
                format.Format(text, v, localised);
                double back = -1;
                ASSERT_EQ(format.Parse(text, back, localised), 0u) << TBTestUTF8(text);
                // Each format keeps what its precision shows.
                double unit = TBUnits::GetFactor(int(format.GetDimension()), format.GetUnit());
                // The fraction is tested first because a fraction format also reports 0 decimals
                // and would otherwise get half a foot here. For Length,2,centimeter the unit is
                // 10, so the value may be off by 0.1 mm.
                double tolerance = format.GetFraction()        ? kInch / 32
                                   : format.GetDecimals() == 0 ? unit / 2
                                                               : 0.01 * unit;
                EXPECT_NEAR(back, v, tolerance + 1e-9) << TBTestUTF8(f) << " " << TBTestUTF8(text);
            }
}

// Reading the pieces by recursion would need one stack frame for each of the 100000 pieces. The
// same unit may come up repeatedly, and its values add up.
TEST(TBNumericFormatTests, LongCompositeTextsAreReadWithoutNesting)
{
    std::u16string pieces;
    for (int i = 0; i < 100000; i++)
        pieces += u"1'";
    TBString text(pieces.c_str());
    double value = 0;
    ASSERT_EQ(Make(u"Length").Parse(text, value, 0), 0u);
    // Wider than in the other parse test, because rounding errors gather over 100000 additions.
    EXPECT_NEAR(value, 100000 * kFoot, 100000 * kFoot * 1e-9);
}

TEST(TBNumericFormatTests, DecimalSeparator)
{
    // The separator is a point with or without localisation.
    EXPECT_EQ(TBNumericFormat::GetDecimalSeparator(0), TBString(u"."));
    EXPECT_EQ(TBNumericFormat::GetDecimalSeparator(1), TBString(u"."));
}
