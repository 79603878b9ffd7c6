/*
 * Draws a progress bar from two pictures, a background and a bar, each cut into three pieces per
 * axis. The mode selects the pictures and their borders from a table, and _SetMode turns these
 * into the piece lists that Paint uses. Until a known mode has been set and its background picture
 * found, the lists are empty and Paint draws nothing.
 */
#include "TBUIPBMProgressBar.h"
#include "TBUIPBMSkin.h"
#include "TBUIPImage.h"
#include "TBXmlDom.h"

#include <algorithm>

namespace
{
struct Look
{
    char16_t const* mode;
    char16_t const* background;
    char16_t const* bar;
    // Borders of the background and of the bar, across the width and across the height.
    float backgroundX, backgroundY, barX, barY;
};

// Looks 1 and 2 use the same pictures and borders as 3 and 4, but ask for the bar with the
// multiply suffix.
constexpr Look kLooks[] = {
    {u"1", u"#Icons/Background_ProgressBar.png", u"#Icons/ProgressBar.png#Multiply", 5, 4, 4, 3},
    {u"2", u"#Icons/Background_ProgressBar_Large.png", u"#Icons/ProgressBar_Large.png#Multiply", 7, 7, 6, 6},
    {u"3", u"#Icons/Background_ProgressBar.png", u"#Icons/ProgressBar.png", 5, 4, 4, 3},
    {u"4", u"#Icons/Background_ProgressBar_Large.png", u"#Icons/ProgressBar_Large.png", 7, 7, 6, 6},
};

// Appends exactly three pieces, the number Paint requires, so the list must be empty beforehand.
void Fill(TBTList<TBUIPainter::Stretch>& list, float size, float border)
{
    TBUIPainter::Stretch segments[3];
    TBUIPBMSkin::Segments(size, border, segments);
    for (TBUIPainter::Stretch const& s : segments)
        list.Add(s);
}
} // namespace

TBUIPBMProgressBar::TBUIPBMProgressBar(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPProgressBar(name, parent)
{
}

TBUIPBMProgressBar::~TBUIPBMProgressBar()
{
}

u32 TBUIPBMProgressBar::Init(TBXmlDom const& element)
{
    if (TBUIPProgressBar::Init(element))
        return 1;
    int found = 0;
    TBString const& mode = element.attributes.Get(u"Mode", found);
    if (found)
        _SetMode(mode);
    return 0;
}

// An unknown mode changes nothing: the previous pictures and pieces stay in use.
void TBUIPBMProgressBar::_SetMode(TBString const& mode)
{
    for (Look const& look : kLooks)
    {
        if (mode != look.mode)
            continue;
        m_backgroundImage = look.background;
        m_barImage = look.bar;
        // Without the clearing, a second mode would leave six pieces in each list, and the count
        // test in Paint would stop all drawing.
        m_backgroundWidth.RemoveAll();
        m_backgroundHeight.RemoveAll();
        m_barWidth.RemoveAll();
        m_barHeight.RemoveAll();
        // The bar's pieces come from the background's size too: the two pictures are alike.
        R<TBUIImage> const background = TBUIPImage::GetCachedImage(m_backgroundImage);
        if (!!background)
        {
            TBVector2 const size = background->GetSize();
            Fill(m_backgroundWidth, size.x, look.backgroundX);
            Fill(m_backgroundHeight, size.y, look.backgroundY);
            Fill(m_barWidth, size.x, look.barX);
            Fill(m_barHeight, size.y, look.barY);
        }
        // The minimum size is the background picture's size, so a new picture needs a new layout
        // as well as a redraw.
        InvalidateLayout();
        RequestRedraw();
        return;
    }
}

TBVector2 TBUIPBMProgressBar::GetMinSize()
{
    return TBUIPImage::GetCachedImageSize(m_backgroundImage);
}

float TBUIPBMProgressBar::GetBarWidth(float width) const
{
    // The value scales the width less one pixel: 0.5 of a widget 201 wide gives 100. The lower
    // limit keeps a bar visible at 0 and leaves room for its borders.
    return std::max(kMinBarWidth, GetValue() * (width - 1.0f));
}

void TBUIPBMProgressBar::Paint(TBUIPainter& painter)
{
    TBRect const& rect = GetRect();
    float const width = rect.GetWidth();
    float const height = rect.GetHeight();
    // Without the background's pieces there is nothing to cut either picture by.
    if (m_backgroundWidth.GetCount() != 3 || m_barWidth.GetCount() != 3)
        return;
    (void)TBUIPBMSkin::DrawStretched(painter, m_backgroundImage, TBRect(0.0f, 0.0f, width, height),
                                     &m_backgroundWidth[0], &m_backgroundHeight[0]);
    (void)TBUIPBMSkin::DrawStretched(painter, m_barImage, TBRect(0.0f, 0.0f, GetBarWidth(width), height),
                                     &m_barWidth[0], &m_barHeight[0]);
}
