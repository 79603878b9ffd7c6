// An application that opens the documents and URLs the desktop hands to the program. Windows pass
// each request to every registered one; none is registered unless the program does it.
#pragma once

#include "TBFilePath.h"
#include "TBString.h"
#include "TBTList.h"

class TBWUIDialogApplication
{
public:
    virtual ~TBWUIDialogApplication();

    virtual void OpenDocument(TBFilePath const& path) = 0;
    virtual void OpenURL(TBString const& url) = 0;

    // Main thread. Registering twice keeps one entry; a deleted application unregisters itself.
    static void Register(TBWUIDialogApplication* application);
    static void Unregister(TBWUIDialogApplication* application);
    // Oldest first.
    static TBTList<TBWUIDialogApplication*> const& GetRegistered();
};
