// A source of XML documents for a URL scheme, chosen by class name (the repository's provider
// serves "tbcm://"). LoadURL is the entry point for every XML document read by URL.
#pragma once

#include "TBObject.h"
#include "TBString.h"
#include "TBTHashtable.h"
#include "TBTypes.h"
#include "TBXmlParser.h"

class TBStreamAccessListener;
class TBXmlDom;

class TBXmlProvider : public TBObject
{
    TB_CLASS(TBXmlProvider, TBObject)
public:
    // Loads the document at url into root; version2 and flag are the provider's own.
    [[nodiscard]] virtual u32 Load(TBString const& url, TBXmlDom& root, bool version2, int flag) = 0;
    // Reports the document at url through the SAX callbacks of TBXmlParser::ParseSAX.
    [[nodiscard]] virtual u32 LoadSAX(TBString const& url, R<TBObject> const& user,
                                      TBXmlParser::StartElementCallback onStart,
                                      TBXmlParser::AttributeCallback onAttribute,
                                      TBXmlParser::TextCallback onText, TBXmlParser::EndElementCallback onEnd,
                                      bool version2) = 0;

    // "tbcm://" URLs go to the provider "TBXmlProviderCM" when the program has one; every
    // other URL is opened through URL access and parsed as XML text.
    [[nodiscard]] static u32 LoadURL(TBString const& url, TBXmlDom& root, bool version2);

    // Told by providers about each document they load; empty unless a program adds to it.
    static TBTHashtable<R<TBStreamAccessListener>>& GetListeners();
};
