// The class tables of a fuzz program that builds painted widget trees: the basic tables, the
// toolkit's real layouts, and a widget table that the program lists with TB_FUZZ_WIDGETS (rows
// of {name, creator}) before it includes this header.
#pragma once

#define TB_FUZZ_WIDGET_TABLES
#include "TBFuzzBasicRegistries.h"
#include "TBUIPContainer.h"
#include "TBWUILayoutBreadCrumbs.h"
#include "TBWUILayoutGrid.h"
#include "TBWUILayoutStaticGrid.h"
#include "TBWUILayoutTable.h"
#include "TBWUIXmlWidget.h"

TBWUILayoutRegistry::Entry const TBWUILayoutClasses[] = {
    {u"TBWUILayoutGrid", TBWUILayoutRegistry::New<TBWUILayoutGrid>},
    {u"TBWUILayoutTable", TBWUILayoutRegistry::New<TBWUILayoutTable>},
    {u"TBWUILayoutStaticGrid", TBWUILayoutRegistry::New<TBWUILayoutStaticGrid>},
    {u"TBWUILayoutBreadCrumbs", TBWUILayoutRegistry::New<TBWUILayoutBreadCrumbs>},
    {nullptr, nullptr},
};
TBWUIWidgetRegistry::Entry const TBWUIWidgetClasses[] = {
    {u"TBUIPContainer", TBWUIWidgetRegistry::New<TBUIPContainer>},
    {u"TBWUIXmlWidget", TBWUIWidgetRegistry::New<TBWUIXmlWidget>},
    TB_FUZZ_WIDGETS{nullptr, nullptr},
};
TBChangeLogItemRegistry::Entry const TBChangeLogItemClasses[] = {{nullptr, nullptr}};

u32 TBMainRegisterScriptClasses(TBScript::ClassRegistry&)
{
    return 0;
}
