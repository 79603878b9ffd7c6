/*
 * Records the path of each file opened for reading, once Register() has added its single instance
 * to the listeners; files opened for writing are not recorded.
 */
#include "TBProvisionIOListener.h"
#include "TBFilePath.h"

u32 TBProvisionIOListener::OnOpenRead(TBFilePath const& path, u32)
{
    m_paths.Insert(path);
    return 0;
}

u32 TBProvisionIOListener::OnOpenWrite(TBFilePath const&, u32)
{
    return 0;
}

TBProvisionIOListener& TBProvisionIOListener::GetInstance()
{
    static TBProvisionIOListener& listener = *new TBProvisionIOListener;
    return listener;
}

u32 TBProvisionIOListener::Register()
{
    TBIOListener::GetListeners().Insert(R<TBIOListener>(&GetInstance()));
    return 0;
}
