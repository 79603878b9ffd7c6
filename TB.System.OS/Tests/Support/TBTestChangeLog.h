// A class that the change log can save and restore in tests, and its item, registered in the
// test programs' change-log item table as "TBTestCLObject_CL". TBTestCLDerived has no item of its
// own (its base's serves it); TBTestCLPlain has none at all.
#pragma once

#include "TBChangeLogItem.h"
#include "TBError.h"
#include "TBLittleEndian.h"
#include "TBStream.h"
#include "TBTList.h"

class TBTestCLObject : public TBObject
{
    TB_CLASS(TBTestCLObject, TBObject)
public:
    explicit TBTestCLObject(i32 v = 0) : value(v) {}

    // Save and Restore fail for this value, to show how a rollback fails.
    static constexpr i32 kRefused = -1;

    i32 value;
};

class TBTestCLDerived : public TBTestCLObject
{
    TB_CLASS(TBTestCLDerived, TBTestCLObject)
public:
    using TBTestCLObject::TBTestCLObject;
};

class TBTestCLPlain : public TBObject
{
    TB_CLASS(TBTestCLPlain, TBObject)
};

// The state is the value, four bytes little-endian.
class TBTestCLObject_CL : public TBChangeLogItem
{
    TB_CLASS(TBTestCLObject_CL, TBChangeLogItem)
public:
    explicit TBTestCLObject_CL(TBString const& name) : TBChangeLogItem(name) { Constructions()++; }

    u32 Restore(TBStream& state, R<TBObject> const& object) override
    {
        R<TBTestCLObject> target;
        target.SafeSet(object);
        u8 bytes[4];
        if (!target || target->value == TBTestCLObject::kRefused)
        {
            TBError::Set(__FILE__, __LINE__, "Restore.Refused");
            return 1;
        }
        if (state.ReadSafe(bytes, sizeof bytes) != 0)
            return 1;
        target->value = i32(TBLittleEndian::Get32(bytes));
        return 0;
    }

    // The new objects stay in Recreated() until the test deletes them.
    u32 Recreate(R<TBObject>& out) override
    {
        TBTestCLObject* object = new TBTestCLObject();
        Recreated().Add(object);
        out = object;
        return 0;
    }

    u32 Save(R<TBObject> const& object, TBStream& data) override
    {
        R<TBTestCLObject> source;
        source.SafeSet(object);
        if (!source || source->value == TBTestCLObject::kRefused)
        {
            TBError::Set(__FILE__, __LINE__, "Save.Refused");
            return 1;
        }
        u8 bytes[4];
        TBLittleEndian::Put32(bytes, u32(source->value));
        return data.Write(bytes, sizeof bytes);
    }

    static int& Constructions()
    {
        static int count = 0;
        return count;
    }
    static TBTList<TBTestCLObject*>& Recreated()
    {
        static TBTList<TBTestCLObject*>& objects = *new TBTList<TBTestCLObject*>();
        return objects;
    }
};
