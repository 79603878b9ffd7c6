/*
 * Refuses both ways of reading a document: Load and LoadSAX record an error with the url and
 * return 1, leaving the DOM untouched and the callbacks uncalled.
 */
#include "TBXmlProviderCM.h"

#include "TBError.h"

u32 TBXmlProviderCM::Load(TBString const& url, TBXmlDom&, bool, int)
{
    TBError::Set(__FILE__, __LINE__, "Load.NoRepository") << url;
    return 1;
}

u32 TBXmlProviderCM::LoadSAX(TBString const& url, R<TBObject> const&, TBXmlParser::StartElementCallback,
                             TBXmlParser::AttributeCallback, TBXmlParser::TextCallback,
                             TBXmlParser::EndElementCallback, bool)
{
    TBError::Set(__FILE__, __LINE__, "LoadSAX.NoRepository") << url;
    return 1;
}
