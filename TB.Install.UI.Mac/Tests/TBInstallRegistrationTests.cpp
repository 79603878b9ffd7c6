// The installer program's class tables, which these tests link as the program does: every widget,
// layout and command class that a layout or a command may name is made by its name; the keys reach
// the commands once the program's start connected them; thumbnails of the four protocols are
// found through the tables and made through the loader.
#include "TBClassRegistries.h"
#include "TBInstallRegistration.h"
#include "TBPlatform.h"
#include "TBStreamTestSupport.h"
#include "TBTestClassNames.h"
#include "TBTestEnvironment.h"
#include "TBTestString.h"
#include "TBTestWaitUntil.h"
#include "TBUIImage.h"
#include "TBUIImageData.h"
#include "TBUIThumbnailAccess.h"
#include "TBUIThumbnailAccessBasics.h"
#include "TBUIThumbnailFactory.h"
#include "TBUIThumbnailLoader.h"
#include "TBUICommand.h"
#include "TBWUIKeyboard.h"
#include "TBWUILayout.h"
#include "TBWUIWidget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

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
} // namespace

// Each name makes its own class in the program, and the tables hold exactly these, in this order.
TEST(TBInstallRegistration, EveryWidgetLayoutAndCommandClassIsMadeByItsName)
{
    TBPlat::Shutdown();
    ASSERT_EQ(TBPlat::Init(TBPlat::Backend::Headless), 0u) << TBPlat::LastError();
    TBTestClearErrors();
    int const widgets = int(sizeof TBTestWidgetClassNames / sizeof TBTestWidgetClassNames[0]);
    ASSERT_EQ(widgets, 76);
    ASSERT_EQ(TBWUIWidgetRegistry::GetRegistry(TBWUIWidgetClasses).GetCount(), widgets);
    for (int i = 0; i < widgets; i++)
    {
        SCOPED_TRACE(TBTestUTF8(TBString(TBTestWidgetClassNames[i])));
        EXPECT_TRUE(TBWUIWidgetRegistry::GetRegistry(TBWUIWidgetClasses).GetKey(i) ==
                    TBTestWidgetClassNames[i]);
        TBObjectDeleteHandler<TBWUIWidget> made(
            TBWUIWidget::Create(TBTestWidgetClassNames[i], u"made", R<TBWUIContainer>()));
        ASSERT_TRUE(!!made);
        EXPECT_TRUE(NameOf(made.Get()) == TBTestWidgetClassNames[i])
            << TBTestUTF8(TBString(NameOf(made.Get()).c_str()));
        EXPECT_TRUE(made->GetName() == u"made");
    }
    ASSERT_EQ(TBWUILayoutRegistry::GetRegistry(TBWUILayoutClasses).GetCount(), 4);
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
