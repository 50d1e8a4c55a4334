// Icons as the windowing layer keeps them: decoded pixels behind an HICON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "win32/windows.h"

namespace win32 {

// Pixels top row first, each 0xAARRGGBB, not premultiplied; alpha 0 is transparent.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
};

// The pixels behind an icon (or cursor) handle; null for a handle that is not a live icon.
const IconImage* icon_image(HICON icon);
// The icon drawn at size x size: the image of that size when the icon has one (an icon loaded
// from a group keeps the group's best image of each size), otherwise its own image scaled. Empty
// for a handle that is not a live icon.
IconImage icon_image_at(HICON icon, int size);
// A number for the pixels behind a live icon: no two icons ever made share one, even when a
// handle is used again. 0 for a handle that is not a live icon.
std::uint64_t icon_serial(HICON icon);
// A new icon from pixels, owned by the caller: DestroyIcon frees it. Null for an image whose
// size does not match its pixels.
HICON create_icon(IconImage image);

namespace res {

struct IconGroupEntry {
    int width = 0;  // 0 in the file means 256
    int height = 0;
    int colour_count = 0;
    int bit_count = 0;  // may be 0; the image's own header then tells
    std::uint32_t bytes = 0;
    std::uint16_t id = 0;  // the RT_ICON resource holding the image
};

// Reads an RT_GROUP_ICON resource.
bool parse_icon_group(const std::uint8_t* data, std::size_t size, std::vector<IconGroupEntry>& out, std::string& error);
// Reads an RT_GROUP_CURSOR resource: the same directory with cursor entries (width and twice the
// height in words, no colour count).
bool parse_cursor_group(const std::uint8_t* data, std::size_t size, std::vector<IconGroupEntry>& out,
                        std::string& error);
// The entry that fits best: the nearest size (of two as near, the larger); of the images of that
// size, the deepest that a display of display_bits shows, or the shallowest when it shows none;
// monochrome asks for the fewest colours instead. -1 for no entries.
int best_icon_entry(const std::vector<IconGroupEntry>& entries, int width, int height, int display_bits,
                    bool monochrome);
// The bit count of an entry that leaves it out: from its colour count.
int entry_depth(const IconGroupEntry& entry);
// Decodes an RT_ICON image: a DIB of 1, 4, 8, 24 or 32 bits per pixel followed by its mask.
bool decode_icon_image(const std::uint8_t* data, std::size_t size, IconImage& out, std::string& error);
// The bit count in an RT_ICON image's header; 0 when there is no header.
int image_depth(const std::uint8_t* data, std::size_t size);
// The same picture at another size (nearest pixel).
IconImage scale_icon(const IconImage& image, int width, int height);
// The built-in pictures of the system icons (IDI_*), drawn at the given size; false for an id
// that has none.
bool draw_system_icon(unsigned id, int size, IconImage& out);

}  // namespace res
}  // namespace win32
