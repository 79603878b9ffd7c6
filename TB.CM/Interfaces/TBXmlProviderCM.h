// The XML provider of "tbcm://" documents: they are read from their derived binary form
// (TBCMDerivedData). Loads are not told to the providers' listeners: this system has none.
#pragma once

#include "TBXmlProvider.h"

class TBXmlProviderCM : public TBXmlProvider
{
    TB_CLASS(TBXmlProviderCM, TBXmlProvider)
public:
    // flag is not used.
    [[nodiscard]] u32 Load(TBString const& url, TBXmlDom& root, bool version2, int flag) override;
    [[nodiscard]] u32 LoadSAX(TBString const& url, R<TBObject> const& user,
                              TBXmlParser::StartElementCallback onStart,
                              TBXmlParser::AttributeCallback onAttribute, TBXmlParser::TextCallback onText,
                              TBXmlParser::EndElementCallback onEnd, bool version2) override;
};
