// Small pixel buffers for the graphics tests.
#pragma once

#include "TBUIImageData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

inline void MakeFilled(TBUIImageData& image, int w, int h, u32 value)
{
    ASSERT_EQ(image.Create(w, h), 0u);
    for (int i = 0; i < w * h; i++)
        image.GetPixels()[i] = TBUIColor(value);
}

inline std::vector<u32> Pixels(TBUIImageData const& image)
{
    // One copy of the words: the tests compile unoptimised, where a call per pixel adds up to
    // seconds over the comparisons of a table of cases.
    static_assert(sizeof(TBUIColor) == sizeof(u32), "a colour is its 32-bit word");
    std::vector<u32> out(size_t(image.GetWidth()) * size_t(image.GetHeight()));
    if (!out.empty())
        memcpy(out.data(), static_cast<void const*>(image.GetPixels()), out.size() * sizeof(u32));
    return out;
}
