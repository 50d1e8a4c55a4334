#include "gdi/measure_dc.h"

#include "gdi/dc.h"

namespace win32 {

MeasureDc::MeasureDc(HFONT font)
{
    display::PixelBuffer buffer;
    buffer.pixels = &pixel_;
    buffer.width = buffer.height = buffer.stride = 1;
    dc_ = gdi::create_buffer_dc(buffer, static_cast<int>(GetDpiForSystem()));
    if (dc_ && font)
        SelectObject(dc_, font);
}

MeasureDc::~MeasureDc()
{
    if (dc_)
        gdi::delete_dc(dc_);
}

}  // namespace win32
