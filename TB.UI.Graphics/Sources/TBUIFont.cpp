/*
 * Turns a font into text of the form "family,size,styles" and back, hashes it, and keeps a
 * process-wide set of font paths. AddFontPath raises a counter when the set grows, so a caller can
 * compare GetFontPathChangeCount with a remembered value before fetching the paths again.
 */
#include "TBUIFont.h"

#include "TBError.h"
#include "TBFloatToInt.h"
#include "TBTHashtable.h"

namespace
{
constexpr u32 kHashFactor = 23;

struct StyleWord
{
    i32 flag;
    char16_t const* word;
};

// In the order the text form writes them.
constexpr StyleWord kStyleWords[] = {
    {TBUIFont::Bold, u"bold"},
    {TBUIFont::Italic, u"italic"},
    {TBUIFont::Underlined, u"underlined"},
    {TBUIFont::Strikethrough, u"strikethrough"},
};
// Read as no style; never written.
constexpr char16_t kNormalWord[] = u"Normal";

// Built on first use and never destroyed: the glyph engine may still ask at exit.
TBTHashtable<TBString>& FontPaths()
{
    static TBTHashtable<TBString>& paths = *new TBTHashtable<TBString>();
    return paths;
}

u32& FontPathChangeCount()
{
    // Starts at 1, so a remembered value of 0 already counts as out of date.
    static u32 count = 1;
    return count;
}
} // namespace

TBString TBUIFont::ToString() const
{
    TBString text = m_family;
    text += u",";
    text += TBString::FromFloat(m_size);
    // The style piece is left out when no flag is set, which gives "Name,12" instead of
    // "Name,12,bold italic".
    if (m_flags != 0)
    {
        text += u",";
        bool first = true;
        for (StyleWord const& s : kStyleWords)
        {
            if (!(m_flags & s.flag))
                continue;
            if (!first)
                text += u" ";
            text += s.word;
            first = false;
        }
    }
    return text;
}

// Pieces that are absent keep the font's present values: "Name,12" changes family and size but
// leaves the flags alone. More than three pieces are an error.
u32 TBUIFont::FromString(TBString const& text)
{
    TBTList<TBString> pieces;
    text.Split(pieces, u',');
    if (pieces.GetCount() >= 4)
    {
        TBError::Set(__FILE__, __LINE__, "FromString.InvalidFormat") << text;
        return 1;
    }
    // A failure leaves the font as it was: read into a copy.
    TBUIFont font = *this;
    if (pieces.GetCount() == 3)
    {
        // A style piece replaces the whole set of flags, so "Name,12,Normal" clears them.
        font.m_flags = 0;
        TBTList<TBString> words;
        pieces[2].Split(words, u' ');
        for (i32 i = 0; i < words.GetCount(); i++)
        {
            TBString const& word = words[i];
            if (word == kNormalWord)
                continue;
            i32 flag = 0;
            for (StyleWord const& s : kStyleWords)
                if (word == s.word)
                    flag = s.flag;
            // Still 0 means that no table entry matched; one unknown word rejects the whole text.
            if (flag == 0)
            {
                TBError::Set(__FILE__, __LINE__, "FromString.InvalidFormat") << text;
                return 1;
            }
            font.m_flags |= flag;
        }
    }
    if (pieces.GetCount() >= 2)
        font.m_size = pieces[1].ToFloat();
    if (pieces.GetCount() >= 1)
        font.m_family = pieces[0];
    *this = font;
    return 0;
}

u32 TBUIFont::GetHash() const
{
    // The size goes in truncated: 12.25 and 12.75 both add 12, so equal hashes do not prove equal
    // fonts.
    return (m_family.GetHash() * kHashFactor + u32(TBTruncToInt(m_size))) * kHashFactor + u32(m_flags);
}

u32 TBUIFont::AddFontPath(TBString const& url)
{
    TBTHashtable<TBString>& paths = FontPaths();
    // A path already in the set succeeds without raising the counter, so nobody reloads for
    // nothing.
    if (paths.Contains(url))
        return 0;
    paths.Insert(url);
    FontPathChangeCount()++;
    return 0;
}

u32 TBUIFont::GetFontPathChangeCount()
{
    return FontPathChangeCount();
}

// Adds to urls without emptying it first.
u32 TBUIFont::GetFontPaths(TBTList<TBString>& urls)
{
    TBTHashtable<TBString> const& paths = FontPaths();
    for (i32 i = 0; i < paths.GetCount(); i++)
        urls.Add(paths.GetKey(i));
    return 0;
}
