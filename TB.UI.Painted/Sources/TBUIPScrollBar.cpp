/*
 * Draws a scroll bar out of image pieces cut from one skin picture and turns pointer input into a
 * scroll position. SetRange supplies the content and visible lengths. Paint works out the
 * rectangles of arrows, page areas and thumb from them and stores these in m_parts, and the
 * pointer handlers hit-test against that stored result, so input follows the last painted
 * geometry. Clicks, wheel and timer repeats go through MoveTo, which clamps and fires Drag, while
 * dragging computes the position itself. SetPosition moves the bar without an event.
 */
#include "TBUIPScrollBar.h"
#include "TBError.h"
#include "TBFloatToInt.h"
#include "TBStream.h"
#include "TBStreamAccess.h"
#include "TBTDictionary.h"
#include "TBTimerEvent.h"
#include "TBUIImage.h"
#include "TBUIPImage.h"
#include "TBUIPainter.h"
#include "TBXmlDom.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr char16_t kStyleName[] = u"scrollbar";
constexpr char16_t kDefaultSplitColor[] = u"FFFF00FF";
// The same value as the text above, for a style colour that does not parse.
constexpr u32 kDefaultSplit = 0xFFFF00FFu;
constexpr u32 kOpaqueWhite = 0xFFFFFFFFu;
// An arrow steps a tenth of the visible length; the thumb is at least 40 or a tenth of the track.
constexpr float kArrowStep = 10.0f;
constexpr float kMinThumb = 40.0f;
constexpr float kMinThumbShare = 0.1f;
// The root passes ten times the platform's delta: a notch moves visible / 120.
constexpr float kWheelDivisor = 1200.0f;
// Bounds the checks in GetPartRect and SetPartRect, so it has to match the number of real parts in
// m_parts.
constexpr i32 kPartCount = 5;

// Never destroyed: the pieces live as long as the process.
TBTDictionary<TBString, TBTList<R<TBUIImage>>>& SkinCache()
{
    static auto& cache = *new TBTDictionary<TBString, TBTList<R<TBUIImage>>>;
    return cache;
}

// A missing image counts as length 0, so callers can measure a piece without testing it first.
float Length(R<TBUIImage> const& image, bool vertical)
{
    if (!image)
        return 0.0f;
    TBVector2 const size = image->GetSize();
    return vertical ? size.y : size.x;
}

// Whole pixels keep neighbouring parts joined: both floor the edge they share, so a thumb starting
// at 80.6 begins at 80, just where the page area before it ends.
TBRect Floored(float l, float t, float r, float b)
{
    return TBRect(std::floor(l), std::floor(t), std::floor(r), std::floor(b));
}

// A rectangle along the axis (from, to) across the thickness, exchanged for a vertical bar.
TBRect Along(bool vertical, float from, float to, float thickness)
{
    return vertical ? Floored(0.0f, from, thickness, to) : Floored(from, 0.0f, to, thickness);
}
} // namespace

// Content and visible length both start at 1, so Paint draws nothing until SetRange reports more
// content than fits.
TBUIPScrollBar::TBUIPScrollBar(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_orientation(0), m_position(0.0f), m_content(1.0f), m_visible(1.0f),
      m_hovered(PartNone), m_dragStart(0.0f), m_repeat(new TBTimerEvent)
{
    for (TBRect& r : m_parts)
        r = TBRect::Empty();
    // The timer calls back into this object, which is why the destructor deletes it.
    m_repeat->Connect(R<TBObject>(this), TBTimerEvent::EventTimeout(), &TBUIPScrollBar::OnRepeatTimeout,
                      R<TBObject>());
}

TBUIPScrollBar::~TBUIPScrollBar()
{
    m_repeat.Delete();
}

TBString TBUIPScrollBar::GetStyleName()
{
    return kStyleName;
}

u32 TBUIPScrollBar::Init(TBXmlDom const& element)
{
    if (TBUIPControl::Init(element) != 0)
        return 1;
    int found = 0;
    TBString const& orientation = element.attributes.Get(u"Orientation", found);
    // Any other text, or no attribute, leaves the orientation unchanged.
    if (orientation == u"Vertical")
        SetVertical(true);
    else if (orientation == u"Horizontal")
        SetVertical(false);
    return 0;
}

// A bar that is not needed takes no room. Otherwise the thickness of the active skin picture
// serves for both axes, so the bar may shrink to a square.
TBVector2 TBUIPScrollBar::GetMinSize()
{
    if (!IsNeeded())
        return TBVector2(0.0f, 0.0f);
    TBVector2 const size = TBUIPImage::GetCachedImageSize(GetStyleURL(GetSkinSelector(), StyleKeys::kActive));
    float const s = IsVertical() ? size.x : size.y;
    return TBVector2(s, s);
}

void TBUIPScrollBar::SetVertical(bool vertical)
{
    u32 const value = vertical ? 1 : 0;
    if (value == m_orientation)
        return;
    m_orientation = value;
    RequestRedraw();
}

// The upper bound comes first, so content shorter than the view ends at 0: with content 100 and
// visible 30, 90 becomes 70; with content 20 and visible 30, the -10 becomes 0. Zero as the first
// argument of std::max also turns a NaN position into 0.
float TBUIPScrollBar::Clamp(float position) const
{
    if (position + m_visible > m_content)
        position = m_content - m_visible;
    return std::max(0.0f, position);
}

// Fires no event, so an owner can set the position from its own Drag handler without being called
// again.
void TBUIPScrollBar::SetPosition(float position)
{
    float const p = Clamp(position);
    if (p == m_position)
        return;
    m_position = p;
    RequestRedraw();
}

void TBUIPScrollBar::SetRange(float content, float visible)
{
    if (content == m_content && visible == m_visible)
        return;
    bool const wasNeeded = m_content > m_visible;
    bool const needed = content > visible;
    // GetMinSize depends on whether the bar is needed, so the layout has to run again only when
    // that answer flips; other changes just need a redraw.
    if (wasNeeded != needed)
        InvalidateLayout();
    m_content = content;
    m_visible = visible;
    RequestRedraw();
}

TBRect const& TBUIPScrollBar::GetPartRect(Part part) const
{
    static TBRect const empty = TBRect::Empty();
    if (part < 0 || part >= kPartCount)
        return empty;
    return m_parts[part];
}

TBUIPScrollBar::Part TBUIPScrollBar::GetPartAt(TBPoint2 const& point) const
{
    // The thumb is tested last, so a point that lies in two rectangles goes to the arrow or page
    // area.
    static Part const order[] = {PartFirstArrow, PartSecondArrow, PartPageBefore, PartPageAfter, PartThumb};
    for (Part part : order)
        if (m_parts[part].Contains(point))
            return part;
    return PartNone;
}

void TBUIPScrollBar::SetPartRect(Part part, TBRect const& rect)
{
    if (part >= 0 && part < kPartCount)
        m_parts[part] = rect;
}

bool TBUIPScrollBar::IsRepeating() const
{
    return m_repeat->IsRunning();
}

TBString TBUIPScrollBar::GetSkinSelector()
{
    return GetStyleClass() + (IsVertical() ? StyleKeys::kVerticalClass : StyleKeys::kHorizontalClass);
}

// Entries are keyed by URL alone, so the split colour and orientation of the bar that loads a
// picture first decide the cut for each later bar using that URL. The list is returned by value,
// which keeps callers independent of the dictionary's storage.
TBTList<R<TBUIImage>> TBUIPScrollBar::GetSkinPieces(TBString const& url)
{
    int found = 0;
    // The entry exists from here on, before anything is loaded; this is what makes a failed open
    // count as found next time.
    TBTList<R<TBUIImage>>& cached = SkinCache().GetCreate(url, found);
    // A URL that failed once keeps its empty list: it is not read again.
    if (found)
        return cached;
    TBObjectDeleteHandler<TBStream> stream;
    if (TBStreamAccess::OpenRead(url, stream, R<TBStreamCallback>()) != 0)
        return TBTList<R<TBUIImage>>();
    TBUIImage image;
    {
        // A picture that does not decode stays empty and cuts into one piece at most.
        TBError::ReentryProtection quiet;
        (void)image.Load(*stream);
    }
    TBString split = GetStyleValue(GetSkinSelector(), StyleKeys::kSplitColor);
    if (split.IsEmpty())
        split = kDefaultSplitColor;
    unsigned int color = kDefaultSplit;
    {
        TBError::ReentryProtection quiet;
        // Whatever a failed parse left in the colour is overwritten, so the cut uses either the
        // styled colour or the default.
        if (split.ParseHex(color) != 0)
            color = kDefaultSplit;
    }
    TBTList<R<TBUIImage>> pieces;
    u32 const cut = IsVertical() ? image.SplitVertically(TBUIColor(color), pieces)
                                 : image.SplitHorizontally(TBUIColor(color), pieces);
    // A failed cut is cached as an empty list, and Paint then draws nothing because pieces are
    // missing.
    if (cut != 0)
        pieces.RemoveAll();
    // The dictionary may have moved its values while the image loaded: look the entry up again.
    SkinCache().Set(url, pieces);
    return pieces;
}

// Lays out the parts, then draws them. Example: length 200, arrows 20, content 400, visible 100,
// position 150 give a track of 160, a range of 300 and a thumb of 40. The thumb starts at 20 + 120
// * 150 / 300 = 80 and ends at 120, so the page areas are 20 to 80 and 120 to 180.
void TBUIPScrollBar::Paint(TBUIPainter& painter)
{
    if (m_visible >= m_content)
        return;
    TBRect const& rect = GetRect();
    bool const vertical = IsVertical();
    float const length = vertical ? rect.GetHeight() : rect.GetWidth();
    float const thickness = vertical ? rect.GetWidth() : rect.GetHeight();
    TBString const selector = GetSkinSelector();
    TBTList<R<TBUIImage>> const active = GetSkinPieces(GetStyleURL(selector, StyleKeys::kActive));
    TBTList<R<TBUIImage>> const inactive = GetSkinPieces(GetStyleURL(selector, StyleKeys::kInactive));
    if (active.GetCount() < kPieceCount || inactive.GetCount() < kPieceCount)
        return;
    // The first arrow's length stands for both arrows.
    float const a = Length(active[0], vertical);
    float const track = length - 2.0f * a;
    // A bar shorter than its arrows has no track: nothing to draw and nothing to hit.
    if (!(track > 0.0f))
    {
        for (TBRect& r : m_parts)
            r = TBRect::Empty();
        return;
    }
    // Greater than 0 because of the return at the top, so the division below is defined.
    float const range = m_content - m_visible;
    float const thumb = GetThumbLength(track);
    float const thumbStart = a + (track - thumb) * m_position / range;
    float const thumbEnd = thumbStart + thumb;
    float const trackEnd = a + track;
    m_parts[PartFirstArrow] = Along(vertical, 0.0f, a, thickness);
    m_parts[PartPageBefore] = Along(vertical, a, thumbStart, thickness);
    m_parts[PartThumb] = Along(vertical, thumbStart, thumbEnd, thickness);
    m_parts[PartPageAfter] = Along(vertical, thumbEnd, trackEnd, thickness);
    m_parts[PartSecondArrow] = Along(vertical, trackEnd, length, thickness);

    auto draw = [&](i32 piece, Part part, float from, float to)
    {
        // Only the part under the pointer takes the active skin.
        TBTList<R<TBUIImage>> const& pieces = part == m_hovered ? active : inactive;
        R<TBUIImage> const& image = pieces[piece];
        TBVector2 const size = image->GetSize();
        TBRect const& r = m_parts[part];
        TBRect const dest = vertical ? TBRect(r.left, from, r.right, to) : TBRect(from, r.top, to, r.bottom);
        (void)painter.DrawImage(image, TBRect(0.0f, 0.0f, size.x, size.y), dest, 0, TBUIColor(kOpaqueWhite));
    };
    auto start = [&](Part part) { return vertical ? m_parts[part].top : m_parts[part].left; };
    auto end = [&](Part part) { return vertical ? m_parts[part].bottom : m_parts[part].right; };

    draw(0, PartFirstArrow, start(PartFirstArrow), end(PartFirstArrow));
    draw(1, PartPageBefore, start(PartPageBefore), end(PartPageBefore));
    // The thumb is read back from m_parts, so its pieces start from the floored edges.
    float const t0 = start(PartThumb);
    float const t1 = end(PartThumb);
    // The lengths come from the active set even when the inactive one is drawn, so the thumb's
    // pieces do not shift on hover.
    float const w2 = Length(active[2], vertical);
    float const w4 = Length(active[4], vertical);
    float const w6 = Length(active[6], vertical);
    // Piece 4 sits in the middle of the thumb, 2 and 6 at its ends, and 3 and 5 are stretched over
    // the gaps. With a thumb from 80 to 120, ends of 4 and a middle of 10, g is 95, so piece 3
    // covers 84 to 95 and piece 5 covers 105 to 116.
    float const g = std::floor((t0 + t1 - w4) * 0.5f);
    draw(2, PartThumb, t0, t0 + w2);
    draw(4, PartThumb, g, g + w4);
    draw(6, PartThumb, t1 - w6, t1);
    draw(3, PartThumb, t0 + w2, g);
    draw(5, PartThumb, g + w4, t1 - w6);
    draw(7, PartPageAfter, start(PartPageAfter), end(PartPageAfter));
    draw(8, PartSecondArrow, start(PartSecondArrow), end(PartSecondArrow));
}

// The proportional length with a lower limit, the smaller of 40 and a tenth of the track. On a
// track of 300 with visible 10 of 1000, the share is 3 and the limit 30, so the thumb is 30 long.
// Paint and OnDrag both use this, which keeps the thumb under the pointer.
float TBUIPScrollBar::GetThumbLength(float track) const
{
    return std::max(std::min(kMinThumb, kMinThumbShare * track), m_visible * track / m_content);
}

void TBUIPScrollBar::OnMoveOver(TBPoint2 const& point)
{
    Part part = GetPartAt(point);
    // A point on the bar but outside its parts highlights the thumb.
    if (part == PartNone)
        part = PartThumb;
    if (part == m_hovered)
        return;
    m_hovered = part;
    RequestRedraw();
}

void TBUIPScrollBar::OnLeave()
{
    m_hovered = PartNone;
    RequestRedraw();
}

// A press on the thumb is left to dragging. Elsewhere the point is stored before the timer starts,
// since the timeout handler reads it.
void TBUIPScrollBar::OnPressed(TBPoint2 const& point)
{
    if (m_parts[PartThumb].Contains(point))
        return;
    m_pressPoint = point;
    (void)m_repeat->Start(kRepeatSeconds);
}

void TBUIPScrollBar::OnRepeatTimeout(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    // The stored point is hit-tested again on each timeout, so paging stops by itself once the
    // thumb has been painted under the pointer.
    OnClick(m_pressPoint);
}

void TBUIPScrollBar::OnReleased(TBPoint2 const&)
{
    (void)m_repeat->Stop();
}

void TBUIPScrollBar::MoveTo(float position)
{
    float const p = Clamp(position);
    if (p == m_position)
        return;
    m_position = p;
    // The redraw first: a Drag handler may delete the bar.
    RequestRedraw();
    Fire(EventDrag(), R<TBObject>());
}

// With visible 100 an arrow moves 10 and a page area 100. The thumb or no part gives a step of 0,
// which MoveTo drops as no change when the position is in range.
void TBUIPScrollBar::OnClick(TBPoint2 const& point)
{
    float step = 0.0f;
    switch (GetPartAt(point))
    {
    case PartFirstArrow:
        step = -m_visible / kArrowStep;
        break;
    case PartSecondArrow:
        step = m_visible / kArrowStep;
        break;
    case PartPageBefore:
        step = -m_visible;
        break;
    case PartPageAfter:
        step = m_visible;
        break;
    default:
        break;
    }
    MoveTo(m_position + step);
}

void TBUIPScrollBar::OnWheel(TBPoint2 const&, float delta)
{
    // A positive delta scrolls towards the start: 600 with visible 100 moves back by 50.
    MoveTo(m_position - delta * m_visible / kWheelDivisor);
}

void TBUIPScrollBar::OnDragStart(TBPoint2 const& point)
{
    // Positions are not negative, so -1 marks a drag that began off the thumb, and OnDrag ignores
    // it.
    m_dragStart = m_parts[PartThumb].Contains(point) ? m_position : -1.0f;
}

void TBUIPScrollBar::OnDrag(TBPoint2 const&, TBVector2 const& delta)
{
    if (!(m_dragStart >= 0.0f))
        return;
    bool const vertical = IsVertical();
    TBRect const& rect = GetRect();
    float const length = vertical ? rect.GetHeight() : rect.GetWidth();
    TBRect const& first = m_parts[PartFirstArrow];
    TBRect const& second = m_parts[PartSecondArrow];
    // A bar without arrows leaves their rectangles empty: they take no length.
    auto extent = [vertical](TBRect const& r)
    { return !r ? 0.0f : (vertical ? r.GetHeight() : r.GetWidth()); };
    float const arrows = extent(first) + extent(second);
    float const track = length - arrows;
    // No track to drag along.
    if (!(track > 0.0f))
        return;
    // The thumb travels the track less its own length while the position crosses the range.
    float const travel = track - GetThumbLength(track);
    if (!(travel > 0.0f))
        return;
    float const d = vertical ? delta.y : delta.x;
    // Measured from the position at the start of the drag, so delta is the whole distance and
    // rounding does not add up. With travel 120 and a range of 300, 40 pixels move the position by
    // 100.
    float p = m_dragStart + d * (m_content - m_visible) / travel;
    if (p + m_visible > m_content)
        p = m_content - m_visible;
    // The negated test also catches NaN.
    if (!(p >= 0.0f))
        p = 0.0f;
    m_position = p;
    RequestRedraw();
    // Last for the same reason as in MoveTo: the handler may delete the bar.
    Fire(EventDrag(), R<TBObject>());
}

// Stops the timer as well, because a drag that began off the thumb had a press that started it.
void TBUIPScrollBar::OnDragEnd(TBPoint2 const&, TBVector2 const&)
{
    (void)m_repeat->Stop();
    Post(EventDragEnd(), R<TBObject>(), true);
}

float TBUIPScrollBar::GetFloatValue()
{
    return m_position;
}

// Position, visible and content, each rounded down: 12.7, 30 and 100 give "12/30/100".
TBString TBUIPScrollBar::GetDumpText()
{
    return TBString::FromInt(TBFloorToInt(m_position)) + u"/" + TBString::FromInt(TBFloorToInt(m_visible)) +
           u"/" + TBString::FromInt(TBFloorToInt(m_content));
}
