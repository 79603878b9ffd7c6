#include "TBDesktop.h"

#include "TBError.h"
#include "TBGlobalLock.h"
#include "TBGlobalUnlock.h"
#include "TBPlatform.h"
#include "TBSystemDataInternal.h"

#include <atomic>
#include <climits>
#include <string>

namespace
{

struct ButtonSet
{
    i32 count;
    char const* titles[3]; // default, alternate, other
    i32 codes[3];
    i32 cancel; // index of the button Escape and the close box choose, -1: none
};

// The titles stay English: the box also reports errors while no translation can load.
ButtonSet const kButtonSets[TBDesktop::kStyleCount] = {
    {3, {"Abort", "Retry", "Ignore"}, {TBDesktop::kOk, TBDesktop::kRetry, TBDesktop::kIgnore}, -1},
    {1, {"Ok", nullptr, nullptr}, {TBDesktop::kOk, 0, 0}, -1},
    {2, {"Ok", "Cancel", nullptr}, {TBDesktop::kOk, TBDesktop::kCancel, 0}, 1},
    {2, {"Retry", "Cancel", nullptr}, {TBDesktop::kRetry, TBDesktop::kCancel, 0}, 1},
    {2, {"Yes", "No", nullptr}, {TBDesktop::kYes, TBDesktop::kNo, 0}, -1},
    {3, {"Yes", "No", "Cancel"}, {TBDesktop::kYes, TBDesktop::kNo, TBDesktop::kCancel}, 2},
};
constexpr i32 kFallbackStyle = 1;

} // namespace

u32 TBDesktop::GetAvailableBounds(float* bounds)
{
    TBPlat::IRect area;
    if (TBPlat::WorkArea(area) != 0)
    {
        TBError::Set(__FILE__, __LINE__, "GetAvailableBounds.WorkArea")
            << TBString::FromBytes(TBPlat::LastError().c_str(), TBString::kEncodingUTF8);
        return 1;
    }
    bounds[0] = float(area.x);
    bounds[1] = float(area.y);
    bounds[2] = float(i64(area.x) + area.w);
    bounds[3] = float(i64(area.y) + area.h);
    return 0;
}

namespace
{
std::atomic<u64> g_mainWindow{0};
} // namespace

void TBDesktop::SetMainWindow(u64 window)
{
    g_mainWindow.store(window);
}

u64 TBDesktop::GetMainWindow()
{
    return g_mainWindow.load();
}

i32 TBDesktop::MessageBox(TBPointer, TBString const& title, TBString const& message, i32 style)
{
    // Callers usually release the lock before: take it back for the texts and the
    // error list, and release it only around the blocking alert.
    TBGlobalLock lock;
    ButtonSet const& set = kButtonSets[style >= 0 && style < kStyleCount ? style : kFallbackStyle];
    TBPlat::AlertSpec spec;
    spec.level = TBPlat::AlertLevel::Note;
    spec.title = TBStringToUTF8(title);
    spec.text = TBStringToUTF8(message);
    for (i32 i = 0; i < set.count; ++i)
        spec.buttons.push_back(set.titles[i]);
    spec.defaultIndex = 0;
    spec.cancelIndex = set.cancel;
    spec.parent = GetMainWindow();

    u32 failed;
    i32 pressed = -1;
    std::string reason;
    {
        TBGlobalUnlock unlock;
        failed = TBPlat::Alert(spec, pressed);
        if (failed != 0)
            reason = TBPlat::LastError();
    }
    if (failed != 0 || pressed < 0 || pressed >= set.count)
    {
        TBError::Set(__FILE__, __LINE__, "MessageBox.Alert")
            << TBString::FromBytes(reason.c_str(), TBString::kEncodingUTF8);
        return kFailed;
    }
    return set.codes[pressed];
}
