/*
 * Classifies code points for splitting text into grapheme clusters, using utf8proc's boundary
 * classes. Three predicates judge one code point by its class alone; Breaks judges a neighbouring
 * pair and depends on the state left by the pairs before it.
 */
#include "TBTextCluster.h"

#include <utf8proc.h>

bool TBTextCluster::Resumes(u32 codePoint)
{
    int const type = utf8proc_get_property(utf8proc_int32_t(codePoint))->boundclass;
    return type != UTF8PROC_BOUNDCLASS_REGIONAL_INDICATOR && type != UTF8PROC_BOUNDCLASS_EXTEND &&
           type != UTF8PROC_BOUNDCLASS_ZWJ;
}

bool TBTextCluster::Extends(u32 codePoint)
{
    int const type = utf8proc_get_property(utf8proc_int32_t(codePoint))->boundclass;
    return type == UTF8PROC_BOUNDCLASS_EXTEND || type == UTF8PROC_BOUNDCLASS_ZWJ ||
           type == UTF8PROC_BOUNDCLASS_SPACINGMARK;
}

bool TBTextCluster::Controls(u32 codePoint)
{
    int const type = utf8proc_get_property(utf8proc_int32_t(codePoint))->boundclass;
    return type == UTF8PROC_BOUNDCLASS_CR || type == UTF8PROC_BOUNDCLASS_LF ||
           type == UTF8PROC_BOUNDCLASS_CONTROL;
}

bool TBTextCluster::Breaks(u32 before, u32 after, i32& state)
{
    // The library rewrites the state, so pass the same variable for successive pairs and start a
    // text at 0.
    utf8proc_int32_t s = state;
    bool const breaks =
        utf8proc_grapheme_break_stateful(utf8proc_int32_t(before), utf8proc_int32_t(after), &s) != 0;
    state = i32(s);
    return breaks;
}
