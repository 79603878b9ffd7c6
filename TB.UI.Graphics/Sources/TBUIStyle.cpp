/*
 * Answers style questions (text, colour, image, font, rectangle) from m_values, a flat table whose
 * keys join a class and a property with "-". Sheets reach the table through Load and Read, single
 * entries through SetValue. The typed getters all go through GetValue, which searches this style,
 * then the fallback, then the default style, and keeps the result in m_answers. Whatever changes
 * m_values must empty m_answers, or old results would go on being returned. ParseInlineStyle
 * stands apart: it reads a text into the caller's objects and touches no style.
 */
#include "TBUIStyle.h"

#include "TBError.h"
#include "TBObjectDeleteHandler.h"
#include "TBStream.h"
#include "TBStreamAccess.h"
#include "TBTList.h"
#include "TBUIImageCache.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

namespace
{
constexpr char16_t kDefaultSheet[] = u"#Style/Default.xml";
constexpr char16_t kDefaultFamily[] = u"Arial";
constexpr float kDefaultSize = 10.0f;

// Entry i answers colour index i + 1, so the order of the entries is part of the interface.
constexpr u32 kPalette[TBUIStyle::kDefaultColors] = {
    0xffb0b0b0u, 0xff404040u, 0xffffffffu, 0xff808080u,
    0xff000080u, // background of selected rows and items
    0xff000050u,
    0xffffffffu, // text of selected rows and items
    0xff000000u, 0xffffffffu,
};

// Must build the same form of key as Read does from element names: "Button" and "color" give
// "Button-color".
TBString Key(TBString const& styleClass, TBString const& property)
{
    return styleClass + u"-" + property;
}

// One element still to walk, with the key path of its parents.
struct Step
{
    // Borrowed from the parsed document, so a step must not outlive the root that Read holds.
    TBXmlDom const* node;
    // Has no trailing "-"; it is empty for the root, whose own name therefore never enters a key.
    TBString prefix;
};
} // namespace
TB_RELOCATABLE(Step);

namespace
{
// The caller's error list survives a lookup that loads something.
class KeepErrors
{
public:
    KeepErrors() : m_saved(TBError::GetCurrent()) {}
    ~KeepErrors() { TBError::GetCurrent() = m_saved; }

private:
    // A full copy, not a reference: errors added during the scope must not show up in it.
    TBError m_saved;
};
} // namespace

TBUIColor TBUIStyle::GetDefaultColor(int index)
{
    // Indexes count from 1: 5 reads kPalette[4], the selected background. 0, negative and too
    // large indexes give colour 0 instead of reading outside the table.
    if (index < 1 || index > kDefaultColors)
        return TBUIColor(0u);
    return TBUIColor(kPalette[index - 1]);
}

TBUIFont TBUIStyle::GetDefaultFont(int index)
{
    // These fixed fonts are independent of kDefaultFamily and kDefaultSize, which serve GetFont.
    // An index without a case gets a default-constructed font, not an error.
    switch (index)
    {
    case 1:
        return TBUIFont(u"Tahoma", 12.0f, 0);
    case 2:
    case 3:
        return TBUIFont(u"Tahoma", 10.0f, TBUIFont::Bold);
    default:
        return TBUIFont();
    }
}

TBUIStyle::TBUIStyle()
{
}

TBUIStyle::~TBUIStyle()
{
}

TBUIStyle* TBUIStyle::GetDefault()
{
    static TBUIStyle* style = nullptr;
    if (!style)
    {
        // Assigned before the sheet is loaded, so a nested GetDefault during Load would get this
        // object instead of making a second one.
        style = new TBUIStyle();
        KeepErrors keep;
        // Without its sheet the default style stays empty and lookups end at the built-in values.
        (void)style->Load(kDefaultSheet);
    }
    return style;
}

// Adds the sheet to what the style already holds: keys the sheet does not name keep their values.
// Returns 1 if the stream cannot be opened or parsed.
u32 TBUIStyle::Load(TBString const& url)
{
    TBObjectDeleteHandler<TBStream> stream;
    if (TBStreamAccess::OpenRead(url, stream, R<TBStreamCallback>()))
        return 1;
    return Read(*stream.Get());
}

u32 TBUIStyle::Read(TBStream& stream)
{
    // The whole document is parsed before the first value is set, so a malformed sheet leaves the
    // style as it was.
    TBXmlDom root;
    if (TBXmlParser::Parse(stream, root))
        return 1;
    // Depth follows the document: an explicit stack, children pushed last first so that values
    // are set in document order and a later one replaces an earlier one.
    TBTList<Step> stack;
    // Example: an element Button below the root with color="x" sets "Button-color"; an element Hot
    // inside it with the same attribute sets "Button-Hot-color".
    stack.Add(Step{&root, TBString()});
    while (stack.GetCount() > 0)
    {
        // A copy, because the next line removes the element it comes from.
        Step const step = stack[stack.GetCount() - 1];
        stack.RemoveLast();
        TBString stem = step.prefix;
        // Without this test the keys of the root's attributes and children would begin with "-"
        // and no longer match.
        if (!stem.IsEmpty())
            stem += u"-";
        TBTDictionary<TBString, TBString> const& attributes = step.node->attributes;
        for (int i = 0; i < attributes.GetCount(); i++)
            m_values.Set(stem + attributes.GetKey(i), attributes.GetValue(i));
        TBTList<TBXmlDom> const& children = step.node->children;
        for (int i = children.GetCount() - 1; i >= 0; i--)
            stack.Add(Step{&children[i], stem + children[i].name});
    }
    m_answers.RemoveAll();
    return 0;
}

void TBUIStyle::SetValue(TBString const& styleClass, TBString const& property, TBString const& value)
{
    m_values.Set(Key(styleClass, property), value);
    // All answers go, not just this pair's: a new "Button-color" also changes what "Button-Hot"
    // inherits.
    m_answers.RemoveAll();
}

TBString TBUIStyle::GetValue(TBString const& styleClass, TBString const& property, TBUIStyle* fallback)
{
    // The pair is kept unjoined because its walk depends on where the class ends. ("A-b", "c") and
    // ("A", "b-c") both start at the key "A-b-c", but only the first goes on to "A-c".
    TBUIStyleAnswerKey const key{styleClass, property};
    int found = 0;
    TBString const& remembered = m_answers.Get(key, found);
    if (found)
        return remembered;

    // The class itself, then each of its "-" prefixes, longest first.
    TBString value;
    // Tells a value set to the empty text from a missing one: the former ends the search and hides
    // the fallback.
    bool known = false;
    TBString level = styleClass;
    // For class "Button-Hot-Left" and property "color" this tries "Button-Hot-Left-color",
    // "Button-Hot-color" and "Button-color", then stops as "Button" has no "-" left.
    for (;;)
    {
        TBString const& candidate = m_values.Get(Key(level, property), found);
        if (found)
        {
            value = candidate;
            known = true;
            break;
        }
        int const cut = level.ReverseFind(u'-');
        if (cut < 0)
            break;
        level = level.Mid(0, cut);
    }
    // The fallback is asked with the default style as its own fallback, and the default style then
    // meets itself and stops, so the chain ends after three styles at most. A null fallback keeps
    // the search within this style.
    if (!known && fallback && fallback != this)
        value = fallback->GetValue(styleClass, property, GetDefault());
    // A miss is stored too, as the empty text, so asking again for an absent property skips the
    // walk.
    m_answers.Set(key, value);
    return value;
}

TBString TBUIStyle::GetString(TBString const& styleClass, TBString const& property, TBUIStyle* fallback)
{
    return GetValue(styleClass, property, fallback);
}

TBUIColor TBUIStyle::GetColor(TBString const& styleClass, TBString const& property, TBUIStyle* fallback)
{
    TBString const value = GetValue(styleClass, property, fallback);
    TBUIColor color(0u);
    if (value.IsEmpty())
        return color;
    KeepErrors keep;
    // A malformed text leaves the colour 0, which is the answer then.
    (void)color.FromString(value);
    return color;
}

// Gives a null reference both for a missing value and for an image that cannot be had; the error
// list does not tell the two apart.
R<TBUIImage> TBUIStyle::GetImage(TBString const& styleClass, TBString const& property, TBUIStyle* fallback)
{
    TBString const url = GetValue(styleClass, property, fallback);
    R<TBUIImage> image;
    if (url.IsEmpty())
        return image;
    KeepErrors keep;
    if (TBUIImageCache::GetInstance().GetImage(url, image, false, false))
        image = R<TBUIImage>();
    return image;
}

// Each part is looked up by itself, so the parts may come from different levels: "Button-Hot" can
// set only "Button-Hot-font-weight" and inherit "Button-font-size" for the property "font".
TBUIFont TBUIStyle::GetFont(TBString const& styleClass, TBString const& property, TBUIStyle* fallback)
{
    TBString family = GetValue(styleClass, property + u"-family", fallback);
    if (family.IsEmpty())
        family = kDefaultFamily;
    float size = GetValue(styleClass, property + u"-size", fallback).ToFloat();
    // Not "> 0" the other way round: a NaN size is no size either.
    if (!(size > 0.0f))
        size = kDefaultSize;
    i32 flags = 0;
    // Only the text "bold" sets the flag; another weight, such as "700", leaves the font regular.
    if (GetValue(styleClass, property + u"-weight", fallback) == u"bold")
        flags |= TBUIFont::Bold;
    if (GetValue(styleClass, property + u"-italic", fallback) == u"true")
        flags |= TBUIFont::Italic;
    if (GetValue(styleClass, property + u"-underlined", fallback) == u"true")
        flags |= TBUIFont::Underlined;
    if (GetValue(styleClass, property + u"-strikethrough", fallback) == u"true")
        flags |= TBUIFont::Strikethrough;
    return TBUIFont(family, size, flags);
}

TBRect TBUIStyle::GetRect(TBString const& styleClass, TBString const& property, TBUIStyle* fallback)
{
    constexpr int kSides = 4;
    TBString const value = GetValue(styleClass, property, fallback);
    TBTList<TBString> pieces;
    if (!value.IsEmpty())
        value.Split(pieces, u';');
    // "1;2;3;4" fills the rectangle in that order, while "1;2;3" or a missing value gives the
    // empty one.
    if (pieces.GetCount() != kSides)
        return TBRect::Empty();
    return TBRect(pieces[0].ToFloat(), pieces[1].ToFloat(), pieces[2].ToFloat(), pieces[3].ToFloat());
}

// Reads "name: value; name: value". The colour and font keep whatever the text does not mention,
// so the caller passes them in already holding their defaults.
u32 TBUIStyle::ParseInlineStyle(TBString const& text, TBUIColor& color, TBUIFont& font,
                                TBTDictionary<TBString, TBString>& values)
{
    TBTList<TBString> pieces;
    if (!text.IsEmpty())
        text.Split(pieces, u';');
    for (int i = 0; i < pieces.GetCount(); i++)
    {
        TBString const& piece = pieces[i];
        int const colon = piece.Find(u':');
        if (colon < 0)
            continue;
        TBString name = piece.Mid(0, colon);
        TBString value = piece.Mid(colon + 1, piece.GetLength() - colon - 1);
        name.Trim();
        value.Trim();
        // Every pair is recorded, including names not handled below; for a repeated name the last
        // value stays.
        values.Set(name, value);
        if (name == u"color")
        {
            // The one failure that ends the parse. Pieces before it have already taken effect, and
            // the bad text is in values.
            if (color.FromString(value))
                return 1;
        }
        else if (name == u"font-size")
            font.SetSize(value.ToFloat());
        else if (name == u"font-family")
            font.SetFamily(value);
        else if (name == u"font-weight")
            font.SetFlags(value == u"bold" ? font.GetFlags() | TBUIFont::Bold
                                           : font.GetFlags() & ~TBUIFont::Bold);
        else if (name == u"underlined")
            font.SetFlags(value == u"true" ? font.GetFlags() | TBUIFont::Underlined
                                           : font.GetFlags() & ~TBUIFont::Underlined);
        else if (name == u"strikethrough")
            font.SetFlags(value == u"true" ? font.GetFlags() | TBUIFont::Strikethrough
                                           : font.GetFlags() & ~TBUIFont::Strikethrough);
    }
    return 0;
}
