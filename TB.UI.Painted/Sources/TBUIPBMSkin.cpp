/*
 * Shared helpers for the painted controls: nine-slice drawing of cached pictures and lookup of
 * style values. DrawBordered cuts a picture into slices with Segments and passes them to
 * DrawStretched. LookupStyleColor parses the text that LookupStyle finds by walking from the full
 * selector to shorter ones.
 */
#include "TBUIPBMSkin.h"
#include "TBError.h"
#include "TBSettings.h"
#include "TBUIPImage.h"
#include "TBUIStyle.h"
#include "TBWUIWidget.h"

namespace
{
// A value defined in the style under exactly this key; an empty value counts as absent.
bool Defined(TBUIStyle const* style, TBString const& key, TBString& out)
{
    if (!style)
        return false;
    int found = 0;
    TBString const& value = style->GetValues().Get(key, found);
    if (!found || value.IsEmpty())
        return false;
    out = value;
    return true;
}
} // namespace

TBUIColor TBUIPBMSkin::GetMainColor()
{
    TBString const text = TBSettings::Get(u"Config", u"Style")->strings.Get(u"MainColor");
    unsigned int value = 0;
    if (text.IsEmpty())
        return TBUIColor(0u);
    TBError::ReentryProtection keep;
    // A nonzero result means the text did not parse; the colour is then 0, the same as for a
    // missing setting.
    if (text.ParseHex(value))
        value = 0;
    return TBUIColor(u32(value));
}

void TBUIPBMSkin::Segments(float size, float border, TBUIPainter::Stretch out[3])
{
    // The borders keep their size and the middle takes all the stretch. A size of 20 with a border
    // of 3 gives slices of 3, 14 and 3.
    out[0] = {border, 0.0f};
    out[1] = {size - 2.0f * border, 1.0f};
    out[2] = {border, 0.0f};
}

u32 TBUIPBMSkin::DrawStretched(TBUIPainter& painter, TBString const& name, TBRect const& rect,
                               TBUIPainter::Stretch const horizontal[3],
                               TBUIPainter::Stretch const vertical[3])
{
    R<TBUIImage> const image = TBUIPImage::GetCachedImage(name);
    // A picture that is not there is reported as 1 and nothing is drawn.
    if (!image)
        return 1;
    return painter.DrawImageStretched(image, rect, horizontal, 3, vertical, 3);
}

u32 TBUIPBMSkin::DrawBordered(TBUIPainter& painter, TBString const& name, TBRect const& rect, float borderX,
                              float borderY)
{
    TBVector2 const size = TBUIPImage::GetCachedImageSize(name);
    TBUIPainter::Stretch horizontal[3];
    TBUIPainter::Stretch vertical[3];
    Segments(size.x, borderX, horizontal);
    Segments(size.y, borderY, vertical);
    return DrawStretched(painter, name, rect, horizontal, vertical);
}

TBString TBUIPBMSkin::LookupStyle(TBWUIWidget& widget, TBString const& selector, TBString const& key)
{
    R<TBUIStyle> const inForce = widget.GetStyle();
    TBUIStyle const* const sheet = TBUIStyle::GetDefault();
    TBString level = selector;
    TBString value;
    // Drops the last dash-separated part of the selector after each miss. Selector "a-b-c" with
    // key "color" tries "a-b-c-color", "a-b-color" and "a-color", then gives an empty string.
    for (;;)
    {
        TBString const full = level + u"-" + key;
        // At each level the widget's own style wins over the style in force, and that over the
        // default sheet. A longer selector in the default sheet still beats a shorter one in the
        // widget's own style.
        if (Defined(widget.GetOwnStyle(), full, value) || Defined(inForce.Get(), full, value) ||
            (sheet != inForce.Get() && Defined(sheet, full, value)))
            return value;
        int const cut = level.ReverseFind(u'-');
        if (cut < 0)
            return TBString();
        level = level.Mid(0, cut);
    }
}

TBUIColor TBUIPBMSkin::LookupStyleColor(TBWUIWidget& widget, TBString const& selector, TBString const& key)
{
    TBString const text = LookupStyle(widget, selector, key);
    TBUIColor color(0u);
    if (text.IsEmpty())
        return color;
    TBError::ReentryProtection keep;
    // Resets the colour on failure, so the caller gets 0 whatever the parse left behind.
    if (color.FromString(text))
        color = TBUIColor(0u);
    return color;
}
