// Icon images decoded from hand-made bitmaps, the system's own icons, icon and cursor handles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "driver.h"
#include "resource/icon.h"
#include "win32/windows.h"

using Bytes = std::vector<std::uint8_t>;
using win32::IconImage;

namespace {

void put16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, unsigned v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// An icon image: header, colour table (0x00RRGGBB each), rows given top-down as the raw values
// of each pixel (palette index, or 0xAARRGGBB for 24 and 32 bits), then the mask (1 =
// transparent), both stored bottom-up with rows padded to 4 bytes.
Bytes icon_bits(int w, int h, int bpp, const std::vector<unsigned>& palette,
                const std::vector<std::vector<unsigned>>& rows, const std::vector<std::vector<int>>& mask,
                unsigned colours_used = 0)
{
    Bytes b;
    put32(b, 40);
    put32(b, static_cast<unsigned>(w));
    put32(b, static_cast<unsigned>(2 * h));
    put16(b, 1);
    put16(b, static_cast<unsigned>(bpp));
    for (int i = 0; i < 4; ++i)
        put32(b, 0);
    put32(b, colours_used);
    put32(b, 0);
    for (unsigned c : palette)
        put32(b, c);
    for (int y = h - 1; y >= 0; --y) {
        Bytes row;
        unsigned acc = 0;
        int bits = 0;
        for (int x = 0; x < w; ++x) {
            const unsigned v = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            if (bpp >= 24) {
                row.push_back(static_cast<std::uint8_t>(v));
                row.push_back(static_cast<std::uint8_t>(v >> 8));
                row.push_back(static_cast<std::uint8_t>(v >> 16));
                if (bpp == 32)
                    row.push_back(static_cast<std::uint8_t>(v >> 24));
                continue;
            }
            acc = (acc << bpp) | v;
            bits += bpp;
            if (bits == 8) {
                row.push_back(static_cast<std::uint8_t>(acc));
                acc = 0;
                bits = 0;
            }
        }
        if (bits)
            row.push_back(static_cast<std::uint8_t>(acc << (8 - bits)));
        while (row.size() % 4)
            row.push_back(0);
        b.insert(b.end(), row.begin(), row.end());
    }
    for (int y = h - 1; y >= 0; --y) {
        Bytes row((static_cast<std::size_t>(w) + 31) / 32 * 4, 0);
        for (int x = 0; x < w; ++x)
            if (mask[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)])
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

const std::vector<std::vector<int>> kOpaque = {{0, 0, 0}, {0, 0, 0}};
const std::vector<std::vector<int>> kCornerClear = {{0, 0, 1}, {0, 0, 0}};

std::vector<unsigned> palette_of(std::size_t n, std::vector<unsigned> first)
{
    first.resize(n, 0x000000);
    return first;
}

}  // namespace

TEST(IconImage, DecodesEveryDepthWithItsMask)
{
    const unsigned R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF, K = 0x000000;
    struct Case {
        const char* what;
        Bytes bits;
        std::vector<std::uint32_t> expected;  // 3x2, top row first
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"1 bpp", icon_bits(3, 2, 1, {K, W}, {{1, 0, 1}, {0, 1, 1}}, kCornerClear),
         {0xFFFFFFFF, 0xFF000000, 0, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF}},
        {"4 bpp", icon_bits(3, 2, 4, palette_of(16, {K, R, G, B, W}), {{1, 2, 3}, {4, 0, 15}}, kCornerClear),
         {0xFFFF0000, 0xFF00FF00, 0, 0xFFFFFFFF, 0xFF000000, 0xFF000000}},
        {"8 bpp", icon_bits(3, 2, 8, palette_of(256, {K, R, G, B, W}), {{4, 3, 2}, {1, 0, 4}}, kOpaque),
         {0xFFFFFFFF, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF000000, 0xFFFFFFFF}},
        {"8 bpp, short colour table", icon_bits(3, 2, 8, {K, R, G}, {{2, 1, 0}, {0, 1, 2}}, kOpaque, 3),
         {0xFF00FF00, 0xFFFF0000, 0xFF000000, 0xFF000000, 0xFFFF0000, 0xFF00FF00}},
        {"4 bpp, an index past a short colour table is black",
         icon_bits(3, 2, 4, {R, W}, {{1, 5, 0}, {15, 1, 0}}, kOpaque, 2),
         {0xFFFFFFFF, 0xFF000000, 0xFFFF0000, 0xFF000000, 0xFFFFFFFF, 0xFFFF0000}},
        {"24 bpp", icon_bits(3, 2, 24, {}, {{R, G, B}, {W, K, R}}, kCornerClear),
         {0xFFFF0000, 0xFF00FF00, 0, 0xFFFFFFFF, 0xFF000000, 0xFFFF0000}},
        {"32 bpp alpha wins over the mask",
         icon_bits(3, 2, 32, {}, {{0x80FF0000, 0xFF00FF00, 0x000000FF}, {0xFFFFFFFF, 0x10000000, 0xFF123456}},
                   kCornerClear),
         {0x80FF0000, 0xFF00FF00, 0x000000FF, 0xFFFFFFFF, 0x10000000, 0xFF123456}},
        {"32 bpp without alpha uses the mask", icon_bits(3, 2, 32, {}, {{R, G, B}, {W, K, R}}, kCornerClear),
         {0xFFFF0000, 0xFF00FF00, 0, 0xFFFFFFFF, 0xFF000000, 0xFFFF0000}},
    };
    // clang-format on
    for (const auto& c : cases) {
        IconImage image;
        std::string why;
        ASSERT_TRUE(win32::res::decode_icon_image(c.bits.data(), c.bits.size(), image, why)) << c.what << ": " << why;
        EXPECT_EQ(image.width, 3) << c.what;
        EXPECT_EQ(image.height, 2) << c.what;
        EXPECT_EQ(image.argb, c.expected) << c.what;
    }
}

TEST(IconImage, MaskBitsPastTheFirstByteOfARowCount)
{
    // Eleven pixels a row: the mask's second byte holds the last three, padding follows.
    const int w = 11;
    std::vector<std::vector<int>> mask = {std::vector<int>(w, 0), std::vector<int>(w, 0)};
    for (int x : {0, 7, 8, 10})
        mask[0][static_cast<std::size_t>(x)] = 1;
    mask[1][9] = 1;
    std::vector<std::vector<unsigned>> rows(2, std::vector<unsigned>(w));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < w; ++x)
            rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = 0x010203u * static_cast<unsigned>(x + 1);
    for (int bpp : {24, 32}) {
        const Bytes bits = icon_bits(w, 2, bpp, {}, rows, mask);
        IconImage image;
        std::string why;
        ASSERT_TRUE(win32::res::decode_icon_image(bits.data(), bits.size(), image, why)) << why;
        ASSERT_EQ(image.argb.size(), static_cast<std::size_t>(2 * w));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint32_t want = mask[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]
                                               ? 0u
                                               : 0xFF000000u | rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
                EXPECT_EQ(image.argb[static_cast<std::size_t>(y * w + x)], want)
                    << bpp << " bpp at " << x << "," << y;
            }
    }
}

TEST(IconImage, RejectsDamagedImagesWithAReason)
{
    const Bytes good = icon_bits(3, 2, 24, {}, {{1, 2, 3}, {4, 5, 6}}, kOpaque);
    auto patched = [&](std::size_t at, std::uint8_t v) {
        Bytes b = good;
        b[at] = v;
        return b;
    };
    struct Case {
        const char* what;
        Bytes bits;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"shorter than a header", Bytes(good.begin(), good.begin() + 30), "shorter than"},
        {"PNG", Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10}, "PNG"},
        {"zero width", patched(4, 0), "dimensions"},
        {"two planes", patched(12, 2), "one plane"},
        {"16 bpp", patched(14, 16), "bits per pixel"},
        {"compressed", patched(16, 1), "compressed"},
        {"mask cut off", Bytes(good.begin(), good.end() - 2), "runs past"},
        {"colours cut off", Bytes(good.begin(), good.begin() + 48), "runs past"},
        {"colour table too large", icon_bits(3, 2, 1, {0, 0, 0}, {{0, 0, 0}, {0, 0, 0}}, kOpaque, 3), "colour table"},
    };
    for (const auto& c : cases) {
        IconImage image;
        std::string why;
        EXPECT_FALSE(win32::res::decode_icon_image(c.bits.data(), c.bits.size(), image, why)) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    }
}

TEST(IconGroup, ReadsEntriesAndRejectsShortGroups)
{
    Bytes group;
    put16(group, 0);
    put16(group, 1);
    put16(group, 2);
    for (unsigned size : {16u, 0u}) {  // 0 stands for 256
        group.push_back(static_cast<std::uint8_t>(size));
        group.push_back(static_cast<std::uint8_t>(size));
        group.push_back(16);
        group.push_back(0);
        put16(group, 1);
        put16(group, 4);
        put32(group, 296);
        put16(group, static_cast<unsigned>(size + 7));
    }
    std::vector<win32::res::IconGroupEntry> entries;
    std::string why;
    ASSERT_TRUE(win32::res::parse_icon_group(group.data(), group.size(), entries, why)) << why;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].width, 16);
    EXPECT_EQ(entries[0].id, 23);
    EXPECT_EQ(entries[1].width, 256);
    EXPECT_EQ(entries[1].bytes, 296u);
    EXPECT_FALSE(win32::res::parse_icon_group(group.data(), group.size() - 1, entries, why));
    EXPECT_NE(why.find("run past"), std::string::npos) << why;
    Bytes empty = {0, 0, 1, 0, 0, 0};
    EXPECT_FALSE(win32::res::parse_icon_group(empty.data(), empty.size(), entries, why));
}

namespace {

bool near(std::uint32_t pixel, std::uint32_t expected)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((pixel >> shift) & 0xFF), b = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - b) > 40)
            return false;
    }
    return true;
}

}  // namespace

TEST(SystemIcons, DrawnAtTheLargeIconSizeWithTheirColours)
{
    qtest::Driver d;
    struct Probe {
        const char* what;
        LPCSTR id;
        double x, y;  // fraction of the icon's size
        std::uint32_t colour;
    };
    const std::vector<Probe> probes = {
        {"hand: red disc", IDI_HAND, 0.5, 0.12, 0xFFD42020},
        {"hand: white cross", IDI_HAND, 0.5, 0.5, 0xFFFFFFFF},
        {"hand: clear corner", IDI_HAND, 0.02, 0.02, 0},
        {"exclamation: yellow", IDI_EXCLAMATION, 0.5, 0.88, 0xFFFFD21E},
        {"exclamation: black bar", IDI_EXCLAMATION, 0.5, 0.5, 0xFF000000},
        {"exclamation: clear corner", IDI_EXCLAMATION, 0.05, 0.1, 0},
        {"asterisk: blue disc", IDI_ASTERISK, 0.25, 0.5, 0xFF2060C8},
        {"asterisk: white i", IDI_ASTERISK, 0.5, 0.6, 0xFFFFFFFF},
        {"question: white dot", IDI_QUESTION, 0.5, 0.74, 0xFFFFFFFF},
        {"question: blue disc", IDI_QUESTION, 0.25, 0.6, 0xFF2060C8},
        {"application: white client", IDI_APPLICATION, 0.5, 0.6, 0xFFFFFFFF},
        {"application: blue title", IDI_APPLICATION, 0.5, 0.22, 0xFF2060C8},
    };
    for (int dpi : {96, 144}) {
        d.display().set_dpi(dpi);
        const int size = GetSystemMetrics(SM_CXICON);
        ASSERT_EQ(size, dpi / 3);
        for (const auto& p : probes) {
            const IconImage* image = win32::icon_image(LoadIconA(nullptr, p.id));
            ASSERT_NE(image, nullptr) << p.what;
            ASSERT_EQ(image->width, size) << p.what;
            ASSERT_EQ(image->height, size) << p.what;
            const int x = static_cast<int>(p.x * size), y = static_cast<int>(p.y * size);
            const std::uint32_t pixel = image->argb[static_cast<std::size_t>(y * size + x)];
            EXPECT_TRUE(near(pixel, p.colour)) << p.what << " at " << dpi << " dpi: " << std::hex << pixel;
        }
    }
    d.display().set_dpi(96);
    EXPECT_EQ(LoadIconA(nullptr, IDI_WARNING), LoadIconA(nullptr, IDI_EXCLAMATION));
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCE(32600)), nullptr);
}

TEST(SystemIcons, SharedHandlesSurviveDestroyIcon)
{
    qtest::Driver d;
    HICON hand = LoadIconA(nullptr, IDI_HAND);
    ASSERT_NE(hand, nullptr);
    EXPECT_TRUE(DestroyIcon(hand));
    EXPECT_NE(win32::icon_image(hand), nullptr);
    EXPECT_EQ(LoadIconA(nullptr, IDI_HAND), hand);
}

TEST(IconHandles, CreatedIconsBelongToTheirCaller)
{
    EXPECT_EQ(win32::create_icon(IconImage{2, 2, {1, 2, 3}}), nullptr) << "pixels do not match the size";
    HICON icon = win32::create_icon(IconImage{2, 1, {0xFF112233, 0}});
    ASSERT_NE(icon, nullptr);
    const IconImage* image = win32::icon_image(icon);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->argb, (std::vector<std::uint32_t>{0xFF112233, 0}));
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_EQ(win32::icon_image(icon), nullptr);
    EXPECT_FALSE(DestroyIcon(icon));
    EXPECT_EQ(win32::icon_image(nullptr), nullptr);
}

TEST(IconHandles, CursorsAreSharedAndSetCursorReturnsThePrevious)
{
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow);
    EXPECT_NE(LoadCursorA(nullptr, IDC_IBEAM), nullptr);
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCE(5)), nullptr);
    HCURSOR before = SetCursor(arrow);
    EXPECT_EQ(SetCursor(nullptr), arrow);
    SetCursor(before);
}

namespace {

struct DirEntry {
    int width, height, colours, bpp;
    unsigned id;
};

// An icon group's directory (type 1) or a cursor group's (type 2, whose entries hold the width
// and twice the height in words).
Bytes directory(const std::vector<DirEntry>& entries, unsigned type = 1)
{
    Bytes b;
    put16(b, 0);
    put16(b, type);
    put16(b, static_cast<unsigned>(entries.size()));
    for (const DirEntry& e : entries) {
        if (type == 1) {
            b.push_back(static_cast<std::uint8_t>(e.width));
            b.push_back(static_cast<std::uint8_t>(e.height));
            b.push_back(static_cast<std::uint8_t>(e.colours));
            b.push_back(0);
        } else {
            put16(b, static_cast<unsigned>(e.width));
            put16(b, static_cast<unsigned>(2 * e.height));
        }
        put16(b, 1);  // planes
        put16(b, static_cast<unsigned>(e.bpp));
        put32(b, 100);
        put16(b, e.id);
    }
    return b;
}

}  // namespace

TEST(IconLookup, PicksTheNearestSizeThenTheBestDepthTheDisplayShows)
{
    qtest::Driver d;
    // Ids: tens for the size, units for the depth.
    const Bytes group = directory({{16, 16, 16, 4, 14},
                                   {16, 16, 0, 8, 18},
                                   {16, 16, 0, 24, 124},
                                   {32, 32, 16, 4, 34},
                                   {32, 32, 0, 8, 38},
                                   {32, 32, 0, 32, 332},
                                   {48, 48, 0, 8, 48},
                                   {24, 24, 0, 0, 20},  // no bit count: 256 colours or more
                                   {40, 40, 2, 0, 41}});
    struct Case {
        const char* what;
        int cx, cy, display_bits;
        UINT flags;
        int id;
    };
    const std::vector<Case> cases = {
        {"exact size, deepest the display shows", 32, 32, 32, LR_DEFAULTCOLOR, 332},
        {"a 24-bit display does not take 32 bits", 32, 32, 24, LR_DEFAULTCOLOR, 38},
        {"8 bits", 16, 16, 8, LR_DEFAULTCOLOR, 18},
        {"4 bits", 16, 16, 4, LR_DEFAULTCOLOR, 14},
        {"none shallow enough: the shallowest", 48, 48, 4, LR_DEFAULTCOLOR, 48},
        {"nearest size", 30, 30, 32, LR_DEFAULTCOLOR, 332},
        {"of two as near, the larger", 20, 20, 32, LR_DEFAULTCOLOR, 20},
        {"monochrome: the fewest colours", 16, 16, 32, LR_MONOCHROME, 14},
        {"two colours in the entry mean one bit", 40, 40, 32, LR_DEFAULTCOLOR, 41},
        {"0 asks for the large-icon size", 0, 0, 32, LR_DEFAULTCOLOR, 332},
    };
    for (const Case& c : cases) {
        d.display().set_colour_depth(c.display_bits);
        Bytes bits = group;
        EXPECT_EQ(LookupIconIdFromDirectoryEx(bits.data(), TRUE, c.cx, c.cy, c.flags), c.id) << c.what;
    }
    d.display().set_colour_depth(32);
    Bytes bits = group;
    EXPECT_EQ(LookupIconIdFromDirectory(bits.data(), TRUE), 332);

    Bytes cursors = directory({{32, 32, 0, 1, 7}, {48, 48, 0, 1, 8}}, 2);
    EXPECT_EQ(LookupIconIdFromDirectoryEx(cursors.data(), FALSE, 48, 48, LR_DEFAULTCOLOR), 8);
    EXPECT_EQ(LookupIconIdFromDirectoryEx(cursors.data(), TRUE, 48, 48, LR_DEFAULTCOLOR), 0) << "not an icon group";
    EXPECT_EQ(LookupIconIdFromDirectoryEx(bits.data(), FALSE, 48, 48, LR_DEFAULTCOLOR), 0) << "not a cursor group";
    Bytes empty = directory({});
    EXPECT_EQ(LookupIconIdFromDirectoryEx(empty.data(), TRUE, 32, 32, LR_DEFAULTCOLOR), 0);
    EXPECT_EQ(LookupIconIdFromDirectoryEx(nullptr, TRUE, 32, 32, LR_DEFAULTCOLOR), 0);
}

TEST(IconFromResource, DecodesAtTheSizeAskedForAndBelongsToItsCaller)
{
    qtest::Driver d;
    const unsigned R = 0xFF0000, W = 0xFFFFFF, K = 0x101010;
    Bytes bits = icon_bits(3, 2, 24, {}, {{R, W, K}, {W, K, R}}, kCornerClear);
    struct Case {
        const char* what;
        int cx, cy;
        UINT flags;
        int width, height;
    };
    const int big = GetSystemMetrics(SM_CXICON);
    const std::vector<Case> cases = {
        {"its own size", 0, 0, LR_DEFAULTCOLOR, 3, 2},
        {"the large-icon size", 0, 0, LR_DEFAULTSIZE, big, big},
        {"scaled", 6, 4, LR_DEFAULTCOLOR, 6, 4},
    };
    for (const Case& c : cases) {
        HICON icon = CreateIconFromResourceEx(bits.data(), static_cast<DWORD>(bits.size()), TRUE, 0x00030000, c.cx,
                                              c.cy, c.flags);
        ASSERT_NE(icon, nullptr) << c.what;
        const IconImage* image = win32::icon_image(icon);
        ASSERT_NE(image, nullptr) << c.what;
        EXPECT_EQ(image->width, c.width) << c.what;
        EXPECT_EQ(image->height, c.height) << c.what;
        EXPECT_EQ(image->argb.front(), 0xFFFF0000u) << c.what;
        EXPECT_EQ(image->argb[static_cast<std::size_t>(c.width - 1)], 0u) << c.what << ": the mask's clear corner";
        EXPECT_TRUE(DestroyIcon(icon)) << c.what;
        EXPECT_EQ(win32::icon_image(icon), nullptr) << c.what << ": freed by DestroyIcon";
    }

    HICON mono =
        CreateIconFromResourceEx(bits.data(), static_cast<DWORD>(bits.size()), TRUE, 0x00030000, 0, 0, LR_MONOCHROME);
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(win32::icon_image(mono)->argb,
              (std::vector<std::uint32_t>{0xFF000000, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0xFF000000, 0xFF000000}));
    DestroyIcon(mono);

    HICON shared = CreateIconFromResource(bits.data(), static_cast<DWORD>(bits.size()), TRUE, 0x00030000);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(win32::icon_image(shared)->width, big) << "the large-icon size";
    EXPECT_TRUE(DestroyIcon(shared));
    EXPECT_NE(win32::icon_image(shared), nullptr) << "shared: DestroyIcon leaves it";

    // A cursor image starts with its hot spot.
    Bytes cursor = {1, 0, 1, 0};
    cursor.insert(cursor.end(), bits.begin(), bits.end());
    HICON pointer = CreateIconFromResourceEx(cursor.data(), static_cast<DWORD>(cursor.size()), FALSE, 0x00030000, 0, 0,
                                             LR_DEFAULTCOLOR);
    ASSERT_NE(pointer, nullptr);
    EXPECT_EQ(win32::icon_image(pointer)->argb.front(), 0xFFFF0000u);
    DestroyIcon(pointer);

    for (DWORD version : {0x00010000u, 0x00030001u})
        EXPECT_EQ(CreateIconFromResourceEx(bits.data(), static_cast<DWORD>(bits.size()), TRUE, version, 0, 0, 0),
                  nullptr)
            << std::hex << version;
    EXPECT_EQ(CreateIconFromResourceEx(bits.data(), 30, TRUE, 0x00030000, 0, 0, 0), nullptr) << "cut short";
    EXPECT_EQ(CreateIconFromResourceEx(nullptr, 0, TRUE, 0x00030000, 0, 0, 0), nullptr);
}

TEST(IconHandles, TheScreenReportsTheDisplaysColourDepth)
{
    qtest::Driver d;
    for (int bits : {4, 8, 24, 32}) {
        d.display().set_colour_depth(bits);
        HDC screen = GetDC(nullptr);
        EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), bits);
        EXPECT_EQ(GetDeviceCaps(screen, PLANES), 1);
        ReleaseDC(nullptr, screen);
    }
    d.display().set_colour_depth(32);
}
