/*
 * Checks that a boxed value comes back unchanged and that unboxing a null, deleted or foreign
 * object gives an empty value. Box hands out an object that the caller has to delete, so the tests
 * pass it to a delete handler or delete it themselves.
 */
#include <gtest/gtest.h>

#include "TBBoxing.h"
#include "TBString.h"
#include "TBTList.h"

TEST(TBBoxingTests, BoxAndUnboxKeepTheValue)
{
    TBObjectDeleteHandler<TBObject> owner(TBBoxing<int>::Box(42).Get());
    R<TBObject> box(owner);
    EXPECT_EQ(TBBoxing<int>::Unbox(box), 42);
    // An int box reports the common base as its type, so this type does not tell which value is
    // inside.
    EXPECT_EQ(box->GetType(), TBBoxingBase::GetClassType());

    TBObjectDeleteHandler<TBObject> text(TBBoxing<TBString>::Box(TBString(u"abc")).Get());
    EXPECT_TRUE(TBBoxing<TBString>::Unbox(text) == u"abc");
    TBObjectDeleteHandler<TBObject> number(TBBoxing<TBFloat>::Box(1.5f).Get());
    EXPECT_EQ(TBBoxing<TBFloat>::Unbox(number), 1.5f);

    TBTList<TBString> lines;
    lines.Add(TBString(u"one"));
    lines.Add(TBString(u"two"));
    TBObjectDeleteHandler<TBObject> list(TBBoxing<TBTList<TBString>>::Box(lines).Get());
    lines.RemoveAll(); // the box holds its own copy
    TBTList<TBString> const& boxed = TBBoxing<TBTList<TBString>>::Unbox(list);
    ASSERT_EQ(boxed.GetCount(), 2);
    EXPECT_TRUE(boxed[1] == u"two");
    EXPECT_EQ(TBBoxing<TBTList<TBString>>::Unbox(R<TBObject>()).GetCount(), 0);
}

TEST(TBBoxingTests, UnboxOfNothingGivesTheEmptyValue)
{
    EXPECT_EQ(TBBoxing<int>::Unbox(R<TBObject>()), 0);
    EXPECT_TRUE(TBBoxing<TBString>::Unbox(R<TBObject>()).IsEmpty());

    R<TBObject> dead = TBBoxing<int>::Box(7);
    // The reference outlives its object and then unboxes like a null one.
    dead.Delete();
    EXPECT_EQ(TBBoxing<int>::Unbox(dead), 0);

    // A box of another type, or an object that is no box at all, is not read as T.
    TBObjectDeleteHandler<TBObject> asDouble(TBBoxing<TBDouble>::Box(2.5).Get());
    EXPECT_EQ(TBBoxing<int>::Unbox(asDouble), 0);
    EXPECT_TRUE(TBBoxing<TBString>::Unbox(asDouble).IsEmpty());
    // Lives on the stack, so no delete handler may own it.
    TBObject plain;
    EXPECT_EQ(TBBoxing<int>::Unbox(R<TBObject>(&plain)), 0);
}
