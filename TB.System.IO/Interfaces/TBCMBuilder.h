// Turns a source stream into derived bytes of another form (the repository stores documents
// it derives this way). Builders are chosen by class name through the builder registry.
#pragma once

#include "TBObject.h"
#include "TBString.h"
#include "TBTypes.h"

class TBStream;

class TBCMBuilder : public TBObject
{
    TB_CLASS(TBCMBuilder, TBObject)
public:
    // Reads source from its position to its end and writes the derived form into target.
    [[nodiscard]] virtual u32 Build(TBStream& source, TBStream& target) = 0;

    // A new builder of the named class, owned by the caller; null for an unknown name.
    static TBCMBuilder* Create(TBString const& className);

protected:
    // XML text from source, written into target as binary XML with these flags.
    [[nodiscard]] static u32 _BuildBinaryXml(TBStream& source, TBStream& target, unsigned int flags);
};
