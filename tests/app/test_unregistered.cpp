// When the system refuses both names, the program starts as usual and its buttons tick nothing:
// the sends carry number 0, which no handler receives, and the payload goes back to the sender.
#include "dialog_harness.h"
#include "QuorvelMessages.h"
#include "message/atoms.h"

#include <memory>

namespace {

class FullTable final : public win32::AtomTable {
public:
    UINT find_or_add(std::string_view) override { return 0; }
};

struct InstallFullTable {
    InstallFullTable() { win32::set_message_atoms(std::make_unique<FullTable>()); }
};
__attribute__((init_priority(101))) InstallFullTable install_first;

using qtest::QuorvelDialog;

TEST(Unregistered, BothVariablesHoldZero)
{
    EXPECT_EQ(UWM_ON_CLICK_SHOW_BUTTON, 0u);
    EXPECT_EQ(UWM_CALL_MSG_WITH_PARAMETERS, 0u);
}

TEST_F(QuorvelDialog, WithoutNumbersTheProgramStartsAsUsual)
{
    d.then([&] {
        CWnd* main = AfxGetMainWnd();
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(qtest::Driver::active(), main->m_hWnd);
        d.key(VK_ESCAPE);
    });
    EXPECT_FALSE(theApp.InitInstance());
}

TEST_F(QuorvelDialog, WithoutNumbersNeitherButtonTicksAndNothingLeaks)
{
    d.then([&] {
        set(IDC_EDIT_WPARAM, "12");
        set(IDC_EDIT_LPARAM, "hello");
        click(IDC_BTN_CALL_MSG);
        click(IDC_BTN_CALL_MSG_PARAMS);
        EXPECT_FALSE(checked(IDC_CHK_MSG_OK));
        EXPECT_FALSE(checked(IDC_CHK_PARAMS_MSG_OK));
        EXPECT_EQ(text(IDC_EDIT_IN_WPARAM), "0");
        EXPECT_EQ(text(IDC_EDIT_IN_LPARAM), "");
        EXPECT_EQ(dlg.m_nWParam, 12) << "the load ran";

        const std::size_t growth = heap_growth_of_clicks(2000);
        // A payload left behind costs at least 16 bytes a click, 32 KB in all.
        EXPECT_LT(growth, 8u * 1024) << "grew by " << growth << " bytes";
        EXPECT_FALSE(checked(IDC_CHK_PARAMS_MSG_OK));
        d.key(VK_ESCAPE);
    });
    EXPECT_EQ(run(), IDCANCEL);
    EXPECT_TRUE(afx::testing::message_boxes().empty());
}

}  // namespace
