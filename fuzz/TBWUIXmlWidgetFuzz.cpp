// XML widget definitions from arbitrary bytes, through registration and Init: each input is the
// definition of a new type in a "session://" folder that a painted container names as its
// component folder. Init either builds or fails with a record (no script engine is registered,
// so a definition that parses fails with the engine registry's error); a second widget of the
// type takes the definition from the cache; the tree then lays out and is deleted.
#include "TBError.h"
#include "TBGlobalLock.h"
#include "TBSessionStreams.h"
#include "TBStreamBufferConst.h"
#include "TBUIPContainer.h"
#include "TBXmlDom.h"

#include <cstdint>
#include <cstdlib>

namespace
{
// A painted container that counts as visible, so the layout pass reaches the built tree.
class FuzzPanel : public TBUIPContainer
{
    TB_CLASS(FuzzPanel, TBUIPContainer)
public:
    using TBUIPContainer::TBUIPContainer;
};
} // namespace

#include "TBFuzzWidgetRegistries.h"
namespace
{
TBWUIWidgetRegistry::Entry const kPanels[] = {{u"FuzzPanel", TBWUIWidgetRegistry::New<FuzzPanel>},
                                              {nullptr, nullptr}};
TBClassModule const kPanelModule = TBClassModule().Widgets(kPanels);
} // namespace
TBClassModule const* const TBClassModules[] = {&TBUIPaintedClasses,  &kPanelModule,
                                               &TBFuzzLayoutClasses, &TBUIGraphicsClasses,
                                               &TBFoundationClasses, nullptr};

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    static u32 counter = 0;
    if (size > 1 << 16)
        return 0;
    // Types are registered once per process: every input is a type of its own. A definition
    // may name earlier ones ("F1", "F2" ...) or its own.
    counter++;
    TBString const type = u"F" + TBString::FromInt(int(counter));
    TBStreamBufferConst input(data, u32(size));
    if (TBSessionStreams::Write(u"fuzz/" + type + u".xml", input) != 0)
        abort();

    TBObjectDeleteHandler<TBUIPContainer> parent(new FuzzPanel(u"parent", R<TBWUIContainer>()));
    parent->GetComponentPaths().Add(u"session://fuzz");
    TBXmlDom element;
    element.name = type;
    element.attributes.Set(u"default-button", u"true");
    for (int i = 0; i < 2; i++)
    {
        TBError::GetCurrent().GetErrors().RemoveAll();
        TBWUIWidget* widget = TBWUIWidget::Create(u"TBWUIXmlWidget", u"w", R<TBWUIContainer>(parent.Get()));
        if (!widget)
            abort();
        if (widget->Init(element) != 0 && TBError::GetCurrent().GetErrors().GetCount() == 0)
            abort();
        if (!widget->GetType()->IsKindOf(TBWUIXmlWidget::GetClassType()) ||
            widget->GetType()->GetName() != type)
            abort();
    }
    parent->SetRect(TBRect(0.0f, 0.0f, 300.0f, 200.0f));
    parent->UpdateLayout();
    (void)parent->GetMinSize();
    TBError::GetCurrent().GetErrors().RemoveAll();
    (void)TBSessionStreams::Delete(u"fuzz/" + type + u".xml");
    return 0;
}
