/*
 * Turns XML text into version 1 binary XML by passing flags 0.
 */
#include "TBCMBuilderBXML.h"

u32 TBCMBuilderBXML::Build(TBStream& source, TBStream& target)
{
    return _BuildBinaryXml(source, target, 0);
}
