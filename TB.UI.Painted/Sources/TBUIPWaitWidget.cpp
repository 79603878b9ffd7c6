/*
 * Draws a ring of bars whose colours fade from the bar colour towards the background, with the
 * full colour wandering around the ring. A timer asks for a redraw once a second while the widget
 * and its parents are visible; the position comes from a separate running phase that Paint reads.
 * The timer thus only decides when to draw, not how far the ring has turned.
 */
#include "TBUIPWaitWidget.h"
#include "TBTimerEvent.h"
#include "TBUIPainter.h"
#include "TBWUIAutomation.h"
#include "TBWUIContainer.h"
#include "TBXmlDom.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr char16_t kStyleName[] = u"waitwidget";
constexpr float kTickSeconds = 1.0f;
constexpr float kDefaultSize = 48.0f;
constexpr float kInner = 0.5f;
constexpr float kHalfThickness = 0.05f;
constexpr float kTwoPi = 6.28318531f;
} // namespace

TBUIPWaitWidget::TBUIPWaitWidget(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPWidget(name, parent), m_tick(new TBTimerEvent),
      m_phase(kTurnMilliseconds, &TBTimer::EaseLinear, true), m_pickable(0),
      m_size(kDefaultSize, kDefaultSize)
{
    m_tick->Connect(R<TBObject>(this), TBTimerEvent::EventTimeout(), &TBUIPWaitWidget::OnTimeout,
                    R<TBObject>());
    // A replay compares frames: a turning indicator would never match.
    if (!TBWUIAutomation::GetReplayer())
        (void)m_tick->Start(kTickSeconds);
}

TBUIPWaitWidget::~TBUIPWaitWidget()
{
    (void)m_tick->Stop();
}

bool TBUIPWaitWidget::IsTicking() const
{
    return m_tick->IsRunning();
}

TBString TBUIPWaitWidget::GetStyleName()
{
    return kStyleName;
}

TBVector2 TBUIPWaitWidget::GetMinSize()
{
    return m_size;
}

// ParseHex returns non-zero on failure; Init then gives up with 1 before Pickable and Size are
// read. Size is one side of a square and changes GetMinSize(), hence the new layout.
u32 TBUIPWaitWidget::Init(TBXmlDom const& element)
{
    TBTDictionary<TBString, TBString> const& attributes = element.attributes;
    int found = 0;
    TBString const& color = attributes.Get(u"Color", found);
    if (found)
    {
        unsigned int value = 0;
        if (color.ParseHex(value))
            return 1;
        SetBarColor(TBUIColor(value));
    }
    TBString const& pickable = attributes.Get(u"Pickable", found);
    if (found)
        m_pickable = pickable == u"true" ? 1 : 0;
    TBString const& size = attributes.Get(u"Size", found);
    if (found)
    {
        float const side = size.ToFloat();
        m_size = TBVector2(side, side);
        InvalidateLayout();
    }
    return 0;
}

void TBUIPWaitWidget::SetBarColor(TBUIColor const& color)
{
    (void)SetStyleValue(GetStyleClass(), StyleKeys::kColor, color.ToString());
    RequestRedraw();
}

bool TBUIPWaitWidget::HitTest(TBPoint2 const& point)
{
    return m_pickable != 0 && TBUIPWidget::HitTest(point);
}

void TBUIPWaitWidget::OnTimeout(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    // A plain container counts as invisible, so the indicator only turns under painted ones in
    // a shown window.
    TBWUIWidget* widget = this;
    // One invisible widget on the way up is enough to skip the redraw. The depth bound ends the
    // walk in any case.
    for (int depth = 0; widget != nullptr && depth <= TBWUIMaxDepth; depth++)
    {
        if (!widget->IsVisible())
            return;
        widget = widget->GetParent().Get();
    }
    RequestRedraw();
}

// The progress of the turn becomes a position counted in bars.
float TBUIPWaitWidget::GetPhase() const
{
    return float(kBars) * m_phase.GetProgress();
}

void TBUIPWaitWidget::Paint(TBUIPainter& painter)
{
    TBRect const& rect = GetRect();
    float const hw = rect.GetWidth() * 0.5f;
    float const hh = rect.GetHeight() * 0.5f;
    // The shorter side sets the radius, so the ring stays round. At the default size of 48, r is
    // 24: the bars reach from 12 to 24 from the centre and are 2.4 thick.
    float const r = std::min(hw, hh);
    float const inner = kInner * r;
    float const half = kHalfThickness * r;
    float const phase = GetPhase();
    TBString const styleClass = GetStyleClass();
    TBUIColor const bar = GetStyleColor(styleClass, StyleKeys::kColor);
    TBUIColor const background = GetStyleColor(styleClass, StyleKeys::kBackground);
    for (int i = 0; i < kBars; i++)
    {
        float const angle = -kTwoPi * float(i) / float(kBars);
        float const c = std::cos(angle);
        float const s = std::sin(angle);
        // The corners run around the bar, two outer ones and then two inner ones, each shifted by
        // half at right angles to the direction (c, s).
        TBPoint2 const quad[] = {
            TBPoint2(r * c + hw - half * s, r * s + hh + half * c),
            TBPoint2(r * c + hw + half * s, r * s + hh - half * c),
            TBPoint2(inner * c + hw + half * s, inner * s + hh - half * c),
            TBPoint2(inner * c + hw - half * s, inner * s + hh + half * c),
        };
        // The bar whose k is a multiple of kBars has the full bar colour. If kBars were 8 and the
        // phase 3, bar 5 would get k = 8 and a share of 0, bar 6 a share of 1/8 and bar 4 one of
        // 7/8 of the background.
        int const k = int(float(i) + phase);
        painter.SetColor(bar.Interpolate(background, float(k % kBars) / float(kBars)));
        (void)painter.FillPolygon(quad, 4);
    }
}
