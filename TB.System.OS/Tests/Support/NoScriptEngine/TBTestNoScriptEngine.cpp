// The script engine table of the test programs: empty, as in the program. A test program that
// brings an engine of its own defines the table itself instead.
#include "TBClassRegistries.h"

TBScriptEngineRegistry::Entry const TBScriptEngineClasses[] = {{nullptr, nullptr}};
