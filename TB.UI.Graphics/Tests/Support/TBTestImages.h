// Small pixel buffers for the graphics tests.
#pragma once

#include "TBUIImageData.h"

#include <gtest/gtest.h>

#include <vector>

inline void MakeFilled(TBUIImageData& image, int w, int h, u32 value)
{
    ASSERT_EQ(image.Create(w, h), 0u);
    for (int i = 0; i < w * h; i++)
        image.GetPixels()[i] = TBUIColor(value);
}

inline std::vector<u32> Pixels(TBUIImageData const& image)
{
    std::vector<u32> out;
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); i++)
        out.push_back(image.GetPixels()[i].GetValue());
    return out;
}
