// Iteration graphs from arbitrary XML: whatever reads, relations and common ancestors over
// pairs of its nodes must end (cycles included) and a failure must leave a record.
#include "TBCMIterationGraph.h"
#include "TBError.h"
#include "TBFoundationClasses.h"
#include "TBGlobalLock.h"
#include "TBStreamBufferConst.h"
#include "TBStreamBufferMemory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// URL access to resources and files, no other class.
TBClassModule const* const TBClassModules[] = {&TBFoundationClasses, nullptr};

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    if (size > 64 * 1024)
        return 0;
    TBError::GetCurrent().GetErrors().RemoveAll();
    TBStreamBufferConst input(data, unsigned(size));
    TBCMIterationGraph graph;
    if (graph.FromXml(input) != 0 && TBError::GetCurrent().GetErrors().GetCount() == 0)
        abort();
    TBTDictionary<TBCMIteration, TBCMIterationGraph::Node> const& nodes = graph.GetNodes();
    i32 const n = nodes.GetCount() < 16 ? nodes.GetCount() : 16;
    for (i32 a = 0; a < n; a++)
        for (i32 b = 0; b < n; b++)
        {
            int relation = -1;
            if (graph.GetRelation(nodes.GetKey(a), nodes.GetKey(b), relation) != 0 || relation < 0 ||
                relation > 2)
                abort();
            TBCMIteration common;
            if (graph.GetPreviousCommon(nodes.GetKey(a), nodes.GetKey(b), common) != 0 &&
                TBError::GetCurrent().GetErrors().GetCount() == 0)
                abort();
        }
    TBStreamBufferMemory out;
    if (graph.ToXml(out) != 0)
        abort();
    return 0;
}
