// The module's states: every operation from every state, with the hooks succeeding and failing.
#include "TBAppModule.h"
#include "TBError.h"
#include "TBWUITestWidgets.h"

#include <gtest/gtest.h>

namespace
{
// Stands in for a real module: it counts the calls of both hooks and can make either of them fail,
// so a test sees if an operation reached its hook and what a failure does to the state.
class TestModule : public TBAppModule
{
public:
    u32 failHooks = 0;
    int activations = 0;
    int deactivations = 0;

protected:
    u32 OnActivate() override
    {
        // Counted before the result is known, so a failing hook still counts: the rows with
        // failHook 1 expect one call.
        activations++;
        return Hook();
    }
    u32 OnDeactivate() override
    {
        deactivations++;
        return Hook();
    }

private:
    // A failure leaves its own error record, and the table expects exactly that one record, so the
    // module must hand it on without adding another.
    u32 Hook()
    {
        if (!failHooks)
            return 0;
        TBError::Set(__FILE__, __LINE__, "Test.HookFailed");
        return 1;
    }
};

enum Operation
{
    Initialize,
    Activate,
    Deactivate
};

// Brings a new module to a state through the operations themselves.
void Reach(TestModule& module, u32 state)
{
    // The comparisons rely on the order of the states: New lowest, then Initialized, with Inactive
    // and Active above it. Inactive is reached only by way of Active, so such a module has already
    // run each hook once.
    if (state >= TBAppModule::kStateInitialized)
    {
        ASSERT_EQ(0u, module.Initialize());
    }
    if (state >= TBAppModule::kStateInactive)
    {
        ASSERT_EQ(0u, module.Activate());
    }
    if (state == TBAppModule::kStateInactive)
    {
        ASSERT_EQ(0u, module.Deactivate());
    }
    ASSERT_EQ(state, module.GetState());
}

u32 Apply(TestModule& module, Operation operation)
{
    switch (operation)
    {
    case Initialize:
        return module.Initialize();
    case Activate:
        return module.Activate();
    case Deactivate:
        return module.Deactivate();
    }
    // Only a value outside the enum gets here. No row expects 2, so it would fail the comparison
    // of results.
    return 2;
}
} // namespace

TEST(TBAppModuleTest, StateTable)
{
    struct Case
    {
        u32 from;
        Operation operation;
        u32 failHook;
        u32 result;
        u32 to;
        char const* error; // null: none
        int hookCalls;     // of the operation's own hook
        char const* fired; // null: no event
    };
    // Twelve rows pair the four states with the three operations, and two more let a hook fail.
    // Repeating an operation in the state it leads to succeeds without hook or event, as Activate
    // does when Active.
    Case const cases[] = {
        {TBAppModule::kStateNew, Initialize, 0, 0, TBAppModule::kStateInitialized, nullptr, 0, "Initialized"},
        {TBAppModule::kStateInitialized, Initialize, 0, 0, TBAppModule::kStateInitialized, nullptr, 0,
         nullptr},
        {TBAppModule::kStateInactive, Initialize, 0, 1, TBAppModule::kStateInactive, "AppModule.InvalidState",
         0, nullptr},
        {TBAppModule::kStateActive, Initialize, 0, 1, TBAppModule::kStateActive, "AppModule.InvalidState", 0,
         nullptr},

        {TBAppModule::kStateNew, Activate, 0, 1, TBAppModule::kStateNew, "AppModule.InvalidState", 0,
         nullptr},
        {TBAppModule::kStateInitialized, Activate, 0, 0, TBAppModule::kStateActive, nullptr, 1, "Activated"},
        {TBAppModule::kStateInactive, Activate, 0, 0, TBAppModule::kStateActive, nullptr, 1, "Activated"},
        {TBAppModule::kStateInactive, Activate, 1, 1, TBAppModule::kStateInactive, "Test.HookFailed", 1,
         nullptr},
        {TBAppModule::kStateActive, Activate, 0, 0, TBAppModule::kStateActive, nullptr, 0, nullptr},

        {TBAppModule::kStateNew, Deactivate, 0, 1, TBAppModule::kStateNew, "AppModule.InvalidState", 0,
         nullptr},
        {TBAppModule::kStateInitialized, Deactivate, 0, 1, TBAppModule::kStateInitialized,
         "AppModule.InvalidState", 0, nullptr},
        {TBAppModule::kStateInactive, Deactivate, 0, 0, TBAppModule::kStateInactive, nullptr, 0, nullptr},
        {TBAppModule::kStateActive, Deactivate, 0, 0, TBAppModule::kStateInactive, nullptr, 1, "Deactivated"},
        {TBAppModule::kStateActive, Deactivate, 1, 1, TBAppModule::kStateActive, "Test.HookFailed", 1,
         nullptr},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    {
        Case const& c = cases[i];
        SCOPED_TRACE(i);
        TestModule module;
        Reach(module, c.from);
        // Watched only after Reach, so the events fired on the way to the starting state are not
        // counted.
        TBWUITestEventCounter initialized, activated, deactivated;
        initialized.Watch(&module, TBAppModule::EventInitialized());
        activated.Watch(&module, TBAppModule::EventActivated());
        deactivated.Watch(&module, TBAppModule::EventDeactivated());
        // Reach may have run the hooks already. From Inactive, activations is 1 here and 2 after
        // Activate, and the difference is the one call the row expects.
        int const activationsBefore = module.activations;
        int const deactivationsBefore = module.deactivations;
        // Set only now: Reach needs hooks that succeed.
        module.failHooks = c.failHook;
        TBError::GetCurrent().GetErrors().RemoveAll();

        EXPECT_EQ(c.result, Apply(module, c.operation));
        EXPECT_EQ(c.to, module.GetState());
        TBTList<TBError::Error>& errors = TBError::GetCurrent().GetErrors();
        if (c.error)
        {
            // Asserted, not just expected, since errors[0] is read next.
            ASSERT_EQ(1, errors.GetCount());
            EXPECT_STREQ(c.error, errors[0].id);
        }
        else
            EXPECT_EQ(0, errors.GetCount());
        errors.RemoveAll();
        // Initialize has no hook of its own, so for it the calls of both hooks are added up and
        // must come to 0.
        int const hookCalls = c.operation == Activate     ? module.activations - activationsBefore
                              : c.operation == Deactivate ? module.deactivations - deactivationsBefore
                                                          : module.activations + module.deactivations -
                                                                activationsBefore - deactivationsBefore;
        EXPECT_EQ(c.hookCalls, hookCalls);
        // A null matches none of the three names, so all three counters must then be 0. Otherwise
        // the named event must have fired once and the other two not at all.
        std::string const fired = c.fired ? c.fired : "";
        EXPECT_EQ(fired == "Initialized" ? 1 : 0, initialized.count);
        EXPECT_EQ(fired == "Activated" ? 1 : 0, activated.count);
        EXPECT_EQ(fired == "Deactivated" ? 1 : 0, deactivated.count);
    }
}
