// The system's own icons, drawn in code at whatever size the display asks for.
#include <cmath>
#include <functional>

#include "resource/icon.h"

namespace win32::res {

namespace {

// A picture is a function from a point in the unit square (y down) to a colour, 0 where
// nothing is drawn. Each pixel averages 4x4 samples so that edges are smooth.
using Picture = std::function<std::uint32_t(double x, double y)>;

// Colours are 0xAARRGGBB with full alpha, which keeps black, 0xFF000000, distinct from the 0 that
// means nothing is drawn.
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kRed = 0xFFD42020;
constexpr std::uint32_t kBlue = 0xFF2060C8;
constexpr std::uint32_t kYellow = 0xFFFFD21E;
constexpr std::uint32_t kDarkYellow = 0xFFB08800;
constexpr std::uint32_t kGrey = 0xFF606060;

// Comparing squares avoids a square root; the rim itself counts as inside.
bool in_disc(double x, double y, double cx, double cy, double r)
{
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// The left and top edges belong to the box, the right and bottom ones do not, so boxes that share
// an edge do not overlap.
bool in_box(double x, double y, double left, double top, double right, double bottom)
{
    return x >= left && x < right && y >= top && y < bottom;
}

// Distance from (x, y) to the segment (ax, ay)-(bx, by).
double to_segment(double x, double y, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    // t is where the point projects onto the line, 0 at a and 1 at b, so the two ends must differ
    // or this divides by zero. Clamping t gives thick strokes round ends: for the segment
    // (0,0)-(1,0) and the point (2,1), t is 2, becomes 1, and the distance is the square root of
    // 2.
    double t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    const double px = ax + t * dx - x, py = ay + t * dy - y;
    return std::sqrt(px * px + py * py);
}

// A larger inset gives a smaller triangle within the first. At 0 it runs from y 0.06 to 0.93 with
// half a base of 0.46; at 0.035 from 0.13 to 0.895 with 0.4075.
bool in_triangle(double x, double y, double inset)
{
    // Apex at the top centre, base along the bottom.
    const double top = 0.06 + inset * 2, bottom = 0.93 - inset;
    if (y < top || y > bottom)
        return false;
    const double half = (y - top) / (bottom - top) * (0.46 - inset * 1.5);
    return std::fabs(x - 0.5) <= half;
}

std::uint32_t hand(double x, double y)
{
    if (!in_disc(x, y, 0.5, 0.5, 0.47))
        return 0;
    const double arm = 0.2;
    // Two crossing strokes between 0.3 and 0.7, each 0.12 wide since the distance is measured to
    // either side.
    if (to_segment(x, y, 0.5 - arm, 0.5 - arm, 0.5 + arm, 0.5 + arm) < 0.06 ||
        to_segment(x, y, 0.5 - arm, 0.5 + arm, 0.5 + arm, 0.5 - arm) < 0.06)
        return kWhite;
    return kRed;
}

std::uint32_t asterisk(double x, double y)
{
    if (!in_disc(x, y, 0.5, 0.5, 0.47))
        return 0;
    if (in_disc(x, y, 0.5, 0.27, 0.075) || in_box(x, y, 0.43, 0.41, 0.57, 0.79))
        return kWhite;
    return kBlue;
}

std::uint32_t question(double x, double y)
{
    if (!in_disc(x, y, 0.5, 0.5, 0.47))
        return 0;
    // The hook: the upper half of a ring and its lower right quarter, then the stem and the dot.
    const double r = std::sqrt((x - 0.5) * (x - 0.5) + (y - 0.37) * (y - 0.37));
    // Below the centre at y 0.37 only the right side of the ring is kept. That part comes down to
    // y 0.54 at the middle, where it runs into the stem that starts at 0.46.
    const bool ring = r >= 0.08 && r <= 0.17 && (y <= 0.37 || x >= 0.5);
    if (ring || in_box(x, y, 0.45, 0.46, 0.55, 0.62) || in_disc(x, y, 0.5, 0.74, 0.065))
        return kWhite;
    return kBlue;
}

std::uint32_t exclamation(double x, double y)
{
    if (!in_triangle(x, y, 0))
        return 0;
    // Inside the full triangle but outside the inset one lies the dark border.
    if (!in_triangle(x, y, 0.035))
        return kDarkYellow;
    if (in_box(x, y, 0.45, 0.32, 0.55, 0.67) || in_disc(x, y, 0.5, 0.79, 0.055))
        return kBlack;
    return kYellow;
}

std::uint32_t application(double x, double y)
{
    if (!in_box(x, y, 0.08, 0.14, 0.92, 0.86))
        return 0;
    // The tests go from the outside in: what is left between the two boxes is a grey frame 0.03
    // wide, then comes the title bar down to 0.30, then the white body.
    if (!in_box(x, y, 0.11, 0.17, 0.89, 0.83))
        return kGrey;
    if (y < 0.30)
        return kBlue;
    return kWhite;
}

void render(const Picture& picture, int size, IconImage& out)
{
    constexpr int kSub = 4;
    out.width = size;
    out.height = size;
    // Clears every pixel to transparent, whatever out held before; the loop skips pixels that
    // nothing covers.
    out.argb.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            double a = 0, r = 0, g = 0, b = 0;
            for (int sy = 0; sy < kSub; ++sy) {
                for (int sx = 0; sx < kSub; ++sx) {
                    // Samples sit at the centres of a 4x4 grid within the pixel. At size 16 the
                    // first one is at 0.125 / 16 = 0.0078125.
                    const double x = (px + (sx + 0.5) / kSub) / size;
                    const double y = (py + (sy + 0.5) / kSub) / size;
                    const std::uint32_t c = picture(x, y);
                    const double ca = (c >> 24) / 255.0;
                    // Colours are weighted by their alpha, so undrawn samples thin the edge out
                    // without darkening it.
                    a += ca;
                    r += ca * ((c >> 16) & 0xFF);
                    g += ca * ((c >> 8) & 0xFF);
                    b += ca * (c & 0xFF);
                }
            }
            // Nothing was hit, and the division by a below would be by zero.
            if (a <= 0)
                continue;
            // Dividing by the summed alpha gives back the plain, not premultiplied, colour. If 4
            // of the 16 samples hit kRed, red sums to 848 and 848 / 4 is 212 again, while alpha is
            // 4 * 255 / 16, rounded to 64.
            auto channel = [a](double v) { return static_cast<std::uint32_t>(std::lround(v / a)) & 0xFF; };
            const auto alpha = static_cast<std::uint32_t>(std::lround(a * 255.0 / (kSub * kSub)));
            out.argb[static_cast<std::size_t>(py * size + px)] =
                (alpha << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
        }
    }
}

}  // namespace

// Returns false for a size that is not positive or an id not listed here, and out is then left
// untouched.
bool draw_system_icon(unsigned id, int size, IconImage& out)
{
    if (size <= 0)
        return false;
    switch (id) {
    case 32512:
        render(application, size, out);
        return true;  // IDI_APPLICATION
    case 32513:
        render(hand, size, out);
        return true;  // IDI_HAND
    case 32514:
        render(question, size, out);
        return true;  // IDI_QUESTION
    case 32515:
        render(exclamation, size, out);
        return true;  // IDI_EXCLAMATION
    case 32516:
        render(asterisk, size, out);
        return true;  // IDI_ASTERISK
    default:
        return false;
    }
}

}  // namespace win32::res
