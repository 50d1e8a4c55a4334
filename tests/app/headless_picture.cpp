#include "headless_picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "driver.h"
#include "resource.h"

namespace qtest {

Picture headless_picture(const std::function<void(HWND)>& prepare, int dpi)
{
    Driver d;
    d.display().set_dpi(dpi);
    HWND dlg = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(IDD_QUORVEL_DIALOG), nullptr,
                                  [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    prepare(dlg);
    d.run_until_idle();
    Picture p;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        RECT r{};
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
        p.controls[GetDlgCtrlID(c)] = r;
    }
    const std::string path = "quorvel_headless_" + std::to_string(getpid()) + ".png";
    std::string error;
    EXPECT_TRUE(d.screenshot(dlg, path));
    EXPECT_TRUE(display::read_png(path, p.image, error)) << error;
    std::remove(path.c_str());
    DestroyWindow(dlg);
    return p;
}

void show_both_clicks(HWND dlg)
{
    CheckDlgButton(dlg, IDC_CHK_MSG_OK, BST_CHECKED);
    CheckDlgButton(dlg, IDC_CHK_PARAMS_MSG_OK, BST_CHECKED);
    for (int id : {IDC_EDIT_WPARAM, IDC_EDIT_IN_WPARAM})
        SetDlgItemTextA(dlg, id, "12");
    for (int id : {IDC_EDIT_LPARAM, IDC_EDIT_IN_LPARAM})
        SetDlgItemTextA(dlg, id, "hello");
}

int differing_pixels(const display::Image& a, const display::Image& b, RECT area)
{
    if (a.width != b.width || a.height != b.height || a.width == 0)
        return -1;
    if (IsRectEmpty(&area))
        area = RECT{0, 0, a.width, a.height};
    int differ = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            differ += a.at(x, y) != b.at(x, y);
    return differ;
}

}  // namespace qtest
