/*
 * Draws a strip of task buttons, tabs and right aligned buttons, and turns clicks on it into
 * events, menus and a change of the current tab. The three groups share one running item index:
 * task buttons first, then tabs, then right buttons. Paint measures the items and records their
 * places in m_itemRects, which hit testing and the cross read, so hits refer to the last painted
 * frame. Changes that add, remove or resize items clear the places, and until the next Paint no
 * item is hit. The frame raises events for closing a tab but does not remove it; the owner calls
 * RemoveTab.
 */
#include "TBWUITabFrame.h"
#include "TBError.h"
#include "TBEventRegister.h"
#include "TBUIImage.h"
#include "TBUIPainter.h"
#include "TBUIStyle.h"
#include "TBWUIMenu.h"

#include <algorithm>

namespace
{
constexpr char16_t kEventTabActivation[] = u"TBWUITabFrame::TabActivation";
constexpr char16_t kEventCloseTab[] = u"TBWUITabFrame::CloseTab";
constexpr char16_t kEventTaskButton[] = u"TBWUITabFrame::TaskButton";
constexpr char16_t kEventRightButton[] = u"TBWUITabFrame::RightButton";
const TBEventRegister kRegisterTabActivation(u"TBWUITabFrame", u"TabActivation",
                                             TBEvent(kEventTabActivation));
const TBEventRegister kRegisterCloseTab(u"TBWUITabFrame", u"CloseTab", TBEvent(kEventCloseTab));
const TBEventRegister kRegisterTaskButton(u"TBWUITabFrame", u"TaskButton", TBEvent(kEventTaskButton));
const TBEventRegister kRegisterRightButton(u"TBWUITabFrame", u"RightButton", TBEvent(kEventRightButton));

constexpr char16_t kCrossImage[] = u"Icons/SmallCancel.png";
constexpr float kMinWidth = 20.0f;
constexpr float kItemGap = 1.0f;
// Between the task buttons and the first tab, and around each tab's title.
constexpr float kGroupGap = 16.0f;
constexpr float kTabPadding = 16.0f;
constexpr float kBaseMix = 0.2f;
constexpr u32 kBlack = 0xFF000000u;
constexpr u32 kWhite = 0xFFFFFFFFu;
constexpr u32 kStripAlpha = 0xCC000000u;
constexpr u32 kShadowTop = 0x70000000u;
constexpr u32 kShadowBottom = 0x00000000u;
constexpr int kDefaultFont = 1;
// Separate bits, so that a horizontal and a vertical side can be joined, as GetCrossRect does with
// right and top.
constexpr int kAlignLeft = 1;
constexpr int kAlignRight = 2;
constexpr int kAlignTop = 4;

// Loaded once with the first frame and kept for the process.
R<TBUIImage> CrossImage()
{
    // A local static is built once, even when several threads arrive together. The pointer is not
    // deleted, so the image also stays valid while other statics are destroyed at exit.
    static TBUIImage* const image = []
    {
        TBUIImage* cross = new TBUIImage;
        // Without the picture hovered tabs show no cross and no click closes them.
        TBError::ReentryProtection quiet;
        (void)cross->LoadResource(kCrossImage);
        return cross;
    }();
    return R<TBUIImage>(image);
}

TBVector2 ImageSize(TBObjectCounterHandler<TBUIImage> const& image)
{
    // A button without an image counts as zero wide and zero high.
    return !!image ? image->GetSize() : TBVector2(0.0f, 0.0f);
}

TBUIColor WithAlpha(TBUIColor const& color, u32 alpha)
{
    // The alpha must come already shifted into the top byte with the other bits zero, or it would
    // tint the colour: 0xFF333333 with 0xCC000000 gives 0xCC333333.
    return TBUIColor((color.GetValue() & 0x00FFFFFFu) | alpha);
}
} // namespace

TBWUITabFrame::TBWUITabFrame(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPWidget(name, parent), m_baseColor(TBUIColor(kBlack).Interpolate(TBUIColor(kWhite), kBaseMix)),
      m_hover(-1)
{
    (void)CrossImage();
}

TBWUITabFrame::~TBWUITabFrame()
{
}

TBEvent TBWUITabFrame::EventTabActivation()
{
    return TBEvent(kEventTabActivation);
}

TBEvent TBWUITabFrame::EventCloseTab()
{
    return TBEvent(kEventCloseTab);
}

TBEvent TBWUITabFrame::EventTaskButton()
{
    return TBEvent(kEventTaskButton);
}

TBEvent TBWUITabFrame::EventRightButton()
{
    return TBEvent(kEventRightButton);
}

TBVector2 TBWUITabFrame::GetMinSize()
{
    return TBVector2(kMinWidth, kShadowHeight + kStripHeight);
}

i32 TBWUITabFrame::GetItemCount() const
{
    // With 2 task buttons, 3 tabs and 1 right button the items are 0 to 1, 2 to 4 and 5. The
    // methods that split an item index depend on this order.
    return m_taskButtons.GetCount() + m_tabs.GetCount() + m_rightButtons.GetCount();
}

// The point is not looked at: the answer belongs to the hovered item, which OnMoveOver keeps up to
// date.
TBString TBWUITabFrame::GetDescription(TBPoint2 const&)
{
    i32 const tasks = m_taskButtons.GetCount();
    if (m_hover < 0)
        return TBString();
    if (m_hover < tasks)
        return m_taskButtons[m_hover].toolTip;
    if (m_hover < tasks + m_tabs.GetCount())
        return m_tabs[m_hover - tasks].title;
    return TBString();
}

// Returns -1 for no hit, also while the places are cleared. Where two places overlap, the lower
// index wins.
i32 TBWUITabFrame::_ItemAt(TBPoint2 const& point) const
{
    for (i32 i = 0; i < m_itemRects.GetCount(); i++)
        if (m_itemRects[i].Contains(point))
            return i;
    return -1;
}

void TBWUITabFrame::_SetHover(i32 hover)
{
    // The pointer moves often within one item, so only a change of item costs a redraw.
    if (hover == m_hover)
        return;
    m_hover = hover;
    RequestRedraw();
}

void TBWUITabFrame::OnLeave()
{
    // The base method fires an event whose handler may delete the frame, so the hover is touched
    // only if the frame is still there.
    R<TBWUITabFrame> self(this);
    TBUIPWidget::OnLeave();
    if (!!self)
        _SetHover(-1);
}

void TBWUITabFrame::OnMoveOver(TBPoint2 const& point)
{
    R<TBWUITabFrame> self(this);
    TBUIPWidget::OnMoveOver(point);
    if (!!self)
        _SetHover(_ItemAt(point));
}

// Gives the top right corner of an item's recorded place, or an empty rectangle if the item has no
// place or the image did not load. An 8 by 8 cross in a place that starts at the top and ends at x
// = 120 covers x from 112 to 120 and y from 0 to 8.
TBRect TBWUITabFrame::GetCrossRect(i32 item) const
{
    R<TBUIImage> const cross = CrossImage();
    if (item < 0 || item >= m_itemRects.GetCount() || !cross)
        return TBRect::Empty();
    TBVector2 const size = cross->GetSize();
    if (!(size.x > 0.0f) || !(size.y > 0.0f))
        return TBRect::Empty();
    return m_itemRects[item].Align(size, kAlignRight | kAlignTop);
}

// The base method is not called, so clicks here raise the frame's own events and not Click.
void TBWUITabFrame::OnClick(TBPoint2 const& point)
{
    // The hover is worked out again from the click point, since a click can come without a move
    // before it or after the items have changed. The index is copied because handlers can change
    // m_hover.
    _SetHover(_ItemAt(point));
    i32 const item = m_hover;
    i32 const tasks = m_taskButtons.GetCount();
    i32 const tabs = m_tabs.GetCount();
    if (item < 0)
        return;
    // A button with a menu only opens it: it does not become active and posts no event.
    if (item < tasks && !!m_taskButtons[item].menu)
    {
        _PopupMenu(item);
        return;
    }
    if (item < tasks)
    {
        TBString const& text = m_taskButtons[item].text;
        // Works as a toggle: clicking "A" twice sets the active name to "A" and then to empty. The
        // event carries no name, so the new state is stored before it is posted.
        m_activeName = m_activeName == text ? TBString() : text;
        Post(EventTaskButton(), R<TBObject>(), false);
        RequestRedraw();
        return;
    }
    if (item < tasks + tabs)
    {
        // SetCurrent forgets the recorded places: the cross is placed first.
        TBRect const cross = GetCrossRect(item);
        // Copied out of the list, which handlers may change.
        R<TBObject> const object = m_tabs[item - tasks].object;
        R<TBWUITabFrame> self(this);
        SetCurrent(object);
        // Fired also when the tab was current already. Activation comes before closing, so a
        // CloseTab handler finds the clicked tab as the current one unless the first handler
        // changed it.
        Fire(EventTabActivation(), R<TBObject>());
        // A handler may have closed the frame.
        if (!self)
            return;
        if (!!cross && cross.Contains(point))
            Fire(EventCloseTab(), R<TBObject>());
        return;
    }
    i32 const right = item - tasks - tabs;
    // Sent to the button's own target and not to listeners of the frame. With 2 task buttons and 3
    // tabs, item 5 is right button 0.
    if (right < m_rightButtons.GetCount() && !!m_rightButtons[right].target)
        m_rightButtons[right].target->Post(EventRightButton(), R<TBObject>(), false);
}

void TBWUITabFrame::_PopupMenu(i32 item)
{
    // One debounce for the whole process: a second click while the first menu closes is dropped.
    static TBStopwatch& watch = *new TBStopwatch;
    // Lets the first popup through, when the watch has only just been created and would read as
    // too recent.
    static bool popped = false;
    if (popped && watch.GetElapsed() < kMenuDebounce)
        return;
    // The clicked button's own menu, under its own place.
    R<TBWUIMenu> const menu = m_taskButtons[item].menu;
    // The places may have been cleared since the last Paint; the menu then opens at the frame's
    // corner.
    TBRect const place = item < m_itemRects.GetCount() ? m_itemRects[item] : TBRect(0.0f, 0.0f, 0.0f, 0.0f);
    (void)menu->Popup(R<TBWUIWidget>(this), TBVector2(place.left, place.bottom)); // always 0
    popped = true;
    // The debounce span runs from the return of Popup.
    watch.Reset();
}

// Raises no event; OnClick does that itself. A null object leaves no tab current.
void TBWUITabFrame::SetCurrent(R<TBObject> const& object)
{
    if (object.Get() == m_current.Get())
        return;
    m_current = object;
    // The current title is drawn bold and so has another width, which moves the tabs after it.
    m_itemRects.RemoveAll();
    // The hover stays with the pointer: an item it is not over is not drawn hovered.
    RequestRedraw();
}

// The name is not checked against the buttons: one that matches none leaves them all inactive.
void TBWUITabFrame::SetActiveName(TBString const& name)
{
    if (name == m_activeName)
        return;
    m_activeName = name;
    RequestRedraw();
}

i32 TBWUITabFrame::_FindTab(R<TBObject> const& object) const
{
    // Tabs are told apart by the identity of their object, not by title, so two tabs may share a
    // title.
    for (i32 i = 0; i < m_tabs.GetCount(); i++)
        if (m_tabs[i].object.Get() == object.Get())
            return i;
    return -1;
}

i32 TBWUITabFrame::_FindTaskButton(TBString const& text) const
{
    // Button texts need not be unique, as AddTaskButton accepts repeats; the first match is the
    // one removed or renamed.
    for (i32 i = 0; i < m_taskButtons.GetCount(); i++)
        if (m_taskButtons[i].text == text)
            return i;
    return -1;
}

void TBWUITabFrame::AddTaskButton(TBString const& text, TBString const& toolTip, TBUIImage* image,
                                  R<TBWUIMenu> const& menu)
{
    Button button;
    button.text = text;
    button.toolTip = toolTip;
    button.image = image;
    button.menu = menu;
    m_taskButtons.Add(button);
    m_itemRects.RemoveAll();
    RequestRedraw();
}

u32 TBWUITabFrame::RemoveTaskButton(TBString const& text)
{
    i32 const index = _FindTaskButton(text);
    if (index < 0)
        return 1;
    m_taskButtons.Remove(index);
    // The active name is kept while another button still carries the same text.
    if (m_activeName == text && _FindTaskButton(text) < 0)
        m_activeName = TBString();
    m_itemRects.RemoveAll();
    // Items after the removed one move down by one, so a kept index would point at a neighbour
    // until the pointer moves.
    m_hover = -1;
    RequestRedraw();
    return 0;
}

u32 TBWUITabFrame::RenameTaskButton(TBString const& text, TBString const& newText)
{
    i32 const index = _FindTaskButton(text);
    if (index < 0)
        return 1;
    m_taskButtons[index].text = newText;
    // The active mark goes by text, so it has to follow the new name.
    if (m_activeName == text)
        m_activeName = newText;
    RequestRedraw();
    return 0;
}

void TBWUITabFrame::AddRightButton(TBUIImage* image, TBString const& toolTip, R<TBEventSource> const& target)
{
    Button button;
    button.toolTip = toolTip;
    button.image = image;
    button.target = target;
    m_rightButtons.Add(button);
    m_itemRects.RemoveAll();
    RequestRedraw();
}

u32 TBWUITabFrame::RemoveRightButton(i32 index)
{
    if (index < 0 || index >= m_rightButtons.GetCount())
        return 1;
    m_rightButtons.Remove(index);
    m_itemRects.RemoveAll();
    m_hover = -1;
    RequestRedraw();
    return 0;
}

void TBWUITabFrame::AddTab(R<TBObject> const& object, TBString const& title)
{
    // An object already in the strip only gets the new title, which keeps it at one tab and in its
    // old position.
    if (SetTabTitle(object, title) == 0)
        return;
    Tab tab;
    tab.object = object;
    tab.title = title;
    m_tabs.Add(tab);
    m_itemRects.RemoveAll();
    RequestRedraw();
}

u32 TBWUITabFrame::RemoveTab(R<TBObject> const& object)
{
    i32 const index = _FindTab(object);
    if (index < 0)
        return 1;
    m_tabs.Remove(index);
    // No other tab takes over: the strip has no current tab until SetCurrent is called.
    if (m_current.Get() == object.Get())
        m_current = R<TBObject>();
    m_itemRects.RemoveAll();
    m_hover = -1;
    RequestRedraw();
    return 0;
}

u32 TBWUITabFrame::SetTabTitle(R<TBObject> const& object, TBString const& title)
{
    i32 const index = _FindTab(object);
    if (index < 0)
        return 1;
    // An unchanged title saves the redraw but still counts as success; 1 means that the object has
    // no tab.
    if (m_tabs[index].title != title)
    {
        m_tabs[index].title = title;
        RequestRedraw();
    }
    return 0;
}

void TBWUITabFrame::Paint(TBUIPainter& painter)
{
    TBRect const& own = GetRect();
    float const w = own.GetWidth();
    float const h = own.GetHeight();
    float const stripBottom = h - kShadowHeight;
    TBRect const strip(0.0f, 0.0f, w, stripBottom);
    TBUIColor const glossA = WithAlpha(m_baseColor, kStripAlpha);
    painter.FillGlossy(strip, &glossA, WithAlpha(TBUIColor(kWhite), kStripAlpha));
    painter.FillGradientVertical(TBRect(0.0f, stripBottom, w, h), TBUIColor(kShadowTop),
                                 TBUIColor(kShadowBottom));

    m_itemRects.RemoveAll();
    // One place per item in the shared index order; the three loops below fill them by index.
    m_itemRects.AddSet(GetItemCount());
    TBUIFont const plain = TBUIStyle::GetDefaultFont(kDefaultFont);
    TBUIFont bold = plain;
    bold.SetFlags(bold.GetFlags() | TBUIFont::Bold);
    TBUIColor const textColor = m_baseColor.GetContrastColor();
    i32 const tasks = m_taskButtons.GetCount();
    i32 const tabs = m_tabs.GetCount();
    float x = 0.0f;
    for (i32 i = 0; i < tasks; i++)
    {
        Button const& button = m_taskButtons[i];
        // An empty active name means that none is active, so a button without text must not match
        // it.
        bool const active = !button.text.IsEmpty() && button.text == m_activeName;
        TBUIFont const& font = active ? bold : plain;
        TBVector2 size = ImageSize(button.image);
        if (!button.image)
        {
            // MeasureText reads the size as the room available and overwrites it with the extent,
            // so it is filled anew for each text.
            size = TBVector2(1000.0f, 1000.0f);
            MeasureText(font, button.text, size);
            // Room around the text as around a tab's title, so that no label meets the edge.
            size.x += kTabPadding;
        }
        // Each item is aligned to the left of the room that remains from x to the right edge.
        TBRect const place = TBRect(x, 0.0f, w, stripBottom).Align(size, kAlignLeft);
        painter.DrawHighlight(m_baseColor, place, active, i == m_hover);
        if (!!button.image)
            painter.DrawImage(R<TBUIImage>(button.image.Get()), TBPoint2(place.left, place.top));
        else
        {
            painter.SetFont(font);
            painter.SetColor(textColor);
            (void)painter.DrawText(button.text, place, 0, 0);
        }
        m_itemRects[i] = place;
        x = place.right + kItemGap;
    }
    // The wider gap appears only between two groups that both exist. After a last button ending at
    // 80, x is 81 and the first tab starts at 97.
    if (tasks > 0 && tabs > 0)
        x += kGroupGap;
    R<TBUIImage> const cross = CrossImage();
    for (i32 i = 0; i < tabs; i++)
    {
        Tab const& tab = m_tabs[i];
        i32 const item = tasks + i;
        // Without a current object nothing matches, not even a tab whose own object reference is
        // null.
        bool const current = !!m_current && tab.object.Get() == m_current.Get();
        TBUIFont const& font = current ? bold : plain;
        TBVector2 size(1000.0f, 1000.0f);
        MeasureText(font, tab.title, size);
        size.x += kTabPadding;
        TBRect const place = TBRect(x, 0.0f, w, stripBottom).Align(size, kAlignLeft);
        painter.DrawHighlight(m_baseColor, place, current, item == m_hover);
        painter.SetFont(font);
        painter.SetColor(textColor);
        (void)painter.DrawText(tab.title, place, 0, 0);
        // Stored before GetCrossRect is called, which reads the place back from this list.
        m_itemRects[item] = place;
        TBRect const crossRect = GetCrossRect(item);
        // Drawn after the title, so the cross lies on top of it.
        if (item == m_hover && !!crossRect)
            painter.DrawImage(cross, TBPoint2(crossRect.left, crossRect.top));
        x = place.right + kItemGap;
    }
    // Side by side from the right edge, the last button outermost.
    float right = w;
    for (i32 i = m_rightButtons.GetCount() - 1; i >= 0; i--)
    {
        Button const& button = m_rightButtons[i];
        i32 const item = tasks + tabs + i;
        TBVector2 const size = ImageSize(button.image);
        // In a frame 300 wide with two images 20 wide, the last button takes 280 to 300 and the
        // one before it 259 to 279, one unit of gap between them.
        TBRect const place(right - size.x, 0.0f, right, stripBottom);
        painter.DrawHighlight(m_baseColor, place, false, item == m_hover);
        // The place spans the whole strip height for hits and highlight, while the image is
        // centred in it.
        if (!!button.image)
            painter.DrawImage(R<TBUIImage>(button.image.Get()),
                              TBPoint2(place.left, (stripBottom - size.y) * 0.5f));
        m_itemRects[item] = place;
        right = place.left - kItemGap;
    }
}
