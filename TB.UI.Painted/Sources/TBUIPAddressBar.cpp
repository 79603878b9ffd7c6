/*
 * Draws a path as a row of clickable names, "All" for the root and then one for each name below
 * it, with a separator picture between neighbours. Paint splits the current path, lays the names
 * out from left to right and records their rectangles and full paths in m_levels. Hover and click
 * are resolved against that record, so they follow what the last paint put on the screen. A click
 * on a name makes its path the current one and fires SelectionChanged; SetRoot and SetCurrent only
 * request a redraw.
 */
#include "TBUIPAddressBar.h"
#include "TBEventRegister.h"
#include "TBFilePath.h"
#include "TBUIImage.h"
#include "TBUIPainter.h"
#include "TBUIStyle.h"

#include <algorithm>

namespace
{
constexpr char16_t kEventSelectionChanged[] = u"TBUIPAddressBar::SelectionChanged";
const TBEventRegister kRegisterSelectionChanged(u"TBUIPAddressBar", u"SelectionChanged",
                                                TBEvent(kEventSelectionChanged));

constexpr char16_t kStyleName[] = u"addressbar";
constexpr char16_t kDefaultRoot[] = u"tbcm://doc/name";
constexpr char16_t kAll[] = u"All";
constexpr char16_t kSeparatorResource[] = u"Icons/MoreH.png";
constexpr int kDefaultFont = 1;
constexpr float kMeasureBox = 1000.0f;
constexpr float kExtraHeight = 8.0f;
constexpr float kStart = 4.0f;
constexpr float kLabelPadding = 8.0f;
constexpr float kSeparatorPadding = 2.0f;
constexpr float kGap = 4.0f;
constexpr u32 kHalfAlpha = 0x80000000u;
constexpr int kAlignCenter = 0;

// Made by the first address bar and kept for the program's life.
TBUIImage* sSeparatorImage = nullptr;

// Once for the program: a picture that does not load stays empty and draws nothing.
void LoadShared()
{
    if (sSeparatorImage)
        return;
    sSeparatorImage = new TBUIImage;
    (void)sSeparatorImage->LoadResource(kSeparatorResource);
}
} // namespace

TBUIPAddressBar::TBUIPAddressBar(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPControl(name, parent), m_root(kDefaultRoot), m_hoveredLevel(-1), m_hoveredPart(PartNone)
{
    // Paint uses the shared picture without a null check, so it has to exist before the first
    // paint.
    LoadShared();
}

TBUIPAddressBar::~TBUIPAddressBar()
{
}

TBEvent TBUIPAddressBar::EventSelectionChanged()
{
    return TBEvent(kEventSelectionChanged);
}

R<TBUIImage> TBUIPAddressBar::GetSeparatorImage()
{
    LoadShared();
    return R<TBUIImage>(sSeparatorImage);
}

TBString TBUIPAddressBar::GetStyleName()
{
    return kStyleName;
}

void TBUIPAddressBar::SetRoot(TBString const& root)
{
    if (root == m_root)
        return;
    m_root = root;
    RequestRedraw();
}

void TBUIPAddressBar::SetCurrent(TBString const& current)
{
    if (current == m_current)
        return;
    m_current = current;
    RequestRedraw();
}

TBVector2 TBUIPAddressBar::GetMinSize()
{
    TBVector2 size(kMeasureBox, kMeasureBox);
    // The width is that of four letters and not of the path, so a longer path does not widen the
    // layout.
    MeasureText(TBUIStyle::GetDefaultFont(kDefaultFont), u"XXXX", size);
    return TBVector2(size.x, size.y + kExtraHeight);
}

TBTList<TBString> TBUIPAddressBar::SplitPath() const
{
    TBTList<TBString> names;
    TBFilePath rest;
    if (m_root.IsEmpty())
        rest = m_current;
    else
    {
        if (!m_current.StartsWith(m_root))
            return names;
        int skip = m_root.GetLength();
        // The current path is the root itself, so there is nothing below it.
        if (skip >= m_current.GetLength())
            return names;
        if (!m_root.EndsWith(u"/"))
        {
            // "name2/a" is not below "name": only a slash may follow the root.
            if (m_current.Mid(skip, 1) != u"/")
                return names;
            skip++;
        }
        rest = m_current.Mid(skip, -1);
    }
    // Takes the last name off in each round and inserts it at the front, which turns the walk from
    // the end into reading order.
    while (!rest.IsEmpty())
    {
        TBString const name = rest.GetName();
        if (!name.IsEmpty())
            names.Insert(0, name);
        TBFilePath const parent = rest.GetParent();
        // A parent that is no shorter ("/", doubled slashes) would never end the walk.
        if (parent.GetLength() >= rest.GetLength())
            break;
        rest = parent;
    }
    return names;
}

// Finds the recorded label or separator under a point; index -1 with PartNone means that neither
// was hit.
void TBUIPAddressBar::HitLevel(TBPoint2 const& point, i32& index, u32& part) const
{
    index = -1;
    part = PartNone;
    for (int i = 0; i < m_levels.GetCount(); i++)
    {
        if (m_levels[i].labelRect.Contains(point))
        {
            index = i;
            part = PartLabel;
            return;
        }
        if (m_levels[i].separatorRect.Contains(point))
        {
            index = i;
            part = PartSeparator;
            return;
        }
    }
}

void TBUIPAddressBar::Paint(TBUIPainter& painter)
{
    TBRect const& bounds = GetRect();
    TBRect const r(0.0f, 0.0f, bounds.GetWidth(), bounds.GetHeight());
    painter.SetFont(TBUIStyle::GetDefaultFont(kDefaultFont));
    TBUIColor const background = GetBackgroundColor();
    // Replaces the alpha and keeps the colour: 0xFF336699 becomes 0x80336699, so what lies behind
    // shows through.
    painter.SetColor(TBUIColor((background.GetValue() & 0x00FFFFFFu) | kHalfAlpha));
    (void)painter.FillRect(r);
    painter.SetColor(GetStyleColor(GetStyleClass(), StyleKeys::kBorderColor));
    // On the edge pixels: the painting is clipped to the widget.
    (void)painter.DrawRect(TBRect(r.left, r.top, r.right - 1.0f, r.bottom - 1.0f));

    TBTList<TBString> names = SplitPath();
    names.Insert(0, TBString(kAll));
    // Rebuilt by each paint, since the rectangles depend on the path, the font and the widget's
    // size.
    m_levels.RemoveAll();
    // Grows by one name per round, so each level stores the full path up to its own name; "All"
    // stores the bare root.
    TBFilePath path(m_root);
    float x = kStart;
    TBUIColor const text = GetTextColor();
    TBVector2 const separatorSize = sSeparatorImage->GetSize();
    for (int i = 0; i < names.GetCount(); i++)
    {
        // Joined with a slash, except after one that ends the root.
        if (i > 0)
            path += names[i];
        TBVector2 extent(r.GetWidth(), r.GetHeight());
        (void)painter.MeasureText(names[i], extent);
        Level level;
        // With a text 40 wide at x = 4 the label runs from 4 to 52. A separator picture 6 wide
        // then takes 52 to 60, and the next label starts at 64.
        level.labelRect = TBRect(x, r.top + 1.0f, x + extent.x + kLabelPadding, r.bottom - 1.0f);
        level.name = names[i];
        level.path = path;
        bool const hovered = i == m_hoveredLevel;
        (void)painter.DrawHighlight(background, level.labelRect, false,
                                    hovered && m_hoveredPart == PartLabel);
        painter.SetColor(text);
        (void)painter.DrawText(names[i], level.labelRect, 0, 0);
        // No separator follows the last name.
        if (i == names.GetCount() - 1)
        {
            m_levels.Add(level);
            break;
        }
        level.separatorRect =
            TBRect(level.labelRect.right, level.labelRect.top,
                   level.labelRect.right + separatorSize.x + kSeparatorPadding, level.labelRect.bottom);
        (void)painter.DrawHighlight(background, level.separatorRect, false,
                                    hovered &&
                                        (m_hoveredPart == PartLabel || m_hoveredPart == PartSeparator));
        TBRect const at = level.separatorRect.Align(separatorSize, kAlignCenter);
        (void)painter.DrawImage(R<TBUIImage>(sSeparatorImage), TBPoint2(at.left, at.top));
        x = level.separatorRect.right + kGap;
        m_levels.Add(level);
    }
}

void TBUIPAddressBar::OnMoveOver(TBPoint2 const& point)
{
    i32 index = -1;
    u32 part = PartNone;
    HitLevel(point, index, part);
    // Mouse moves within the same part cost no repaint.
    if (index == m_hoveredLevel && part == m_hoveredPart)
        return;
    m_hoveredLevel = index;
    m_hoveredPart = part;
    RequestRedraw();
}

void TBUIPAddressBar::OnLeave()
{
    if (m_hoveredLevel < 0)
        return;
    // The part may keep its old value, because Paint looks at it only for the level that is
    // hovered.
    m_hoveredLevel = -1;
    RequestRedraw();
}

void TBUIPAddressBar::OnClick(TBPoint2 const& point)
{
    i32 index = -1;
    u32 part = PartNone;
    HitLevel(point, index, part);
    // Separators react to hovering but not to clicks.
    if (index < 0 || part != PartLabel)
        return;
    // Stored before the event fires, so a handler already finds the new path; the event itself
    // carries no argument. A click on the last name fires too, although the path stays the same.
    m_current = m_levels[index].path;
    RequestRedraw();
    Fire(EventSelectionChanged(), R<TBObject>());
}
