/*
 * Measures and draws UTF-8 text on an X display. Load settles on a font set or, failing that, one
 * core font, and the other methods branch on which pointer is set. With a font set the text goes
 * to Xlib as it is; with the core font it is first turned into Latin-1. With neither, Width gives
 * 0 and Draw does nothing.
 */
#include "TBPlatX11Text.h"
#include "TBPlatBackend.h"

#include <algorithm>
#include <climits>

namespace TBPlat
{

namespace
{

constexpr char kFontNames[] = "-*-helvetica-medium-r-normal--12-*-*-*-*-*-*-*,"
                              "-*-*-medium-r-normal--13-*-*-*-*-*-*-*,fixed";
constexpr char kCoreFont[] = "fixed";

// Xlib takes lengths as int, so a longer text is cut at INT_MAX bytes instead of wrapping to a
// negative count.
int Length(std::string const& text)
{
    return int(std::min<size_t>(text.size(), INT_MAX));
}

// Core fonts without a font set only know Latin-1.
std::string ToLatin1(std::string const& text)
{
    std::string out;
    for (size_t i = 0; i < text.size();)
    {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80)
        {
            out += char(c);
            ++i;
            continue;
        }
        // Lead bytes up to 0xc3 cover the code points below 0x100. The bytes c3 a9 give (3 << 6) |
        // 0x29 = 0xe9, the Latin-1 é.
        if ((c & 0xe0) == 0xc0 && i + 1 < text.size() && c <= 0xc3)
        {
            out += char(((c & 0x03) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3f));
            i += 2;
            continue;
        }
        // One question mark stands for the whole character: its continuation bytes are skipped, so
        // e2 82 ac gives a single mark.
        out += '?';
        for (++i; i < text.size() && TBPlatX11Text::IsContinuation(text[i]); ++i)
        {
        }
    }
    return out;
}

} // namespace

uint32_t TBPlatX11Text::Load(Display* display)
{
    m_display = display;
    char** missing = nullptr;
    int missingCount = 0;
    char* fallback = nullptr;
    // Missing character sets only mean that some scripts draw as blanks.
    m_fontSet = XCreateFontSet(m_display, kFontNames, &missing, &missingCount, &fallback);
    if (missing != nullptr)
        XFreeStringList(missing);
    if (m_fontSet != nullptr)
    {
        XFontSetExtents const* extents = XExtentsOfFontSet(m_fontSet);
        // The extent's y counts downwards from the baseline and is negative above it, hence the
        // sign change.
        m_ascent = -extents->max_logical_extent.y;
        m_lineHeight = extents->max_logical_extent.height;
    }
    else
    {
        m_font = XLoadQueryFont(m_display, kCoreFont);
        if (m_font == nullptr)
        {
            SetLastError("no font on the X display");
            return 1;
        }
        m_ascent = m_font->ascent;
        m_lineHeight = m_font->ascent + m_font->descent;
    }
    // A font that reports no height still gives rows of one pixel.
    m_lineHeight = std::max(m_lineHeight, 1);
    return 0;
}

// Clearing the pointers lets a second call do nothing.
void TBPlatX11Text::Release()
{
    if (m_fontSet != nullptr)
        XFreeFontSet(m_display, m_fontSet);
    if (m_font != nullptr)
        XFreeFont(m_display, m_font);
    m_fontSet = nullptr;
    m_font = nullptr;
}

void TBPlatX11Text::Prepare(GC gc) const
{
    if (m_font != nullptr)
        XSetFont(m_display, gc, m_font->fid);
}

int32_t TBPlatX11Text::Width(std::string const& text) const
{
    if (m_fontSet != nullptr)
        return Xutf8TextEscapement(m_fontSet, text.data(), Length(text));
    if (m_font == nullptr)
        return 0;
    std::string const latin = ToLatin1(text);
    return XTextWidth(m_font, latin.data(), Length(latin));
}

void TBPlatX11Text::Draw(Drawable drawable, GC gc, int32_t x, int32_t y, std::string const& text) const
{
    if (m_fontSet != nullptr)
    {
        Xutf8DrawString(m_display, drawable, m_fontSet, gc, x, y, text.data(), Length(text));
        return;
    }
    if (m_font == nullptr)
        return;
    std::string const latin = ToLatin1(text);
    XDrawString(m_display, drawable, gc, x, y, latin.data(), Length(latin));
}

unsigned long X11Pixel(Display* display, uint16_t red, uint16_t green, uint16_t blue)
{
    XColor color{};
    color.red = red;
    color.green = green;
    color.blue = blue;
    color.flags = DoRed | DoGreen | DoBlue;
    int const screen = DefaultScreen(display);
    if (XAllocColor(display, DefaultColormap(display, screen), &color) == 0)
        return (red + green + blue) / 3 >= 0x8000 ? WhitePixel(display, screen) : BlackPixel(display, screen);
    return color.pixel;
}

} // namespace TBPlat
