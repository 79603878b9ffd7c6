// How a value of a dimension is shown: unit, decimals or inch fractions, and where the unit's
// abbreviation stands; values to text and text back to values.
#pragma once

#include "TBString.h"
#include "TBTypes.h"

// A plain value. Values are in the dimension's base unit (TBUnits.h). With localised set,
// separators come from the "TBUnits" texts; otherwise the decimal separator is "." and there
// is no thousands separator.
class TBNumericFormat
{
public:
    // Dimension None, no unit, unit after the number, as many decimals as needed, no fraction.
    TBNumericFormat();
    TBNumericFormat(int decimals, u32 unitInFront);
    // A fraction format: the part below one unit shown in 16ths or 32nds, no decimals.
    TBNumericFormat(u32 dimension, u32 fraction, TBString const& unit);

    // Dimension, unit and decimals; the rest does not count.
    bool operator==(TBNumericFormat const& other) const;
    bool operator!=(TBNumericFormat const& other) const { return !(*this == other); }

    u32 GetDimension() const { return m_dimension; }
    // Empty: the dimension's default unit.
    TBString const& GetUnit() const { return m_unit; }
    u32 GetUnitInFront() const { return m_unitInFront; }
    // -1: as many as needed (up to 12); 0: rounded to a whole number; n: exactly n.
    i32 GetDecimals() const { return m_decimals; }
    // Denominator 16 or 32; 0: none.
    u32 GetFraction() const { return m_fraction; }

    // From "dimension[,precision[,unit[,unit in front]]]": a dimension name ("None", "Length",
    // "Angle", "Time", "Price", "Surface", "Ratio"); "fract16", "fract32" or a decimal count; a
    // unit of the dimension; 0 or 1. Empty: the default format. "Create.UnknownDimension",
    // "Create.UnknownUnit" (or "GetUnits.NoUnitDefined" for a unit of None); out is then unchanged.
    [[nodiscard]] static u32 Create(TBString const& text, TBNumericFormat& out);

    // A value in base units as text in the format's unit.
    void Format(TBString& out, double value, int localised) const;
    // Text to a value in base units. "_Parse.SyntaxError" for a text without a number,
    // "_Parse.UnknownUnitAbreviation" for a word that is no unit of the dimension; the value is
    // then 0 or what was read before the error.
    [[nodiscard]] u32 Parse(TBString const& text, double& value, int localised) const;

    // "." when not localised, else the first character of the translated "DecimalSeparator".
    static TBString GetDecimalSeparator(int localised);

private:
    TBNumericFormat(u32 dimension, TBString const& unit, u32 unitInFront, i32 decimals, u32 fraction);

    TBString _Format(double value, int localised) const;
    TBString _FormatFraction(double x) const;
    TBString _FormatPlain(double x, i32 decimals, TBString const& unit, int localised) const;
    // The format of the part of a composite unit below its whole units.
    TBNumericFormat _SubFormat(TBString const& unit) const;
    [[nodiscard]] u32 _ParseSimple(TBString const& text, TBString const& unit, double& value,
                                   int localised) const;
    // A signed number and the factor of the unit word after it (or of the format's unit).
    [[nodiscard]] u32 _Parse(TBString const& text, double& number, double& factor, int localised,
                             bool report) const;
    // The factor of the format's unit; 1.0 when it has none or it lies outside the dimension.
    double _UnitFactor() const;

    u32 m_dimension;
    TBString m_unit;
    u32 m_unitInFront;
    i32 m_decimals;
    u32 m_fraction;
};
