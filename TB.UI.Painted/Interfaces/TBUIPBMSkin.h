// What every skinned control shares: its pictures are "#Icons/" resources fetched by name from the
// image cache (a name ending in "#Multiply" is tinted with the application's main colour), drawn
// cut into three by three pieces whose borders keep their size while the middle stretches.
#pragma once

#include "TBString.h"
#include "TBUIColor.h"
#include "TBUIPainter.h"

class TBWUIWidget;

class TBUIPBMSkin
{
public:
    // The main colour of the settings "Config" / "Style" as 0xAARRGGBB; 0 when it is missing,
    // empty or no hexadecimal number. Raises nothing: a layout being built keeps its errors.
    static TBUIColor GetMainColor();
    // The style value of selector + "-" + key, looked up level by level as the selector is cut at
    // its last "-": at each level the widget's own value, then the style in force, then the
    // default sheet. So a sheet entry for a longer selector overrides a value the control wrote
    // for a shorter one. Empty values count as absent. Empty when nothing is found.
    static TBString LookupStyle(TBWUIWidget& widget, TBString const& selector, TBString const& key);
    // The same read as a colour 0xAARRGGBB; 0 when absent or malformed.
    static TBUIColor LookupStyleColor(TBWUIWidget& widget, TBString const& selector, TBString const& key);
    // The three pieces {border, 0}, {size - 2 border, 1}, {border, 0} of one side of a picture.
    static void Segments(float size, float border, TBUIPainter::Stretch out[3]);
    // Draws the cached picture cut by the two lists of three into the rectangle; nothing when it
    // is not available. 1 when nothing was drawn.
    static u32 DrawStretched(TBUIPainter& painter, TBString const& name, TBRect const& rect,
                             TBUIPainter::Stretch const horizontal[3],
                             TBUIPainter::Stretch const vertical[3]);
    // The same with the pieces taken from the picture's own size and the two borders.
    static u32 DrawBordered(TBUIPainter& painter, TBString const& name, TBRect const& rect, float borderX,
                            float borderY);
};
