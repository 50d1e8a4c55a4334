// Dialog base units and the conversions from dialog units to pixels.
#include "dialog/dialog_state.h"
#include "gdi/measure_dc.h"

namespace win32::dlg {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

int display_dpi()
{
    int dpi = static_cast<int>(GetDpiForSystem());
    return dpi > 0 ? dpi : 96;
}

}  // namespace

void measure_base_units(HFONT font, int& x, int& y)
{
    MeasureDc dc(font);
    TEXTMETRICA tm{};
    SIZE extent{};
    bool measured = dc.get() && GetTextMetricsA(dc.get(), &tm) &&
                    GetTextExtentPoint32A(dc.get(), kAlphabet, 52, &extent) && tm.tmHeight > 0 && extent.cx > 0;
    if (measured) {
        x = (extent.cx / 26 + 1) / 2;
        y = tm.tmHeight;
    } else {
        // No text measurement to be had: the classic system-font units, scaled.
        x = mul_div(8, display_dpi(), 96);
        y = mul_div(16, display_dpi(), 96);
    }
}

HFONT create_template_font(WORD point_size, WORD weight, BYTE italic, BYTE charset, const std::string& face)
{
    LOGFONTA lf{};
    lf.lfHeight = -mul_div(point_size, display_dpi(), 72);
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfCharSet = charset;
    std::size_t n = face.size() < LF_FACESIZE - 1 ? face.size() : LF_FACESIZE - 1;
    face.copy(lf.lfFaceName, n);
    lf.lfFaceName[n] = '\0';
    return CreateFontIndirectA(&lf);
}

}  // namespace win32::dlg

BOOL MapDialogRect(HWND dialog, LPRECT rect)
{
    auto* st = win32::dlg::dialog_state_if_any(dialog);
    if (!st || !rect)
        return FALSE;
    using win32::dlg::mul_div;
    rect->left = mul_div(rect->left, st->base_x, 4);
    rect->right = mul_div(rect->right, st->base_x, 4);
    rect->top = mul_div(rect->top, st->base_y, 8);
    rect->bottom = mul_div(rect->bottom, st->base_y, 8);
    return TRUE;
}

LONG GetDialogBaseUnits()
{
    int x = 0, y = 0;
    win32::dlg::measure_base_units(nullptr, x, y);
    return MAKELONG(x, y);
}
