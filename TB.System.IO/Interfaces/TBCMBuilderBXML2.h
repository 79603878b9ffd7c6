// XML text to binary XML version 2, which keeps each element's line.
#pragma once

#include "TBCMBuilder.h"

class TBCMBuilderBXML2 : public TBCMBuilder
{
    TB_CLASS(TBCMBuilderBXML2, TBCMBuilder)
public:
    [[nodiscard]] u32 Build(TBStream& source, TBStream& target) override;
};
