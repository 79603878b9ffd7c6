// Records the paths of the files read while a provisioned command is recorded.
#pragma once

#include "TBIOListener.h"
#include "TBString.h"
#include "TBTHashtable.h"

class TBProvisionIOListener : public TBIOListener
{
    TB_CLASS(TBProvisionIOListener, TBIOListener)
public:
    u32 OnOpenRead(TBFilePath const& path, u32 size) override;
    u32 OnOpenWrite(TBFilePath const& path, u32 size) override;

    // The one process-wide listener; never deleted.
    static TBProvisionIOListener& GetInstance();
    // Adds it to the file streams' listeners. 0.
    static u32 Register();

private:
    TBTHashtable<TBString> m_paths;
};
