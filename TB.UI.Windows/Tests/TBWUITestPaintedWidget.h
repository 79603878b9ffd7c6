// A test widget that shows itself in a view of its own in its window: the software painter fills
// it with its colour, outlines it and writes its ID, and presents the pixels. Besides keys and
// focus it writes its paints and its mouse events to the test journal, in its own coordinates.
// Layout attributes: "color" (AARRGGBB), "minw", "minh", "focus" and "default" ("1": it takes
// the focus, it handles Return).
#pragma once

#include "TBPlatform.h"
#include "TBUIImage.h"
#include "TBUIPainterGDI_TB.h"
#include "TBWUITestWidgets.h"

#include <cmath>

// Init reads the layout attributes, and OnRectChanged creates the view once the widget has a
// window above it. The view's events then arrive in _OnEvent, which calls Paint for a draw and
// writes mouse events to the journal. The widget owns both the view and its handler.
class TBWUITestPaintedWidget : public TBWUITestBehaviour<TBWUIWidget>
{
    TB_CLASS(TBWUITestPaintedWidget, TBWUIWidget)
public:
    static constexpr u32 kOutline = 0xff000000u;

    TBWUITestPaintedWidget(TBString const& name, R<TBWUIContainer> const& parent)
        : TBWUITestBehaviour<TBWUIWidget>(name, parent)
    {
    }
    ~TBWUITestPaintedWidget() override
    {
        // The handler holds a bare pointer to this widget, so it is removed first, before the view
        // it listens to is destroyed. A zero means that it was never made.
        if (m_handler != 0)
            TBPlat::RemoveHandler(m_handler);
        if (m_view != 0)
            TBPlat::ViewDestroy(m_view);
    }

    u32 Init(TBXmlDom const& element) override
    {
        TBString const colour = element.attributes.Get(u"color");
        // A missing colour keeps the default grey, while one that cannot be parsed fails the Init.
        if (!colour.IsEmpty() && m_colour.FromString(colour) != 0)
            return 1;
        m_minSize =
            TBVector2(element.attributes.Get(u"minw").ToFloat(), element.attributes.Get(u"minh").ToFloat());
        m_acceptsFocus = element.attributes.Get(u"focus") == u"1";
        m_handlesReturn = element.attributes.Get(u"default") == u"1";
        return TBWUITestBehaviour<TBWUIWidget>::Init(element);
    }
    TBVector2 GetMinSize() override { return m_minSize; }
    // The argument is ignored: the minimum size is the fixed one from the layout.
    TBVector2 GetMinSize(float) override { return m_minSize; }

    // The view follows the rectangle: made on the first one, then moved and sized.
    void OnRectChanged() override
    {
        TBRect rect = GetRect();
        TBWUIWindowRef window = 0;
        // Climbs to the nearest container with a window, converting the rectangle at each
        // container below it. A widget at (5, 7) in a box at (10, 20) of the window ends at (15,
        // 27). The window itself converts nothing, so the result stays in its content coordinates.
        for (R<TBWUIContainer> p = GetParent(); !!p && window == 0; p = p->GetParent())
        {
            window = p->GetWindowRef();
            if (window == 0)
                p->ToParent(rect);
        }
        // Under no window there is nothing to attach a view to; the next change of the rectangle
        // tries again.
        if (window == 0)
            return;
        if (m_view == 0)
        {
            m_view = TBPlat::ViewCreate(window);
            if (m_view == 0)
                return;
            // Registered once, with the view. The mask names just the kinds that _OnEvent handles,
            // so a new case there needs its kind added here.
            m_handler = TBPlat::AddHandler(TBPlat::Target::View, m_view,
                                           TBPlat::KindMask(TBPlat::EventKind::ViewDraw) |
                                               TBPlat::KindMask(TBPlat::EventKind::MouseDown) |
                                               TBPlat::KindMask(TBPlat::EventKind::MouseUp) |
                                               TBPlat::KindMask(TBPlat::EventKind::MouseWheel),
                                           &TBWUITestPaintedWidget::_OnEvent, this);
        }
        // The edges are rounded, and the size is taken from the rounded edges, so neighbours
        // sharing an edge neither overlap nor leave a gap. From 10.4 to 20.6 gives x 10 and width
        // 21 - 10 = 11, where rounding the width 10.2 would give 10.
        m_frame = TBPlat::IRect{Pixel(rect.left), Pixel(rect.top), Pixel(rect.right) - Pixel(rect.left),
                                Pixel(rect.bottom) - Pixel(rect.top)};
        (void)TBPlat::ViewSetFrame(m_view, m_frame);
    }

    // Paints the whole view and presents it.
    void Paint()
    {
        // Written before the size check, so a draw of an empty view is in the journal too.
        TBWUITestJournal() << u"paint:" + GetName();
        if (m_frame.w <= 0 || m_frame.h <= 0)
            return;
        R<TBUIImage> image(new TBUIImage);
        if (image->Create(TBVector2(float(m_frame.w), float(m_frame.h))) != 0)
            return;
        TBUIPainterGDI_TB painter(image);
        TBRect const all(0.0f, 0.0f, float(m_frame.w), float(m_frame.h));
        (void)painter.Clear(m_colour);
        // The half-pixel inset puts the outline on the centres of the outermost pixels: at a width
        // of 100 it runs from 0.5 to 99.5.
        painter.SetColor(TBUIColor(kOutline));
        (void)painter.DrawRect(TBRect(0.5f, 0.5f, all.right - 0.5f, all.bottom - 0.5f));
        painter.SetColor(m_colour.GetContrastColor());
        painter.SetFont(TBUIFont(u"Arial MT Std", 14.0f, 0));
        (void)painter.DrawText(GetName(), all, TBAlignCenter, 0);
        (void)TBPlat::ViewPresent(m_view, reinterpret_cast<uint32_t const*>(image->GetData().GetPixels()),
                                  m_frame.w, m_frame.h, m_frame.w);
    }

    uint64_t GetView() const { return m_view; }
    TBPlat::IRect const& GetFrame() const { return m_frame; }

    TBVector2 m_minSize;
    TBUIColor m_colour = TBUIColor(0xffc0c0c0u);

private:
    static int32_t Pixel(float v)
    {
        // Written as a negation so that NaN, which fails every comparison, ends here too. The
        // limits keep lround's result within int32_t, and the difference of two edges in
        // OnRectChanged cannot overflow.
        if (!(v > -1.0e6f))
            return -1000000;
        return v < 1.0e6f ? int32_t(std::lround(v)) : 1000000;
    }

    // Static because the platform takes a plain function; user is the widget that was passed to
    // AddHandler.
    static bool _OnEvent(TBPlat::Event const& event, void* user)
    {
        TBWUITestPaintedWidget* self = static_cast<TBWUITestPaintedWidget*>(user);
        // Taking off the frame's origin gives the widget's own coordinates: an event at x 20 in a
        // frame at x 15 is written as 5.
        TBString const where = TBString::FromInt(event.x - self->m_frame.x) + u"," +
                               TBString::FromInt(event.y - self->m_frame.y);
        switch (event.kind)
        {
        case TBPlat::EventKind::ViewDraw:
            self->Paint();
            break;
        case TBPlat::EventKind::MouseDown:
            TBWUITestJournal() << u"click:" + self->GetName() + u":" + TBString::FromInt(i32(event.button)) +
                                      u":" + where;
            break;
        case TBPlat::EventKind::MouseUp:
            TBWUITestJournal() << u"release:" + self->GetName() + u":" +
                                      TBString::FromInt(i32(event.button)) + u":" + where;
            break;
        case TBPlat::EventKind::MouseWheel:
            // The wheel entry has the amount, then the axis, in the place where the click and
            // release entries have the button.
            TBWUITestJournal() << u"wheel:" + self->GetName() + u":" + TBString::FromInt(event.wheel) + u":" +
                                      TBString::FromInt(i32(event.axis)) + u":" + where;
            break;
        default:
            return false;
        }
        return true;
    }

    // Zero means that no view exists yet; OnRectChanged and the destructor both rely on it.
    uint64_t m_view = 0;
    uint32_t m_handler = 0;
    TBPlat::IRect m_frame;
};
