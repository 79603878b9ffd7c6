// Must compile under clang's -Wthread-safety -Werror: strings and references are used before and
// after the unlock scope, and inside it only plain data.
#include "TBError.h"
#include "TBGlobalUnlock.h"
#include "TBObject.h"
#include "TBString.h"

#include <unistd.h>

int ReadsAroundTheScope(TBString const& name, R<TBObject> const& object)
{
    char path[256];
    name.ToBytes(path, int(sizeof path), TBString::kEncodingUTF8);
    bool alive = !!object;
    int result;
    {
        TBGlobalUnlock unlock;
        result = access(path, F_OK);
    }
    if (result != 0 || !alive || !object)
        TBError::Set(__FILE__, __LINE__, "Use");
    return result;
}
