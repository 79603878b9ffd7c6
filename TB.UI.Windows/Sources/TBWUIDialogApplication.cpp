/*
 * Keeps one process-wide list of dialog applications. Callers add and remove entries explicitly,
 * and the destructor takes an object off the list so that no dangling pointer to it stays behind.
 */
#include "TBWUIDialogApplication.h"

namespace
{
// Never destroyed: an application may unregister during exit.
TBTList<TBWUIDialogApplication*>& Registered()
{
    static TBTList<TBWUIDialogApplication*>& list = *new TBTList<TBWUIDialogApplication*>;
    return list;
}
} // namespace

TBWUIDialogApplication::~TBWUIDialogApplication()
{
    Unregister(this);
}

void TBWUIDialogApplication::Register(TBWUIDialogApplication* application)
{
    TBTList<TBWUIDialogApplication*>& list = Registered();
    // Registering the same pointer again changes nothing.
    for (i32 i = 0; i < list.GetCount(); i++)
        if (list[i] == application)
            return;
    list.Add(application);
}

void TBWUIDialogApplication::Unregister(TBWUIDialogApplication* application)
{
    TBTList<TBWUIDialogApplication*>& list = Registered();
    // Walks backwards because a removal shifts the later entries down.
    for (i32 i = list.GetCount() - 1; i >= 0; i--)
        if (list[i] == application)
            list.Remove(i);
}

TBTList<TBWUIDialogApplication*> const& TBWUIDialogApplication::GetRegistered()
{
    return Registered();
}
