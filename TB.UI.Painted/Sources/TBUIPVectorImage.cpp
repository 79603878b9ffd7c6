/*
 * Shows an SVG graphic placed in the widget by a mode. SetSource only notes the name; the next
 * Paint loads the graphic, and later paints reuse it until the source changes. GetPlacement turns
 * mode, drawing bounds and widget size into one transform, under which the graphic paints itself.
 * Messages raised by loading go to the console and do not reach the caller's error records.
 */
#include "TBUIPVectorImage.h"
#include "TBError.h"
#include "TBStream.h"
#include "TBStreamAccess.h"
#include "TBStreamCallback.h"
#include "TBStreamConsole.h"
#include "TBStreamWriter.h"
#include "TBUIPScriptSetters.h"
#include "TBUIPainter.h"
#include "TBXmlDom.h"

#include <cmath>

namespace
{
TBScript::Method const kSetters[] = {
    {u"SetSource", TBUIPScriptSetters::OneText(),
     TBUIPScriptSetters::InvokeText<TBUIPVectorImage, &TBUIPVectorImage::SetSource>},
    {u"SetMode", TBUIPScriptSetters::OneText(),
     TBUIPScriptSetters::InvokeText<TBUIPVectorImage, &TBUIPVectorImage::SetMode>},
    {nullptr, nullptr, nullptr},
};
TBScript::ObjectClass const kScriptClass = {u"TBUIPVectorImage", kSetters};

bool IsPositive(float value)
{
    return value > 0.0f && std::isfinite(value);
}
} // namespace

TBUIPVectorImage::TBUIPVectorImage(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_loaded(0), m_mode(kModeStretch)
{
    TBUIPScriptSetters::Publish(GetClassType(), &kScriptClass);
}

TBVector2 TBUIPVectorImage::GetMinSize()
{
    return TBVector2(0.0f, 0.0f);
}

TBVector2 TBUIPVectorImage::GetMinSize(float)
{
    return TBVector2(0.0f, 0.0f);
}

u32 TBUIPVectorImage::Init(TBXmlDom const& element)
{
    return SetAttributes(element.attributes);
}

void TBUIPVectorImage::SetSource(TBString const& source)
{
    // Setting the same source again keeps the loaded graphic, so this does not read a changed file
    // anew.
    if (source == m_source)
        return;
    m_source = source;
    m_loaded = 0;
    RequestRedraw();
}

void TBUIPVectorImage::SetMode(TBString const& mode)
{
    m_mode = mode;
    RequestRedraw();
}

// Maps bounds onto an area of the given size; false means that nothing can be drawn. For bounds
// from (10, 10) to (60, 35) and a size of 200 by 200, stretch scales by 4 and 8. If fit places 200
// by 100, the scale is 4 and the offset (0, 50); the move is then (0 - 40, 50 - 40), which takes
// (10, 10) to (0, 50).
bool TBUIPVectorImage::GetPlacement(TBString const& mode, TBRect const& bounds, TBVector2 const& size,
                                    TBTransform2& transform)
{
    transform = TBTransform2();
    float const width = bounds.GetWidth();
    float const height = bounds.GetHeight();
    if (!IsPositive(size.x) || !IsPositive(size.y) || !IsPositive(width) || !IsPositive(height))
        return false;
    TBVector2 scale(1.0f, 1.0f);
    TBVector2 offset(0.0f, 0.0f);
    if (mode == kModeStretch)
    {
        scale = TBVector2(size.x / width, size.y / height);
    }
    else if (mode == kModeFit || mode == kModeFill)
    {
        TBRect const area(0.0f, 0.0f, size.x, size.y);
        TBVector2 const extent = TBVector2(width, height);
        TBVector2 const placed = mode == kModeFit ? area.FitSize(extent) : area.FillSize(extent);
        float const s = placed.x / width;
        scale = TBVector2(s, s);
        offset = TBVector2((size.x - placed.x) * 0.5f, (size.y - placed.y) * 0.5f);
    }
    else
    {
        // A mode that is none of the three keeps the untouched transform: the graphic appears at
        // its own size and coordinates.
        return true;
    }
    if (!IsPositive(scale.x) || !IsPositive(scale.y))
        return false;
    TBTransform2::MakeScale(scale, transform);
    TBTransform2 move;
    TBTransform2::MakeTranslation(
        TBVector2(offset.x - bounds.left * scale.x, offset.y - bounds.top * scale.y), move);
    // The move is already in scaled units, so it has to act after the scale.
    transform *= move;
    return true;
}

void TBUIPVectorImage::_Load()
{
    m_graphic = TBSVGGraphic();
    // Set before reading, so that a source that fails is not opened again at every paint.
    m_loaded = 1;
    // What the reading raises is this widget's alone: the caller's records are kept aside.
    TBError const saved = TBError::GetCurrent();
    // With the list emptied, the count below covers this load alone.
    TBError::GetCurrent().GetErrors().RemoveAll();
    TBObjectDeleteHandler<TBStream> stream;
    if (TBStreamAccess::OpenRead(m_source, stream, R<TBStreamCallback>()) == 0)
        (void)m_graphic.Parse(*stream); // a failure or an arc leaves its record, written below
    if (TBError::GetCurrent().GetErrors().GetCount() > 0)
    {
        TBStringList messages;
        TBError::GetCurrent().GetMessages(messages);
        for (i32 i = 0; i < messages.GetCount(); i++)
            (void)TBStreamConsole::GetWriter().Write(u"## TBUIPVectorImage \"" + GetName() + u"\": " +
                                                     m_source + u": " + messages[i] + u"\n");
    }
    TBError::GetCurrent() = saved;
}

void TBUIPVectorImage::Paint(TBUIPainter& painter)
{
    if (m_source.IsEmpty())
        return;
    if (!m_loaded)
        _Load();
    TBRect bounds;
    (void)m_graphic.GetBounds(bounds);
    TBRect const& rect = GetRect();
    TBTransform2 transform;
    // Returning before the push keeps the painter's pushes and pops in balance.
    if (!GetPlacement(m_mode, bounds, TBVector2(rect.GetWidth(), rect.GetHeight()), transform))
        return;
    (void)painter.PushTransform(transform);
    (void)m_graphic.Paint(painter);
    (void)painter.Pop();
}
