/*
 * Checks the handles that reach a TBObject through a shared, counted block, and the class records
 * that describe its type. When an object dies, its block stays behind with a null pointer until
 * the last handle lets go, and that is how the others learn of the death; the block then goes back
 * to a pool. TBObjectCounterHandler shares ownership and the last one deletes the object, while
 * TBObjectDeleteHandler owns it alone. Census counts objects made and destroyed, and pool
 * snapshots taken before a step show whether it freed a block.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "TBConstantString.h"
#include "TBObject.h"
#include "TBObjectWeakRef.h"
#include "TBString.h"
#include "TBTDictionary.h"
#include "TBTHashtable.h"

namespace
{

// Counts constructions and destructions, so a double delete or a leak shows.
struct Census
{
    int made = 0;
    int destroyed = 0;
    int Alive() const { return made - destroyed; }
};

class Counted : public TBObject
{
    TB_CLASS(Counted, TBObject)
public:
    // Holds the census by reference, so the census must be declared before the objects and handles
    // that use it and outlive them.
    explicit Counted(Census& census) : m_census(census) { m_census.made++; }
    Counted(Counted const& other) : TBObject(other), m_census(other.m_census) { m_census.made++; }
    // Written out because a reference member cannot be assigned, which would leave the class
    // without an assignment operator. No object is made, so the census stays as it is.
    Counted& operator=(Counted const& other)
    {
        TBObject::operator=(other);
        return *this;
    }
    ~Counted() override { m_census.destroyed++; }

private:
    Census& m_census;
};

class CountedChild : public Counted
{
    TB_CLASS(CountedChild, Counted)
public:
    using Counted::Counted;
};

class Unrelated : public TBObject
{
    TB_CLASS(Unrelated, TBObject)
};

// Owns another object: deleting the owner deletes what it owns.
class Owner : public Counted
{
    TB_CLASS(Owner, Counted)
public:
    // Takes over the object. The member is destroyed before the base class part, so the owned
    // object is counted as destroyed before its owner.
    Owner(Census& census, TBObject* owned) : Counted(census), m_owned(owned) {}

private:
    TBObjectDeleteHandler<TBObject> m_owned;
};

// strong counts the TBObjectCounterHandler owners. total counts every handle, plus one hold of the
// object itself for as long as it lives.
struct Counts
{
    TBObject* object;
    u32 strong;
    u32 total;
};

// Returns nothing because ASSERT_NE needs a void function. A missing block ends this helper only,
// not the test that called it.
void ExpectBlock(TBObjectRefBase const& ref, Counts expected)
{
    ASSERT_NE(ref.GetBlock(), nullptr);
    EXPECT_EQ(ref.GetBlock()->object, expected.object);
    EXPECT_EQ(ref.GetBlock()->strong, expected.strong);
    EXPECT_EQ(ref.GetBlock()->total, expected.total);
}

} // namespace

TEST(TBObjectTests, NullReferenceIsEmptyAndEqualsEveryEmptyOne)
{
    R<Counted> fromNull(static_cast<Counted*>(nullptr));
    R<Counted> defaulted;
    EXPECT_TRUE(!fromNull);
    EXPECT_FALSE(static_cast<bool>(fromNull));
    EXPECT_EQ(fromNull.GetBlock(), nullptr);
    EXPECT_EQ(fromNull.Get(), nullptr);
    EXPECT_TRUE(fromNull == defaulted);
    EXPECT_FALSE(fromNull != defaulted);
    // Asking for the block of a null object must not create one.
    EXPECT_EQ(TBObjectRefBase::GetWeakRef(nullptr), nullptr);
    fromNull.Delete(); // nothing to delete
}

// The four steps of a block's life with one observer R and one owner H.
TEST(TBObjectTests, BlockCountsFollowObserverAndOwner)
{
    Census census;
    Counted* o = new Counted(census);
    {
        R<Counted> r(o);
        // Two holds: r and the object itself. The handler below adds one to both counts, and its
        // end takes strong back to 0, which deletes the object. The object's own hold goes with
        // it, so r alone is left with a total of 1.
        ExpectBlock(r, {o, 0, 2});
        TBObjectWeakRef* block = r.GetBlock();
        {
            TBObjectCounterHandler<Counted> h(r);
            ExpectBlock(h, {o, 1, 3});
            EXPECT_EQ(h.GetBlock(), block);
        }
        EXPECT_EQ(census.destroyed, 1);
        EXPECT_TRUE(!r);
        EXPECT_EQ(r.Get(), nullptr);
        ExpectBlock(r, {nullptr, 0, 1});
        TBObjectWeakRef::PoolState before = TBObjectWeakRef::GetPoolState();
        // r was the last holder of the dead block, so letting go returns it to the pool.
        r.SetObject(static_cast<Counted*>(nullptr));
        EXPECT_EQ(TBObjectWeakRef::GetPoolState().freeBlocks, before.freeBlocks + 1);
    }
    EXPECT_EQ(census.made, 1);
    EXPECT_EQ(census.destroyed, 1);
}

TEST(TBObjectTests, DeletedObjectLeavesEveryReferenceNullAndIsDeletedOnce)
{
    Census census;
    Counted* o = new Counted(census);
    std::vector<R<Counted>> observers(5, R<Counted>(o));
    R<TBObject> asBase(o);
    R<Counted> empty;
    EXPECT_TRUE(asBase == observers[0]);

    observers[2].Delete();
    EXPECT_EQ(census.destroyed, 1);
    for (R<Counted> const& r : observers)
    {
        EXPECT_TRUE(!r);
        // A reference to a dead object still has a block, yet it equals one that never had any:
        // the comparison looks at the object, not at the block.
        EXPECT_TRUE(r == empty);
        EXPECT_TRUE(empty == r);
    }
    EXPECT_TRUE(!asBase);
    observers[0].Delete(); // the object is gone: nothing more happens
    EXPECT_EQ(census.destroyed, 1);

    TBObjectWeakRef::PoolState before = TBObjectWeakRef::GetPoolState();
    observers.clear();
    // asBase still holds the dead block, so releasing five of the six references frees nothing.
    EXPECT_EQ(TBObjectWeakRef::GetPoolState().freeBlocks, before.freeBlocks);
    asBase.SetObject(static_cast<TBObject*>(nullptr)); // the last holder frees the block
    EXPECT_EQ(TBObjectWeakRef::GetPoolState().freeBlocks, before.freeBlocks + 1);
}

TEST(TBObjectTests, ObjectThatLostItsReferencesTakesAFreshBlock)
{
    Census census;
    TBObjectDeleteHandler<Counted> owner(new Counted(census));
    TBObjectWeakRef::PoolState before = TBObjectWeakRef::GetPoolState();
    {
        R<Counted> r(owner);
        // Three holds, made up of owner, r and the object itself. A delete handler adds to total
        // but not to strong.
        ExpectBlock(r, {owner.Get(), 0, 3});
    }
    // Only the owner and the object's own hold are left: the block stays.
    ExpectBlock(owner, {owner.Get(), 0, 2});
    TBObjectDeleteHandler<Counted> moved(std::move(owner));
    EXPECT_TRUE(!owner);
    // Detach gives the object back without deleting it. No handle is left then, so the object
    // drops its own hold and the block returns to the pool while the object lives on.
    Counted* o = moved.Detach();
    EXPECT_TRUE(!moved);
    EXPECT_EQ(TBObjectWeakRef::GetPoolState().freeBlocks, before.freeBlocks + 1);
    EXPECT_EQ(census.destroyed, 0);

    R<Counted> again(o);
    ExpectBlock(again, {o, 0, 2});
    // The new reference took a block from the free list, which brings the count back to where it
    // started.
    EXPECT_EQ(TBObjectWeakRef::GetPoolState().freeBlocks, before.freeBlocks);
    again.Delete();
    EXPECT_EQ(census.destroyed, 1);
}

TEST(TBObjectTests, LastOfTwoCounterHandlersDeletes)
{
    Census census;
    R<Counted> observer;
    {
        TBObjectCounterHandler<Counted> first(new Counted(census));
        observer = first;
        {
            TBObjectCounterHandler<Counted> second(first);
            // The four holds are first, second, observer and the object itself, two of them
            // strong. Emptying first leaves one strong hold, so the object lives until second goes
            // out of scope.
            ExpectBlock(second, {first.Get(), 2, 4});
            first.SetObject(static_cast<Counted*>(nullptr));
            EXPECT_EQ(census.destroyed, 0);
            EXPECT_FALSE(!observer);
        }
        EXPECT_EQ(census.destroyed, 1);
        EXPECT_TRUE(!observer);
    }
    EXPECT_EQ(census.made, 1);
    EXPECT_EQ(census.destroyed, 1);
}

TEST(TBObjectTests, DeleteHandlerAfterTheObjectDiedElsewhereDoesNothing)
{
    Census census;
    {
        TBObjectDeleteHandler<Counted> owner(new Counted(census));
        R<Counted> r(owner);
        // A plain delete, past both handles. The dying object clears its block, so owner finds
        // nothing to delete when its scope ends.
        delete r.Get();
        EXPECT_TRUE(!owner);
        EXPECT_TRUE(!r);
    }
    EXPECT_EQ(census.made, 1);
    EXPECT_EQ(census.destroyed, 1);
}

TEST(TBObjectTests, DeleteHandlerGivenAnotherObjectDeletesTheOldOne)
{
    Census census;
    {
        TBObjectDeleteHandler<Counted> owner(new Counted(census));
        Counted* first = owner.Get();
        // Treating this like a new object would delete the very one that is to be kept.
        owner.SetObject(first); // the same object: kept
        EXPECT_EQ(census.destroyed, 0);
        owner.SetObject(new Counted(census));
        EXPECT_EQ(census.destroyed, 1);

        TBObjectDeleteHandler<Counted> other(new Counted(census));
        other = std::move(owner); // other's object goes, owner's moves over
        EXPECT_EQ(census.destroyed, 2);
        EXPECT_TRUE(!owner);
        EXPECT_FALSE(!other);
    }
    EXPECT_EQ(census.made, 3);
    EXPECT_EQ(census.destroyed, 3);
}

// Releasing the old object of an owner may delete the new one; the owner must then
// hold a dead block, not a freed one.
TEST(TBObjectTests, StrongSetObjectSurvivesTheOldObjectDeletingTheNewOne)
{
    Census census;
    Counted* child = new Counted(census);
    TBObjectCounterHandler<Counted> h(new Owner(census, child));
    R<Counted> childRef(child);
    // Letting go of the Owner deletes child as well, so both objects are gone before SetObject
    // returns. The handler must therefore hold the block of child before it releases the old one.
    // It ends with one strong hold on a dead block, and childRef makes the total 2.
    h.SetObject(child);
    EXPECT_EQ(census.destroyed, 2);
    EXPECT_TRUE(!h);
    EXPECT_TRUE(!childRef);
    EXPECT_EQ(h.GetBlock(), childRef.GetBlock());
    ExpectBlock(h, {nullptr, 1, 2});
}

TEST(TBObjectTests, CopyingAnObjectNeverSharesItsBlock)
{
    Census census;
    // These objects live on the stack, so no owning handle may be used on them.
    Counted a(census);
    R<Counted> ra(&a);
    Counted b(a);
    R<Counted> rb(&b);
    EXPECT_NE(ra.GetBlock(), rb.GetBlock());
    Counted c(census);
    R<Counted> rc(&c);
    // Assignment copies neither identity nor block: rc must still lead to c, and ra to a.
    c = a;
    EXPECT_EQ(rc.Get(), &c);
    EXPECT_EQ(ra.Get(), &a);
    EXPECT_TRUE(ra != rc);
}

TEST(TBObjectTests, SafeSetChecksByClassRecord)
{
    Census census;
    Counted base(census);
    CountedChild child(census);
    Unrelated other;

    struct Case
    {
        char const* what;
        TBObject const* object;
        bool asCounted;
        bool asChild;
    } const cases[] = {
        {"base object", &base, true, false},
        {"derived object", &child, true, true},
        {"unrelated object", &other, false, false},
        {"null", nullptr, false, false},
    };
    for (Case const& c : cases)
    {
        R<Counted> counted(&base); // starts non-null: SafeSet must clear it on failure
        counted.SafeSet(c.object);
        EXPECT_EQ(!counted, !c.asCounted) << c.what;
        R<CountedChild> derived(&child);
        // Goes through a reference of the base type, while the check above passes a plain pointer;
        // both forms must decide by the class record.
        derived.SafeSet(R<TBObject>(c.object));
        EXPECT_EQ(!derived, !c.asChild) << c.what;
        if (c.asChild)
        {
            EXPECT_EQ(derived.Get(), &child) << c.what;
        }
    }

    R<TBObject> dead(new Counted(census));
    dead.Delete();
    R<Counted> fromDead(&base);
    // dead still has a block but no object, and must be handled like null.
    fromDead.SafeSet(dead);
    EXPECT_TRUE(!fromDead);
}

TEST(TBObjectTests, ClassRecordsChainToTheSentinel)
{
    TBType const* child = CountedChild::GetClassType();
    EXPECT_EQ(child->GetParent(), Counted::GetClassType());
    EXPECT_EQ(Counted::GetClassType()->GetParent(), TBObject::GetClassType());
    EXPECT_EQ(TBObject::GetClassType()->GetParent(), TBType::GetSentinel());
    // The sentinel is its own parent, so a walk up the chain never meets a null pointer. It marks
    // the end and is no real class, hence no class counts as a kind of it.
    EXPECT_EQ(TBType::GetSentinel()->GetParent(), TBType::GetSentinel());
    EXPECT_EQ(TBType::GetSentinel()->GetNameChars()[0], u'\0');
    EXPECT_EQ(std::u16string(child->GetNameChars()), u"CountedChild");

    EXPECT_EQ(CountedChild::GetClassType(), child); // built once

    EXPECT_TRUE(child->IsKindOf(TBObject::GetClassType()));
    EXPECT_TRUE(child->IsKindOf(child));
    EXPECT_FALSE(Counted::GetClassType()->IsKindOf(child));
    EXPECT_FALSE(TBObject::GetClassType()->IsKindOf(TBType::GetSentinel()));

    Census census;
    CountedChild object(census);
    TBObject const& asBase = object;
    EXPECT_EQ(asBase.GetType(), child);
}

TEST(TBObjectTests, ClassRecordsAreRegisteredAndNamesInterned)
{
    TBType const* type = Owner::GetClassType();
    int found = 0;
    // Names are looked up with their exact case, and found tells a hit from a miss.
    EXPECT_EQ(TBType::GetRegistry().Get(TBConstantString(u"Owner"), found), type);
    EXPECT_EQ(found, 1);
    TBType::GetRegistry().Get(TBConstantString(u"owner"), found);
    EXPECT_EQ(found, 0);

    TBString a = type->GetName();
    TBString b = type->GetName();
    EXPECT_TRUE(a == u"Owner");
    EXPECT_EQ(a.GetChars(), b.GetChars()); // one stored string

    // A record of the same name built later replaces the earlier one.
    static TBType const later(u"Owner", TBObject::GetClassType());
    // The registry hands out the address of the record itself, so later is static to outlast this
    // test. From here on the name Owner leads to it, while GetClassType is not affected.
    EXPECT_EQ(TBType::GetRegistry().Get(TBConstantString(u"Owner")), &later);
    // Both records share one stored string, so equal names have equal addresses.
    EXPECT_EQ(later.GetName().GetChars(), a.GetChars());
}

// More than one chunk's worth of blocks starts a second chunk; freed blocks are
// handed out again before the chunk's untouched ones.
TEST(TBObjectTests, PoolGrowsByChunksAndReusesFreedBlocks)
{
    Census census;
    TBObjectDeleteHandler<Counted> warmUp(new Counted(census)); // a chunk exists from here on
    R<Counted> warmUpRef(warmUp);
    TBObjectWeakRef::PoolState start = TBObjectWeakRef::GetPoolState();
    // One more than the pool can serve without growing. With 3 free and 5 untouched blocks this is
    // 9: eight use up what is there and the ninth opens a new chunk, which leaves kChunkBlocks - 1
    // untouched in it.
    u32 const fill = start.freeBlocks + start.untouched + 1;
    std::vector<Counted*> objects;
    std::vector<R<Counted>> refs;
    objects.reserve(fill);
    refs.reserve(fill);
    for (u32 i = 0; i < fill; i++)
    {
        objects.push_back(new Counted(census));
        refs.emplace_back(objects.back());
    }
    TBObjectWeakRef::PoolState grown = TBObjectWeakRef::GetPoolState();
    EXPECT_EQ(grown.chunks, start.chunks + 1);
    EXPECT_EQ(grown.freeBlocks, 0u);
    EXPECT_EQ(grown.untouched, TBObjectWeakRef::kChunkBlocks - 1);

    // Kept as a bare address for the comparison below; it holds no count and does not keep the
    // block in use.
    TBObjectWeakRef* freed = refs[7].GetBlock();
    delete objects[7]; // not through the reference: the object's own release path
    // The delete removed the object's own hold and this removes the last one, so exactly one block
    // becomes free.
    refs[7].SetObject(static_cast<Counted*>(nullptr));
    EXPECT_EQ(TBObjectWeakRef::GetPoolState().freeBlocks, 1u);

    Counted* next = new Counted(census);
    R<Counted> reused(next);
    EXPECT_EQ(reused.GetBlock(), freed);
    EXPECT_EQ(TBObjectWeakRef::GetPoolState().untouched, grown.untouched);
    reused.Delete();
    // Puts the reused block back, so that all the blocks taken in this test are free again at the
    // end.
    reused.SetObject(static_cast<Counted*>(nullptr));

    // refs[7] is already empty, and Delete does nothing on it.
    for (R<Counted>& r : refs)
        r.Delete();
    refs.clear();
    EXPECT_EQ(census.Alive(), 1);
    // The objects of the loop, fill in number, and next; warmUp is the one still alive.
    EXPECT_EQ(census.destroyed, int(fill) + 1);
    EXPECT_EQ(TBObjectWeakRef::GetPoolState().freeBlocks, fill);
    // Freed blocks go back to the free list, but chunks are never given up here.
    EXPECT_EQ(TBObjectWeakRef::GetPoolState().chunks, start.chunks + 1);
}

TEST(TBObjectTests, HashCodeFollowsTheBlock)
{
    Census census;
    TBObjectDeleteHandler<Counted> owner(new Counted(census));
    R<TBObject> r(owner);
    uintptr_t address = reinterpret_cast<uintptr_t>(owner.GetBlock());
    // The hash comes from the address of the block, not of the object. Handles to one object share
    // its block and so agree, even when their static types differ, as with r and owner.
    EXPECT_EQ(r.GetHash(), u32(address >> 3) * 23u);
    EXPECT_EQ(R<TBObject>().GetHash(), 0u);
}

TEST(TBObjectTests, ReferencesServeAsSetKeys)
{
    Census census;
    TBObjectDeleteHandler<Counted> a(new Counted(census));
    TBObjectDeleteHandler<Counted> b(new Counted(census));
    TBTHashtable<R<Counted>> set;
    set.Insert(R<Counted>(a));
    set.Insert(R<Counted>(b));
    // Built from the plain pointer, yet it finds the same block as the first key, so the set still
    // has two entries.
    set.Insert(R<Counted>(a.Get()));
    EXPECT_EQ(set.GetCount(), 2);
    EXPECT_TRUE(set.Contains(R<Counted>(b)));
    set.Remove(R<Counted>(a));
    EXPECT_FALSE(set.Contains(R<Counted>(a)));
    EXPECT_TRUE(set.Contains(R<Counted>(b)));
}

#ifndef NDEBUG
// EXPECT_DEATH runs its statement in a child process, so the stop does not end the test run, and
// the text must appear in what that process writes to stderr. Built only without NDEBUG, because
// the check belongs to debug builds.
TEST(TBObjectTests, CountingWithoutTheGlobalLockStopsDebugBuilds)
{
    TBObject object;
    // A thread that never took the lock.
    EXPECT_DEATH(std::thread([&object] { R<TBObject> r(&object); }).join(), "without the global lock");
}
#endif
