// Text of the layer's own X11 drawings (alerts, pop-up menus): a font set that draws UTF-8
// where the server has one, else the core font "fixed", which only knows Latin-1.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>

namespace TBPlat
{

class TBPlatX11Text
{
public:
    TBPlatX11Text() = default;
    TBPlatX11Text(TBPlatX11Text const&) = delete;
    TBPlatX11Text& operator=(TBPlatX11Text const&) = delete;

    // 1 with LastError when the server has no font at all.
    [[nodiscard]] uint32_t Load(Display* display);
    // The owner calls it while the connection lives; a lost one is left alone.
    void Release();
    // Makes the GC draw with the core font when there is no font set.
    void Prepare(GC gc) const;

    int32_t Width(std::string const& text) const;
    // y is the baseline.
    void Draw(Drawable drawable, GC gc, int32_t x, int32_t y, std::string const& text) const;
    int32_t Ascent() const { return m_ascent; }
    int32_t LineHeight() const { return m_lineHeight; }

    static bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

private:
    Display* m_display = nullptr;
    XFontSet m_fontSet = nullptr;
    XFontStruct* m_font = nullptr;
    int32_t m_ascent = 0;
    int32_t m_lineHeight = 1;
};

// A pixel of the default colour map for the layer's own drawings; black or white, whichever
// is nearer, when the map has no room.
unsigned long X11Pixel(Display* display, uint16_t red, uint16_t green, uint16_t blue);

} // namespace TBPlat
