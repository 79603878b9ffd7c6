// Root of the class tree.
#pragma once

#include "TBTypes.h"
#include "TBType.h"

class TBObjectWeakRef;

// Declares a class's record and its GetType override. Put it first in the class body,
// then an access specifier (the macro leaves the access private):
//
//     class TBStream : public TBObject
//     {
//         TB_CLASS(TBStream, TBObject)
//     public:
//         ...
//     };
//
// The record is built on first use, the parent's first, and lives until exit. The
// macro's GetType is marked override, so mark the class's other overrides too (clang
// rejects a class that mixes both).
// TB_CLASS_NAMED gives a record name other than the C++ name (nested or template
// classes): TB_CLASS_NAMED(Task, TBObject, u"Task").
#define TB_CLASS_NAMED(Class, Parent, Name)                                                                  \
public:                                                                                                      \
    static TBType const* GetClassType()                                                                      \
    {                                                                                                        \
        static TBType const* const type = new TBType(Name, Parent::GetClassType());                          \
        return type;                                                                                         \
    }                                                                                                        \
    TBType const* GetType() const override                                                                   \
    {                                                                                                        \
        return GetClassType();                                                                               \
    }                                                                                                        \
                                                                                                             \
private:
#define TB_CLASS(Class, Parent) TB_CLASS_NAMED(Class, Parent, u"" #Class)

// Objects are made with new and are not counted by default: ownership is explicit
// (TBObjectDeleteHandler, TBObjectCounterHandler) and any number of observers (R<T>)
// may point at an object; they read null once it is deleted. The object and its
// observers meet in a small pooled block made on the first reference.
class TBObject
{
public:
    TBObject() : m_weakRef(nullptr) {}
    // An object never shares or takes over another's block.
    TBObject(TBObject const&) : m_weakRef(nullptr) {}
    TBObject& operator=(TBObject const&) { return *this; }
    // Every observer reads null from here on.
    virtual ~TBObject();

    static TBType const* GetClassType();
    virtual TBType const* GetType() const;

private:
    friend class TBObjectWeakRef;
    friend class TBObjectRefBase;
    mutable TBObjectWeakRef* m_weakRef;
};

// The reference types come with the object model.
#include "TBObjectRefBase.h"
#include "TBObjectDeleteHandler.h"
#include "TBObjectCounterHandler.h"
