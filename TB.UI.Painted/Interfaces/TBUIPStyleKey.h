// One style value a painted control reads: the selector it is looked up under, the property, and
// what the reader makes of the text. Each control lists its keys in a table beside its name
// constants (`StyleKeys::kTable`), so that the default sheet can be checked against what the
// code asks for.
#pragma once

#include "TBTypes.h"

struct TBUIPStyleKey
{
    enum class Kind : u8
    {
        Color,     // AARRGGBB
        Font,      // the property + "-family", "-size", ...
        Rect,      // "left;top;right;bottom"
        Image,     // an image URL
        Flag,      // "true" or "false"
        Number,    // a decimal number
        Alignment, // the letters L, R, T, B
        Stretch,   // "size/weight,..." (TBUIPainter::Stretch)
        Slices,    // four "," separated sizes of a nine-slice picture
        Text,      // a word the reader knows, or any text
    };

    // Empty or starting with "-": appended to the control's style class; a class of its own else.
    char16_t const* selector;
    char16_t const* property;
    Kind kind;
    // Whether the default sheet gives the value; without it the control does without, or the
    // value comes from a layout or from the control's own code.
    bool inDefaultSheet;
};
