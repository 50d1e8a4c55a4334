// An edit field that only ever holds plain text never maps the shaping libraries: typing,
// selecting, clicking and painting it keep the plain path. (A program of its own, so that no
// other test has loaded them first.)
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "dialog_fixture.h"
#include "process_maps.h"
#include "gdi/text_layout.h"

using namespace qtest;

TEST(EditShapingLazy, PlainTextMapsNeitherLibraryAndShapedTextLoadsThem)
{
    Driver d;
    auto w = dialog_template(200, 60);
    w.item(kEdit, {}, "", 10, kChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 5, 5, 150, 12);
    HWND dlg = CreateDialogIndirectParamA(nullptr, w.get(), nullptr, logging_dialog_proc, 0);
    HWND edit = GetDlgItem(dlg, 10);
    SetFocus(edit);
    d.type("Quorvel \xC3\xA9t\xC3\xA9");  // with precomposed accents
    d.key(VK_LEFT, display::ModShift);
    d.click(edit, 20, 5);
    SendMessageA(edit, EM_CHARFROMPOS, 0, MAKELPARAM(30, 5));
    SendMessageA(edit, EM_POSFROMCHAR, 3, 0);
    d.run_until_idle();
    EXPECT_FALSE(qtest::mapped_in_this_process("libharfbuzz"));
    EXPECT_FALSE(qtest::mapped_in_this_process("libfribidi"));

    // The same field with an Arabic word in it does need them (when they are installed at all).
    d.key(VK_END);
    d.type(" \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7");
    d.run_until_idle();
    const bool loaded = qtest::mapped_in_this_process("libharfbuzz") && qtest::mapped_in_this_process("libfribidi");
    const std::string typed = "Quorvel \xC3\xA9t\xC3\xA9 \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7";
    char got[64] = {};
    GetWindowTextA(edit, got, sizeof got);
    DestroyWindow(dlg);
    EXPECT_EQ(got, typed);
    if (!loaded && !win32::gdi::shaping_available())
        GTEST_SKIP() << "HarfBuzz or FriBidi is not installed";
    EXPECT_TRUE(loaded);
}
