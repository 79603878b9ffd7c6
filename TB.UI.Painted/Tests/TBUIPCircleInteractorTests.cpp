// The rotary knob: drags around the centre turn it, the angle stays within a turn however far
// it goes, AngleChanging is posted only for a change, and the arrow is drawn where it points.
#include "TBUIPCircleInteractor.h"
#include "TBUIPTestScene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float kPi = 3.14159265f;

struct Changes : public TBObject
{
    TB_CLASS(Changes, TBObject)
public:
    void OnChanging(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { count++; }
    int count = 0;
};

class TBUIPCircleInteractorTest : public TBUIPSceneTest
{
protected:
    TBUIPCircleInteractor* Make(TBUIPScene& scene)
    {
        TBUIPCircleInteractor* knob = new TBUIPCircleInteractor(u"knob", R<TBWUIContainer>(scene.Root()));
        knob->Connect(R<TBObject>(&changes), TBUIPCircleInteractor::EventAngleChanging(),
                      &Changes::OnChanging, R<TBObject>());
        return knob;
    }

    // A point on a circle of 50 around the centre (75, 75) at an angle (y downwards).
    static TBPoint2 Around(float angle)
    {
        return TBPoint2(75 + 50 * std::cos(angle), 75 + 50 * std::sin(angle));
    }

    Changes changes;
};
} // namespace

TEST_F(TBUIPCircleInteractorTest, ADragAroundTheCentreTurnsIt)
{
    struct Case
    {
        float from, to; // where the pointer goes around the centre
        float angle;    // the knob's angle after it, from 0
    };
    Case const cases[] = {
        {0.0f, 0.5f * kPi, 0.5f * kPi},
        {0.5f * kPi, 0.0f, 1.5f * kPi}, // backwards wraps to the top of the range
        {kPi * 0.9f, -kPi * 0.9f, 0.2f * kPi},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.angle);
        TBUIPScene scene(150, 150);
        TBUIPCircleInteractor* knob = Make(scene);
        changes.count = 0;
        scene.Render();
        TBPoint2 const a = Around(c.from);
        TBPoint2 const b = Around((c.from + c.to) / 2.0f);
        TBPoint2 const e = Around(c.to);
        // The drag starts here (no turn yet) ...
        knob->OnDragStart(a);
        EXPECT_TRUE(knob->IsDragging());
        // ... and its moves come with the start point and the offset.
        knob->OnDrag(a, TBVector2(b.x - a.x, b.y - a.y));
        knob->OnDrag(a, TBVector2(e.x - a.x, e.y - a.y));
        knob->OnDragEnd(a, TBVector2(e.x - a.x, e.y - a.y));
        EXPECT_FALSE(knob->IsDragging());
        EXPECT_NEAR(knob->GetAngle(), c.angle, 1e-4f);
        EXPECT_EQ(changes.count, 0) << "posted";
        TBUIPScene::Settle();
        EXPECT_EQ(changes.count, 1) << "one AngleChanging for both moves";
    }
}

TEST_F(TBUIPCircleInteractorTest, DragsThroughTheRootAndRadialMovesPostNothing)
{
    TBUIPScene scene(150, 150);
    TBUIPCircleInteractor* knob = Make(scene);
    scene.Render();
    // Straight out from the centre along the right: the angle does not change.
    scene.Mouse(TBPlat::EventKind::MouseDown, 100, 75);
    scene.Mouse(TBPlat::EventKind::MouseDrag, 100, 75);
    scene.Mouse(TBPlat::EventKind::MouseDrag, 110, 75);
    EXPECT_TRUE(knob->IsDragging());
    scene.Mouse(TBPlat::EventKind::MouseDrag, 130, 75);
    EXPECT_EQ(knob->GetAngle(), 0.0f);
    EXPECT_EQ(changes.count, 0);
    // Then down below the centre: a quarter turn.
    scene.Mouse(TBPlat::EventKind::MouseDrag, 75, 130);
    scene.Mouse(TBPlat::EventKind::MouseUp, 75, 130);
    EXPECT_FALSE(knob->IsDragging());
    EXPECT_NEAR(knob->GetAngle(), 0.5f * kPi, 1e-4f);
    EXPECT_EQ(changes.count, 1);
}

TEST_F(TBUIPCircleInteractorTest, TheAngleStaysWithinOneTurnAfterManyTurns)
{
    TBUIPScene scene(150, 150);
    TBUIPCircleInteractor* knob = Make(scene);
    for (float direction : {1.0f, -1.0f})
    {
        TBPoint2 const start = Around(0.0f);
        knob->OnDragStart(start);
        float const begin = knob->GetAngle();
        // Ten turns in steps of a tenth of a turn; each move is measured from the drag's start.
        for (int step = 1; step <= 100; step++)
        {
            TBPoint2 const p = Around(direction * float(step) * 0.2f * kPi);
            knob->OnDrag(start, TBVector2(p.x - start.x, p.y - start.y));
            ASSERT_GE(knob->GetAngle(), 0.0f) << step;
            ASSERT_LE(knob->GetAngle(), 2.0f * kPi) << step;
        }
        knob->OnDragEnd(start, TBVector2());
        float const d = std::fabs(knob->GetAngle() - begin);
        EXPECT_LT(std::min(d, 2.0f * kPi - d), 1e-3f) << "whole turns come back";
    }
}

TEST_F(TBUIPCircleInteractorTest, TheArrowPointsByTheAngleAndFillsDarkWhileDragged)
{
    TBUIPScene scene(150, 150);
    TBUIPCircleInteractor* knob = Make(scene);
    EXPECT_EQ(knob->GetMinSize(), TBVector2(150, 150));
    scene.Render();
    // Angle 0: the tip at the left, R = 45 (not hovered); the translucent grey arrow.
    u32 const tipSide = scene.Pixel(40, 75);
    EXPECT_NE(tipSide, 0xFFFFFFFFu);
    EXPECT_EQ(scene.Pixel(115, 75), 0xFFFFFFFFu);
    EXPECT_EQ(scene.Pixel(75, 10), 0xFFFFFFFFu);

    knob->SetAngle(kPi);
    scene.Render();
    EXPECT_EQ(scene.Pixel(40, 75), 0xFFFFFFFFu);
    EXPECT_NE(scene.Pixel(110, 75), 0xFFFFFFFFu);

    knob->SetAngle(-0.5f * kPi);
    EXPECT_NEAR(knob->GetAngle(), 1.5f * kPi, 1e-5f);
    knob->OnDragStart(TBPoint2(75, 20));
    scene.Render();
    // 1.5 pi: the tip at the bottom; the arrow's body filled navy.
    u32 const body = scene.Pixel(75, 95);
    EXPECT_GT(body & 0xFF, (body >> 16) & 0xFF) << std::hex << body;
    EXPECT_LT((body >> 16) & 0xFF, 0x40u) << std::hex << body;
    knob->OnDragEnd(TBPoint2(75, 20), TBVector2());
    EXPECT_EQ(changes.count, 0);
}

TEST_F(TBUIPCircleInteractorTest, HoverEnlargesIt)
{
    TBUIPScene scene(150, 150);
    Make(scene);
    scene.Render();
    // Not hovered: R = 45, the tip at x = 30; hovered: R = 60, at x = 15.
    EXPECT_EQ(scene.Pixel(22, 75), 0xFFFFFFFFu);
    scene.Mouse(TBPlat::EventKind::MouseMove, 140, 140);
    scene.Render();
    EXPECT_NE(scene.Pixel(22, 75), 0xFFFFFFFFu);
}
