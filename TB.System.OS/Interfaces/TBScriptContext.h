// The named objects that scripts of one context see.
#pragma once

#include "TBObject.h"
#include "TBString.h"
#include "TBTDictionary.h"

// Engines derive their contexts from it. The objects are observed, not owned.
class TBScriptContext : public TBObject
{
    TB_CLASS(TBScriptContext, TBObject)
public:
    typedef TBTDictionary<TBString, R<TBObject>> Variables;

    TBTDictionary<TBString, R<TBObject>>& GetVariables() { return m_variables; }
    // Replaces the named objects by a copy of the given ones.
    void SetVariables(TBTDictionary<TBString, R<TBObject>> const& variables) { m_variables = variables; }

private:
    Variables m_variables;
};
