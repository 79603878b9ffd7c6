// Must not compile under clang's -Wthread-safety -Werror: each case (TB_MISUSE 1 to 3) touches a
// string, a reference or the error list inside a TBGlobalUnlock scope.
#include "TBError.h"
#include "TBGlobalUnlock.h"
#include "TBObject.h"
#include "TBString.h"

#if TB_MISUSE == 1
void CopiesAString(TBString const& name)
{
    TBGlobalUnlock unlock;
    TBString copy = name;
}
#elif TB_MISUSE == 2
void ReadsAReference(R<TBObject> const& object)
{
    TBGlobalUnlock unlock;
    (void)!object;
}
#elif TB_MISUSE == 3
void RaisesAnError()
{
    TBGlobalUnlock unlock;
    TBError::Set(__FILE__, __LINE__, "Misuse");
}
#endif
