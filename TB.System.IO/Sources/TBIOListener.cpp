/*
 * Tells each registered listener when a file is opened for reading or writing, with the path and a
 * size capped to 32 bits. Both calls walk the one table of GetListeners by index and ignore what
 * the listeners return.
 */
#include "TBIOListener.h"

#include "TBTHashtable.h"

namespace
{
u32 CapSize(u64 size)
{
    // A size of 4 GiB or more is told as 0xFFFFFFFF instead of wrapping to a small number.
    return size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(size);
}
} // namespace

TBTHashtable<R<TBIOListener>>& TBIOListener::GetListeners()
{
    // Allocated once and never freed, so the table is still there while static objects are
    // destroyed at exit.
    static TBTHashtable<R<TBIOListener>>& listeners = *new TBTHashtable<R<TBIOListener>>;
    return listeners;
}

void TBIOListener::TellOpenRead(TBFilePath const& path, u64 size)
{
    TBTHashtable<R<TBIOListener>>& listeners = GetListeners();
    for (int i = 0; i < listeners.GetCount(); i++)
    {
        // A listener may drop others while it is told: take a copy.
        R<TBIOListener> listener = listeners.GetKey(i);
        if (listener)
            (void)listener->OnOpenRead(path, CapSize(size));
    }
}

void TBIOListener::TellOpenWrite(TBFilePath const& path, u64 size)
{
    TBTHashtable<R<TBIOListener>>& listeners = GetListeners();
    for (int i = 0; i < listeners.GetCount(); i++)
    {
        R<TBIOListener> listener = listeners.GetKey(i);
        if (listener)
            (void)listener->OnOpenWrite(path, CapSize(size));
    }
}
