// The units of each dimension of a value and their factors to the dimension's base unit.
#pragma once

#include "TBString.h"
#include "TBTypes.h"

template <class T> class TBTList;

// Base units: millimetre (Length), radian (Angle), second (Time), square millimetre
// (Surface); Price and Ratio have none. The tables are built on first use and kept.
class TBUnits
{
public:
    // Dimension kinds, as TBNumericFormat::Create names them.
    static constexpr int None = 0;
    static constexpr int Length = 1;
    static constexpr int Angle = 2;
    static constexpr int Time = 3;
    static constexpr int Price = 4;
    static constexpr int Surface = 5;
    static constexpr int Ratio = 6;

    // Appends the unit names of a kind (1..6) in table order; "GetUnits.NoUnitDefined" for
    // any other kind.
    [[nodiscard]] static u32 GetUnits(int kind, TBTList<TBString>& units);
    // Empty for kinds without units.
    static TBString GetDefaultUnit(int kind);
    // Base units per unit: 1.0 for kind None, 0.0 for a unit outside the kind's table.
    static double GetFactor(int kind, TBString const& unit);

    // The unit's translated abbreviation (key unit + "/Abreviation" of the "TBUnits" texts,
    // itself when untranslated); most begin with a blank. Empty for the empty unit.
    static TBString GetAbbreviation(TBString const& unit);
};
