// A style sheet: a flat table from "class-property" keys to texts, read from XML and asked by
// widgets for colours, fonts, images and rectangles. A lookup falls back along the class's "-"
// prefixes, then to a fallback style, which falls back to the process's default style; its answer
// is remembered per (class, property) apart from the table.
#pragma once

#include "TBObject.h"
#include "TBObjectRefBase.h"
#include "TBRect.h"
#include "TBString.h"
#include "TBTDictionary.h"
#include "TBUIColor.h"
#include "TBUIFont.h"
#include "TBUIImage.h"

class TBStream;

// The key of a remembered style answer. Class and property apart: "edit" + "text-color" and
// "edit-text" + "color" join into the same table key but fall back differently, so they may
// answer differently.
struct TBUIStyleAnswerKey
{
    TBString styleClass;
    TBString property;

    u32 GetHash() const { return styleClass.GetHash() * kHashMix + property.GetHash(); }
    bool operator==(TBUIStyleAnswerKey const& other) const
    {
        return styleClass == other.styleClass && property == other.property;
    }

    static constexpr u32 kHashMix = 0x9e3779b1u;
};
TB_RELOCATABLE(TBUIStyleAnswerKey);

class TBUIStyle : public TBObject
{
    TB_CLASS(TBUIStyle, TBObject)

public:
    // The built-in palette, 1..kDefaultColors, and fonts, 1..kDefaultFonts (1 is the widgets'
    // text font); 0 and an empty font outside.
    static constexpr int kDefaultColors = 9;
    static constexpr int kDefaultFonts = 3;
    static TBUIColor GetDefaultColor(int index);
    static TBUIFont GetDefaultFont(int index);

    TBUIStyle();
    ~TBUIStyle() override;

    // Built on the first call, which also loads "#Style/Default.xml" once, whether or not that
    // succeeds; lives until the process ends.
    static TBUIStyle* GetDefault();

    // Adds the sheet's values; the style stays as it was when the URL does not open or the XML
    // does not parse (1, with that error).
    [[nodiscard]] u32 Load(TBString const& url);
    [[nodiscard]] u32 Read(TBStream& stream);

    // A new value, or a sheet read, forgets the remembered answers.
    void SetValue(TBString const& styleClass, TBString const& property, TBString const& value);
    // Every answer, the empty one included, is kept for its class and property: a later change of
    // the fallback is not seen for them.
    TBString GetValue(TBString const& styleClass, TBString const& property, TBUIStyle* fallback);
    TBString GetString(TBString const& styleClass, TBString const& property, TBUIStyle* fallback);
    // AARRGGBB; 0 when empty or malformed.
    TBUIColor GetColor(TBString const& styleClass, TBString const& property, TBUIStyle* fallback);
    // Through the image cache; null when empty or when the load fails.
    R<TBUIImage> GetImage(TBString const& styleClass, TBString const& property, TBUIStyle* fallback);
    // From property + "-family", "-size", "-weight", "-italic", "-underlined", "-strikethrough".
    TBUIFont GetFont(TBString const& styleClass, TBString const& property, TBUIStyle* fallback);
    // "left;top;right;bottom"; anything else gives TBRect::Empty().
    TBRect GetRect(TBString const& styleClass, TBString const& property, TBUIStyle* fallback);

    // "name: value; ..." into the dictionary, applied to the colour and the font; 1 when a colour
    // is malformed (the pieces before it stay applied).
    [[nodiscard]] static u32 ParseInlineStyle(TBString const& text, TBUIColor& color, TBUIFont& font,
                                              TBTDictionary<TBString, TBString>& values);

    TBTDictionary<TBString, TBString> const& GetValues() const { return m_values; }

private:
    TBTDictionary<TBString, TBString> m_values;
    TBTDictionary<TBUIStyleAnswerKey, TBString> m_answers;
};
