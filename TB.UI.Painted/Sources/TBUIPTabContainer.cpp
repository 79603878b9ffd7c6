/*
 * Shows a row of tabs for the children of a target container and, on a click, makes the clicked
 * child visible and hides the others. No active tab is stored: Paint takes a visible page as
 * active. Paint also rebuilds the list of tab rectangles, and TabAt searches that list for hovers
 * and clicks, so the mouse finds tabs only where the last paint put them. Colours, pictures and
 * spacing start from defaults set in the constructor, which Init can override from an XML look.
 */
#include "TBUIPTabContainer.h"
#include "TBEventRegister.h"
#include "TBObjectDeleteHandler.h"
#include "TBStream.h"
#include "TBStreamAccess.h"
#include "TBUIPainter.h"
#include "TBUIStyle.h"
#include "TBWUIContainer.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

#include <algorithm>

namespace
{
constexpr char16_t kEventTabChanged[] = u"TBUIPTabContainer::TabChanged";
const TBEventRegister kRegisterTabChanged(u"TBUIPTabContainer", u"TabChanged", TBEvent(kEventTabChanged));

constexpr char16_t kStyleName[] = u"tabs";
constexpr float kMeasureBox = 1000.0f;
constexpr int kDefaultFont = 1;
constexpr u32 kOpaqueWhite = 0xFFFFFFFFu;
// How far the inactive title colour goes from the text colour towards the background.
constexpr float kInactiveMix = 0.2f;
} // namespace

TBUIPTabContainer::TBUIPTabContainer(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent)
{
    Look::TabLook& normal = m_look.normal;
    TBUIColor const text = GetTextColor();
    normal.colorActive = text;
    normal.colorInactive = text.Interpolate(GetBackgroundColor(), kInactiveMix);
    normal.colorOver = TBUIColor(kOpaqueWhite);
    normal.imageActive = u"Icons/TabActive.png";
    normal.imageInactive = u"Icons/TabInactive.png";
    normal.imageOver = u"Icons/TabOver.png";
    normal.margins = TBRect(8.0f, 4.0f, 8.0f, 4.0f);
    // No overlap: the first tab starts on the control's first column and every tab spans its
    // height, so that none of a tab's frame lies outside the control, which clips it.
    normal.insets = TBRect(0.0f, 0.0f, 0.0f, 0.0f);
    normal.stretch = TBRect(4.0f, 0.0f, 4.0f, 0.0f);
    // These copies must follow the last change to normal. They are independent afterwards: a look
    // file with only a normal element leaves the end tabs with the defaults.
    m_look.first = normal;
    m_look.last = normal;
}

TBUIPTabContainer::~TBUIPTabContainer()
{
}

TBEvent TBUIPTabContainer::EventTabChanged()
{
    return TBEvent(kEventTabChanged);
}

TBString TBUIPTabContainer::GetStyleName()
{
    return kStyleName;
}

u32 TBUIPTabContainer::Init(TBXmlDom const& element)
{
    if (TBUIPControl::Init(element))
        return 1;
    int found = 0;
    TBString const& path = element.attributes.Get(u"look", found);
    if (!found)
        return 0;
    TBObjectDeleteHandler<TBStream> stream;
    if (TBStreamAccess::OpenRead(path, stream, R<TBStreamCallback>()))
        return 1;
    TBXmlDom root;
    if (TBXmlParser::Parse(*stream.Get(), root))
        return 1;
    // Align is not read, since Paint passes 0 to DrawText. Layout and redraw are requested even
    // after a failure, because records read before the bad one have already changed.
    u32 const result = TBUIPTabs::ApplyLook(root, m_look, false);
    InvalidateLayout();
    RequestRedraw();
    return result;
}

void TBUIPTabContainer::SetTarget(R<TBWUIContainer> const& target)
{
    if (target.Get() == m_target.Get())
        return;
    m_target = target;
    // The rectangles and the hovered page belong to the old target; if kept, they would let the
    // mouse match its pages until the next paint.
    m_tabs.RemoveAll();
    m_over = R<TBWUIWidget>();
    InvalidateLayout();
    RequestRedraw();
}

// Looks up the localized text for the page name plus /Title; if that gives nothing, the name
// itself is the title.
TBString TBUIPTabContainer::GetTitle(R<TBWUIWidget> const& page)
{
    if (!page)
        return TBString();
    TBString const& name = page->GetName();
    TBString title = GetNLSText(name + u"/Title", name);
    if (title.IsEmpty())
        title = name;
    return title;
}

// The variable text goes in as the room available and comes back as the measured size. The
// inactive font measures for every state, so hovering or selecting does not resize a tab. With the
// default margins a 40 by 12 title gives a tab of 56 by 20.
TBVector2 TBUIPTabContainer::_TabSize(Look::TabLook const& record, TBString const& title)
{
    TBVector2 text(kMeasureBox, kMeasureBox);
    MeasureText(record.fontInactive, title, text);
    return record.GetTabSize(text);
}

// Widths add up along the row, and the tallest tab sets the height. Without a target the size is
// zero.
TBVector2 TBUIPTabContainer::GetMinSize()
{
    TBVector2 size(0.0f, 0.0f);
    if (!m_target)
        return size;
    TBTList<R<TBWUIWidget>> const pages = m_target->GetChildren();
    i32 const count = pages.GetCount();
    for (i32 i = 0; i < count; i++)
    {
        TBVector2 const tab = _TabSize(m_look.ForTab(i, count), GetTitle(pages[i]));
        size.x += tab.x;
        size.y = std::max(size.y, tab.y);
    }
    return size;
}

R<TBWUIWidget> TBUIPTabContainer::TabAt(TBPoint2 const& point)
{
    for (i32 i = 0; i < m_tabs.GetCount(); i++)
        if (m_tabs[i].rect.Contains(point))
            return m_tabs[i].widget;
    return R<TBWUIWidget>();
}

void TBUIPTabContainer::OnLeave()
{
    // Tested after the base call and before members are touched, in case that call ended this
    // control.
    R<TBUIPTabContainer> self(this);
    TBUIPControl::OnLeave();
    if (!self || !m_over)
        return;
    m_over = R<TBWUIWidget>();
    RequestRedraw();
}

void TBUIPTabContainer::OnMoveOver(TBPoint2 const& point)
{
    R<TBUIPTabContainer> self(this);
    TBUIPControl::OnMoveOver(point);
    if (!self)
        return;
    R<TBWUIWidget> const over = TabAt(point);
    if (over.Get() == m_over.Get())
        return;
    m_over = over;
    RequestRedraw();
}

void TBUIPTabContainer::OnClick(TBPoint2 const& point)
{
    if (!m_target)
        return;
    R<TBWUIWidget> const clicked = TabAt(point);
    if (!clicked)
        return;
    // A page that hides may take its layout with it; the list is a copy.
    TBTList<R<TBWUIWidget>> const pages = m_target->GetChildren();
    for (i32 i = 0; i < pages.GetCount(); i++)
        if (!!pages[i])
            pages[i]->SetVisible(pages[i].Get() == clicked.Get());
    RequestRedraw();
    // Posted for each click that lands on a tab, even when its page was already the visible one.
    Post(EventTabChanged(), R<TBObject>(), true);
}

void TBUIPTabContainer::Paint(TBUIPainter& painter)
{
    if (!m_target)
        return;
    painter.SetFont(TBUIStyle::GetDefaultFont(kDefaultFont));
    m_tabs.RemoveAll();
    TBTList<R<TBWUIWidget>> const pages = m_target->GetChildren();
    i32 const count = pages.GetCount();
    float x = 0.0f;
    float const height = GetRect().GetHeight();
    TBUIColor const background = GetBackgroundColor();
    for (i32 i = 0; i < count; i++)
    {
        R<TBWUIWidget> const& page = pages[i];
        if (!page)
            continue;
        Look::TabLook const& record = m_look.ForTab(i, count);
        TBRect const& in = record.insets;
        TBRect const& m = record.margins;
        Tab tab;
        tab.title = GetTitle(page);
        tab.widget = page;
        float const length = _TabSize(record, tab.title).x;
        tab.rect = TBRect(x - in.left, -in.top, x - in.left + length, height + in.bottom);
        m_tabs.Add(tab);
        x += length;

        bool const active = page->IsVisible();
        // A visible page keeps its active look under the mouse, so the hover look goes only to
        // hidden pages.
        bool const over = !active && page.Get() == m_over.Get();
        TBString const& path = active ? record.imageActive : over ? record.imageOver : record.imageInactive;
        // False means an empty path or a picture without pixels; the background colour then fills
        // the tab.
        if (!TBUIPTabs::DrawTabImage(painter, path, tab.rect, record.stretch))
        {
            painter.SetColor(background);
            painter.FillRect(tab.rect);
        }
        painter.SetColor(active ? record.colorActive : over ? record.colorOver : record.colorInactive);
        // The look's fonts only measure: titles are drawn in the default font.
        (void)painter.DrawText(tab.title,
                               TBRect(tab.rect.left + m.left, tab.rect.top + m.top, tab.rect.right - m.right,
                                      tab.rect.bottom - m.bottom),
                               0, 0);
    }
}
