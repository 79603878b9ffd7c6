/*
 * Loads XML by URL, as a tree or through parser callbacks, by handing both requests to the shared
 * TBCMDerivedData object and returning its result unchanged.
 */
#include "TBXmlProviderCM.h"

#include "TBCMDerivedData.h"

// The unnamed last parameter is ignored: no value of it changes the load.
u32 TBXmlProviderCM::Load(TBString const& url, TBXmlDom& root, bool version2, int)
{
    return TBCMDerivedData::Get().LoadXml(url, root, version2, nullptr);
}

u32 TBXmlProviderCM::LoadSAX(TBString const& url, R<TBObject> const& user,
                             TBXmlParser::StartElementCallback onStart,
                             TBXmlParser::AttributeCallback onAttribute, TBXmlParser::TextCallback onText,
                             TBXmlParser::EndElementCallback onEnd, bool version2)
{
    return TBCMDerivedData::Get().ParseXmlSAX(url, user, onStart, onAttribute, onText, onEnd, version2);
}
