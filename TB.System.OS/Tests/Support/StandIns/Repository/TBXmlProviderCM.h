// Stand-in for the content repository's XML provider in the foundation's test programs: "tbcm://"
// documents go to it, and it fails as a program without a repository connection would.
#pragma once

#include "TBXmlProvider.h"

class TBXmlProviderCM : public TBXmlProvider
{
    TB_CLASS(TBXmlProviderCM, TBXmlProvider)
public:
    // "Load.NoRepository" (url).
    [[nodiscard]] u32 Load(TBString const& url, TBXmlDom& root, bool version2, int flag) override;
    // "LoadSAX.NoRepository" (url).
    [[nodiscard]] u32 LoadSAX(TBString const& url, R<TBObject> const& user,
                              TBXmlParser::StartElementCallback onStart,
                              TBXmlParser::AttributeCallback onAttribute, TBXmlParser::TextCallback onText,
                              TBXmlParser::EndElementCallback onEnd, bool version2) override;
};
