// The window controller without a script engine (the system registers none): it builds the
// tree, then fails with the engine registry's error; its set, named objects and runs.
#include "TBError.h"
#include "TBWUIController.h"
#include "TBWUITestWidgets.h"
#include "TBXmlDom.h"

#include <gtest/gtest.h>

namespace
{
TBXmlDom Layout()
{
    TBXmlDom layout;
    layout.name = u"Layout";
    TBXmlDom& child = layout.children.Add();
    child.name = u"TBWUITestWidget";
    child.attributes.Set(u"ID", u"inner");
    TBXmlDom& callback = layout.children.Add();
    callback.name = u"Callback";
    callback.attributes.Set(u"Event", u"Create");
    callback.text = u"never();";
    return layout;
}
} // namespace

TEST(TBWUIControllerTest, CreateBuildsTheTreeThenNeedsAnEngine)
{
    TBObjectDeleteHandler<TBWUITestContainer> root(new TBWUITestContainer(u"root", R<TBWUIContainer>()));
    TBWUIController* controller = new TBWUIController;
    TBWUITestEventCounter created;
    created.Watch(controller, TBWUIController::EventCreate());
    TBError::GetCurrent().GetErrors().RemoveAll();
    EXPECT_EQ(1u, controller->Create(u"Root", R<TBWUIContainer>(root.Get()), Layout(), u"file:///def.xml"));
    ASSERT_EQ(1, TBError::GetCurrent().GetErrors().GetCount());
    EXPECT_STREQ("Get.UnknownLanguage", TBError::GetCurrent().GetErrors()[0].id);
    EXPECT_EQ(0, created.count);
    ASSERT_EQ(1, root->GetChildren().GetCount());
    EXPECT_TRUE(!!controller->GetBuilder().GetWidget(u"inner"));
    EXPECT_EQ(1, controller->GetBuilder().GetCallbacks().GetCount());
    EXPECT_TRUE(TBWUIController::GetControllers().Contains(R<TBWUIController>(controller)));

    // Scripts fail the same way and leave the named objects as they were.
    EXPECT_EQ(0u, controller->SetScriptObject(u"component", R<TBObject>(root.Get())));
    R<TBScript> script;
    EXPECT_EQ(1u, controller->CompileScript(u"x", TBString(), script, 3));
    EXPECT_FALSE(script);
    R<TBObject> result;
    EXPECT_EQ(1u, controller->RunScript(u"x", TBWUIController::Objects(), &result, TBString()));
    EXPECT_FALSE(result);

    delete controller;
    EXPECT_EQ(0, TBWUIController::GetControllers().GetCount());
    // The tree belongs to the root, not to the controller.
    EXPECT_EQ(1, root->GetChildren().GetCount());
}

TEST(TBWUIControllerTest, AnOwnerMayTakeItsControllerOutOfTheSet)
{
    TBObjectDeleteHandler<TBWUITestContainer> root(new TBWUITestContainer(u"root", R<TBWUIContainer>()));
    TBWUIController controller;
    (void)controller.Create(u"Root", R<TBWUIContainer>(root.Get()), Layout(), TBString());
    EXPECT_EQ(1, TBWUIController::GetControllers().GetCount());
    controller.LeaveControllerSet();
    EXPECT_EQ(0, TBWUIController::GetControllers().GetCount());
    TBError::GetCurrent().GetErrors().RemoveAll();
}
