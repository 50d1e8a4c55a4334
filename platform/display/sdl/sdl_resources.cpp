#include "sdl_resources.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace display::sdl {

int xft_dpi_from(std::string_view resources) {
    constexpr std::string_view kKey = "Xft.dpi:";
    std::size_t at = 0;
    while (at < resources.size()) {
        std::size_t end = resources.find('\n', at);
        if (end == std::string_view::npos) end = resources.size();
        std::string_view line = resources.substr(at, end - at);
        at = end + 1;
        if (line.substr(0, kKey.size()) != kKey) continue;
        const std::string value(line.substr(kKey.size()));
        char* rest = nullptr;
        const double dpi = std::strtod(value.c_str(), &rest);
        if (rest == value.c_str()) return 0;
        for (; *rest; ++rest)
            if (*rest != ' ' && *rest != '\t' && *rest != '\r') return 0;
        return dpi >= 48 && dpi <= 960 ? static_cast<int>(std::lround(dpi)) : 0;
    }
    return 0;
}

std::optional<int> dpi_from_setting(std::string_view text) {
    if (text.empty() || text.size() > 3) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 48 || value > 960) return std::nullopt;
    return value;
}

}  // namespace display::sdl
