// A check box made on its own by WinCreateWindow, outside any dialog: it has
// its state from its creation, so whatever message comes first finds it.
#include <gtest/gtest.h>

#include <vector>

#include "pm/builtin.h"
#include "pm/pm.h"
#include "support/case_name.h"
#include "support/platform_fixture.h"

namespace {

using zorvik_test::PrintTo;

// The notifications that reached the box's owner.
std::vector<USHORT>* ownerNotes = nullptr;

MRESULT OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CONTROL && ownerNotes)
        ownerNotes->push_back(SHORT2FROMMP(mp1));
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

struct FirstMessageCase {
    const char* name;
    ULONG style;
    bool checkedByClick; // BM_CLICK checks it
};

class FirstMessage : public zorvik_test::PlatformFixture<::testing::TestWithParam<FirstMessageCase>> {
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        WinRegisterClass(hab, "Owner", OwnerProc, 0, 0);
        owner = WinCreateWindow(HWND_DESKTOP, "Owner", "", WS_VISIBLE, 100, 100, 300, 100, NULLHANDLE, HWND_TOP, 1,
            nullptr, nullptr);
        ownerNotes = &notes;
    }
    void TearDown() override
    {
        ownerNotes = nullptr;
        PlatformFixture::TearDown();
    }

    HWND Box() const
    {
        return WinCreateWindow(owner, WC_BUTTON, "~Check", WS_VISIBLE | GetParam().style, 10, 10, 120, 20, owner,
            HWND_TOP, 7, nullptr, nullptr);
    }

    HWND owner = NULLHANDLE;
    std::vector<USHORT> notes;
};

TEST_P(FirstMessage, IsAClickOrACheckOnTheStateTheBoxWasMadeWith)
{
    const HWND clicked = Box();
    ASSERT_NE(clicked, NULLHANDLE);
    EXPECT_NE(pm::QueryControlData(clicked), nullptr) << "no state before any message but WM_CREATE";
    WinSendMsg(clicked, BM_CLICK, nullptr, nullptr);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(clicked, BM_QUERYCHECK, nullptr, nullptr)), GetParam().checkedByClick ? 1u : 0u);
    EXPECT_EQ(notes, std::vector<USHORT> { BN_CLICKED });

    // Made unchecked, and a check set first is kept through its paint.
    const HWND set = Box();
    ASSERT_NE(set, NULLHANDLE);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(set, BM_SETCHECK, MPFROMSHORT(1), nullptr)), 0u);
    Pump();
    EXPECT_EQ(LONGFROMMR(WinSendMsg(set, BM_QUERYCHECK, nullptr, nullptr)), 1u);
}

INSTANTIATE_TEST_SUITE_P(Button, FirstMessage,
    ::testing::Values(FirstMessageCase { "AutoCheckBox", BS_AUTOCHECKBOX, true },
        FirstMessageCase { "CheckBox", BS_CHECKBOX, false }),
    zorvik_test::CaseName);

} // namespace
