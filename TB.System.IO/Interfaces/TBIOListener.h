// Observers told about every file that a file stream opens, so that a
// component can record which files the program used.
#pragma once

#include "TBObject.h"

class TBFilePath;
template <class K> class TBTHashtable;

class TBIOListener : public TBObject
{
    TB_CLASS(TBIOListener, TBObject)
public:
    // The results are not used.
    virtual u32 OnOpenRead(TBFilePath const& path, u32 size) = 0;
    // Also for files opened read-write.
    virtual u32 OnOpenWrite(TBFilePath const& path, u32 size) = 0;

    // The process-wide registry. It observes its listeners: one that is
    // deleted is skipped from then on. Used under the global lock.
    static TBTHashtable<R<TBIOListener>>& GetListeners();

    // Tell every listener, in the registry's order; sizes above 32 bits are
    // given as 0xFFFFFFFF.
    static void TellOpenRead(TBFilePath const& path, u64 size);
    static void TellOpenWrite(TBFilePath const& path, u64 size);
};
