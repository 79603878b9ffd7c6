/*
 * Notes each requested sound name before trying to open it as a resource, so the log also holds
 * names for which Play answered 1.
 */
#include "TBWUISound.h"
#include "TBStreamBufferRsc.h"

namespace
{
// Never destroyed: a control may click during exit.
TBTList<TBString>& Log()
{
    static TBTList<TBString>& log = *new TBTList<TBString>;
    return log;
}
} // namespace

u32 TBWUISound::Play(TBString const& name)
{
    Log().Add(name);
    TBStreamBufferRsc resource;
    return resource.Open(name) != 0 ? 1 : 0;
}

TBTList<TBString> const& TBWUISound::GetLogForTesting()
{
    return Log();
}

void TBWUISound::ClearLogForTesting()
{
    Log().RemoveAll();
}
