#include <gtest/gtest.h>

#include "TBBoxing.h"
#include "TBError.h"
#include "TBScript.h"
#include "TBTestScript.h"
#include "TBTestString.h"

namespace
{

// A small class tree for publishing: Derived publishes its own "Shared", Base publishes
// "Shared" and "BaseOnly", Quiet (between them) publishes nothing.
class ScriptBase : public TBObject
{
    TB_CLASS(ScriptBase, TBObject)
public:
    int value = 0;
};
class ScriptQuiet : public ScriptBase
{
    TB_CLASS(ScriptQuiet, ScriptBase)
};
class ScriptDerived : public ScriptQuiet
{
    TB_CLASS(ScriptDerived, ScriptQuiet)
};
class ScriptLate : public TBObject
{
    TB_CLASS(ScriptLate, TBObject)
};
class ScriptLateChild : public ScriptLate
{
    TB_CLASS(ScriptLateChild, ScriptLate)
};

// Adds the first argument (a boxed int) to the target's value and returns the new value.
u32 InvokeAdd(R<TBObject> const& target, TBString const&, TBTList<R<TBObject>> const& arguments,
              TBTList<R<TBObject>>& results)
{
    R<ScriptBase> object;
    object.SafeSet(target);
    if (!object || arguments.GetCount() != 1)
    {
        TBError::Set(__FILE__, __LINE__, "InvokeAdd.BadCall");
        return 1;
    }
    object->value += TBBoxing<int>::Unbox(arguments[0]);
    results.Add(TBBoxing<int>::Box(object->value));
    return 0;
}

u32 InvokeNothing(R<TBObject> const&, TBString const&, TBTList<R<TBObject>> const&, TBTList<R<TBObject>>&)
{
    return 0;
}

TBScript::Argument const kAddArguments[] = {
    {u"amount", u"int", 0},
    {u"total", u"int", 1},
    {nullptr, nullptr, 0},
};
TBScript::Argument const kNoArguments[] = {{nullptr, nullptr, 0}};

TBScript::Method const kBaseMethods[] = {
    {u"Shared", kNoArguments, InvokeNothing},
    {u"Add", kAddArguments, InvokeAdd},
    {nullptr, nullptr, nullptr},
};
TBScript::Method const kDerivedMethods[] = {
    {u"Shared", kNoArguments, InvokeNothing},
    {nullptr, nullptr, nullptr},
};
TBScript::Method const kOtherMethods[] = {
    {u"Other", kNoArguments, InvokeNothing},
    {nullptr, nullptr, nullptr},
};
TBScript::ObjectClass const kBaseClass = {u"ScriptBase", kBaseMethods};
TBScript::ObjectClass const kDerivedClass = {u"ScriptDerived", kDerivedMethods};
TBScript::ObjectClass const kOtherClass = {u"ScriptBase", kOtherMethods};
TBScript::ObjectClass const kLateClass = {u"ScriptLate", kOtherMethods};

// Publishes the tree once for the whole program (the registry is process-wide).
void PublishTree()
{
    static bool published = false;
    if (published)
        return;
    published = true;
    ASSERT_EQ(TBScript::RegisterClass(ScriptBase::GetClassType(), &kBaseClass), 0u);
    ASSERT_EQ(TBScript::RegisterClass(ScriptDerived::GetClassType(), &kDerivedClass), 0u);
}

} // namespace

TEST(TBScriptTests, HookPublishesOnceBeforeFirstUse)
{
    // Whatever ran first in this program, the hook ran exactly once and its class is there.
    EXPECT_NE(TBScript::GetMethod(TBTestScriptHooked::GetClassType(), TBString(u"FromHook")), nullptr);
    PublishTree();
    EXPECT_NE(TBScript::GetMethod(TBTestScriptHooked::GetClassType(), TBString(u"FromHook")), nullptr);
    EXPECT_EQ(TBTestScriptHookCalls(), 1);
    EXPECT_TRUE(TBScript::GetClassRegistry().Contains(TBString(u"TBTestScriptHooked")));
    EXPECT_EQ(TBTestScriptHookCalls(), 1);
}

TEST(TBScriptTests, SecondRegistrationFailsAndKeepsTheFirst)
{
    PublishTree();
    EXPECT_EQ(TBScript::RegisterClass(ScriptBase::GetClassType(), &kOtherClass), 1u);
    TBError& errors = TBError::GetCurrent();
    ASSERT_EQ(errors.GetErrors().GetCount(), 1);
    EXPECT_STREQ(errors.GetErrors()[0].id, "RegisterClass.AlreadyDefined");
    ASSERT_EQ(errors.GetErrors()[0].args.GetCount(), 1);
    EXPECT_EQ(errors.GetErrors()[0].args[0], TBString(u"ScriptBase"));
    EXPECT_EQ(TBScript::GetClassRegistry().Get(TBString(u"ScriptBase")), &kBaseClass);
    EXPECT_EQ(TBScript::GetMethod(ScriptBase::GetClassType(), TBString(u"Other")), nullptr);
    EXPECT_EQ(TBScript::GetMethod(ScriptBase::GetClassType(), TBString(u"Add")), &kBaseMethods[1]);
}

TEST(TBScriptTests, LookupWalksTheClassChain)
{
    PublishTree();
    TBError::GetCurrent().GetErrors().RemoveAll();
    struct Case
    {
        TBType const* type;
        char16_t const* name;
        TBScript::Method const* expected;
    } const cases[] = {
        // The derived class's own method wins over its base's of the same name.
        {ScriptDerived::GetClassType(), u"Shared", &kDerivedMethods[0]},
        {ScriptDerived::GetClassType(), u"Add", &kBaseMethods[1]},
        // A class that publishes nothing finds its base's.
        {ScriptQuiet::GetClassType(), u"Shared", &kBaseMethods[0]},
        {ScriptBase::GetClassType(), u"Shared", &kBaseMethods[0]},
        // Names are exact; unknown names and unpublished trees give null, no error.
        {ScriptDerived::GetClassType(), u"shared", nullptr},
        {ScriptDerived::GetClassType(), u"", nullptr},
        {TBObject::GetClassType(), u"Shared", nullptr},
        {nullptr, u"Shared", nullptr},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(TBScript::GetMethod(c.type, TBString(c.name)), c.expected)
            << (c.type ? TBTestUTF8(c.type->GetName()) : std::string("null")) << " " << TBTestUTF8(c.name);
        // Asked again, the cached answer is the same.
        EXPECT_EQ(TBScript::GetMethod(c.type, TBString(c.name)), c.expected);
    }
    EXPECT_EQ(TBError::GetCurrent().GetErrors().GetCount(), 0);
}

TEST(TBScriptTests, FoundMethodInvokesOnTheTarget)
{
    PublishTree();
    TBObjectDeleteHandler<ScriptDerived> object(new ScriptDerived);
    TBScript::Method const* add = TBScript::GetMethod(ScriptDerived::GetClassType(), TBString(u"Add"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->arguments[1].isOutput, 1u);
    TBObjectDeleteHandler<TBObject> amount(TBBoxing<int>::Box(5).Get());
    TBTList<R<TBObject>> arguments;
    arguments.Add(R<TBObject>(amount));
    TBTList<R<TBObject>> results;
    ASSERT_EQ(add->invoke(R<TBObject>(object), TBString(add->name), arguments, results), 0u);
    ASSERT_EQ(results.GetCount(), 1);
    TBObjectDeleteHandler<TBObject> total(results[0].Get());
    EXPECT_EQ(TBBoxing<int>::Unbox(results[0]), 5);
    EXPECT_EQ(object->value, 5);
}

TEST(TBScriptTests, MethodsAreGatheredOncePerClassRecord)
{
    // Looked up before it is published: the record's (empty) table is kept, also for a child
    // looked up afterwards, whose walk reaches the kept table.
    EXPECT_EQ(TBScript::GetMethod(ScriptLate::GetClassType(), TBString(u"Other")), nullptr);
    ASSERT_EQ(TBScript::RegisterClass(ScriptLate::GetClassType(), &kLateClass), 0u);
    EXPECT_EQ(TBScript::GetMethod(ScriptLate::GetClassType(), TBString(u"Other")), nullptr);
    EXPECT_EQ(TBScript::GetMethod(ScriptLateChild::GetClassType(), TBString(u"Other")), nullptr);
    EXPECT_EQ(TBScript::GetClassRegistry().Get(TBString(u"ScriptLate")), &kLateClass);
}
