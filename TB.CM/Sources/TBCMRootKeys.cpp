#include "TBCMRootKeys.h"

#include "TBString.h"

namespace
{
TBKey ParseKey(char16_t const* text)
{
    TBKey key;
    // Fixed texts: a failed parse is a build fault, caught by the tests.
    (void)key.FromString(TBString(text));
    return key;
}
} // namespace

TBKey const& GetNamedRootKey()
{
    static TBKey const key = ParseKey(u"ea4ceb62-9df7-4f1f-b381-e88f325fa97a");
    return key;
}

TBKey const& GetAppRootKey()
{
    static TBKey const key = ParseKey(u"91680c07-727f-49bf-a3c7-909519a6da15");
    return key;
}
