// Told about URL access: each successful or failed open and each folder listing.
#pragma once

#include "TBObject.h"
#include "TBString.h"
#include "TBTList.h"
#include "TBTypes.h"

class TBError;
class TBStream;

class TBStreamAccessListener : public TBObject
{
    TB_CLASS(TBStreamAccessListener, TBObject)
public:
    virtual void OnOpenRead(TBString const& url, TBObjectDeleteHandler<TBStream>& stream, u32* flag) = 0;
    virtual void OnOpenReadFailed(TBError const& error) = 0;
    virtual void OnGetFolders(TBString const& url, TBTList<TBString> const& list) = 0;
};
