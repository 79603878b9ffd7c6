// Layout files from arbitrary bytes (layouts are outside input in a bundle): built into a root
// container, then laid out and measured. No stream factory is registered, so style sheets never
// reach the file system.
#include "TBError.h"
#include "TBGlobalLock.h"
#include "TBPlatform.h"
#include "TBScript.h"
#include "TBStreamBufferConst.h"
#include "TBUIWindowsClasses.h"
#include "TBWUITestRegistries.h"
#include "TBWUIXml.h"

#include <cstdint>
#include <cstdlib>

// The toolkit's windows and layouts and its test widgets; no stream factory.
TBClassModule const* const TBClassModules[] = {&TBUIWindowsClasses, &TBWUITestClasses, nullptr};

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
    // Unknown elements become test widgets, so that their children and callbacks are built too.
    // No windows: each would read the user's settings under a name from the input.
    static bool registered = []
    {
        auto& widgets = TBWUIWidgetRegistry::GetRegistry(TBClassModules, &TBClassModule::widgets);
        widgets.Set(u"TBWUIXmlWidget", TBWUIWidgetRegistry::New<TBWUITestWidget>);
        widgets.Remove(u"TBWUIPopup");
        widgets.Remove(u"TBWUIFloatingWindow");
        return true;
    }();
    (void)registered;
    if (size > 1 << 16)
        return 0;

    TBObjectDeleteHandler<TBWUITestContainer> root(new TBWUITestContainer(u"root", R<TBWUIContainer>()));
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
