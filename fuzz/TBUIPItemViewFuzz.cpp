// The base item view over arbitrary URL text: the name has no folder in it and is a part of the
// URL, the type has no folder or dot in it, the hint is asked without harm, and the sort of a list
// of such URLs is a permutation ordered by name. Input: UTF-8 URLs separated by line feeds.
#include "TBError.h"
#include "TBGlobalLock.h"
#include "TBUIPItemView.h"
#include "TBFuzzWidgetRegistries.h"
TBClassModule const* const TBClassModules[] = {&TBUIPaintedClasses, &TBFuzzLayoutClasses,
                                               &TBUIGraphicsClasses, &TBFoundationClasses, nullptr};

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr size_t kMaxInput = 4096;

void Check(bool condition)
{
    if (!condition)
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    TBGlobalLock lock;
    TBUIPItemView view{R<TBUIPWidget>()};
    std::string const text(reinterpret_cast<char const*>(data), size);
    TBTList<TBString> urls;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string const line = text.substr(start, end - start);
        start = end + 1;
        TBString const url = TBString::FromBytes(line.c_str(), TBString::kEncodingUTF8);
        TBString const name = view.GetName(url);
        Check(name.Find(u'/') < 0 && name.Find(u'\\') < 0);
        Check(name.IsEmpty() || url.Find(name) >= 0);
        TBString const type = view.GetFileType(url);
        Check(type.Find(u'/') < 0 && type.Find(u'\\') < 0 && type.Find(u'.') < 0);
        (void)view.GetHint(url);
        urls.Add(url);
    }
    TBTList<TBString> sorted = urls;
    Check(view.Sort(TBString(), 0, sorted) == 0);
    Check(sorted.GetCount() == urls.GetCount());
    for (int i = 1; i < sorted.GetCount(); i++)
        Check(view.GetName(sorted[i - 1]).Compare(view.GetName(sorted[i])) <= 0);
    // A permutation: the same URLs as often as before.
    std::vector<std::u16string> before, after;
    for (int i = 0; i < urls.GetCount(); i++)
    {
        before.emplace_back(urls[i].GetChars() ? urls[i].GetChars() : u"", size_t(urls[i].GetLength()));
        after.emplace_back(sorted[i].GetChars() ? sorted[i].GetChars() : u"", size_t(sorted[i].GetLength()));
    }
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    Check(before == after);
    TBError::GetCurrent().GetErrors().RemoveAll();
    return 0;
}
