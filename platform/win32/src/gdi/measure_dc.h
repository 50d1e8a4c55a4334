// A device context for measuring text when there is no window to paint in yet (dialog base
// units, message-box layout). It draws into one pixel of its own.
#pragma once

#include <cstdint>

#include "win32/windows.h"

namespace win32 {

class MeasureDc {
public:
    explicit MeasureDc(HFONT font = nullptr);
    ~MeasureDc();
    MeasureDc(const MeasureDc&) = delete;
    MeasureDc& operator=(const MeasureDc&) = delete;
    HDC get() const { return dc_; }

private:
    std::uint32_t pixel_ = 0;
    HDC dc_ = nullptr;
};

}  // namespace win32
