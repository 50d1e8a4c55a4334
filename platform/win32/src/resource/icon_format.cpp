// Icon groups and icon images in the layout that resource compilers write.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "resource/icon.h"

namespace win32::res {

namespace {

std::uint32_t u16(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0] | (p[1] << 8));
}
std::uint32_t u32(const std::uint8_t* p)
{
    return u16(p) | (u16(p + 2) << 16);
}
std::int32_t s32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(u32(p));
}

constexpr int kLargestIcon = 1024;

}  // namespace

namespace {

bool parse_group(const std::uint8_t* data, std::size_t size, bool icons, std::vector<IconGroupEntry>& out,
                 std::string& error)
{
    out.clear();
    const char* what = icons ? "icon group" : "cursor group";
    if (!data || size < 6) {
        error = std::string(what) + " shorter than its header";
        return false;
    }
    if (u16(data) != 0 || u16(data + 2) != (icons ? 1u : 2u)) {
        error = icons ? "not an icon group" : "not a cursor group";
        return false;
    }
    const std::size_t count = u16(data + 4);
    constexpr std::size_t kEntry = 14;
    if (count == 0 || (size - 6) / kEntry < count) {
        error = std::string(what) + (count == 0 ? " holds no image" : " entries run past its end");
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = data + 6 + i * kEntry;
        IconGroupEntry entry;
        if (icons) {
            entry.width = e[0] ? e[0] : 256;
            entry.height = e[1] ? e[1] : 256;
            entry.colour_count = e[2];
        } else {
            entry.width = static_cast<int>(u16(e));
            entry.height = static_cast<int>(u16(e + 2) / 2);
        }
        entry.bit_count = static_cast<int>(u16(e + 6));
        entry.bytes = u32(e + 8);
        entry.id = static_cast<std::uint16_t>(u16(e + 12));
        out.push_back(entry);
    }
    return true;
}

}  // namespace

bool parse_icon_group(const std::uint8_t* data, std::size_t size, std::vector<IconGroupEntry>& out, std::string& error)
{
    return parse_group(data, size, true, out, error);
}

bool parse_cursor_group(const std::uint8_t* data, std::size_t size, std::vector<IconGroupEntry>& out,
                        std::string& error)
{
    return parse_group(data, size, false, out, error);
}

int entry_depth(const IconGroupEntry& e)
{
    if (e.bit_count > 0)
        return e.bit_count;
    switch (e.colour_count) {
    case 2:
        return 1;
    case 16:
        return 4;
    default:
        return 8;
    }
}

int best_icon_entry(const std::vector<IconGroupEntry>& entries, int width, int height, int display_bits,
                    bool monochrome)
{
    int best = -1;
    int best_distance = 0, best_width = 0, best_depth = 0;
    // How much better one depth is than another for this display: higher wins.
    auto rank = [&](int depth) {
        if (monochrome)
            return -depth;
        return depth <= display_bits ? depth : -depth - 1000;
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const IconGroupEntry& e = entries[i];
        const int distance = std::abs(e.width - width) + std::abs(e.height - height);
        const int depth = entry_depth(e);
        const bool better = best < 0 || distance < best_distance ||
                            (distance == best_distance &&
                             (e.width > best_width || (e.width == best_width && rank(depth) > rank(best_depth))));
        if (better) {
            best = static_cast<int>(i);
            best_distance = distance;
            best_width = e.width;
            best_depth = depth;
        }
    }
    return best;
}

int image_depth(const std::uint8_t* data, std::size_t size)
{
    if (!data || size < 16 || u32(data) < 40)
        return 0;
    return static_cast<int>(u16(data + 14));
}

bool decode_icon_image(const std::uint8_t* data, std::size_t size, IconImage& out, std::string& error)
{
    auto fail = [&](const char* why) {
        error = why;
        return false;
    };
    if (data && size >= 8 && std::memcmp(data, "\x89PNG", 4) == 0)
        return fail("PNG icon images are not supported");
    if (!data || size < 40)
        return fail("icon image shorter than a bitmap header");
    const std::uint32_t header = u32(data);
    const std::int32_t width = s32(data + 4);
    const std::int32_t double_height = s32(data + 8);
    const std::uint32_t planes = u16(data + 12);
    const std::uint32_t bpp = u16(data + 14);
    const std::uint32_t compression = u32(data + 16);
    const std::uint32_t colours_used = u32(data + 32);
    if (header < 40 || header > size)
        return fail("bitmap header size out of range");
    if (width <= 0 || width > kLargestIcon || double_height < 2 || double_height > 2 * kLargestIcon)
        return fail("icon dimensions out of range");
    if (planes != 1)
        return fail("icon image must have one plane");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
        return fail("unsupported bits per pixel");
    if (compression != 0)
        return fail("compressed icon images are not supported");
    const int height = double_height / 2;
    std::size_t palette_size = 0;
    if (bpp <= 8) {
        palette_size = colours_used ? colours_used : (1u << bpp);
        if (palette_size > (1u << bpp))
            return fail("colour table larger than the bit depth allows");
    }
    const std::size_t colour_stride = (static_cast<std::size_t>(width) * bpp + 31) / 32 * 4;
    const std::size_t mask_stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    const std::size_t palette_at = header;
    const std::size_t colour_at = palette_at + palette_size * 4;
    const std::size_t mask_at = colour_at + colour_stride * static_cast<std::size_t>(height);
    const std::size_t end = mask_at + mask_stride * static_cast<std::size_t>(height);
    // 32-bit images carry their transparency in alpha; some writers leave their mask out.
    const bool has_mask = end <= size;
    if (mask_at > size || (!has_mask && bpp != 32))
        return fail("icon image data runs past its end");

    out.width = width;
    out.height = height;
    out.argb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    // A colour index past the table is opaque black.
    std::uint32_t palette[256];
    if (bpp <= 8) {
        std::fill_n(palette, 256, 0xFF000000u);
        for (std::size_t i = 0; i < palette_size; ++i) {
            const std::uint8_t* c = data + palette_at + i * 4;
            palette[i] = 0xFF000000u | (c[2] << 16) | (c[1] << 8) | c[0];
        }
    }
    unsigned alpha_seen = 0;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = data + colour_at + colour_stride * static_cast<std::size_t>(height - 1 - y);
        std::uint32_t* pixels = out.argb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        // One loop per depth: the depth is the same for every pixel.
        if (bpp == 32) {
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* c = row + static_cast<std::size_t>(x) * 4;
                pixels[x] = (static_cast<std::uint32_t>(c[3]) << 24) | (c[2] << 16) | (c[1] << 8) | c[0];
                alpha_seen |= c[3];
            }
        } else if (bpp == 24) {
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* c = row + static_cast<std::size_t>(x) * 3;
                pixels[x] = 0xFF000000u | (c[2] << 16) | (c[1] << 8) | c[0];
            }
        } else {
            const unsigned mask = (1u << bpp) - 1;
            for (int x = 0; x < width; ++x) {
                const std::size_t bit = static_cast<std::size_t>(x) * bpp;
                const unsigned shift = 8 - bpp - static_cast<unsigned>(bit % 8);
                pixels[x] = palette[(row[bit / 8] >> shift) & mask];
            }
        }
    }
    const bool any_alpha = alpha_seen != 0;
    if (bpp == 32 && any_alpha)
        return true;
    // The mask decides: a set bit is transparent, a clear one opaque. Below 32 bits every pixel
    // is already opaque, so only the set bits, a byte of them at a time, change anything.
    for (int y = 0; y < height; ++y) {
        std::uint32_t* pixels = out.argb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        if (bpp == 32)
            for (int x = 0; x < width; ++x)
                pixels[x] |= 0xFF000000u;
        if (!has_mask)
            continue;
        const std::uint8_t* row = data + mask_at + mask_stride * static_cast<std::size_t>(height - 1 - y);
        for (int x = 0; x < width; x += 8) {
            const unsigned bits = row[x / 8];
            if (bits == 0)
                continue;
            for (int k = 0; k < 8 && x + k < width; ++k)
                if (bits & (0x80u >> k))
                    pixels[x + k] = 0;
        }
    }
    return true;
}

IconImage scale_icon(const IconImage& image, int width, int height)
{
    IconImage out;
    if (width <= 0 || height <= 0 || image.width <= 0 || image.height <= 0)
        return out;
    out.width = width;
    out.height = height;
    out.argb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const int sy = y * image.height / height;
        for (int x = 0; x < width; ++x) {
            const int sx = x * image.width / width;
            out.argb[static_cast<std::size_t>(y * width + x)] =
                image.argb[static_cast<std::size_t>(sy * image.width + sx)];
        }
    }
    return out;
}

}  // namespace win32::res
