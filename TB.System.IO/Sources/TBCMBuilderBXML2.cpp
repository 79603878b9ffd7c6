#include "TBCMBuilderBXML2.h"

namespace
{
// The flags this system writes into version 2 files: the lines follow.
constexpr unsigned int kLineFlags = 1;
} // namespace

u32 TBCMBuilderBXML2::Build(TBStream& source, TBStream& target)
{
    return _BuildBinaryXml(source, target, kLineFlags);
}
