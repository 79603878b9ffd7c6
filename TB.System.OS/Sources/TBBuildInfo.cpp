#include "TBBuildInfo.h"
#include "TBError.h"
#include "TBStreamBufferConst.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

#include <cstring>

TBString TBBuildInfo::GetValue(TBString const& name)
{
    TBXmlDom root;
    TBStreamBufferConst text(Text, u32(strlen(Text)));
    // The text is generated with the program: a failure here is a broken build.
    TBError::ReentryProtection quiet;
    if (TBXmlParser::Parse(text, root))
        return TBString();
    return root.GetChildValue(name);
}
