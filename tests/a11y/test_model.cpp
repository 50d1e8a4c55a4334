// How windows look to a screen reader, read through the table the bridge is given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accessibility/model.h"
#include "driver.h"
#include "win32/windows.h"

namespace {

using win32::a11y::host;
using win32::a11y::node_of;

constexpr uint32_t kRoleAlert = 2, kRoleCheckBox = 7, kRoleDialog = 16, kRoleLabel = 29, kRolePanel = 39,
                   kRolePasswordText = 40, kRolePushButton = 43, kRoleText = 61;
constexpr int kChecked = 4, kEditable = 7, kEnabled = 8, kFocusable = 11, kFocused = 12, kModal = 16,
              kIsDefault = 39;

std::string name(HWND h)
{
    char buf[256];
    host().name(node_of(h), buf, sizeof buf);
    return buf;
}

std::string text(HWND h)
{
    char buf[256];
    host().text(node_of(h), buf, sizeof buf);
    return buf;
}

bool has_state(HWND h, int state)
{
    uint32_t bits[2] = {0, 0};
    host().states(node_of(h), bits);
    return bits[state / 32] & (1u << (state % 32));
}

class Model : public ::testing::Test {
protected:
    HWND child(const char* cls, const char* text, DWORD style, int id)
    {
        HWND h = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 80, 20, dlg_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        EXPECT_NE(h, nullptr);
        return h;
    }
    void SetUp() override
    {
        dlg_ = CreateWindowExA(0, "#32770", "Sample", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10, 400, 300, nullptr,
                               nullptr, nullptr, nullptr);
        ASSERT_NE(dlg_, nullptr);
    }

    qtest::Driver driver_;
    HWND dlg_ = nullptr;
};

TEST_F(Model, RolesAndNamesOfTheStandardControls)
{
    struct Case {
        const char* cls;
        const char* text;
        DWORD style;
        uint32_t role;
        const char* name;
    } cases[] = {
        {"Button", "&Open", BS_PUSHBUTTON, kRolePushButton, "Open"},
        {"Button", "Save && quit", BS_DEFPUSHBUTTON, kRolePushButton, "Save & quit"},
        {"Button", "Agree", BS_AUTOCHECKBOX, kRoleCheckBox, "Agree"},
        {"Button", "Options", BS_GROUPBOX, kRolePanel, "Options"},
        {"Static", "&Name:", SS_LEFT, kRoleLabel, "Name:"},
        {"Static", "50&60", SS_LEFT | SS_NOPREFIX, kRoleLabel, "50&60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        HWND h = child(c.cls, c.text, c.style, 100);
        EXPECT_EQ(host().role(node_of(h)), c.role);
        EXPECT_EQ(name(h), c.name);
        EXPECT_EQ(host().parent(node_of(h)), node_of(dlg_));
    }
    EXPECT_EQ(host().role(node_of(dlg_)), kRoleDialog);
    EXPECT_EQ(name(dlg_), "Sample");
    EXPECT_EQ(host().parent(node_of(dlg_)), 0u);
    qv_node kids[16];
    EXPECT_EQ(host().children(node_of(dlg_), kids, 16), std::size(cases));
}

TEST_F(Model, LabelsBeforeEditsLabelThemPairByPair)
{
    // Two labels, then two edits; then a heading and a label before one edit.
    HWND w_label = child("Static", "wParam :", SS_LEFT, -1);
    HWND l_label = child("Static", "lParam :", SS_LEFT, -1);
    HWND w_edit = child("Edit", "", WS_TABSTOP, 1003);
    HWND l_edit = child("Edit", "", WS_TABSTOP, 1004);
    child("Button", "Group", BS_GROUPBOX, -1);
    HWND heading = child("Static", "Incoming...", SS_LEFT, -1);
    HWND in_label = child("Static", "wParam:", SS_LEFT, -1);
    HWND in_edit = child("Edit", "", WS_TABSTOP, 1006);
    struct Case {
        HWND edit, label;
    } cases[] = {{w_edit, w_label}, {l_edit, l_label}, {in_edit, in_label}};
    for (const Case& c : cases) {
        EXPECT_EQ(host().labelled_by(node_of(c.edit)), node_of(c.label));
        EXPECT_EQ(host().label_for(node_of(c.label)), node_of(c.edit));
        EXPECT_EQ(name(c.edit), name(c.label));
        EXPECT_EQ(host().role(node_of(c.edit)), kRoleText);
    }
    EXPECT_EQ(host().label_for(node_of(heading)), 0u);
}

TEST_F(Model, StatesFollowTheWindows)
{
    HWND check = child("Button", "Agree", BS_AUTOCHECKBOX | WS_TABSTOP, 1001);
    HWND button = child("Button", "Go", BS_DEFPUSHBUTTON | WS_TABSTOP, 1002);
    HWND edit = child("Edit", "", WS_TABSTOP, 1003);
    HWND label = child("Static", "Note", SS_LEFT, -1);
    EXPECT_FALSE(has_state(check, kChecked));
    SendMessageA(check, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_TRUE(has_state(check, kChecked));
    EXPECT_TRUE(has_state(button, kIsDefault));
    EXPECT_FALSE(has_state(check, kIsDefault));
    EXPECT_TRUE(has_state(edit, kEditable) && has_state(edit, kFocusable));
    EXPECT_FALSE(has_state(label, kFocusable));
    SetFocus(edit);
    EXPECT_TRUE(has_state(edit, kFocused));
    EXPECT_FALSE(has_state(check, kFocused));
    EnableWindow(button, FALSE);
    EXPECT_FALSE(has_state(button, kEnabled) || has_state(button, kFocusable));
    EXPECT_EQ(host().do_action(node_of(button), 0), 0) << "a disabled button cannot be pressed";
    SendMessageA(edit, EM_SETREADONLY, TRUE, 0);
    EXPECT_FALSE(has_state(edit, kEditable));
    EXPECT_EQ(host().set_text(node_of(edit), "no"), 0) << "a read-only edit takes no text from the bus";
}

TEST_F(Model, TheDefaultActionIsAClickThatComesAfterTheAnswer)
{
    HWND check = child("Button", "&Agree", BS_AUTOCHECKBOX, 1001);
    ASSERT_EQ(host().action_count(node_of(check)), 1);
    char buf[64];
    host().key_binding(node_of(check), 0, buf, sizeof buf);
    EXPECT_STREQ(buf, "<Alt>a");
    EXPECT_EQ(host().do_action(node_of(check), 0), 1);
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_UNCHECKED) << "posted, not run inside the call";
    driver_.run_until_idle();
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(host().action_count(node_of(child("Edit", "", 0, 1003))), 0);
}

TEST_F(Model, TextOffsetsAreCharacters)
{
    HWND edit = child("Edit", "", ES_AUTOHSCROLL, 1003);
    const qv_node n = node_of(edit);
    ASSERT_EQ(host().set_text(n, "h\xC3\xA9llo"), 1);  // "héllo"
    EXPECT_EQ(text(edit), "h\xC3\xA9llo");
    ASSERT_EQ(host().set_selection(n, 1, 3), 1);
    int start = -1, end = -1;
    ASSERT_EQ(host().selection(n, &start, &end), 1);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 3);
    DWORD lo = 0, hi = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
    EXPECT_EQ(lo, 1u);
    EXPECT_EQ(hi, 4u) << "two bytes for the accented letter";
    ASSERT_EQ(host().replace(n, 1, 2, "e"), 1);
    EXPECT_EQ(text(edit), "hello");
    EXPECT_EQ(host().caret(n), 2);
    EXPECT_EQ(host().set_selection(n, 0, 9), 0) << "past the end";
    EXPECT_EQ(host().replace(n, 3, 1, "x"), 0) << "a range that ends before it starts";
}

TEST_F(Model, APasswordReadsAsMarks)
{
    HWND edit = child("Edit", "", ES_PASSWORD, 1003);
    SetWindowTextA(edit, "s\xC3\xA9" "cret");
    EXPECT_EQ(host().role(node_of(edit)), kRolePasswordText);
    EXPECT_EQ(text(edit), "******") << "one mark per character, not per byte";
}

TEST_F(Model, AMessageBoxIsAnAlertWithItsText)
{
    HWND seen = nullptr;
    std::string description, label;
    bool modal = false, default_button = false;
    driver_.then([&] {
        seen = GetActiveWindow();
        char buf[128];
        host().description(node_of(seen), buf, sizeof buf);
        description = buf;
        modal = has_state(seen, kModal);
        qv_node kids[8];
        const size_t n = host().children(node_of(seen), kids, 8);
        for (size_t i = 0; i < n && i < 8; ++i) {
            const HWND k = reinterpret_cast<HWND>(static_cast<UINT_PTR>(kids[i]));
            if (host().role(kids[i]) == kRoleLabel)
                label = name(k);
            if (host().role(kids[i]) == kRolePushButton)
                default_button = has_state(k, kIsDefault);
        }
        EXPECT_EQ(host().role(node_of(seen)), kRoleAlert);
        EXPECT_EQ(host().role(node_of(dlg_)), kRoleDialog) << "an ordinary dialog stays a dialog";
        driver_.key(VK_RETURN);
    });
    MessageBoxA(dlg_, "Please enter an integer.", "Sample", MB_OK | MB_ICONEXCLAMATION);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(description, "Please enter an integer.");
    EXPECT_EQ(label, "Please enter an integer.");
    EXPECT_TRUE(modal);
    EXPECT_TRUE(default_button);
}

}  // namespace
