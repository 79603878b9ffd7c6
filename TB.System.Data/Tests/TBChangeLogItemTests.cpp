/*
 * Checks the process-wide table that ties object ids to live objects in both directions. Register
 * enters a pair, GetObject and GetID read it from either side, and Unregister removes it. The
 * table does not keep objects alive, and an entry outlasts its object until it is unregistered, so
 * the tests use ids of their own and clean them up.
 */
#include <gtest/gtest.h>

#include "TBChangeLogItem.h"
#include "TBError.h"
#include "TBTestChangeLog.h"

TEST(TBChangeLogItemTests, RegisteredObjectsAreFoundBothWays)
{
    TBObjectDeleteHandler<TBTestCLObject> a(new TBTestCLObject(1)), b(new TBTestCLObject(2));
    TBChangeLogItem::Register(1001, R<TBObject>(a), TBString(u"A"));
    TBChangeLogItem::Register(1002, R<TBObject>(b), TBString(u"B"));
    EXPECT_EQ(TBChangeLogItem::GetObject(1001), R<TBObject>(a));
    EXPECT_EQ(TBChangeLogItem::GetObject(1002), R<TBObject>(b));
    EXPECT_EQ(TBChangeLogItem::GetID(R<TBObject>(a)), 1001u);
    EXPECT_EQ(TBChangeLogItem::GetID(R<TBObject>(b)), 1002u);
    EXPECT_FALSE(TBChangeLogItem::GetObject(1003));
    EXPECT_EQ(TBChangeLogItem::GetID(R<TBObject>()), TBChangeLogItem::kNoObject);

    // Registering an id again moves it to the new object; the old one loses its id.
    TBChangeLogItem::Register(1001, R<TBObject>(b), TBString(u"B again"));
    EXPECT_EQ(TBChangeLogItem::GetObject(1001), R<TBObject>(b));
    EXPECT_EQ(TBChangeLogItem::GetID(R<TBObject>(a)), TBChangeLogItem::kNoObject);
    // The object now stands under 1001 and 1002, and GetID answers with the id registered last.
    EXPECT_EQ(TBChangeLogItem::GetID(R<TBObject>(b)), 1001u);

    EXPECT_EQ(TBChangeLogItem::Unregister(1001), 0u);
    // Succeeds because 1002 was still registered, although GetID had moved on to 1001 for the same
    // object.
    EXPECT_EQ(TBChangeLogItem::Unregister(1002), 0u);
    EXPECT_FALSE(TBChangeLogItem::GetObject(1001));
    EXPECT_EQ(TBChangeLogItem::GetID(R<TBObject>(b)), TBChangeLogItem::kNoObject);
}

TEST(TBChangeLogItemTests, DeletedObjectReadsNull)
{
    TBObjectDeleteHandler<TBTestCLObject> a(new TBTestCLObject(1));
    TBChangeLogItem::Register(1011, R<TBObject>(a), TBString(u"A"));
    a.Delete();
    EXPECT_FALSE(TBChangeLogItem::GetObject(1011));
    // A new object, possibly at the same address, is not taken for the deleted one.
    TBObjectDeleteHandler<TBTestCLObject> b(new TBTestCLObject(2));
    EXPECT_EQ(TBChangeLogItem::GetID(R<TBObject>(b)), TBChangeLogItem::kNoObject);
    // The id is still registered until it is unregistered.
    EXPECT_EQ(TBChangeLogItem::Unregister(1011), 0u);
}

TEST(TBChangeLogItemTests, UnregisteringAnUnknownIdFails)
{
    // Covers an id that was never registered and the reserved value for no object. The count of 1
    // in the second round shows that errors do not pile up from call to call.
    for (u32 id : {1021u, TBChangeLogItem::kNoObject})
    {
        EXPECT_EQ(TBChangeLogItem::Unregister(id), 1u);
        TBError& errors = TBError::GetCurrent();
        ASSERT_EQ(errors.GetErrors().GetCount(), 1);
        EXPECT_STREQ(errors.GetErrors()[0].id, "ChangeLogItem.TryToDeleteANonExistingID");
    }
    TBObjectDeleteHandler<TBTestCLObject> a(new TBTestCLObject(1));
    TBChangeLogItem::Register(1021, R<TBObject>(a), TBString(u"A"));
    EXPECT_EQ(TBChangeLogItem::Unregister(1021), 0u);
    // The first call removed the entry, so the id is unknown again.
    EXPECT_EQ(TBChangeLogItem::Unregister(1021), 1u);
}
