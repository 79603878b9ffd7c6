// A named view of the repository: a root directory document from which paths are resolved.
// The repository holds the current iteration of every document of the workspace.
#pragma once

#include "TBCMDocument.h"
#include "TBKey.h"
#include "TBString.h"
#include "TBTRelocatable.h"

class TBCMWorkspace
{
public:
    TBString name;
    TBCMDocument root;
    // Non-zero for the shared workspace, which any user may import into.
    i32 shared = 0;
    // The user a non-shared workspace belongs to.
    TBString user;
    // The key of the session that holds the workspace.
    TBKey key;
    TBString description;
    // Zero unless the repository fills them; copied with the workspace.
    u64 value64 = 0;
    i32 value32 = 0;
};
TB_RELOCATABLE(TBCMWorkspace);
