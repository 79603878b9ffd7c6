/*
 * Holds the unit table of TBUnits to a copy kept here: order, factors, default units and the
 * English abbreviations and names. The first test walks the kinds from Length to Ratio and moves
 * through kUnits with one running row, so the rows must stay grouped by kind and in the order
 * GetUnits gives. The other tests cover kinds without units, names that do not match, and texts
 * without a translation.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "TBError.h"
#include "TBStringNLS.h"
#include "TBTList.h"
#include "TBTestString.h"
#include "TBUnits.h"

namespace
{

struct UnitCase
{
    int kind;
    char16_t const* unit;
    // Size of one unit in the base unit of its kind, the one with factor 1: an inch is 25.4
    // because lengths count in millimeters. Compared exactly, without tolerance.
    double factor;
    char const* abbreviation;
    char const* name;
};

// Every unit in the order GetUnits gives them, with its factor and the shipped English texts.
UnitCase const kUnits[] = {
    {TBUnits::Length, u"kilometer", 1000000.0, " km", "kilometer"},
    {TBUnits::Length, u"meter", 1000.0, " m", "meter"},
    {TBUnits::Length, u"centimeter", 10.0, " cm", "centimeter"},
    {TBUnits::Length, u"millimeter", 1.0, " mm", "millimeter"},
    {TBUnits::Length, u"inch", 25.4, "\"", "Inch"},
    {TBUnits::Length, u"foot", 304.8, "'", "Feet"},
    {TBUnits::Length, u"yard", 914.4, " yd", "Yard"},
    {TBUnits::Length, u"mile", 1609344.0, " mi", "Mile"},
    {TBUnits::Angle, u"degree", 0.017453292519943295, "°", "degree"},
    {TBUnits::Angle, u"radian", 1.0, " rad", "radian"},
    {TBUnits::Time, u"year", 31536000.0, " year", "year"},
    {TBUnits::Time, u"day", 86400.0, " day", "day"},
    {TBUnits::Time, u"hour", 3600.0, " h", "hour"},
    {TBUnits::Time, u"minute", 60.0, " m", "minute"},
    {TBUnits::Time, u"second", 1.0, " s", "second"},
    {TBUnits::Time, u"millisecond", 0.001, " ms", "millisecond"},
    {TBUnits::Price, u"euro", 1.0, " €", "Euro"},
    {TBUnits::Price, u"dollar", 1.0, " $", "Dollar"},
    {TBUnits::Price, u"pound", 1.0, " £", "Pound"},
    {TBUnits::Price, u"yen", 1.0, " ¥", "Yen"},
    {TBUnits::Price, u"EUR", 1.0, " €", "Euro"},
    {TBUnits::Price, u"USD", 1.0, " $", "Dollar"},
    {TBUnits::Price, u"GBP", 1.0, " £", "Pound"},
    {TBUnits::Price, u"JPY", 1.0, " ¥", "Yen"},
    {TBUnits::Price, u"SEK", 1.0, " kr.", "Swedish krona"},
    {TBUnits::Price, u"NOK", 1.0, " kr.", "Norwegian krone"},
    {TBUnits::Price, u"DKK", 1.0, " kr.", "Danish krone"},
    {TBUnits::Price, u"CZK", 1.0, " Kč", "Czech koruna"},
    {TBUnits::Price, u"CNY", 1.0, " ¥", "Renminbi"},
    {TBUnits::Surface, u"squareKilometer", 1000000000000.0, " km²", "Square kilometer"},
    {TBUnits::Surface, u"squareMeter", 1000000.0, " m²", "Square meter"},
    {TBUnits::Surface, u"squareCentimeter", 100.0, " cm²", "Square centimeter"},
    {TBUnits::Surface, u"squareMillimeter", 1.0, " mm²", "Square millimeter"},
    {TBUnits::Surface, u"squareFeet", 92903.04, " ft²", "square feet"},
    // The single-precision 0.01, widened: not exactly 0.01.
    {TBUnits::Ratio, u"percent", 0.009999999776482582, "%", "percent"},
};

// Looks up the display name under the key made of the unit and "/Name", such as "meter/Name", in
// the TBUnits texts.
std::string Name(TBString const& unit)
{
    TBString key = unit + u"/Name";
    return TBTestUTF8(TBStringNLS(TBString(u"TBUnits"), key));
}

// Expects GetUnits to return 1, add nothing and leave exactly one error that names the kind. An
// error left over from an earlier step would fail the count. A failed ASSERT leaves just this
// helper; the calling test goes on.
void ExpectNoUnits(int kind)
{
    TBTList<TBString> units;
    EXPECT_EQ(TBUnits::GetUnits(kind, units), 1u) << kind;
    EXPECT_EQ(units.GetCount(), 0);
    TBError& errors = TBError::GetCurrent();
    ASSERT_EQ(errors.GetErrors().GetCount(), 1);
    EXPECT_STREQ(errors.GetErrors()[0].id, "GetUnits.NoUnitDefined");
    EXPECT_EQ(TBTestUTF8(errors.GetMessage()),
              "No units defined for dimension of id [" + std::to_string(kind) + "].");
}

} // namespace

TEST(TBUnitsTests, TheTableInOrderWithFactorsAndTexts)
{
    // Pairs of a kind and the kUnits row of its default unit: row 1 is meter, 8 degree, 14 second,
    // 20 EUR, 30 squareMeter, 34 percent. A row added or moved in kUnits shifts these numbers.
    int const defaults[][2] = {{TBUnits::Length, 1}, {TBUnits::Angle, 8},    {TBUnits::Time, 14},
                               {TBUnits::Price, 20}, {TBUnits::Surface, 30}, {TBUnits::Ratio, 34}};
    size_t row = 0;
    for (int kind = TBUnits::Length; kind <= TBUnits::Ratio; kind++)
    {
        TBTList<TBString> units;
        // An entry already in the list must survive the call, which is why the loop below starts
        // at 1.
        units.Add(TBString(u"kept"));
        ASSERT_EQ(TBUnits::GetUnits(kind, units), 0u);
        EXPECT_EQ(units[0], TBString(u"kept")) << "appends";
        for (i32 i = 1; i < units.GetCount(); i++, row++)
        {
            // Stops the test before kUnits is read past its end, should GetUnits give more units
            // than the table has.
            ASSERT_LT(row, sizeof kUnits / sizeof kUnits[0]);
            UnitCase const& c = kUnits[row];
            SCOPED_TRACE(TBTestUTF8(c.unit));
            EXPECT_EQ(c.kind, kind);
            EXPECT_EQ(units[i], TBString(c.unit));
            EXPECT_EQ(TBUnits::GetFactor(kind, units[i]), c.factor);
            EXPECT_EQ(TBTestUTF8(TBUnits::GetAbbreviation(units[i])), c.abbreviation);
            EXPECT_EQ(Name(units[i]), c.name);
        }
    }
    // The loop cannot notice units missing at the end; this does, since every row must have been
    // used.
    EXPECT_EQ(row, sizeof kUnits / sizeof kUnits[0]);
    for (auto const& d : defaults)
        EXPECT_EQ(TBUnits::GetDefaultUnit(d[0]), TBString(kUnits[d[1]].unit)) << d[0];
    EXPECT_EQ(TBUnits::GetFactor(TBUnits::Angle, TBString(u"degree")), std::acos(-1.0) / 180.0);
    EXPECT_EQ(TBUnits::GetFactor(TBUnits::Ratio, TBString(u"percent")), double(0.01f));
}

TEST(TBUnitsTests, KindsWithoutUnits)
{
    // None lists no units and has no default, just like numbers outside the table, but GetFactor
    // treats it differently, as the rows below show.
    for (int kind : {TBUnits::None, 7, -1, 1000})
    {
        ExpectNoUnits(kind);
        EXPECT_TRUE(TBUnits::GetDefaultUnit(kind).IsEmpty());
    }
    struct
    {
        int kind;
        char16_t const* unit;
        double factor;
    } const factors[] = {
        // Kind None: every name counts 1.
        {TBUnits::None, u"anything", 1.0},
        {TBUnits::None, u"", 1.0},
        // A unit of another kind, an unknown or empty name, or a kind past the table: 0.
        {TBUnits::Length, u"second", 0.0},
        {TBUnits::Length, u"Meter", 0.0},
        {TBUnits::Length, u"", 0.0},
        {TBUnits::Time, u"meter", 0.0},
        {7, u"meter", 0.0},
        {-1, u"meter", 0.0},
    };
    // Names match by exact case: "meter" has the factor 1000 for Length, while "Meter" gives 0.
    for (auto const& f : factors)
        EXPECT_EQ(TBUnits::GetFactor(f.kind, TBString(f.unit)), f.factor) << f.kind << TBTestUTF8(f.unit);
}

TEST(TBUnitsTests, TheEmptyUnitHasNoAbbreviation)
{
    // An empty unit must give an empty text, not the bare key "/Abreviation" that the fallback
    // below would otherwise lead one to expect.
    EXPECT_TRUE(TBUnits::GetAbbreviation(TBString()).IsEmpty());
    // An untranslated unit shows its key.
    EXPECT_EQ(TBUnits::GetAbbreviation(TBString(u"parsec")), TBString(u"parsec/Abreviation"));
}
