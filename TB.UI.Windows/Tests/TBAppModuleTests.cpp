// The module's states: every operation from every state, with the hooks succeeding and failing.
#include "TBAppModule.h"
#include "TBError.h"
#include "TBWUITestWidgets.h"

#include <gtest/gtest.h>

namespace
{
class TestModule : public TBAppModule
{
public:
    u32 failHooks = 0;
    int activations = 0;
    int deactivations = 0;

protected:
    u32 OnActivate() override
    {
        activations++;
        return Hook();
    }
    u32 OnDeactivate() override
    {
        deactivations++;
        return Hook();
    }

private:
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
    if (state >= TBAppModule::StateInitialized)
    {
        ASSERT_EQ(0u, module.Initialize());
    }
    if (state >= TBAppModule::StateInactive)
    {
        ASSERT_EQ(0u, module.Activate());
    }
    if (state == TBAppModule::StateInactive)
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
    Case const cases[] = {
        {TBAppModule::StateNew, Initialize, 0, 0, TBAppModule::StateInitialized, nullptr, 0, "Initialized"},
        {TBAppModule::StateInitialized, Initialize, 0, 0, TBAppModule::StateInitialized, nullptr, 0, nullptr},
        {TBAppModule::StateInactive, Initialize, 0, 1, TBAppModule::StateInactive, "AppModule.InvalidState",
         0, nullptr},
        {TBAppModule::StateActive, Initialize, 0, 1, TBAppModule::StateActive, "AppModule.InvalidState", 0,
         nullptr},

        {TBAppModule::StateNew, Activate, 0, 1, TBAppModule::StateNew, "AppModule.InvalidState", 0, nullptr},
        {TBAppModule::StateInitialized, Activate, 0, 0, TBAppModule::StateActive, nullptr, 1, "Activated"},
        {TBAppModule::StateInactive, Activate, 0, 0, TBAppModule::StateActive, nullptr, 1, "Activated"},
        {TBAppModule::StateInactive, Activate, 1, 1, TBAppModule::StateInactive, "Test.HookFailed", 1,
         nullptr},
        {TBAppModule::StateActive, Activate, 0, 0, TBAppModule::StateActive, nullptr, 0, nullptr},

        {TBAppModule::StateNew, Deactivate, 0, 1, TBAppModule::StateNew, "AppModule.InvalidState", 0,
         nullptr},
        {TBAppModule::StateInitialized, Deactivate, 0, 1, TBAppModule::StateInitialized,
         "AppModule.InvalidState", 0, nullptr},
        {TBAppModule::StateInactive, Deactivate, 0, 0, TBAppModule::StateInactive, nullptr, 0, nullptr},
        {TBAppModule::StateActive, Deactivate, 0, 0, TBAppModule::StateInactive, nullptr, 1, "Deactivated"},
        {TBAppModule::StateActive, Deactivate, 1, 1, TBAppModule::StateActive, "Test.HookFailed", 1, nullptr},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    {
        Case const& c = cases[i];
        SCOPED_TRACE(i);
        TestModule module;
        Reach(module, c.from);
        TBWUITestEventCounter initialized, activated, deactivated;
        initialized.Watch(&module, TBAppModule::EventInitialized());
        activated.Watch(&module, TBAppModule::EventActivated());
        deactivated.Watch(&module, TBAppModule::EventDeactivated());
        int const activationsBefore = module.activations;
        int const deactivationsBefore = module.deactivations;
        module.failHooks = c.failHook;
        TBError::GetCurrent().GetErrors().RemoveAll();

        EXPECT_EQ(c.result, Apply(module, c.operation));
        EXPECT_EQ(c.to, module.GetState());
        TBTList<TBError::Error>& errors = TBError::GetCurrent().GetErrors();
        if (c.error)
        {
            ASSERT_EQ(1, errors.GetCount());
            EXPECT_STREQ(c.error, errors[0].id);
        }
        else
            EXPECT_EQ(0, errors.GetCount());
        errors.RemoveAll();
        int const hookCalls = c.operation == Activate     ? module.activations - activationsBefore
                              : c.operation == Deactivate ? module.deactivations - deactivationsBefore
                                                          : module.activations + module.deactivations -
                                                                activationsBefore - deactivationsBefore;
        EXPECT_EQ(c.hookCalls, hookCalls);
        std::string const fired = c.fired ? c.fired : "";
        EXPECT_EQ(fired == "Initialized" ? 1 : 0, initialized.count);
        EXPECT_EQ(fired == "Activated" ? 1 : 0, activated.count);
        EXPECT_EQ(fired == "Deactivated" ? 1 : 0, deactivated.count);
    }
}
