// Feeds arbitrary bytes to the text layout as UTF-8: the first byte picks the paragraph direction,
// tab expansion and the face, the rest is the text. Every line must lay out, and its caret
// stops, positions, hit tests, ranges and extents must agree with one another.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "gdi/font.h"
#include "gdi/text_layout.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

win32::gdi::SizedFace* face(int which)
{
    static const char* names[] = {"MS Shell Dlg", "DejaVu Sans", "KacstOne", "Lohit Devanagari"};
    LOGFONTA lf{};
    lf.lfHeight = -13;
    lf.lfWeight = FW_NORMAL;
    std::strncpy(lf.lfFaceName, names[which % 4], LF_FACESIZE - 1);
    return win32::gdi::realize_font(lf, 96);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    const std::uint8_t flags = data[0];
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    win32::gdi::SizedFace* f = face(flags >> 2);
    if (!f)
        return 0;
    win32::gdi::LayoutOptions options;
    options.rtl_reading = flags & 1;
    options.tab_width = (flags & 2) ? 40 : 0;
    win32::gdi::TextLine line = win32::gdi::TextLine::lay_out(*f, text, options);

    std::vector<std::size_t> stops = line.caret_stops();
    check(!stops.empty() && stops.front() == 0 && stops.back() == text.size());
    check(std::is_sorted(stops.begin(), stops.end()));
    for (std::size_t s : stops)
        (void)line.x_of(s);
    for (int x = -5; x <= line.width() + 5; x += std::max(1, line.width() / 16)) {
        std::size_t hit = line.offset_at(x);
        check(std::binary_search(stops.begin(), stops.end(), hit));
    }
    for (std::size_t i = 0; i < stops.size(); i += std::max<std::size_t>(1, stops.size() / 8))
        for (const RECT& r : line.range_rects(stops[i], text.size(), 0, 10))
            check(r.left < r.right);
    std::vector<int> extents = line.logical_extents();
    check(extents.size() == text.size());
    return 0;
}
