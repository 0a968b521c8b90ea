// The platform alone on a headless desktop, for tests of the window manager
// and its controls without the clock program: a desktop of the given size and
// dots per inch, an anchor block and a message queue, and a way to dispatch
// what is queued.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "pm/backend.h"
#include "pm/builtin.h"
#include "pm/headless.h"
#include "pm/pm.h"

namespace zorvik_test {

template <typename Base = ::testing::Test>
class PlatformFixture : public Base {
protected:
    explicit PlatformFixture(pm::DeviceSize screen = { 1024, 768 }, double dpi = 96)
        : screen_(screen)
        , dpi_(dpi)
    {
    }
    void SetUp() override
    {
        auto owned = std::make_unique<pm::headless::HeadlessBackend>(screen_, dpi_);
        desktop = owned.get();
        pm::UseBackend(std::move(owned));
        // What RunMain does for a program before its WinInitialize.
        pm::SetBuiltinClasses(pm::BuiltinControlClasses());
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
    }
    void TearDown() override
    {
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }

    // Dispatches what is queued (the desktop's input and paints among it),
    // without letting time pass.
    void Pump()
    {
        desktop->setIdleHook([](pm::headless::HeadlessBackend& d) {
            WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
            d.poke();
        });
        QMSG qmsg {};
        while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
            WinDispatchMsg(hab, &qmsg);
    }

    // Runs the loop, letting virtual time pass, until the desktop's time
    // reaches `until`.
    void RunUntil(pm::Millis until)
    {
        desktop->setIdleHook([until](pm::headless::HeadlessBackend& d) {
            if (d.now() < until)
                d.advance(until - d.now());
            else {
                WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
                d.poke();
            }
        });
        QMSG qmsg {};
        while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
            WinDispatchMsg(hab, &qmsg);
    }

    pm::headless::HeadlessBackend* desktop = nullptr; // owned by the platform
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;

private:
    pm::DeviceSize screen_;
    double dpi_;
};

} // namespace zorvik_test
