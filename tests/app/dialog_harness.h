// The real dialog with the program's own application object, on a headless display, driven by
// keyboard and mouse as a person would. Shared by the program's headless test executables.
#pragma once

#include <gtest/gtest.h>

#include <afxwin.h>
#include <afx/afxtesting.h>

#include <cstddef>
#include <string>
#include <utility>

#include "Quorvel.h"
#include "QuorvelDlg.h"
#include "driver.h"

extern CQuorvelApp theApp;

namespace qtest {

// Bytes handed out by the allocator and not yet given back; the sanitizer's own count where one
// replaces the allocator.
std::size_t heap_bytes_in_use();

class QuorvelDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        theApp.SetCurrentHandles(::GetModuleHandleA(nullptr), "", SW_SHOWNORMAL);
        afx::testing::clear_records();
    }
    void TearDown() override { EXPECT_EQ(d.steps_left(), 0u) << "a step never ran"; }

    // Runs the dialog as the application runs it; the steps run inside its modal loop.
    INT_PTR run() { return dlg.DoModal(); }

    HWND item(int id) const { return ::GetDlgItem(dlg.m_hWnd, id); }
    void set(int id, const char* text) const { ::SetWindowTextA(item(id), text); }
    std::string text(int id) const { return Driver::text_of(item(id)); }
    bool checked(int id) const { return Driver::is_checked(item(id)); }
    int focus_id() const { return ::GetDlgCtrlID(::GetFocus()); }
    // A click with the mouse on control id, and everything that follows from it.
    void click(int id)
    {
        d.click(item(id), 5, 5);
        d.run_until_idle();
    }
    // Moves the focus with Tab from wherever it is to control id.
    void tab_to(int id)
    {
        for (int i = 0; i < 9 && focus_id() != id; ++i) {
            d.key(VK_TAB);
            d.run_until_idle();
        }
        ASSERT_EQ(focus_id(), id);
    }
    // Clicks "Call Window Message with Parameter Passing" n times, after a hundred to warm up, with
    // texts that alternate so that every click writes both incoming fields; returns the growth of
    // the heap over the n clicks.
    std::size_t heap_growth_of_clicks(int n);
    std::pair<DWORD, DWORD> selection(int id) const
    {
        DWORD start = 0, end = 0;
        ::SendMessageA(item(id), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return {start, end};
    }

    Driver d;
    CQuorvelDlg dlg;
};

}  // namespace qtest
