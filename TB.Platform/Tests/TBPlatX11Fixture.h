#pragma once
// The layer on an X server of the test's own: started before each test, stopped after it.

#include "TBPlatform.h"
#include "TBTestXServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

class TBPlatX11Fixture : public testing::Test
{
protected:
    void SetUp() override
    {
        TBPlat::Shutdown();
        ASSERT_NO_FATAL_FAILURE(StartServerAndLayer());
    }
    void TearDown() override
    {
        TBPlat::Shutdown();
        m_server.Stop();
    }

    // Also after a test stopped the server: a new one, and the layer opened on it. Asked for
    // Auto, the layer must choose X11 itself when a display is there.
    void StartServerAndLayer(TBPlat::Backend backend = TBPlat::Backend::X11)
    {
        std::string error;
        ASSERT_TRUE(m_server.Start(error)) << error;
        setenv("DISPLAY", m_server.GetDisplay().c_str(), 1);
        unsetenv("TB_PLATFORM");
        ASSERT_EQ(0u, TBPlat::Init(backend)) << TBPlat::LastError();
        ASSERT_EQ(TBPlat::Backend::X11, TBPlat::Current());
    }

    TBTestXServer m_server;
};
