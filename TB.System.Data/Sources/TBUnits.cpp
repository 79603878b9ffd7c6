/*
 * Lists the units of each kind of quantity and gives the factor that turns a value into the kind's
 * base unit. Constant rows feed one dictionary per kind, built on the first lookup; the public
 * functions check a kind before they index by it.
 */
#include "TBUnits.h"
#include "TBError.h"
#include "TBStringNLS.h"
#include "TBTDictionary.h"
#include "TBTList.h"

namespace
{
struct UnitRow
{
    char16_t const* name;
    // How many base units (factor 1.0) one of this unit makes: 2 inches are 50.8 millimeters, and
    // dividing millimeters by 304.8 gives feet.
    double factor;
};

constexpr double kPi = 3.14159265358979323846;

constexpr UnitRow kLength[] = {
    {u"kilometer", 1000000.0}, {u"meter", 1000.0}, {u"centimeter", 10.0}, {u"millimeter", 1.0},
    {u"inch", 25.4},           {u"foot", 304.8},   {u"yard", 914.4},      {u"mile", 1609344.0},
};
constexpr UnitRow kAngle[] = {{u"degree", kPi / 180.0}, {u"radian", 1.0}};
// A year counts 365 days: 365 * 86400 = 31536000.
constexpr UnitRow kTime[] = {
    {u"year", 31536000.0}, {u"day", 86400.0}, {u"hour", 3600.0},
    {u"minute", 60.0},     {u"second", 1.0},  {u"millisecond", 0.001},
};
// All currencies weigh 1.0, so no exchange rate is applied between them.
constexpr UnitRow kPrice[] = {
    {u"euro", 1.0}, {u"dollar", 1.0}, {u"pound", 1.0}, {u"yen", 1.0}, {u"EUR", 1.0},
    {u"USD", 1.0},  {u"GBP", 1.0},    {u"JPY", 1.0},   {u"SEK", 1.0}, {u"NOK", 1.0},
    {u"DKK", 1.0},  {u"CZK", 1.0},    {u"CNY", 1.0},
};
constexpr UnitRow kSurface[] = {
    {u"squareKilometer", 1000000000000.0},
    {u"squareMeter", 1000000.0},
    {u"squareCentimeter", 100.0},
    {u"squareMillimeter", 1.0},
    {u"squareFeet", 92903.04},
};
// The percent factor is the single-precision 0.01, widened.
constexpr UnitRow kRatio[] = {{u"percent", double(0.01f)}};

struct Dimension
{
    UnitRow const* rows;
    int count;
    char16_t const* defaultUnit;
};

template <int N> constexpr Dimension Make(UnitRow const (&rows)[N], char16_t const* defaultUnit)
{
    return Dimension{rows, N, defaultUnit};
}

// A kind is an index into this array, so the order must match the kinds in TBUnits; the empty
// first row stands for None.
constexpr Dimension kDimensions[] = {
    {nullptr, 0, nullptr}, Make(kLength, u"meter"),        Make(kAngle, u"degree"),  Make(kTime, u"second"),
    Make(kPrice, u"EUR"),  Make(kSurface, u"squareMeter"), Make(kRatio, u"percent"),
};
constexpr int kKinds = int(sizeof kDimensions / sizeof kDimensions[0]);

bool HasUnits(int kind)
{
    return kind > TBUnits::None && kind < kKinds;
}

typedef TBTDictionary<TBString, TBDouble> Table;

// One table per kind, in row order; never destroyed.
Table const& GetTable(int kind)
{
    static Table* tables = nullptr;
    if (tables == nullptr)
    {
        tables = new Table[kKinds];
        for (int k = 0; k < kKinds; k++)
            for (int i = 0; i < kDimensions[k].count; i++)
                tables[k].Set(TBString(kDimensions[k].rows[i].name), kDimensions[k].rows[i].factor);
    }
    return tables[kind];
}
} // namespace

// Appends to units without clearing it, and leaves it as it was when the kind has no units.
u32 TBUnits::GetUnits(int kind, TBTList<TBString>& units)
{
    if (!HasUnits(kind))
    {
        TBError::Set(__FILE__, __LINE__, "GetUnits.NoUnitDefined") << kind;
        return 1;
    }
    Table const& table = GetTable(kind);
    for (i32 i = 0; i < table.GetCount(); i++)
        units.Add(table.GetKey(i));
    return 0;
}

TBString TBUnits::GetDefaultUnit(int kind)
{
    return HasUnits(kind) ? TBString(kDimensions[kind].defaultUnit) : TBString();
}

// None gives 1.0, so plain numbers pass unchanged; a kind out of range gives 0.0 and raises no
// error.
double TBUnits::GetFactor(int kind, TBString const& unit)
{
    if (kind == None)
        return 1.0;
    if (!HasUnits(kind))
        return 0.0;
    return GetTable(kind).Get(unit);
}

TBString TBUnits::GetAbbreviation(TBString const& unit)
{
    if (unit.IsEmpty())
        return TBString();
    // The spelling is part of the key: "meter" looks up "meter/Abreviation".
    TBString key = unit + u"/Abreviation";
    return TBStringNLS(TBString(u"TBUnits"), key);
}
