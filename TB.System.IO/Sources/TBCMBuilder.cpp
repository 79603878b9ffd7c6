/*
 * Creates builders by class name from the program's class modules, and gives them a shared step
 * that turns XML text into binary XML.
 */
#include "TBCMBuilder.h"

#include "TBClassRegistries.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

TBCMBuilder* TBCMBuilder::Create(TBString const& className)
{
    return TBCMBuilderRegistry::Create(TBClassModules, &TBClassModule::builders, className);
}

u32 TBCMBuilder::_BuildBinaryXml(TBStream& source, TBStream& target, unsigned int flags)
{
    TBXmlDom root;
    if (TBXmlParser::Parse(source, root) != 0)
        return 1;
    return TBXmlParser::StreamBin(root, target, flags);
}
