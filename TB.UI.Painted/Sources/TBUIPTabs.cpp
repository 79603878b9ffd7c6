/*
 * Draws a strip of keyed tabs, lets a click choose the active one and posts an event when that
 * changes it. Keys come from Init or AddTab, titles from localized texts, and colours, fonts and
 * pictures from an XML look loaded at the first measuring. _StripSize loads the look and measures,
 * _Layout turns the sizes into rectangles, and both TabAt and Paint rebuild the layout before
 * using it. The layout runs along x in both orientations; vertical strips swap the axes on the way
 * in and out. The look parsing and the picture cache also serve TBUIPTabContainer.
 */
#include "TBUIPTabs.h"
#include "TBError.h"
#include "TBEventRegister.h"
#include "TBObjectDeleteHandler.h"
#include "TBStream.h"
#include "TBStreamAccess.h"
#include "TBTransform2.h"
#include "TBUIPainter.h"
#include "TBUIStyle.h"
#include "TBWUISound.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

#include <algorithm>

namespace
{
constexpr char16_t kEventTabChanged[] = u"TBUIPTabs::TabChanged";
const TBEventRegister kRegisterTabChanged(u"TBUIPTabs", u"TabChanged", TBEvent(kEventTabChanged));

constexpr char16_t kDefaultLook[] = u"#TabsNeDune.xml";
constexpr char16_t kClickSound[] = u"Sounds/CLICK.wav";
constexpr float kMeasureBox = 1000.0f;
constexpr int kDefaultFont = 1;
constexpr int kSides = 4;

bool AttributeOf(TBXmlDom const& element, char16_t const* name, TBString& value)
{
    int found = 0;
    // Assigned even when the attribute is absent, so callers must go by the result before using
    // the value.
    value = element.attributes.Get(name, found);
    return found != 0;
}

// "left;top;right;bottom"; any other count of pieces leaves the sides as they were.
void ReadSides(TBXmlDom const& element, char16_t const* name, TBRect& sides)
{
    TBString text;
    if (!AttributeOf(element, name, text))
        return;
    TBTList<TBString> pieces;
    text.Split(pieces, u';');
    if (pieces.GetCount() != kSides)
        return;
    sides = TBRect(pieces[0].ToFloat(), pieces[1].ToFloat(), pieces[2].ToFloat(), pieces[3].ToFloat());
}

// An absent attribute is no error and leaves colour and font as they were. Further values found in
// the style are collected and dropped.
[[nodiscard]] u32 ReadStyle(TBXmlDom const& element, char16_t const* name, TBUIColor& color, TBUIFont& font)
{
    TBString text;
    if (!AttributeOf(element, name, text))
        return 0;
    TBTDictionary<TBString, TBString> values;
    return TBUIStyle::ParseInlineStyle(text, color, font, values);
}

// Overwrites only what the element names; the rest keeps its earlier value. A style that fails to
// parse ends the record before its pictures and sides are read.
[[nodiscard]] u32 ReadRecord(TBXmlDom const& element, TBUIPTabs::Look::TabLook& record, bool readAlign)
{
    if (ReadStyle(element, u"style-active", record.colorActive, record.fontActive) ||
        ReadStyle(element, u"style-inactive", record.colorInactive, record.fontInactive) ||
        ReadStyle(element, u"style-over", record.colorOver, record.fontOver))
        return 1;
    TBString text;
    if (AttributeOf(element, u"image-active", text))
        record.imageActive = text;
    if (AttributeOf(element, u"image-inactive", text))
        record.imageInactive = text;
    if (AttributeOf(element, u"image-over", text))
        record.imageOver = text;
    if (readAlign && AttributeOf(element, u"align", text))
        record.align = u8(TBUIPControl::AlignmentFromText(text));
    ReadSides(element, u"margins", record.margins);
    ReadSides(element, u"insets", record.insets);
    ReadSides(element, u"stretch", record.stretch);
    return 0;
}

// Tab pictures by path, shared by every strip and tab container for the whole process.
TBTDictionary<TBString, TBUIImage*>& TabImages()
{
    // Allocated and never freed, so the dictionary is still there while other static objects are
    // destroyed at exit.
    static TBTDictionary<TBString, TBUIImage*>& images = *new TBTDictionary<TBString, TBUIImage*>();
    return images;
}

// An image that failed to load is still an object, so its size has to tell whether there is
// something to draw.
bool HasPixels(R<TBUIImage> const& image)
{
    if (!image)
        return false;
    TBVector2 const size = image->GetSize();
    return size.x > 0.0f && size.y > 0.0f;
}
} // namespace

TBUIPTabs::Look::TabLook::TabLook()
    : colorActive(0u), colorInactive(0u), colorOver(0u), fontActive(TBUIStyle::GetDefaultFont(kDefaultFont)),
      fontInactive(TBUIStyle::GetDefaultFont(kDefaultFont)),
      fontOver(TBUIStyle::GetDefaultFont(kDefaultFont)), margins(TBRect::Empty()), insets(TBRect::Empty()),
      stretch(TBRect::Empty()), align(0)
{
}

TBUIPTabs::TBUIPTabs(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_lookPath(kDefaultLook), m_orientation(Horizontal)
{
}

TBUIPTabs::~TBUIPTabs()
{
}

TBEvent TBUIPTabs::EventTabChanged()
{
    return TBEvent(kEventTabChanged);
}

// Elements with other names are skipped. The first record that fails ends the work, and records
// read before it stay changed.
u32 TBUIPTabs::ApplyLook(TBXmlDom const& root, Look& look, bool readAlign)
{
    for (i32 i = 0; i < root.children.GetCount(); i++)
    {
        TBXmlDom const& element = root.children[i];
        Look::TabLook* record = nullptr;
        if (element.name == u"first")
            record = &look.first;
        else if (element.name == u"last")
            record = &look.last;
        else if (element.name == u"normal")
            record = &look.normal;
        if (!record)
            continue;
        // Without this reset, a look that gives no align would inherit the one from the look
        // before it.
        if (readAlign)
            record->align = 0;
        if (ReadRecord(element, *record, readAlign))
            return 1;
    }
    return 0;
}

R<TBUIImage> TBUIPTabs::GetTabImage(TBString const& path)
{
    TBTDictionary<TBString, TBUIImage*>& images = TabImages();
    int found = 0;
    TBUIImage* const cached = images.Get(path, found);
    if (found)
        return R<TBUIImage>(cached);
    TBUIImage* image = new TBUIImage;
    // Stored before loading, so a picture that fails is found as an empty entry next time instead
    // of being loaded again at each paint.
    images.Set(path, image);
    // A picture that does not load stays empty: the tab then fills its background.
    TBError::ReentryProtection quiet;
    if (path.StartsWith(TBString(u"tbcm://")))
    {
        TBObjectDeleteHandler<TBStream> stream;
        if (TBStreamAccess::OpenRead(path, stream, R<TBStreamCallback>()) == 0)
            (void)image->Load(*stream.Get());
    }
    else
        (void)image->LoadResource(path);
    return R<TBUIImage>(image);
}

// The left and right ends keep their width and the middle column stretches; a picture 20 wide with
// ends of 4 splits into 4, 12 and 4. The height is a single stretching row, so the top and bottom
// of stretch have no effect here.
bool TBUIPTabs::DrawTabImage(TBUIPainter& painter, TBString const& path, TBRect const& rect,
                             TBRect const& stretch)
{
    if (path.IsEmpty())
        return false;
    R<TBUIImage> const image = GetTabImage(path);
    if (!HasPixels(image))
        return false;
    TBVector2 const size = image->GetSize();
    TBUIPainter::Stretch const columns[3] = {
        {stretch.left, 0.0f}, {size.x - stretch.left - stretch.right, 1.0f}, {stretch.right, 0.0f}};
    TBUIPainter::Stretch const rows[1] = {{size.y, 1.0f}};
    painter.DrawImageStretched(image, rect, columns, 3, rows, 1);
    return true;
}

u32 TBUIPTabs::LoadLook()
{
    if (m_lookPath == m_loadedLookPath)
        return 0;
    // Noted before the file is opened, so a look that fails is tried once and not at each layout.
    // Later calls return 0 for it until the path changes.
    m_loadedLookPath = m_lookPath;
    TBObjectDeleteHandler<TBStream> stream;
    if (TBStreamAccess::OpenRead(m_lookPath, stream, R<TBStreamCallback>()))
        return 1;
    TBXmlDom root;
    if (TBXmlParser::Parse(*stream.Get(), root))
        return 1;
    u32 const result = ApplyLook(root, m_look, true);
    InvalidateLayout();
    return result;
}

// Gives the room a tab takes up in the row, which leaves out the insets that reach over its
// neighbours. Margins of 8, insets of 2 and a text 40 wide give 8 + 40 - 2 + 8 - 2 = 52.
TBVector2 TBUIPTabs::Look::TabLook::GetTabSize(TBVector2 const& text) const
{
    return TBVector2(margins.left + text.x - insets.left + margins.right - insets.right,
                     margins.top - insets.top + margins.bottom - insets.bottom + text.y);
}

TBUIPTabs::Look::TabLook const& TBUIPTabs::Look::ForTab(i32 index, i32 count) const
{
    // Tested before the last index, so a single tab uses the first record.
    if (index == 0)
        return first;
    if (index == count - 1)
        return last;
    return normal;
}

TBString const& TBUIPTabs::_StateImage(Look::TabLook const& record, TBString const& key) const
{
    // The active state wins over hovering, in step with the colours and fonts chosen in Paint.
    if (key == m_activeKey)
        return record.imageActive;
    if (key == m_overKey)
        return record.imageOver;
    return record.imageInactive;
}

TBVector2 TBUIPTabs::_TabSize(i32 index, i32 count)
{
    Look::TabLook const& record = m_look.ForTab(index, count);
    TBRect const& in = record.insets;
    TBVector2 text(kMeasureBox, kMeasureBox);
    MeasureText(record.fontInactive, GetTitle(m_tabKeys[index]), text);
    TBVector2 const tab = record.GetTabSize(text);
    float length = tab.x;
    float thickness = tab.y;
    // The active picture sizes the tab in every state: a tab that changes state keeps its place.
    R<TBUIImage> image;
    if (!record.imageActive.IsEmpty())
        image = GetTabImage(record.imageActive);
    if (HasPixels(image))
    {
        TBVector2 const size = image->GetSize();
        thickness = std::max(thickness, size.y);
        // Compares the picture with the drawn width, insets included: with a length of 52 and
        // insets of 2, a picture 60 wide exceeds 56. The length becomes 60 - 2 - 2 = 56, and
        // _Layout adds the insets back, so the picture gets its full 60.
        if (size.x > length + in.left + in.right)
            length = size.x - in.left - in.right;
    }
    return TBVector2(length, thickness);
}

// Adds up the lengths and takes the greatest thickness, in strip coordinates, where x runs along
// the tabs in either orientation.
TBVector2 TBUIPTabs::_StripSize()
{
    {
        // Measuring and painting go on with the look there is; LoadLook reports the failure.
        TBError::ReentryProtection quiet;
        (void)LoadLook();
    }
    i32 const count = m_tabKeys.GetCount();
    TBVector2 strip(0.0f, 0.0f);
    for (i32 i = 0; i < count; i++)
    {
        TBVector2 const tab = _TabSize(i, count);
        strip.x += tab.x;
        strip.y = std::max(strip.y, tab.y);
    }
    return strip;
}

TBVector2 TBUIPTabs::GetMinSize()
{
    TBVector2 const strip = _StripSize();
    // A vertical strip that measures 200 along and 20 across needs 20 by 200.
    if (m_orientation == Vertical)
        return TBVector2(strip.y, strip.x);
    return strip;
}

void TBUIPTabs::_Layout()
{
    // Has to come before the loop: it loads the look that the records are taken from, and its y is
    // the thickness shared by the tabs.
    TBVector2 const strip = _StripSize();
    m_layout.RemoveAll();
    i32 const count = m_tabKeys.GetCount();
    float start = 0.0f;
    for (i32 i = 0; i < count; i++)
    {
        Look::TabLook const& record = m_look.ForTab(i, count);
        float const length = _TabSize(i, count).x;
        TBRect const& in = record.insets;
        TBRect const& m = record.margins;
        Tab tab;
        // The rectangle reaches past the tab's own room by its insets, while start advances by the
        // length alone. With lengths of 52 and insets of 2, the first tab spans -2 to 54 and the
        // second 50 to 106, so they overlap by 4.
        tab.rect = TBRect(start - in.left, -in.top, start + length + in.right, strip.y + in.bottom);
        tab.textRect = TBRect(tab.rect.left + m.left, tab.rect.top + m.top, tab.rect.right - m.right,
                              tab.rect.bottom - m.bottom);
        tab.index = i;
        m_layout.Set(m_tabKeys[i], tab);
        start += length;
    }
}

TBString TBUIPTabs::TabAt(TBPoint2 const& point)
{
    // Laid out afresh, so the answer does not depend on an earlier paint and takes in tabs added
    // since.
    _Layout();
    // The rectangles are in strip coordinates, so the point of a vertical strip needs its axes
    // swapped to match.
    TBPoint2 const p = m_orientation == Vertical ? TBPoint2(point.y, point.x) : point;
    for (i32 i = 0; i < m_tabKeys.GetCount(); i++)
    {
        int found = 0;
        Tab const& tab = m_layout.Get(m_tabKeys[i], found);
        if (found && tab.rect.Contains(p))
            return m_tabKeys[i];
    }
    return TBString();
}

TBString TBUIPTabs::GetTitle(TBString const& key)
{
    int found = 0;
    TBString const& cached = m_titles.Get(key, found);
    if (found)
        return cached;
    TBString title = GetNLSText(key + u"/Title", TBString());
    if (title.IsEmpty())
        title = key;
    // The fallback to the key is cached as well, so a missing text is looked up once per key.
    m_titles.Set(key, title);
    return title;
}

u32 TBUIPTabs::Init(TBXmlDom const& element)
{
    if (TBUIPControl::Init(element))
        return 1;
    TBString value;
    // Read only when given: most strips keep the horizontal default.
    if (AttributeOf(element, u"Orientation", value))
    {
        if (value == u"Vertical")
            SetOrientation(Vertical);
        else if (value == u"Horizontal")
            SetOrientation(Horizontal);
        else
        {
            // Fails before the look and the tabs are read, so the strip gets neither from this
            // element.
            TBError::Set(__FILE__, __LINE__, "SetOrientation.Invalid") << value;
            return 1;
        }
    }
    if (AttributeOf(element, u"look", value))
        SetLookPath(value);
    i32 const before = m_tabKeys.GetCount();
    for (i32 i = 0; i < element.children.GetCount(); i++)
        if (element.children[i].name == u"Tab")
            m_tabKeys.Add(element.children[i].text);
    if (m_tabKeys.GetCount() != before)
    {
        InvalidateLayout();
        RequestRedraw();
    }
    return 0;
}

void TBUIPTabs::SetOrientation(i32 orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    InvalidateLayout();
    RequestRedraw();
}

void TBUIPTabs::SetLookPath(TBString const& path)
{
    if (path == m_lookPath)
        return;
    // Only noted here; the next measuring or layout reads the file through LoadLook.
    m_lookPath = path;
    InvalidateLayout();
    RequestRedraw();
}

void TBUIPTabs::AddTab(TBString const& key)
{
    m_tabKeys.Add(key);
    InvalidateLayout();
    RequestRedraw();
}

// Posts no event, unlike OnClick. A key that has no tab is accepted, and Paint then draws no tab
// as active.
void TBUIPTabs::SetActiveKey(TBString const& key)
{
    if (key == m_activeKey)
        return;
    m_activeKey = key;
    RequestRedraw();
}

void TBUIPTabs::OnEnter()
{
    // Checked after the base call, in case that call ended this strip; the cursor is set only if
    // it is still there.
    R<TBUIPTabs> self(this);
    TBUIPControl::OnEnter();
    if (!!self)
        SetCursor(CursorPointingHand);
}

void TBUIPTabs::OnLeave()
{
    R<TBUIPTabs> self(this);
    TBUIPControl::OnLeave();
    if (!self)
        return;
    if (!m_overKey.IsEmpty())
    {
        m_overKey = TBString();
        RequestRedraw();
    }
    SetCursor(CursorArrow);
}

void TBUIPTabs::OnMoveOver(TBPoint2 const& point)
{
    R<TBUIPTabs> self(this);
    TBUIPControl::OnMoveOver(point);
    if (!self)
        return;
    TBString const key = TabAt(point);
    if (key == m_overKey)
        return;
    m_overKey = key;
    RequestRedraw();
}

void TBUIPTabs::OnClick(TBPoint2 const& point)
{
    TBString const key = TabAt(point);
    // An empty key means the click missed the tabs. A click on the active tab plays no sound and
    // posts nothing.
    if (key.IsEmpty() || key == m_activeKey)
        return;
    m_activeKey = key;
    RequestRedraw();
    {
        // A missing sound is no failure of the click.
        TBError::ReentryProtection quiet;
        (void)TBWUISound::Play(kClickSound);
    }
    // Goes out last, when the new active key is already in place.
    Post(EventTabChanged(), R<TBObject>(), true);
}

// A disabled strip reports no hit, whatever the point.
bool TBUIPTabs::HitTest(TBPoint2 const& point)
{
    if (!IsEnabled())
        return false;
    return TBUIPControl::HitTest(point);
}

void TBUIPTabs::Paint(TBUIPainter& painter)
{
    _Layout();
    painter.SetFont(TBUIStyle::GetDefaultFont(kDefaultFont));
    TBRect const& own = GetRect();
    // Pushed before the axes are swapped, so the clip is in the control's own coordinates in
    // either orientation.
    painter.PushClip(TBRect(0.0f, 0.0f, own.GetWidth(), own.GetHeight()));
    bool const vertical = m_orientation == Vertical;
    if (vertical)
    {
        // Exchanges x and y, so that the layout made along x is drawn down the control.
        TBTransform2 swap;
        swap.m0 = 0.0f;
        swap.m1 = 1.0f;
        swap.m3 = 1.0f;
        swap.m4 = 0.0f;
        painter.PushTransform(swap);
    }
    i32 const count = m_tabKeys.GetCount();
    // The active tab last, over its neighbours' insets.
    TBTList<TBString> order;
    // Runs backwards so that, where insets overlap, an earlier inactive tab covers a later one,
    // just as TabAt returns the first match.
    for (i32 i = count - 1; i >= 0; i--)
        if (m_tabKeys[i] != m_activeKey)
            order.Add(m_tabKeys[i]);
    int activeFound = 0;
    (void)m_layout.Get(m_activeKey, activeFound);
    if (activeFound && !m_activeKey.IsEmpty())
        order.Add(m_activeKey);
    TBUIColor const background = GetBackgroundColor();
    for (i32 n = 0; n < order.GetCount(); n++)
    {
        TBString const& key = order[n];
        int found = 0;
        Tab const tab = m_layout.Get(key, found);
        if (!found)
            continue;
        // The drawing order differs from the order of the row, so the index kept in the layout
        // picks the record.
        Look::TabLook const& record = m_look.ForTab(tab.index, count);
        bool const active = key == m_activeKey;
        bool const over = !active && key == m_overKey;
        if (!DrawTabImage(painter, _StateImage(record, key), tab.rect, record.stretch))
        {
            painter.SetColor(background);
            painter.FillRect(tab.rect);
        }
        painter.SetFont(active ? record.fontActive : over ? record.fontOver : record.fontInactive);
        painter.SetColor(active ? record.colorActive : over ? record.colorOver : record.colorInactive);
        if (vertical)
        {
            // The swap alone is a reflection and would show the letters mirrored. A second
            // reflection, about the middle of the text, turns the two into a quarter turn. For a
            // text from 10 to 50, m6 is 60 and 10 maps to 50, so the title starts at the lower end
            // and reads upwards.
            TBTransform2 mirror;
            mirror.m0 = -1.0f;
            mirror.m6 = tab.textRect.left + tab.textRect.right;
            painter.PushTransform(mirror);
        }
        // A font that does not load draws no title; the tab itself stands.
        (void)painter.DrawText(GetTitle(key), tab.textRect, record.align, 0);
        if (vertical)
            painter.Pop();
    }
    // Undoes the pushes in reverse: each mirror inside the loop, then the swap, then the clip. A
    // push left without its pop would carry over into later drawing.
    if (vertical)
        painter.Pop();
    painter.Pop();
}

TBString TBUIPTabs::GetDumpText()
{
    return m_activeKey;
}
