#include "TBSecACL.h"
#include "TBStream.h"

namespace
{
// Built on first use and kept to the end: texts of the process.
TBString const& Constant(char16_t const* text, TBString*& slot)
{
    if (!slot)
        slot = new TBString(text);
    return *slot;
}
TBString* gFullControl = nullptr;
TBString* gNoAccess = nullptr;
TBString* gEverybody = nullptr;
TBString* gAnonymous = nullptr;
TBString* gAdministrators = nullptr;
} // namespace

TBString const& TBSecACL::FullControl()
{
    return Constant(u"FullControl", gFullControl);
}

TBString const& TBSecACL::NoAccess()
{
    return Constant(u"NoAccess", gNoAccess);
}

TBString const& TBSecACL::Everybody()
{
    return Constant(u"Everybody", gEverybody);
}

TBString const& TBSecACL::Anonymous()
{
    return Constant(u"Anonymous", gAnonymous);
}

TBString const& TBSecACL::Administrators()
{
    return Constant(u"Administrators", gAdministrators);
}

u32 TBSecACL::ReadAccessIdentityPairs(TBTList<AccessIdentityPair>& list, TBStream& stream)
{
    list.RemoveAll();
    int count = 0;
    if (stream.Read(count))
        return 1;
    // Each pair is read before the next is added, so a count larger than the data ends at the
    // first failed read instead of allocating for it.
    for (int i = 0; i < count; i++)
    {
        list.Add(AccessIdentityPair());
        AccessIdentityPair& pair = list[list.GetCount() - 1];
        if (stream.ReadString(pair.second))
            return 1;
        if (stream.ReadString(pair.first))
            return 1;
    }
    return 0;
}
