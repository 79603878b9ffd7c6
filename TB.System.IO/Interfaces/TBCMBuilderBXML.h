// XML text to binary XML version 1.
#pragma once

#include "TBCMBuilder.h"

class TBCMBuilderBXML : public TBCMBuilder
{
    TB_CLASS(TBCMBuilderBXML, TBCMBuilder)
public:
    [[nodiscard]] u32 Build(TBStream& source, TBStream& target) override;
};
