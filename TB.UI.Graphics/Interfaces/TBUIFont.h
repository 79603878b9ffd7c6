// A font description (family, size in points, style flags) with the text form that font
// caches, settings and styles store; and the process-wide set of font URLs that layouts
// register for the glyph engine.
#pragma once

#include "TBString.h"
#include "TBTList.h"
#include "TBTypes.h"

class TBUIFont
{
public:
    // Style flags.
    enum : i32
    {
        Bold = 1,
        Italic = 2,
        Underlined = 4,
        Strikethrough = 8,
    };

    // The empty family, size 0, no flags.
    TBUIFont() : m_size(0.0f), m_flags(0) {}
    TBUIFont(TBString const& family, float size, i32 flags) : m_family(family), m_size(size), m_flags(flags)
    {
    }

    TBString const& GetFamily() const { return m_family; }
    void SetFamily(TBString const& family) { m_family = family; }
    float GetSize() const { return m_size; }
    void SetSize(float size) { m_size = size; }
    i32 GetFlags() const { return m_flags; }
    void SetFlags(i32 flags) { m_flags = flags; }

    // "family,size" with the size as TBString::FromFloat writes it, then, when a flag is set,
    // "," and the style words joined by blanks: "Arial,12.000000,bold underlined".
    TBString ToString() const;
    // Reads the text form: one piece sets the family, two also the size, three also the
    // flags (words "bold", "italic", "underlined", "strikethrough", "Normal"). Four or more
    // pieces, or an unknown or empty word, fail with "FromString.InvalidFormat" (argument:
    // the text) and leave the font unchanged.
    [[nodiscard]] u32 FromString(TBString const& text);

    bool operator==(TBUIFont const& other) const
    {
        return m_family == other.m_family && m_size == other.m_size && m_flags == other.m_flags;
    }
    bool operator!=(TBUIFont const& other) const { return !(*this == other); }
    // (family hash x 23 + size truncated) x 23 + flags.
    u32 GetHash() const;

    // Font URLs, under the global lock. Adding a URL that is not in the set yet adds it and
    // counts a change (the counter starts at 1); adding one again changes nothing. Return 0.
    static u32 AddFontPath(TBString const& url);
    static u32 GetFontPathChangeCount();
    // Appends every URL in the set's order.
    static u32 GetFontPaths(TBTList<TBString>& urls);

private:
    TBString m_family;
    float m_size;
    i32 m_flags;
};

TB_RELOCATABLE(TBUIFont);
