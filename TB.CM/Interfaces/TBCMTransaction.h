// Every change made through the operators until the repository commits it: the new current
// iterations per workspace, the changed iteration graphs (whole graphs) and, when only
// simulating, the new contents kept in memory. Reads through the operators look here first.
#pragma once

#include "TBCMDocument.h"
#include "TBCMIteration.h"
#include "TBCMIterationGraph.h"
#include "TBCryptoSHA256.h"
#include "TBObjectCounterHandler.h"
#include "TBStreamBufferMemory.h"
#include "TBString.h"
#include "TBTDictionary.h"

// A copy shares the counted streams of contents, which readers rewind: never write into one of
// them, and never hand one transaction to two threads.
class TBCMTransaction
{
public:
    static constexpr i32 kModeNormal = 0;
    // Contents are digested but not stored; committing the transaction does nothing.
    static constexpr i32 kModeSimulation = 1;

    explicit TBCMTransaction(i32 mode = kModeNormal) : mode(mode) {}

    bool IsSimulation() const { return mode == kModeSimulation; }

    // Workspace name -> document -> its new current iteration (null for a document created
    // without content yet).
    TBTDictionary<TBString, TBTDictionary<TBCMDocument, TBCMIteration>> changes;
    TBTDictionary<TBCMDocument, TBCMIterationGraph> graphs;
    TBTDictionary<TBCryptoSHA256, TBObjectCounterHandler<TBStreamBufferMemory>> contents;
    i32 mode;
};
