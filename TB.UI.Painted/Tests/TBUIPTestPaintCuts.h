// What the container's clip cuts off a painted widget: the widget painted alone, once clipped to
// its paint bounds as its container paints it and once without that clip, on white with room
// around it; every pixel that differs is one the user does not see. A nested container is painted
// without a clip of its own, so what it draws past its rectangle covers its neighbours: it is
// measured the same way against its rectangle.
#pragma once

#include "TBObjectDeleteHandler.h"
#include "TBTestString.h"
#include "TBUIImage.h"
#include "TBUIPContainer.h"
#include "TBUIPContainerTranslate.h"
#include "TBUIPWidget.h"
#include "TBUIPainterGDI_TB.h"
#include "TBWUIContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

struct TBUIPPaintCut
{
    int pixels = 0;
    // The differing pixels' box in the widget's own coordinates (right and bottom included).
    int left = 0, top = 0, right = -1, bottom = -1;
    // The clipped painting, as the user sees it (0xAARRGGBB, rows from the top), from
    // (originX, originY) of the widget's coordinates on.
    std::vector<u32> shown;
    int width = 0, height = 0, originX = 0, originY = 0;

    std::string Describe() const
    {
        if (pixels == 0)
            return "nothing cut";
        return std::to_string(pixels) + " pixels cut in (" + std::to_string(left) + ", " +
               std::to_string(top) + ") .. (" + std::to_string(right) + ", " + std::to_string(bottom) + ")";
    }
};

// Room around the bounds: more than any widget of the set reaches beyond them.
inline TBUIPPaintCut TBUIPPaintCutOf(TBRect const& bounds, std::function<void(TBUIPainter&)> const& paintOf,
                                     int room = 40)
{
    TBUIPPaintCut cut;
    if (!(bounds.GetWidth() > 0.0f && bounds.GetHeight() > 0.0f))
        return cut;
    int const left = int(std::floor(bounds.left)) - room;
    int const top = int(std::floor(bounds.top)) - room;
    int const width = int(std::ceil(bounds.right)) + room - left;
    int const height = int(std::ceil(bounds.bottom)) + room - top;
    auto paint = [&](bool clipped)
    {
        std::vector<u32> pixels;
        TBObjectDeleteHandler<TBUIImage> image(new TBUIImage);
        EXPECT_EQ(0u, image->Create(TBVector2(float(width), float(height))));
        EXPECT_EQ(0u, image->Fill(TBUIColor(0xFFFFFFFFu)));
        {
            TBUIPainterGDI_TB painter{R<TBUIImage>(image)};
            (void)painter.SetMode(0);
            painter.SetBackgroundFlag(1);
            (void)painter.PushTranslation(TBVector2(float(-left), float(-top)));
            if (clipped)
                (void)painter.PushClip(bounds);
            paintOf(painter);
        }
        TBUIImageData const& data = image->GetData();
        for (int i = 0; i < data.GetWidth() * data.GetHeight(); i++)
            pixels.push_back(data.GetPixels()[i].GetValue());
        return pixels;
    };
    std::vector<u32> const inside = paint(true);
    std::vector<u32> const whole = paint(false);
    if (inside.size() != whole.size() || inside.size() != size_t(width) * size_t(height))
    {
        cut.pixels = -1;
        return cut;
    }
    cut.shown = inside;
    cut.width = width;
    cut.height = height;
    cut.originX = left;
    cut.originY = top;
    cut.left = width;
    cut.top = height;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            if (inside[size_t(y) * size_t(width) + size_t(x)] != whole[size_t(y) * size_t(width) + size_t(x)])
            {
                cut.pixels++;
                cut.left = std::min(cut.left, x + left);
                cut.top = std::min(cut.top, y + top);
                cut.right = std::max(cut.right, x + left);
                cut.bottom = std::max(cut.bottom, y + top);
            }
    return cut;
}

inline TBUIPPaintCut TBUIPPaintCutOf(TBUIPWidget& widget, int room = 40)
{
    return TBUIPPaintCutOf(
        widget.GetPaintBounds(), [&](TBUIPainter& painter) { widget.Paint(painter); }, room);
}

inline TBUIPPaintCut TBUIPPaintCutOf(TBUIPContainer& container, int room = 40)
{
    TBRect const& r = container.GetRect();
    return TBUIPPaintCutOf(
        TBRect(0.0f, 0.0f, r.GetWidth(), r.GetHeight()),
        [&](TBUIPainter& painter) { container.Paint(painter); }, room);
}

// Every visible painted widget below a container (containers walked into) loses nothing to its
// container's clip, and every nested painted container draws nothing past its rectangle; but
// for the shifting container, which shows its content one own width or height away from its
// place, as it is built to.
inline void TBUIPExpectNothingCutBelow(TBWUIContainer& container)
{
    TBTList<R<TBWUIWidget>> const children = container.GetChildren();
    for (i32 i = 0; i < children.GetCount(); i++)
    {
        TBWUIWidget* const child = children[i].Get();
        if (!child || !child->IsVisible())
            continue;
        if (child->IsContainer())
        {
            TBWUIContainer* const nested = TBWUIContainer::Cast(child);
            if (!nested)
                continue;
            TBUIPContainer* const painted = TBUIPContainer::Cast(nested);
            if (painted && !painted->GetType()->IsKindOf(TBUIPContainerTranslate::GetClassType()))
            {
                TBUIPPaintCut const cut = TBUIPPaintCutOf(*painted);
                EXPECT_EQ(0, cut.pixels) << TBTestUTF8(painted->GetType()->GetName()) << " \""
                                         << TBTestUTF8(painted->GetName()) << "\": " << cut.Describe();
            }
            TBUIPExpectNothingCutBelow(*nested);
            continue;
        }
        TBUIPWidget* const widget = TBUIPWidget::Cast(child);
        if (!widget)
            continue;
        TBUIPPaintCut const cut = TBUIPPaintCutOf(*widget);
        EXPECT_EQ(0, cut.pixels) << TBTestUTF8(widget->GetType()->GetName()) << " \""
                                 << TBTestUTF8(widget->GetName()) << "\": " << cut.Describe();
    }
}
