// The drag-and-drop manager: one drag at a time, "DragEnd" only for a drag that ends (and
// before what was dragged is cleared), the source's cursor a hand while it lasts.
#include "TBDragAndDropManager.h"
#include "TBPlatCursor.h"
#include "TBPlatformTest.h"
#include "TBWUITestWidgets.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

// What each "DragEnd" handler call saw of the manager, and whether "Drag" ever came.
struct DragEnds : TBObject
{
    // One entry per "DragEnd" in both lists, taken while the handler runs, because the manager is
    // empty again once the drag is over. The objects are kept as bare pointers and only compared
    // by address.
    std::vector<TBString> names;
    std::vector<TBObject*> objects;
    int drags = 0;
    void OnEnd(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
    {
        TBDragAndDropManager& m = TBDragAndDropManager::GetInstance();
        names.push_back(m.GetName());
        objects.push_back(m.GetObject().Get());
    }
    void OnDrag(R<TBObject> const&, TBEvent const&, R<TBObject> const&) { drags++; }
};

class TBDragAndDropManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TBPlat::Shutdown();
        ASSERT_EQ(0u, TBPlat::Init(TBPlat::Backend::Headless)) << TBPlat::LastError();
        // Sets a known cursor and then empties the log, so that the log holds only what the drags
        // change.
        TBPlat::SetCursor(TBPlat::Cursor::Arrow);
        TBPlat::Test::ClearCursorLog();
        TBDragAndDropManager& m = TBDragAndDropManager::GetInstance();
        // The manager is a single instance that outlives the fixture, while m_ends is a member of
        // it. The ids are kept so that TearDown can take both handlers off again.
        m_endId = m.Connect(R<TBObject>(&m_ends), TBDragAndDropManager::EventDragEnd(), &DragEnds::OnEnd,
                            R<TBObject>());
        m_dragId = m.Connect(R<TBObject>(&m_ends), TBDragAndDropManager::EventDrag(), &DragEnds::OnDrag,
                             R<TBObject>());
    }
    void TearDown() override
    {
        TBDragAndDropManager& m = TBDragAndDropManager::GetInstance();
        // The handlers go first, so a drag that a failed test left open can end without calling
        // them. Ending it may still set a cursor, so the platform is shut down last.
        m.Disconnect(m_endId);
        m.Disconnect(m_dragId);
        (void)m.EndDrag();
        TBPlat::Shutdown();
    }

    // Declared before the two widgets because members are initialised in this order and both take
    // it as their parent.
    TBObjectDeleteHandler<TBWUITestContainer> m_top{new TBWUITestContainer(u"top", R<TBWUIContainer>())};
    TBWUITestWidget* m_source = new TBWUITestWidget(u"source", R<TBWUIContainer>(m_top.Get()));
    TBWUITestWidget* m_other = new TBWUITestWidget(u"other", R<TBWUIContainer>(m_top.Get()));
    TBObject m_payload;
    DragEnds m_ends;
    u32 m_endId = 0;
    u32 m_dragId = 0;
};

} // namespace

TEST_F(TBDragAndDropManagerTest, DragsEndOnceAndTheirHandlersReadWhatWasDragged)
{
    TBDragAndDropManager& m = TBDragAndDropManager::GetInstance();
    struct Case
    {
        char const* what;
        std::function<void()> act;
        std::vector<TBString> endNames; // one per "DragEnd"
        bool endsWithObject;
        // The whole sequence of cursors logged during the case; empty means that none was set.
        std::vector<TBPlat::Cursor> cursors;
    };
    R<TBWUIWidget> const source(m_source);
    R<TBWUIWidget> const other(m_other);
    Case const cases[] = {
        {"EndDrag without a drag", [&] { (void)m.EndDrag(); }, {}, false, {}},
        {"a name",
         [&]
         {
             EXPECT_EQ(0u, m.StartDrag(u"report.txt", source));
             EXPECT_TRUE(m.IsDragging());
             EXPECT_EQ(m_source, m.GetSource().Get());
             // The second EndDrag below finds no drag: the row still expects a single "DragEnd"
             // and a single return to the arrow.
             EXPECT_EQ(0u, m.EndDrag());
             (void)m.EndDrag();
         },
         {u"report.txt"},
         false,
         {TBPlat::Cursor::PointingHand, TBPlat::Cursor::Arrow}},
        {"an object",
         [&]
         {
             // A drag of an object has no name, so its "DragEnd" adds an empty name to the list,
             // which differs from an empty list.
             EXPECT_EQ(0u, m.StartDrag(R<TBObject>(&m_payload), source));
             EXPECT_TRUE(m.GetName().IsEmpty());
             EXPECT_EQ(0u, m.EndDrag());
         },
         {u""},
         true,
         {TBPlat::Cursor::PointingHand, TBPlat::Cursor::Arrow}},
        {"a new drag replaces the old one without DragEnd",
         [&]
         {
             EXPECT_EQ(0u, m.StartDrag(R<TBObject>(&m_payload), source));
             // The payload's drag is dropped silently: the only "DragEnd" reads "second". The log
             // shows one hand and one arrow for the two drags together, though their sources
             // differ.
             EXPECT_EQ(0u, m.StartDrag(u"second", other));
             EXPECT_FALSE(m.GetObject());
             EXPECT_EQ(m_other, m.GetSource().Get());
             EXPECT_EQ(0u, m.EndDrag());
         },
         {u"second"},
         false,
         {TBPlat::Cursor::PointingHand, TBPlat::Cursor::Arrow}},
        {"an empty name ends the drag",
         [&]
         {
             EXPECT_EQ(0u, m.StartDrag(u"first", source));
             // Accepted with 0, though it starts nothing. The handler still reads "first", so the
             // old drag ends before its name is replaced.
             EXPECT_EQ(0u, m.StartDrag(TBString(), source));
         },
         {u"first"},
         false,
         {TBPlat::Cursor::PointingHand, TBPlat::Cursor::Arrow}},
        {"a null object ends the drag",
         [&]
         {
             EXPECT_EQ(0u, m.StartDrag(u"first", source));
             // The overload for objects treats null as the other treats an empty name: it ends the
             // running drag and starts none.
             EXPECT_EQ(0u, m.StartDrag(R<TBObject>(), source));
         },
         {u"first"},
         false,
         {TBPlat::Cursor::PointingHand, TBPlat::Cursor::Arrow}},
        {"a deleted source changes no cursor",
         [&]
         {
             TBWUITestWidget* gone = new TBWUITestWidget(u"gone", R<TBWUIContainer>(m_top.Get()));
             EXPECT_EQ(0u, m.StartDrag(u"left", R<TBWUIWidget>(gone)));
             // The drag survives its source and ends with its name, but there is no widget left
             // whose cursor could go back to the arrow.
             delete gone;
             EXPECT_EQ(0u, m.EndDrag());
         },
         {u"left"},
         false,
         {TBPlat::Cursor::PointingHand}},
        {"a deleted object ends nothing, and the source points no more",
         [&]
         {
             TBObject* brief = new TBObject;
             EXPECT_EQ(0u, m.StartDrag(R<TBObject>(brief), source));
             // Without its object the drag counts as over, and no "DragEnd" is expected even from
             // the EndDrag below. The source, still alive, gets its arrow back.
             delete brief;
             EXPECT_FALSE(m.IsDragging());
             EXPECT_EQ(0u, m.EndDrag());
         },
         {},
         false,
         {TBPlat::Cursor::PointingHand, TBPlat::Cursor::Arrow}},
    };
    for (Case const& c : cases)
    {
        m_ends.names.clear();
        m_ends.objects.clear();
        // A deleted source keeps the hand it was given: each case starts from the arrow.
        TBPlat::SetCursor(TBPlat::Cursor::Arrow);
        // Emptied after the reset above, so that arrow does not show up in the case's own
        // sequence.
        TBPlat::Test::ClearCursorLog();
        c.act();
        EXPECT_EQ(c.endNames, m_ends.names) << c.what;
        // The size check guards the index. Both lists grow together, so a wrong count has already
        // been reported by the comparison of names.
        if (c.endsWithObject && m_ends.objects.size() == 1)
        {
            EXPECT_EQ(&m_payload, m_ends.objects[0]) << c.what;
        }
        EXPECT_EQ(c.cursors, TBPlat::Test::CursorLog()) << c.what;
        // Cleared once it ended.
        EXPECT_FALSE(m.IsDragging()) << c.what;
        EXPECT_TRUE(m.GetName().IsEmpty()) << c.what;
        EXPECT_FALSE(m.GetObject()) << c.what;
        EXPECT_FALSE(m.GetSource()) << c.what;
    }
    // The loop never resets this counter, so the check covers all the cases at once.
    EXPECT_EQ(0, m_ends.drags) << "\"TBDragAndDropManager::Drag\" is never fired";
}
