// The ghost button: it drives the first three children of its parent as the pointer enters
// and leaves it, and refuses a parent of another number of children.
#include "TBUIPButtonGhost.h"
#include "TBUIPTestScene.h"
#include "TBUIPTestWidgets.h"

#include <gtest/gtest.h>

namespace
{
class TBUIPButtonGhostTest : public TBUIPSceneTest
{
protected:
    // A group over the scene holding blocks of the colours, then (when asked) the ghost.
    TBUIPTestGroup* Group(TBUIPScene& scene, std::vector<u32> const& colors)
    {
        // Only the blocks are added here. Each test adds the ghost afterwards, which makes it the
        // last child and lets its constructor find the siblings already in place.
        TBUIPTestGroup* group = new TBUIPTestGroup(u"g", R<TBWUIContainer>(scene.Root()));
        int i = 0;
        for (u32 color : colors)
        {
            TBUIPTestBlock* block =
                new TBUIPTestBlock(TBString(u"b") + TBString::FromInt(i++), R<TBWUIContainer>(group));
            block->color = color;
        }
        return group;
    }

    // Reads the first children by index, so count must not exceed the number of children. Passing
    // the number of blocks leaves out the ghost, which comes last.
    static std::vector<bool> Shown(TBUIPTestGroup* group, int count)
    {
        std::vector<bool> shown;
        for (int i = 0; i < count; i++)
            shown.push_back(group->GetChildren()[i]->IsVisible());
        return shown;
    }
};
} // namespace

TEST_F(TBUIPButtonGhostTest, EnteringShowsTheSecondSiblingAndLeavingTheFirst)
{
    TBUIPScene scene(60, 30);
    TBUIPTestGroup* group = Group(scene, {kRed, kGreen, kBlue});
    TBUIPButtonGhost* ghost = new TBUIPButtonGhost(u"ghost", R<TBWUIContainer>(group));
    // Four children at construction: the idle look at once.
    EXPECT_EQ(Shown(group, 3), (std::vector<bool>{true, false, false}));
    // The ghost is made pickable before the mouse move below, which has to reach it through the
    // root.
    ASSERT_EQ(ghost->Init(TBUIPElement(u"TBUIPButtonGhost", {{u"Pickable", u"true"}})), 0u);
    EXPECT_TRUE(ghost->IsPickable());
    EXPECT_EQ(ghost->GetMinSize(), TBVector2(0, 0));
    scene.Render();
    EXPECT_EQ(scene.Pixel(30, 15), kRed) << "the ghost shows its first sibling";

    scene.Mouse(TBPlat::EventKind::MouseMove, 30, 15);
    EXPECT_EQ(Shown(group, 3), (std::vector<bool>{false, true, false}));
    scene.Render();
    EXPECT_EQ(scene.Pixel(30, 15), kGreen);

    // Called directly, without moving the pointer away, so this step tests the handler alone.
    ghost->OnLeave();
    EXPECT_EQ(Shown(group, 3), (std::vector<bool>{true, false, false}));
    scene.Render();
    EXPECT_EQ(scene.Pixel(30, 15), kRed);

    // Locked, the pointer changes nothing.
    ghost->SetLocked(true);
    // Without the lock this call would hide the first sibling and show the second, as the mouse
    // move did above.
    ghost->OnEnter();
    EXPECT_EQ(Shown(group, 3), (std::vector<bool>{true, false, false}));
    ghost->OnLeave();
}

TEST_F(TBUIPButtonGhostTest, AParentOfAnotherSizeFailsInitAndIsLeftAlone)
{
    // Counting the ghost, these parents hold three and five children, one on either side of the
    // four it accepts.
    for (int siblings : {2, 4})
    {
        SCOPED_TRACE(siblings);
        // Emptied on each pass, because exactly one record is expected below and the one from the
        // first pass would make it two.
        TBError::GetCurrent().GetErrors().RemoveAll();
        TBUIPScene scene(60, 30);
        std::vector<u32> colors(size_t(siblings), kBlue);
        TBUIPTestGroup* group = Group(scene, colors);
        TBUIPButtonGhost* ghost = new TBUIPButtonGhost(u"ghost", R<TBWUIContainer>(group));
        // In a parent of the right size the constructor would already have hidden two of the
        // blocks; here it must leave them all visible.
        EXPECT_EQ(Shown(group, siblings), std::vector<bool>(size_t(siblings), true)) << "the constructor";
        EXPECT_EQ(ghost->Init(TBUIPElement(u"TBUIPButtonGhost", {})), 1u);
        TBTList<TBError::Error> const& errors = TBError::GetCurrent().GetErrors();
        ASSERT_EQ(errors.GetCount(), 1);
        EXPECT_STREQ(errors[0].id, "TBUIPButtonGhost.Init.NoParentOrWrongNbOfBrothers");
        ghost->OnEnter();
        ghost->OnLeave();
        EXPECT_EQ(Shown(group, siblings), std::vector<bool>(size_t(siblings), true)) << "hover";
        scene.Render();
    }
    TBError::GetCurrent().GetErrors().RemoveAll();
    // With no parent there are no siblings to look up: Init must report failure, and the hover
    // handlers must cope with the null parent.
    TBUIPButtonGhost* orphan = new TBUIPButtonGhost(u"ghost", R<TBWUIContainer>());
    EXPECT_EQ(orphan->Init(TBUIPElement(u"TBUIPButtonGhost", {})), 1u);
    orphan->OnEnter();
    orphan->OnLeave();
    // It was never given a parent, so the test deletes it itself.
    delete orphan;
}
