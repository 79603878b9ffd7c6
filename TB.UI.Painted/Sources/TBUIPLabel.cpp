/*
 * Draws one text in the font and colours of a numbered style level, which inline style and
 * attributes can then override. Init applies these in a fixed order: TextColor wins over style,
 * and style over Level. The two GetMinSize methods measure on demand and keep their results until
 * _ResetCache drops them, so once the label has been measured, a change of text, font, level or
 * wrap must go through that reset. Paint gets the text from GetShownText, shortened with an
 * ellipsis where it is too wide, and picks colour and shadow from the hover state and the styles
 * at that moment.
 */
#include "TBUIPLabel.h"
#include "TBError.h"
#include "TBUIPainter.h"
#include "TBUIStyle.h"
#include "TBXmlDom.h"

#include <cmath>
#include <limits>

namespace
{
using Keys = TBUIPLabel::StyleKeys;
constexpr char16_t kEllipsis[] = u"...";
constexpr u32 kNavy = 0xFF000080u;
// A colour at most this is fully transparent.
constexpr u32 kInvisible = 0x00FFFFFFu;
// The side of the box for the unwrapped measure. A measure is clipped to its box, so GetShownText
// shortens nothing once the label is this wide.
constexpr float kNaturalBox = 10000.0f;
constexpr float kWrapHeight = 1000.0f;

bool IsHigh(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLow(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The units of the code point at index: 2 for a whole surrogate pair starting there, else 1.
int UnitsAt(char16_t const* text, int length, int index)
{
    // A high unit without a low one after it, or a low one alone, counts as 1, so a walk over
    // broken text still moves on. The bound is tested first: at the last index nothing is read
    // past the end.
    return index + 1 < length && IsHigh(text[index]) && IsLow(text[index + 1]) ? 2 : 1;
}

} // namespace

TBUIPLabel::TBUIPLabel(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_pickable(0), m_hyperlink(0), m_highlightColor(kNavy), m_level(0),
      m_align(0), m_wrap(0), m_ellipsis(EllipsisNone), m_naturalSize(-1.0f, -1.0f), m_wrappedFor(-1.0f)
{
    SetText(GetNLSText(u"Title", name));
    _ApplyLevelStyle();
}

TBUIPLabel::~TBUIPLabel()
{
}

TBString TBUIPLabel::_LevelSelector() const
{
    return Keys::kLevelClass + TBString::FromInt(m_level);
}

void TBUIPLabel::_ApplyLevelStyle()
{
    TBString const selector = _LevelSelector();
    SetTextColor(GetStyleColor(selector, Keys::kColor));
    // A level without a visible hover colour keeps the one it has: a hovered link must not
    // vanish.
    TBUIColor const highlight = GetStyleColor(selector, Keys::kColorHighlight);
    if (highlight.GetValue() > kInvisible)
        m_highlightColor = highlight;
    RequestRedraw();
    SetFont(GetStyleFont(selector, Keys::kFont));
}

void TBUIPLabel::_ResetCache()
{
    // A natural width below 0 means not measured yet. GetMinSize tests only x, so y may keep its
    // old value.
    m_naturalSize.x = -1.0f;
    m_wrappedFor = -1.0f;
}

u32 TBUIPLabel::SetText(TBString const& text)
{
    if (text == m_text)
        return 0;
    m_text = text;
    _ResetCache();
    InvalidateLayout();
    RequestRedraw();
    return 0;
}

void TBUIPLabel::SetLevel(i32 level)
{
    if (level == m_level)
        return;
    // Set before the styles are read: _LevelSelector builds the selector from it.
    m_level = level;
    _ApplyLevelStyle();
    _ResetCache();
    InvalidateLayout();
    RequestRedraw();
}

void TBUIPLabel::SetWrap(bool wrap)
{
    u32 const value = wrap ? 1 : 0;
    if (value == m_wrap)
        return;
    m_wrap = value;
    _ResetCache();
    InvalidateLayout();
    RequestRedraw();
}

void TBUIPLabel::SetEllipsis(TBString const& mode)
{
    // An unknown word leaves the mode as it was. The mode changes what GetShownText returns but
    // neither minimum size, so the cache stays.
    if (mode == u"None")
        m_ellipsis = EllipsisNone;
    else if (mode == u"Start")
        m_ellipsis = EllipsisStart;
    else if (mode == u"Middle")
        m_ellipsis = EllipsisMiddle;
    else if (mode == u"End")
        m_ellipsis = EllipsisEnd;
}

u32 TBUIPLabel::SetHyperlink(TBString const& text)
{
    if (text == u"true")
        m_hyperlink = 1;
    else if (text == u"false")
        m_hyperlink = 0;
    return 0;
}

void TBUIPLabel::OnFontChanged()
{
    _ResetCache();
}

TBVector2 TBUIPLabel::GetMinSize()
{
    if (m_naturalSize.x < 0.0f)
    {
        TBVector2 size(kNaturalBox, kNaturalBox);
        MeasureText(GetFont(), m_text, size);
        m_naturalSize = size;
    }
    return m_naturalSize;
}

TBVector2 TBUIPLabel::GetMinSize(float width)
{
    if (!m_wrap)
        return TBUIPLabel::GetMinSize();
    // One width is remembered, so a layout that alternates between two widths measures every time.
    // NaN equals nothing, itself included, and is measured anew on each call, in a box 0 wide.
    if (width != m_wrappedFor || std::isnan(width) || std::isnan(m_wrappedFor))
    {
        m_wrappedFor = width;
        // The measurer is given a box it can lay out in: no NaN, nothing below 0.
        TBVector2 size(width > 0.0f ? width : 0.0f, kWrapHeight);
        MeasureText(GetFont(), m_text, size);
        m_wrappedSize = size;
    }
    return m_wrappedSize;
}

u32 TBUIPLabel::_ApplyInlineStyle(TBString const& style)
{
    // The parser gets the present colour and font to write over; what it leaves alone is set back
    // unchanged below.
    TBUIColor color = GetTextColor();
    TBUIFont font = GetFont();
    TBTDictionary<TBString, TBString> values;
    if (TBUIStyle::ParseInlineStyle(style, color, font, values))
        return 1;
    SetTextColor(color);
    SetFont(font);
    // Set directly and not through SetLevel, which would load the level's colour and font over the
    // inline ones just applied.
    m_level = 1;
    int found = 0;
    TBString const& align = values.Get(u"align", found);
    if (found)
        m_align = align == u"left" ? TBAlignLeft : align == u"right" ? TBAlignRight : TBAlignCenter;
    TBString const& wrap = values.Get(u"wrap", found);
    if (found)
        m_wrap = wrap == u"true" ? 1 : 0;
    TBString const& highlight = values.Get(u"color-highlight", found);
    if (found && m_highlightColor.FromString(highlight))
        return 1;
    RequestRedraw();
    _ResetCache();
    InvalidateLayout();
    return 0;
}

u32 TBUIPLabel::Init(TBXmlDom const& element)
{
    if (TBUIPControl::Init(element))
        return 1;
    TBTDictionary<TBString, TBString> const& attributes = element.attributes;
    int found = 0;
    // Level comes before style and TextColor: SetLevel loads the level's colour and font and would
    // overwrite theirs.
    TBString const& level = attributes.Get(u"Level", found);
    if (found)
        SetLevel(level.ToInt());
    TBString const& style = attributes.Get(u"style", found);
    if (found && _ApplyInlineStyle(style))
        return 1;
    TBString const& textColor = attributes.Get(u"TextColor", found);
    if (found)
    {
        TBUIColor color;
        u32 bad;
        {
            // A bad text colour is ignored here, without a record.
            TBError::ReentryProtection quiet;
            bad = color.FromString(textColor);
        }
        if (!bad)
            SetTextColor(color);
        RequestRedraw();
        _ResetCache();
        InvalidateLayout();
    }
    TBString const& highlight = attributes.Get(u"TextColorHighlight", found);
    if (found)
    {
        // Unlike a bad TextColor, a bad highlight fails the whole Init, and the attributes after
        // it are not read.
        if (m_highlightColor.FromString(highlight))
            return 1;
        RequestRedraw();
        _ResetCache();
        InvalidateLayout();
    }
    TBString const& wrap = attributes.Get(u"Wrap", found);
    // Read as a number, on when it is not 0, while the inline style's wrap is on for the word
    // "true".
    if (found)
        SetWrap(wrap.ToInt() != 0);
    TBString const& ellipsis = attributes.Get(u"Ellipsis", found);
    if (found)
        SetEllipsis(ellipsis);
    TBString const& pickable = attributes.Get(u"Pickable", found);
    if (found)
        SetPickable(pickable == u"true");
    TBString const& align = attributes.Get(u"Align", found);
    if (found)
        m_align = AlignmentFromText(align);
    TBString const& title = attributes.Get(u"Title", found);
    if (found)
    {
        // Stored as it is: the label is initialised before it is first measured.
        m_text = title;
        // A line break is written in the attribute as a backslash and an n: these two characters
        // become one newline.
        m_text.Replace(TBString(u"\\n"), TBString(u"\n"));
    }
    TBString const& hyperlink = attributes.Get(u"Hyperlink", found);
    if (found)
        (void)SetHyperlink(hyperlink); // always 0
    return 0;
}

bool TBUIPLabel::HitTest(TBPoint2 const& point)
{
    if (!m_pickable || !IsEnabled())
        return false;
    return TBUIPControl::HitTest(point);
}

void TBUIPLabel::OnEnter()
{
    TBUIPControl::OnEnter();
    if (m_pickable)
        SetCursor(CursorPointingHand);
}

void TBUIPLabel::OnLeave()
{
    if (m_pickable)
        SetCursor(CursorArrow);
    TBUIPControl::OnLeave();
}

void TBUIPLabel::OnDoubleClick(TBPoint2 const&)
{
    Fire(EventDoubleClick(), R<TBObject>());
}

TBString TBUIPLabel::GetShownText(float width)
{
    TBVector2 const natural = TBUIPLabel::GetMinSize();
    // The comparison is negated so that a NaN width, for which it is false, also returns the whole
    // text.
    if (m_ellipsis == EllipsisNone || !(natural.x > width) || kNaturalBox <= width)
        return m_text;
    TBUIFont const font = GetFont();
    // Where each code point starts, and the end: whole code points go, never half a pair.
    TBTList<int> starts;
    char16_t const* units = m_text.GetChars();
    int const length = m_text.GetLength();
    for (int i = 0; i < length; i += UnitsAt(units, length, i))
        starts.Add(i);
    int const count = starts.GetCount();
    if (count == 0)
        return m_text;
    // With the end as one more entry, shorten can look up starts[count - tail] for a tail of 0 and
    // get an empty last part.
    starts.Add(length);
    // The text kept around the ellipsis when `kept` code points stay: the first ones (End), the
    // last ones (Start), or the first half rounded up and the rest from the end (Middle).
    auto shorten = [&](int kept)
    {
        // With 5 code points and 3 kept, Middle gives head 3 - 1 = 2 and tail 1: the first two,
        // the ellipsis, the last one.
        int const head = m_ellipsis == EllipsisEnd ? kept : m_ellipsis == EllipsisStart ? 0 : kept - kept / 2;
        int const tail = kept - head;
        return m_text.Mid(0, starts[head]) + kEllipsis + m_text.Mid(starts[count - tail], -1);
    };
    // The width grows with what is kept: the longest that fits, "..." alone when nothing does.
    // Measured without a width limit: a box would clip the measure to itself.
    auto fits = [&](int kept)
    {
        TBVector2 box(std::numeric_limits<float>::max(), 0.0f);
        MeasureText(font, shorten(kept), box);
        return box.x <= width;
    };
    // Throughout the search low fits or is 0, and nothing above high fits. high starts at count -
    // 1, as the whole text is already known to be too wide. middle rounds up: with low 4 and high
    // 5 it is 5, whereas rounding down would give 4 again and never end when 4 fits.
    int low = 0;
    int high = count - 1;
    while (low < high)
    {
        int const middle = low + (high - low + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle - 1;
    }
    return shorten(low);
}

void TBUIPLabel::Paint(TBUIPainter& painter)
{
    TBRect const& rect = GetRect();
    float const width = rect.GetWidth();
    float const height = rect.GetHeight();
    TBRect const whole(0.0f, 0.0f, width, height);
    if (!painter.IsRectVisible(whole) || width < 0.0f || height < 0.0f)
        return;
    TBString const shown = GetShownText(width);
    TBString const styleClass = GetStyleClass();
    SetStyleValue(styleClass, Keys::kFontUnderlined, m_hyperlink && IsHovered() ? u"true" : u"false");
    painter.SetMode(1);
    painter.SetFont(GetFont());
    TBUIColor color = GetTextColor();
    if (m_pickable && IsHovered())
    {
        // The style's own hover colour comes first; m_highlightColor steps in where the style has
        // no visible one.
        color = GetStyleColor(styleClass, Keys::kColorHighlight);
        if (color.GetValue() <= kInvisible)
            color = m_highlightColor;
    }
    // A font that does not load draws nothing; the label has nothing else to draw.
    if (!m_wrap && GetStyleValue(_LevelSelector(), Keys::kShadow) == u"true")
        (void)painter.DrawTextShadowed(shown, whole, color, GetShadowColor(), m_align);
    else
    {
        painter.SetColor(color);
        (void)painter.DrawText(shown, whole, m_align, m_wrap ? 1 : 0);
    }
}

TBString TBUIPLabel::GetDumpText()
{
    // The full text, even while Paint shows it shortened.
    return m_text;
}
