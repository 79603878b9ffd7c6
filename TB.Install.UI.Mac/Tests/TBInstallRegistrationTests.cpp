// The installer program's class modules, which these tests link as the program does: every
// registry names the classes of the modules the program links, in the system's order; every
// widget, layout and command class that a layout or a command may name is made by its name; the
// keys reach the commands once the program's start connected them; thumbnails of the four
// protocols are found through the tables and made through the loader.
#include "TBCMBuilder.h"
#include "TBClassRegistries.h"
#include "TBInstallRegistration.h"
#include "TBPlatform.h"
#include "TBStreamTestSupport.h"
#include "TBTestClassNames.h"
#include "TBTestEnvironment.h"
#include "TBTestString.h"
#include "TBTestWaitUntil.h"
#include "TBUIImage.h"
#include "TBUIImageCache.h"
#include "TBUIImageData.h"
#include "TBUIImageFilter.h"
#include "TBUIThumbnailAccess.h"
#include "TBUIThumbnailAccessBasics.h"
#include "TBUIThumbnailFactory.h"
#include "TBUIThumbnailLoader.h"
#include "TBStreamFactory.h"
#include "TBUICommand.h"
#include "TBWUIKeyboard.h"
#include "TBWUILayout.h"
#include "TBWUIWidget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
class Listener : public TBObject
{
    TB_CLASS(Listener, TBObject)
public:
    void On(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { calls++; }
    int calls = 0;
};

std::string SourceFile(std::string const& name)
{
    char const* root = getenv("TB_SOURCE_DIR");
    return std::string(root ? root : TB_SOURCE_DIR) + "/" + name;
}

std::u16string NameOf(TBObject* object)
{
    return object ? std::u16string(object->GetType()->GetNameChars()) : std::u16string(u"(none)");
}

std::vector<std::string> gReported;
void Record(TBError const& error)
{
    gReported.push_back(error.GetErrors().GetCount() ? std::string(error.GetErrors()[0].id) : "");
}
std::vector<std::u16string> Strings(TBTList<TBString> const& list)
{
    std::vector<std::u16string> out;
    for (i32 i = 0; i < list.GetCount(); i++)
        out.push_back(TBTestUTF16(list[i]));
    return out;
}

// The names a registry of the program lists, in its order.
template <class Registry> std::vector<std::u16string> NamesOf(typename Registry::Table TBClassModule::*table)
{
    TBTList<TBString> names;
    EXPECT_EQ(Registry::GetNames(TBClassModules, table, names), 0u);
    return Strings(names);
}

// Whether every name of a registry whose creators take nothing makes an object of that class.
template <class Registry> void ExpectEachNameMakesItsClass(typename Registry::Table TBClassModule::*table)
{
    for (std::u16string const& name : NamesOf<Registry>(table))
    {
        TBObjectDeleteHandler<TBObject> made(Registry::Create(TBClassModules, table, TBString(name.c_str())));
        EXPECT_TRUE(NameOf(made.Get()) == name) << TBTestUTF8(TBString(name.c_str()));
    }
}
} // namespace

// Each registry of the program lists the system's classes of that base in the system's order, less
// the repository client's, which the program does not link: the stream factory and the XML
// provider of "tbcm://" URLs.
TEST(TBInstallRegistration, EachRegistryListsTheSystemsClassesOfTheLinkedModulesInOrder)
{
    std::vector<std::u16string> const repository = {u"TBStreamFactoryCM", u"TBXmlProviderCM"};
    std::vector<std::u16string> widgets(std::begin(TBTestWidgetClassNames), std::end(TBTestWidgetClassNames));
    std::vector<std::u16string> layouts(std::begin(TBTestLayoutClassNames), std::end(TBTestLayoutClassNames));
    std::vector<std::u16string> commands(std::begin(TBTestCommandClassNames),
                                         std::end(TBTestCommandClassNames));
    struct Case
    {
        char const* registry;
        std::vector<std::u16string> system; // the system's classes of the base, in order
        std::vector<std::u16string> names;  // what the program's registry lists
    };
    Case const cases[] = {
        {"builders",
         {u"TBCMBuilderBXML", u"TBCMBuilderBXML2"},
         NamesOf<TBCMBuilderRegistry>(&TBClassModule::builders)},
        {"provisions", {}, NamesOf<TBProvisionRegistry>(&TBClassModule::provisions)},
        {"stream factories",
         {u"TBStreamFactoryCM", u"TBStreamFactoryBasics"},
         NamesOf<TBStreamFactoryRegistry>(&TBClassModule::streamFactories)},
        {"XML providers", {u"TBXmlProviderCM"}, NamesOf<TBXmlProviderRegistry>(&TBClassModule::xmlProviders)},
        {"script engines", {}, NamesOf<TBScriptEngineRegistry>(&TBClassModule::scriptEngines)},
        {"image filters",
         {u"TBUIImageFilterGray", u"TBUIImageFilterMultiply"},
         NamesOf<TBUIImageFilterRegistry>(&TBClassModule::imageFilters)},
        {"image formats", {}, NamesOf<TBUIImageFormatRegistry>(&TBClassModule::imageFormats)},
        {"thumbnail accesses",
         {u"TBUIThumbnailAccessBasics"},
         NamesOf<TBUIThumbnailAccessRegistry>(&TBClassModule::thumbnailAccesses)},
        {"thumbnail factories",
         {u"TBUIThumbnailImages"},
         NamesOf<TBUIThumbnailFactoryRegistry>(&TBClassModule::thumbnailFactories)},
        {"layouts", layouts, NamesOf<TBWUILayoutRegistry>(&TBClassModule::layouts)},
        {"widgets", widgets, NamesOf<TBWUIWidgetRegistry>(&TBClassModule::widgets)},
        {"change-log items", {}, NamesOf<TBChangeLogItemRegistry>(&TBClassModule::changeLogItems)},
        {"commands", commands, NamesOf<TBUICommandRegistry>(&TBClassModule::commands)},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.registry);
        std::vector<std::u16string> expected;
        for (std::u16string const& name : c.system)
            if (std::find(repository.begin(), repository.end(), name) == repository.end())
                expected.push_back(name);
        EXPECT_TRUE(c.names == expected) << c.names.size() << " names, " << expected.size() << " expected";
    }
    // The public lists answer the same.
    TBTList<TBString> names;
    ASSERT_EQ(TBUICommand::GetNames(names), 0u);
    EXPECT_TRUE(Strings(names) == commands);

    // Each of them makes its own class.
    ExpectEachNameMakesItsClass<TBCMBuilderRegistry>(&TBClassModule::builders);
    ExpectEachNameMakesItsClass<TBStreamFactoryRegistry>(&TBClassModule::streamFactories);
    ExpectEachNameMakesItsClass<TBUIImageFilterRegistry>(&TBClassModule::imageFilters);
    ExpectEachNameMakesItsClass<TBUIThumbnailAccessRegistry>(&TBClassModule::thumbnailAccesses);
    ExpectEachNameMakesItsClass<TBUIThumbnailFactoryRegistry>(&TBClassModule::thumbnailFactories);
    ExpectEachNameMakesItsClass<TBWUILayoutRegistry>(&TBClassModule::layouts);
    ExpectEachNameMakesItsClass<TBUICommandRegistry>(&TBClassModule::commands);
}

// An image URL that names a filter after its path loads through the program's filters: the gray
// picture of a resource is the resource's picture through the Gray filter.
TEST(TBInstallRegistration, ImageUrlsWithAFilterLoadThroughTheProgramsFilters)
{
    TBTestClearErrors();
    TBUIImageCache cache;
    R<TBUIImage> plain;
    R<TBUIImage> grey;
    ASSERT_EQ(cache.GetImage(u"#Icons/ButtonN.png", plain, false, false), 0u) << TBTestErrorId();
    ASSERT_EQ(cache.GetImage(u"#Icons/ButtonN.png#Gray", grey, false, false), 0u) << TBTestErrorId();
    ASSERT_TRUE(!!plain && !!grey);
    TBUIImageData expected;
    ASSERT_EQ(plain->CopyTo(expected), 0u);
    ASSERT_EQ(TBUIImageCache::FilterImage(u"Gray", expected), 0u);
    TBUIImageData const& filtered = grey->GetData();
    ASSERT_EQ(filtered.GetWidth(), expected.GetWidth());
    ASSERT_EQ(filtered.GetHeight(), expected.GetHeight());
    int const count = expected.GetWidth() * expected.GetHeight();
    ASSERT_GT(count, 0);
    int differing = 0;
    int unchanged = 0;
    for (int i = 0; i < count; i++)
    {
        differing += filtered.GetPixels()[i].GetValue() != expected.GetPixels()[i].GetValue();
        unchanged += filtered.GetPixels()[i].GetValue() == plain->GetData().GetPixels()[i].GetValue();
    }
    EXPECT_EQ(differing, 0);
    EXPECT_LT(unchanged, count); // the filter changed the picture
    // A filter that no class answers still fails, with its name.
    R<TBUIImage> none;
    EXPECT_EQ(cache.GetImage(u"#Icons/ButtonN.png#Sepia", none, false, false), 1u);
    EXPECT_EQ(TBTestErrorId(), "FilterImage.UnknownFilter");
    TBTestClearErrors();
}

// Each name makes its own class in the program, and the tables hold exactly these, in this order.
TEST(TBInstallRegistration, EveryWidgetLayoutAndCommandClassIsMadeByItsName)
{
    TBPlat::Shutdown();
    ASSERT_EQ(TBPlat::Init(TBPlat::Backend::Headless), 0u) << TBPlat::LastError();
    TBTestClearErrors();
    int const widgets = int(sizeof TBTestWidgetClassNames / sizeof TBTestWidgetClassNames[0]);
    ASSERT_EQ(widgets, 76);
    ASSERT_EQ(TBWUIWidgetRegistry::GetRegistry(TBClassModules, &TBClassModule::widgets).GetCount(), widgets);
    for (int i = 0; i < widgets; i++)
    {
        SCOPED_TRACE(TBTestUTF8(TBString(TBTestWidgetClassNames[i])));
        EXPECT_TRUE(TBWUIWidgetRegistry::GetRegistry(TBClassModules, &TBClassModule::widgets).GetKey(i) ==
                    TBTestWidgetClassNames[i]);
        TBObjectDeleteHandler<TBWUIWidget> made(
            TBWUIWidget::Create(TBTestWidgetClassNames[i], u"made", R<TBWUIContainer>()));
        ASSERT_TRUE(!!made);
        EXPECT_TRUE(NameOf(made.Get()) == TBTestWidgetClassNames[i])
            << TBTestUTF8(TBString(NameOf(made.Get()).c_str()));
        EXPECT_TRUE(made->GetName() == u"made");
    }
    ASSERT_EQ(TBWUILayoutRegistry::GetRegistry(TBClassModules, &TBClassModule::layouts).GetCount(), 4);
    for (char16_t const* name : TBTestLayoutClassNames)
    {
        TBObjectDeleteHandler<TBWUILayout> made(TBWUILayout::Create(name));
        EXPECT_TRUE(NameOf(made.Get()) == name) << TBTestUTF8(TBString(name));
    }
    TBTList<TBString> names;
    ASSERT_EQ(TBUICommand::GetNames(names), 0u);
    ASSERT_EQ(names.GetCount(), 2);
    for (int i = 0; i < 2; i++)
    {
        EXPECT_TRUE(names[i] == TBTestCommandClassNames[i]);
        TBObjectDeleteHandler<TBUICommand> made(TBUICommand::Create(TBTestCommandClassNames[i]));
        EXPECT_TRUE(NameOf(made.Get()) == TBTestCommandClassNames[i])
            << TBTestUTF8(TBString(TBTestCommandClassNames[i]));
    }
    EXPECT_TRUE(!TBWUIWidget::Create(u"TBUIPNoSuchWidget", u"made", R<TBWUIContainer>()));
    TBPlat::Shutdown();
}

// A key with nothing focused reaches the commands' shortcuts once the program's start connected
// them, and not before: the shortcut starts undo, which fails for want of an undo manager.
TEST(TBInstallRegistration, TheProgramsStartConnectsTheKeysToTheShortcuts)
{
    TBTestTempDir dir;
    std::string const file = dir.File("KeyboardShortcuts.xml");
    std::ofstream(file) << "<Shortcuts><Shortcut Key=\"Ctrl+Z\">TBCmdUndo</Shortcut></Shortcuts>";
    ASSERT_EQ(TBUICommand::_LoadShortcuts(TBString::FromBytes(file.c_str(), TBString::kEncodingUTF8)), 0u);
    TBError::SetReportHandler(&Record);
    TBWUIWidget::SetFocus(R<TBWUIWidget>());
    TBPlat::Event key;
    key.kind = TBPlat::EventKind::KeyDown;
    key.keysym = 'z';
    key.text[0] = 'z';
    key.modifiers = TBPlat::kModCommand;

    TBWUIKeyboard::SetCommandHooks(nullptr, nullptr);
    gReported.clear();
    TBWUIKeyboard::OnKeyboardEvent(R<TBWUIWidget>(), key);
    EXPECT_TRUE(gReported.empty());

    TBInstallConnectCommands();
    TBWUIKeyboard::OnKeyboardEvent(R<TBWUIWidget>(), key);
    EXPECT_EQ(gReported, std::vector<std::string>{"Start.NoUndoRedoManagement"});
    TBError::SetReportHandler(nullptr);
    TBWUIKeyboard::SetCommandHooks(nullptr, nullptr);
    TBTestClearErrors();
}

TEST(TBInstallRegistration, ThumbnailAccessServesItsFourProtocols)
{
    struct Case
    {
        char const* url;
        char const* protocol; // null: no access
        char const* path;
    };
    Case const cases[] = {
        {"http://host/a.png", "http://", "host/a.png"},
        {"https://host/b.png", "https://", "host/b.png"},
        {"file:///tmp/c.png", "file://", "/tmp/c.png"},
        {"#Icons/ButtonN.png", "#", "Icons/ButtonN.png"},
        {"ftp://host/d.png", nullptr, ""},
        {"tbcm://app/e.png", nullptr, ""},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.url);
        R<TBUIThumbnailAccess> access;
        TBString protocol;
        TBString path;
        TBUIThumbnailAccess::Find(TBTestString(c.url), access, protocol, path);
        if (!c.protocol)
        {
            EXPECT_FALSE(!!access);
            continue;
        }
        ASSERT_TRUE(!!access);
        EXPECT_EQ(access->GetType(), TBUIThumbnailAccessBasics::GetClassType());
        EXPECT_EQ(TBTestUTF8(protocol), c.protocol);
        EXPECT_EQ(TBTestUTF8(path), c.path);
    }
    // The one access serves all four.
    EXPECT_EQ(TBUIThumbnailAccess::GetAccesses().GetCount(), 4);
    EXPECT_EQ(TBUIThumbnailFactory::IsSupported(u"PNG"), 1u);
}

TEST(TBInstallRegistration, ThumbnailsAreMadeThroughTheTables)
{
    TBTestTempDir data;
    TBTestEnvironment dataHome("XDG_DATA_HOME", data.Path().c_str());
    TBTestClearErrors();
    TBObjectDeleteHandler<TBUIThumbnailLoader> loader(new TBUIThumbnailLoader());
    TBEventSource requester;
    Listener listener;
    requester.Connect(R<TBObject>(&listener), TBUIThumbnailLoader::GetThumbnailLoadedEvent(), &Listener::On,
                      R<TBObject>());
    TBVector2 const size(192, 108);

    // A local file is made at once.
    TBString const file = TBTestString("file://" + SourceFile("Resources/Icons/ButtonN.png"));
    R<TBUIImage> local;
    int state = -1;
    ASSERT_EQ(loader->GetThumbnail(R<TBObject>(&requester), file, u"PNG", size, local, state), 0u);
    ASSERT_EQ(state, TBUIThumbnailLoader::kStateLoaded) << TBTestErrorId();
    ASSERT_TRUE(!!local);
    EXPECT_EQ(local->GetData().GetWidth(), 192);

    // A resource on the worker, then cached in the application-data folder.
    TBString const resource = u"#Icons/ButtonN.png";
    R<TBUIImage> image;
    ASSERT_EQ(loader->GetThumbnail(R<TBObject>(&requester), resource, u"PNG", size, image, state), 0u);
    ASSERT_EQ(state, TBUIThumbnailLoader::kStatePending) << TBTestErrorId();
    ASSERT_TRUE(TBTestWaitUntil([&] { return listener.calls >= 2; }));
    ASSERT_EQ(loader->GetThumbnail(R<TBObject>(&requester), resource, u"PNG", size, image, state), 0u);
    ASSERT_EQ(state, TBUIThumbnailLoader::kStateLoaded) << TBTestErrorId();
    EXPECT_EQ(image->GetData().GetHeight(), 108);
    EXPECT_EQ(TBTestUTF8(TBUIThumbnailAccessBasics::GetCacheFolder()).rfind(data.Path(), 0), 0u);
    EXPECT_EQ(TBTestTempDir::Run("test -n \"$(ls '" +
                                 TBTestUTF8(TBUIThumbnailAccessBasics::GetCacheFolder()) + "')\""),
              0);
}
