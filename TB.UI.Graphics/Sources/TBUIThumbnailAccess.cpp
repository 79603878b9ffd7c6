/*
 * Maps URL prefixes to the objects that make thumbnails for them. The table is shared by the whole
 * process and filled from the class registry on the first lookup; Find then picks an access and
 * splits the URL for it.
 */
#include "TBUIThumbnailAccess.h"

#include "TBClassRegistries.h"
#include "TBError.h"

TBUIThumbnailAccess::TBUIThumbnailAccess()
{
}

TBUIThumbnailAccess::~TBUIThumbnailAccess()
{
}

TBUIThumbnailAccess* TBUIThumbnailAccess::Create(TBString const& name)
{
    return TBUIThumbnailAccessRegistry::Create(TBClassModules, &TBClassModule::thumbnailAccesses, name);
}

TBTDictionary<TBString, R<TBUIThumbnailAccess>>& TBUIThumbnailAccess::GetAccesses()
{
    // Never destroyed: the loader's worker may look up accesses while the process ends.
    static auto& accesses = *new TBTDictionary<TBString, R<TBUIThumbnailAccess>>();
    static bool filled = false;
    if (!filled)
    {
        // Set before the filling starts, so a nested call gets the table as far as it is filled
        // instead of starting over.
        filled = true;
        TBTList<TBString> names;
        (void)TBUIThumbnailAccessRegistry::GetNames(TBClassModules, &TBClassModule::thumbnailAccesses, names);
        for (int i = 0; i < names.GetCount(); i++)
        {
            TBUIThumbnailAccess* access = Create(names[i]);
            if (!access)
                continue;
            TBTList<TBString> protocols;
            if (access->GetProtocols(protocols))
            {
                // An access that cannot name its protocols serves none.
                TBError::GetCurrent().GetErrors().RemoveAll();
                // Deleted by hand, as no table entry refers to it yet.
                delete access;
                continue;
            }
            // Kept for the process's life, like the registry itself.
            for (int p = 0; p < protocols.GetCount(); p++)
                accesses.Set(protocols[p], R<TBUIThumbnailAccess>(access));
        }
    }
    return accesses;
}

void TBUIThumbnailAccess::Find(TBString const& url, R<TBUIThumbnailAccess>& access, TBString& protocol,
                               TBString& path)
{
    // All three outputs are cleared first: a null access is the only sign of no match, since Find
    // sets no error itself.
    access = nullptr;
    protocol = TBString();
    path = TBString();
    TBTDictionary<TBString, R<TBUIThumbnailAccess>>& accesses = GetAccesses();
    for (int i = 0; i < accesses.GetCount(); i++)
    {
        TBString const& prefix = accesses.GetKey(i);
        // The first matching entry in table order wins, not the longest prefix. Entries whose
        // object is gone are passed over.
        if (!url.StartsWith(prefix) || !accesses.GetValue(i))
            continue;
        access = accesses.GetValue(i);
        protocol = prefix;
        path = url.Mid(prefix.GetLength(), url.GetLength() - prefix.GetLength());
        return;
    }
}
