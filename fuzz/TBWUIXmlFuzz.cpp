// Layout files from arbitrary bytes (layouts are outside input in a bundle): built into a root
// container, then laid out and measured. No stream factory is registered, so style sheets never
// reach the file system.
#include "TBClassRegistries.h"
#include "TBError.h"
#include "TBGlobalLock.h"
#include "TBPlatform.h"
#include "TBScript.h"
#include "TBStreamBufferConst.h"
#include "TBWUIContainer.h"
#include "TBWUILayoutBreadCrumbs.h"
#include "TBWUILayoutGrid.h"
#include "TBWUILayoutStaticGrid.h"
#include "TBWUILayoutTable.h"
#include "TBWUIXml.h"
#include "TBXmlDom.h"

#include <cstdint>
#include <cstdlib>

namespace
{
// Visible (the base widgets count as hidden), with a minimum size from "minw" and "minh".
class FuzzWidget : public TBWUIWidget
{
    TB_CLASS(FuzzWidget, TBWUIWidget)
public:
    using TBWUIWidget::TBWUIWidget;
    bool IsVisible() override { return true; }
    TBVector2 GetMinSize() override { return m_minSize; }
    u32 Init(TBXmlDom const& element) override
    {
        m_minSize =
            TBVector2(element.attributes.Get(u"minw").ToFloat(), element.attributes.Get(u"minh").ToFloat());
        return TBWUIWidget::Init(element);
    }

private:
    TBVector2 m_minSize;
};

class FuzzContainer : public TBWUIContainer
{
    TB_CLASS(FuzzContainer, TBWUIContainer)
public:
    using TBWUIContainer::TBWUIContainer;
    bool IsVisible() override { return true; }
};
} // namespace

TBWUIWidgetRegistry::Entry const TBWUIWidgetClasses[] = {
    {u"W", TBWUIWidgetRegistry::New<FuzzWidget>},
    {u"C", TBWUIWidgetRegistry::New<FuzzContainer>},
    {u"TBWUIXmlWidget", TBWUIWidgetRegistry::New<FuzzWidget>},
    {nullptr, nullptr},
};
TBWUILayoutRegistry::Entry const TBWUILayoutClasses[] = {
    {u"TBWUILayoutGrid", TBWUILayoutRegistry::New<TBWUILayoutGrid>},
    {u"TBWUILayoutTable", TBWUILayoutRegistry::New<TBWUILayoutTable>},
    {u"TBWUILayoutStaticGrid", TBWUILayoutRegistry::New<TBWUILayoutStaticGrid>},
    {u"TBWUILayoutBreadCrumbs", TBWUILayoutRegistry::New<TBWUILayoutBreadCrumbs>},
    {nullptr, nullptr},
};
TBStreamFactoryRegistry::Entry const TBStreamFactoryClasses[] = {{nullptr, nullptr}};
TBCMBuilderRegistry::Entry const TBCMBuilderClasses[] = {{nullptr, nullptr}};
TBXmlProviderRegistry::Entry const TBXmlProviderClasses[] = {{nullptr, nullptr}};
TBUIImageFilterRegistry::Entry const TBUIImageFilterClasses[] = {{nullptr, nullptr}};
TBUIImageFormatRegistry::Entry const TBUIImageFormatClasses[] = {{nullptr, nullptr}};
TBUIThumbnailAccessRegistry::Entry const TBUIThumbnailAccessClasses[] = {{nullptr, nullptr}};
TBUIThumbnailFactoryRegistry::Entry const TBUIThumbnailFactoryClasses[] = {{nullptr, nullptr}};
TBUICommandRegistry::Entry const TBUICommandClasses[] = {{nullptr, nullptr}};
TBProvisionRegistry::Entry const TBProvisionClasses[] = {{nullptr, nullptr}};
TBScriptEngineRegistry::Entry const TBScriptEngineClasses[] = {{nullptr, nullptr}};
TBChangeLogItemRegistry::Entry const TBChangeLogItemClasses[] = {{nullptr, nullptr}};

u32 TBMainRegisterScriptClasses(TBScript::ClassRegistry&)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    static bool started = TBPlat::Init(TBPlat::Backend::Headless) == 0;
    if (!started)
        abort();
    if (size > 1 << 16)
        return 0;

    TBObjectDeleteHandler<FuzzContainer> root(new FuzzContainer(u"root", R<TBWUIContainer>()));
    root->SetRect(TBRect(0.0f, 0.0f, 640.0f, 480.0f));
    TBWUIXml xml;
    TBStreamBufferConst input(data, u32(size));
    if (xml.Parse(R<TBWUIContainer>(root), input) != 0 && TBError::GetCurrent().GetErrors().GetCount() == 0)
        abort(); // a failure always says why
    root->UpdateLayout();
    (void)root->GetMinSize();
    (void)root->GetMinSize(300.0f);
    root.Delete();
    TBEventSource::ProcessPosted();
    TBError::GetCurrent().GetErrors().RemoveAll();
    return 0;
}
