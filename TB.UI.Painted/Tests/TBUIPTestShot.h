// The window's content as shown at one moment, for tests that read many pixels of one picture:
// a capture copies the whole window, so one per pixel costs seconds.
#pragma once

#include "TBPlatform.h"
#include "TBTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

struct TBUIPTestShot
{
    std::vector<uint32_t> argb;
    int32_t w = 0;
    int32_t h = 0;

    static TBUIPTestShot Of(uint64_t window)
    {
        TBUIPTestShot shot;
        EXPECT_EQ(0u, TBPlat::WinCapture(window, shot.argb, shot.w, shot.h));
        return shot;
    }
    // 0xffRRGGBB, as the fixtures' Pixel; 0 outside.
    u32 At(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return 0;
        return argb[size_t(y) * size_t(w) + size_t(x)] | 0xFF000000u;
    }
    // The first and last rows where the two shots differ between columns left and right - 1;
    // (h, -1) when none.
    static std::pair<int, int> ChangedRows(TBUIPTestShot const& a, TBUIPTestShot const& b, int left,
                                           int right)
    {
        std::pair<int, int> rows(a.h, -1);
        for (int y = 0; y < a.h; y++)
            for (int x = left; x < right; x++)
                if (a.At(x, y) != b.At(x, y))
                {
                    rows.first = std::min(rows.first, y);
                    rows.second = std::max(rows.second, y);
                }
        return rows;
    }
};
