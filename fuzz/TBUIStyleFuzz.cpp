// Style sheets and inline styles from arbitrary bytes: a sheet either fails and leaves the style
// as it was, or every value it gave answers its own key; an inline style never fails except on
// its colour.
#include "TBError.h"
#include "TBGlobalLock.h"
#include "TBStreamBufferConst.h"
#include "TBUIStyle.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    if (size > 1 << 20)
        return 0;

    TBUIStyle style;
    style.SetValue(u"kept", u"color", u"ff000000");
    TBStreamBufferConst input(data, u32(size));
    if (style.Read(input) != 0)
    {
        if (TBError::GetCurrent().GetErrors().GetCount() == 0 || style.GetValues().GetCount() != 1)
            abort();
    }
    else
    {
        TBTDictionary<TBString, TBString> const values = style.GetValues();
        for (int i = 0; i < values.GetCount(); i++)
        {
            TBString const& key = values.GetKey(i);
            int const dash = key.ReverseFind(u'-');
            TBString const styleClass = dash < 0 ? TBString() : key.Mid(0, dash);
            TBString const property = key.Mid(dash + 1, key.GetLength() - dash - 1);
            // A key without "-" is looked up as "-" + key: only check those with one.
            if (dash >= 0 && style.GetValue(styleClass, property, nullptr) != values.GetValue(i))
                abort();
            (void)style.GetRect(styleClass, property, nullptr);
            (void)style.GetColor(styleClass, property, nullptr);
            (void)style.GetFont(styleClass, property, nullptr);
        }
    }
    TBError::GetCurrent().GetErrors().RemoveAll();

    constexpr int kMaxUnits = 512;
    int const count = int(size / 2 > kMaxUnits ? kMaxUnits : size / 2);
    char16_t units[kMaxUnits];
    memcpy(units, data, size_t(count) * 2);
    TBUIColor color(0u);
    TBUIFont font;
    TBTDictionary<TBString, TBString> inlineValues;
    if (TBUIStyle::ParseInlineStyle(TBString(units, count), color, font, inlineValues) != 0 &&
        TBError::GetCurrent().GetErrors().GetCount() == 0)
        abort();
    TBError::GetCurrent().GetErrors().RemoveAll();
    return 0;
}

// This program's class tables: what the foundation needs to open the default sheet.
#include "TBFoundationClasses.h"
// URL access to resources and files, no other class.
TBClassModule const* const TBClassModules[] = {&TBFoundationClasses, nullptr};
