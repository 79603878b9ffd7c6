// Painted widgets on their own: flags, derived states, the click timing and the redraw walk.
#include "TBUIPTestWidgets.h"
#include "TBWUIContainer.h"

#include <gtest/gtest.h>

TEST(TBUIPWidgetTest, DerivedStatesFollowTheEnabledFlag)
{
    TBObjectDeleteHandler<TBUIPTestGroup> group(new TBUIPTestGroup(u"g", R<TBWUIContainer>()));
    TBUIPTestBlock* block = new TBUIPTestBlock(u"b", R<TBWUIContainer>(group));
    block->OnEnter();
    block->OnPressed(TBPoint2());
    EXPECT_TRUE(block->IsHovered());
    EXPECT_TRUE(block->IsPressed());
    block->SetEnabled(false);
    EXPECT_FALSE(block->IsHovered());
    EXPECT_FALSE(block->IsPressed());
}
