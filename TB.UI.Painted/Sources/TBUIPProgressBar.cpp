/*
 * Shows a value from 0 to 1 either as a glossy horizontal bar or, when an image is set, as a
 * picture turned between two angles. Repaints are throttled: SetValue asks for one at once if the
 * last finished paint is old enough, and otherwise starts m_redrawTimer, so that a burst of
 * changes shares one delayed redraw. Paint closes the cycle by stopping that timer and resetting
 * m_paintTimer.
 */
#include "TBUIPProgressBar.h"
#include "TBTimerEvent.h"
#include "TBTransform2.h"
#include "TBUIPImage.h"
#include "TBUIPainter.h"
#include "TBXmlDom.h"

#include <cmath>

namespace
{
constexpr char16_t kStyleName[] = u"progress";
constexpr float kDefaultMinSize = 48.0f;
constexpr float kBarHeight = 16.0f;
constexpr u32 kPaintInterval = 500;  // milliseconds
constexpr float kRedrawDelay = 0.5f; // seconds
constexpr float kPi = 3.14159274f;
constexpr float kDegrees = 180.0f;
// An arc bar without angles in its layout turns its picture once round.
constexpr float kDefaultStart = 0.0f;
constexpr float kDefaultEnd = 360.0f * kPi / kDegrees;

float ToRadians(TBString const& degrees)
{
    return degrees.ToFloat() * kPi / kDegrees;
}
} // namespace

TBUIPProgressBar::TBUIPProgressBar(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_minSize(kDefaultMinSize), m_value(0.0f), m_startAngle(kDefaultStart),
      m_endAngle(kDefaultEnd), m_redrawTimer(new TBTimerEvent), m_paintTimer(kPaintInterval)
{
    m_redrawTimer->Connect(R<TBObject>(this), TBTimerEvent::EventTimeout(), &TBUIPProgressBar::_OnRedrawTimer,
                           R<TBObject>());
}

TBUIPProgressBar::~TBUIPProgressBar()
{
    // The timer holds a connection to this object and must not tick on after it.
    m_redrawTimer->Stop();
}

TBString TBUIPProgressBar::GetStyleName()
{
    return kStyleName;
}

u32 TBUIPProgressBar::Init(TBXmlDom const& element)
{
    if (TBUIPControl::Init(element))
        return 1;
    TBTDictionary<TBString, TBString> const& attributes = element.attributes;
    int found = 0;
    TBString const& minSize = attributes.Get(u"MinSize", found);
    // A missing or empty MinSize keeps the default. The angles go by found instead, so an
    // attribute that is present but empty is still converted.
    if (!minSize.IsEmpty())
        m_minSize = minSize.ToFloat();
    m_imageURL = attributes.Get(u"Image", found);
    TBString const& start = attributes.Get(u"start-angle", found);
    if (found)
        m_startAngle = ToRadians(start);
    TBString const& end = attributes.Get(u"end-angle", found);
    if (found)
        m_endAngle = ToRadians(end);
    InvalidateLayout();
    RequestRedraw();
    return 0;
}

TBVector2 TBUIPProgressBar::GetMinSize()
{
    // The configured minimum is only the width of the plain bar; with an image, the picture's size
    // replaces both dimensions.
    if (m_imageURL.IsEmpty())
        return TBVector2(m_minSize, kBarHeight);
    return TBUIPImage::GetCachedImageSize(m_imageURL);
}

u32 TBUIPProgressBar::SetValue(float value)
{
    // The raw value is stored and compared, and Paint does the clamping. Going from 1.5 to 2
    // therefore still asks for a redraw, though both draw as full.
    if (value == m_value)
        return 0;
    m_value = value;
    if (m_paintTimer.IsElapsed())
        RequestRedraw();
    else if (!m_redrawTimer->IsRunning())
        m_redrawTimer->Start(kRedrawDelay);
    return 0;
}

bool TBUIPProgressBar::IsRedrawPending() const
{
    return m_redrawTimer->IsRunning();
}

void TBUIPProgressBar::_OnRedrawTimer(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    // Does not stop the timer itself; the paint that follows does.
    RequestRedraw();
}

void TBUIPProgressBar::Paint(TBUIPainter& painter)
{
    // Every paint attempt ends the deferred redraw: a repeating timer left running would
    // repaint a bar whose picture never loads twice a second for ever.
    m_redrawTimer->Stop();
    // NaN draws as an empty bar.
    float t = m_value > 0.0f ? m_value : 0.0f;
    if (t > 1.0f)
        t = 1.0f;
    TBRect const& rect = GetRect();
    float const width = rect.GetWidth();
    float const height = rect.GetHeight();

    if (!m_imageURL.IsEmpty())
    {
        R<TBUIImage> const image = TBUIPImage::GetCachedImage(m_imageURL);
        // With no picture to draw, m_paintTimer is not reset, so this attempt does not hold back
        // the next change of value.
        if (!image)
            return;
        float const angle = t * (m_endAngle - m_startAngle) + m_startAngle;
        float const c = std::cos(angle);
        float const s = std::sin(angle);
        TBTransform2 turn;
        turn.m0 = c;
        turn.m1 = -s;
        turn.m3 = s;
        turn.m4 = c;
        TBVector2 const size = image->GetSize();
        // Taken while the translation is not yet set, so it is where rotation alone puts the
        // picture's centre. For a 40 by 40 picture turned by half a circle in a 100 by 100 widget
        // that is (-20, -20); the offset of 70 computed next brings it to 50, the middle.
        TBPoint2 const centre = turn * TBPoint2(size.x * 0.5f, size.y * 0.5f);
        // The picture turns about its centre, which lies on the widget's centre.
        turn.m6 = width * 0.5f - centre.x;
        turn.m7 = height * 0.5f - centre.y;
        painter.PushTransform(turn);
        painter.DrawImage(image, TBPoint2(0.0f, 0.0f));
        painter.Pop();
        m_paintTimer.Reset();
        return;
    }

    TBUIColor const background = GetBackgroundColor();
    TBUIColor const text = GetTextColor();
    TBString const styleClass = GetStyleClass();
    painter.SetColor(background);
    painter.FillRect(TBRect(0.0f, 0.0f, width, height));
    painter.FillGlossy(TBRect(1.0f, 0.0f, width, height), &background,
                       GetStyleColor(styleClass, StyleKeys::kBackground2Color));
    // The fill starts at x = 1 and grows over width - 1: for a width of 101, a value of 0.25 fills
    // from 1 to 26, 0 fills nothing and 1 reaches the right edge.
    painter.FillGlossy(TBRect(1.0f, 0.0f, 1.0f + t * (width - 1.0f), height), &text,
                       GetStyleColor(styleClass, StyleKeys::kText2Color));
    painter.SetColor(GetStyleColor(styleClass, StyleKeys::kBorderColor));
    // The outline runs through the pixels its corners name: the last column and row are
    // width - 1 and height - 1, inside the bar.
    painter.DrawRect(TBRect(0.0f, 0.0f, width - 1.0f, height - 1.0f));
    m_paintTimer.Reset();
}

TBString TBUIPProgressBar::GetDumpText()
{
    return TBString::FromFloat(m_value);
}
