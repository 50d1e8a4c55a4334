// The resources that the build embeds in this test program (test_resources.rc), found the way
// programs find them, and the process services that come with modules.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "shell.h"
#include "win32/windows.h"

namespace {

std::string data_of(HMODULE module, HRSRC res)
{
    const void* p = LockResource(LoadResource(module, res));
    return p ? std::string(static_cast<const char*>(p), SizeofResource(module, res)) : std::string();
}

constexpr int kAnyLanguage = -1;  // FindResource's own choice

}  // namespace

TEST(Resources, LookupByIntegerOrStringNameAndByLanguage)
{
    struct Case {
        const char* what;
        LPCSTR type;
        LPCSTR name;
        int language;
        const char* data;  // expected bytes, or null when the lookup must fail
        DWORD error;
    };
    const std::vector<Case> cases = {
        {"neutral wins", RT_RCDATA, "greeting", kAnyLanguage, "neutral", 0},
        {"names ignore case", RT_RCDATA, "GrEeTiNg", kAnyLanguage, "neutral", 0},
        {"exact language", RT_RCDATA, "greeting", 0x0409, "english-us", 0},
        {"another language", RT_RCDATA, "greeting", 0x0407, "german", 0},
        {"any language as last resort", RT_RCDATA, MAKEINTRESOURCE(200), kAnyLanguage, "german only", 0},
        {"#number is an integer name", RT_RCDATA, "#200", kAnyLanguage, "german only", 0},
        {"missing language", RT_RCDATA, MAKEINTRESOURCE(200), 0x0409, nullptr, ERROR_RESOURCE_LANG_NOT_FOUND},
        {"missing name", RT_RCDATA, MAKEINTRESOURCE(999), kAnyLanguage, nullptr, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"string is not the number", RT_RCDATA, "200", kAnyLanguage, nullptr, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"missing type", RT_MENU, MAKEINTRESOURCE(1), kAnyLanguage, nullptr, ERROR_RESOURCE_TYPE_NOT_FOUND},
    };
    HMODULE self = GetModuleHandleA(nullptr);
    for (const auto& c : cases) {
        SetLastError(0);
        HRSRC res = c.language == kAnyLanguage ? FindResourceA(self, c.name, c.type)
                                               : FindResourceExA(self, c.type, c.name, static_cast<WORD>(c.language));
        if (c.data) {
            ASSERT_NE(res, nullptr) << c.what << ", error " << GetLastError();
            EXPECT_EQ(data_of(self, res), c.data) << c.what;
        } else {
            EXPECT_EQ(res, nullptr) << c.what;
            EXPECT_EQ(GetLastError(), c.error) << c.what;
        }
    }
    // The null module is the executable.
    EXPECT_EQ(FindResourceA(nullptr, "greeting", RT_RCDATA), FindResourceA(self, "greeting", RT_RCDATA));
}

TEST(Resources, DataIsTheCompiledBytesExactly)
{
    HRSRC res = FindResourceA(nullptr, MAKEINTRESOURCE(300), RT_RCDATA);
    ASSERT_NE(res, nullptr);
    // 0x1234 as a WORD, 0x56789ABCL as a DWORD, then the string without a terminator.
    const std::string expected("\x34\x12\xBC\x9A\x78\x56xyz", 9);
    EXPECT_EQ(data_of(nullptr, res), expected);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(LockResource(LoadResource(nullptr, res))) % 4, 0u);
    EXPECT_FALSE(FreeResource(LoadResource(nullptr, res)));
    SetLastError(0);
    EXPECT_EQ(LoadResource(nullptr, reinterpret_cast<HRSRC>(const_cast<std::string*>(&expected))), nullptr);
    EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
    // A handle that points into the middle of a real one is no handle.
    for (std::size_t shift : {1, 4, 8}) {
        auto inside = reinterpret_cast<HRSRC>(reinterpret_cast<char*>(res) + shift);
        EXPECT_EQ(LoadResource(nullptr, inside), nullptr) << shift;
        EXPECT_EQ(SizeofResource(nullptr, inside), 0u) << shift;
    }
}

TEST(Resources, LoadStringAcrossBlocks)
{
    struct Case {
        UINT id;
        int max_count;
        const char* text;  // what lands in the buffer; the result is its length
    };
    // clang-format off
    const std::vector<Case> cases = {
        {1, 64, "one"},
        {15, 64, "fifteen"},        // last of block 1
        {16, 64, "sixteen"},        // first of block 2
        {17, 64, "seventeen"},
        {2, 64, ""},                // missing from a present block
        {100, 64, ""},              // block 7 does not exist
        {40, 64, "Grüße"},          // UTF-16 in the resource, UTF-8 out
        {15, 4, "fif"},             // maxCount - 1 bytes, then NUL
        {15, 1, ""},
        {40, 5, "Grü"},             // ü is two bytes and fits
        {40, 4, "Gr"},              // never half a character
    };
    // clang-format on
    for (const auto& c : cases) {
        std::vector<char> buffer(static_cast<std::size_t>(c.max_count) + 8, '#');
        const int n = LoadStringA(GetModuleHandleA(nullptr), c.id, buffer.data(), c.max_count);
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.text))) << "id " << c.id << " max " << c.max_count;
        EXPECT_STREQ(buffer.data(), c.text) << "id " << c.id << " max " << c.max_count;
        EXPECT_EQ(buffer[static_cast<std::size_t>(c.max_count)], '#') << "wrote past maxCount";
    }
    char one[8] = "x";
    EXPECT_EQ(LoadStringA(nullptr, 1, one, 0), 0);
    EXPECT_STREQ(one, "x");
    EXPECT_EQ(LoadStringA(nullptr, 1, nullptr, 8), 0);
}

TEST(Resources, ScriptConstantsMatchTheCppOnes)
{
    // The dialog of the fixture is written with rcdefs.h; its compiled styles must be the values
    // that C++ code compares them with.
    HRSRC res = FindResourceA(nullptr, MAKEINTRESOURCE(101), RT_DIALOG);
    ASSERT_NE(res, nullptr);
    const std::string t = data_of(nullptr, res);
    auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(t.at(at)) | static_cast<unsigned char>(t.at(at + 1))
                                                                                << 8);
    };
    auto u32 = [&](std::size_t at) { return static_cast<DWORD>(u16(at) | (u16(at + 2) << 16)); };
    ASSERT_EQ(u16(2), 0xFFFFu) << "an extended template";
    EXPECT_EQ(u32(8), static_cast<DWORD>(WS_EX_APPWINDOW));
    EXPECT_EQ(u32(12),
              static_cast<DWORD>(DS_SETFONT | DS_MODALFRAME | DS_FIXEDSYS | WS_POPUP | WS_CAPTION | WS_SYSMENU));
    const unsigned count = u16(16);
    ASSERT_EQ(count, 3u);
    // Skip menu, class and caption (each an ordinal or a string), then the font.
    std::size_t p = 26;
    auto skip_id = [&] {
        if (u16(p) == 0xFFFF) {
            p += 4;
            return;
        }
        while (u16(p) != 0)
            p += 2;
        p += 2;
    };
    skip_id();
    skip_id();
    skip_id();
    p += 6;  // point size, weight, italic, charset
    skip_id();
    const DWORD expected[] = {
        static_cast<DWORD>(WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP),
        static_cast<DWORD>(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | ES_LEFT | WS_BORDER | WS_TABSTOP),
        static_cast<DWORD>(WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | WS_GROUP),
    };
    for (unsigned i = 0; i < count; ++i) {
        p = (p + 3) & ~std::size_t{3};
        EXPECT_EQ(u32(p + 8), expected[i]) << "control " << i;
        p += 24;          // help id, ex style, style, x, y, cx, cy, id (DWORD)
        skip_id();        // class
        skip_id();        // title
        p += 2 + u16(p);  // creation data
    }
}

TEST(Resources, VersionBlockFixedPart)
{
    HRSRC res = FindResourceA(nullptr, MAKEINTRESOURCE(1), RT_VERSION);
    ASSERT_NE(res, nullptr);
    const std::string v = data_of(nullptr, res);
    const std::size_t sig = v.find(std::string("\xBD\x04\xEF\xFE", 4));
    ASSERT_NE(sig, std::string::npos);
    auto u32 = [&](std::size_t field) {
        DWORD x;
        std::memcpy(&x, v.data() + sig + 4 * field, 4);
        return x;
    };
    EXPECT_EQ(u32(2), 0x00010002u);  // file version 1.2 ...
    EXPECT_EQ(u32(3), 0x00030004u);  // ... .3.4
    EXPECT_EQ(u32(6), 0x3Fu);        // VS_FFI_FILEFLAGSMASK
    EXPECT_EQ(u32(7), 0x1u);         // VS_FF_DEBUG
    EXPECT_EQ(u32(8), 0x4u);         // VOS__WINDOWS32
    EXPECT_EQ(u32(9), 0x1u);         // VFT_APP
}

TEST(Modules, TheExecutableByNullAndByItsFileName)
{
    HMODULE self = GetModuleHandleA(nullptr);
    ASSERT_NE(self, nullptr);
    char path[PATH_MAX];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    ASSERT_GT(n, 0u);
    char* real = ::realpath("/proc/self/exe", nullptr);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(std::string(path, n), real);
    std::free(real);
    const std::string leaf = std::string(path).substr(std::string(path).find_last_of('/') + 1);
    EXPECT_EQ(GetModuleHandleA(leaf.c_str()), self);
    SetLastError(0);
    EXPECT_EQ(GetModuleHandleA("no-such-module.so"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(self)) << "the executable stays loaded";
    EXPECT_NE(FindResourceA(self, "greeting", RT_RCDATA), nullptr);
}

TEST(Modules, GetModuleFileNameTruncatesLikeWin32)
{
    char full[PATH_MAX];
    const DWORD length = GetModuleFileNameA(nullptr, full, sizeof full);
    ASSERT_GT(length, 2u);
    struct Case {
        DWORD size;
        DWORD result;
        std::size_t copied;  // characters before the NUL
        DWORD error;         // 0: left as it was
    };
    const std::vector<Case> cases = {
        {length + 1, length, length, 0},
        {length, length, length - 1, ERROR_INSUFFICIENT_BUFFER},
        {2, 2, 1, ERROR_INSUFFICIENT_BUFFER},
        {1, 1, 0, ERROR_INSUFFICIENT_BUFFER},
    };
    for (const auto& c : cases) {
        std::vector<char> buffer(c.size + 4, '#');
        SetLastError(0);
        EXPECT_EQ(GetModuleFileNameA(nullptr, buffer.data(), c.size), c.result) << "size " << c.size;
        EXPECT_EQ(std::string(buffer.data()), std::string(full, c.copied)) << "size " << c.size;
        EXPECT_EQ(buffer[c.size], '#') << "size " << c.size;
        EXPECT_EQ(GetLastError(), c.error) << "size " << c.size;
    }
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(nullptr, full, 0), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(Process, LastErrorBelongsToTheThreadAndErrorModeReturnsThePrevious)
{
    SetLastError(1234);
    DWORD seen_elsewhere = 99;
    DWORD other_thread_id = 0;
    std::thread([&] {
        seen_elsewhere = GetLastError();
        SetLastError(77);
        other_thread_id = GetCurrentThreadId();
    }).join();
    EXPECT_EQ(seen_elsewhere, 0u);
    EXPECT_EQ(GetLastError(), 1234u);
    EXPECT_NE(other_thread_id, GetCurrentThreadId());

    const UINT before = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    EXPECT_EQ(SetErrorMode(before), static_cast<UINT>(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX));
}

TEST(Process, CommandLineStartsWithTheProgramAsStarted)
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string argv0 = raw.substr(0, raw.find('\0'));
    const std::string line = GetCommandLineA();
    const bool needs_quotes = argv0.find(' ') != std::string::npos;
    EXPECT_EQ(line.substr(0, argv0.size() + (needs_quotes ? 2 : 0)), needs_quotes ? '"' + argv0 + '"' : argv0);
    EXPECT_EQ(GetCommandLineA(), GetCommandLineA()) << "one string for the whole run";
}

// ---- Icons from the fixture -------------------------------------------------------------

#include "driver.h"
#include "resource/icon.h"

TEST(ResourceIcons, LoadIconPicksTheLargeIconSizeWithTheMostColours)
{
    // The fixture's group: 16x16 black (24 bpp), 32x32 grey (4 bpp), 32x32 quadrants (24 bpp)
    // red, green / blue, white with the top-left 4x4 pixels transparent.
    qtest::Driver d;
    struct Case {
        int dpi;
        int size;
        std::vector<std::pair<double, std::uint32_t>> probes;  // (x = y fraction, colour)
    };
    const std::uint32_t red = 0xFFFF0000, white = 0xFFFFFFFF, clear = 0;
    const std::vector<Case> cases = {
        {96, 32, {{0.0, clear}, {0.1, clear}, {0.25, red}, {0.75, white}}},
        {144, 48, {{0.0, clear}, {0.25, red}, {0.75, white}}},  // scaled up from 32x32
        {48, 16, {{0.0, 0xFF000000}, {0.75, 0xFF000000}}},      // the exact 16x16 one
    };
    for (const auto& c : cases) {
        d.display().set_dpi(c.dpi);
        HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(128));
        const win32::IconImage* image = win32::icon_image(icon);
        ASSERT_NE(image, nullptr) << c.dpi << " dpi";
        ASSERT_EQ(image->width, c.size);
        ASSERT_EQ(image->height, c.size);
        for (auto [at, colour] : c.probes) {
            const int p = static_cast<int>(at * c.size);
            EXPECT_EQ(image->argb[static_cast<std::size_t>(p * c.size + p)], colour) << c.dpi << " dpi at " << p;
        }
        const int q = c.size * 3 / 4, e = c.size / 4;
        if (c.size == 32) {
            EXPECT_EQ(image->argb[static_cast<std::size_t>(e * 32 + q)], 0xFF00FF00u) << "top right";
            EXPECT_EQ(image->argb[static_cast<std::size_t>(q * 32 + e)], 0xFF0000FFu) << "bottom left";
        }
        EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(128)), icon) << "one shared handle";
        EXPECT_TRUE(DestroyIcon(icon));
        EXPECT_EQ(win32::icon_image(icon), image) << "a loaded icon is never freed";
    }
    SetLastError(0);
    EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(129)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST(ResourceIcons, AtAnotherSizeTheGroupsImageOfThatSizeIsDrawn)
{
    qtest::Driver d;
    d.display().set_dpi(96);
    HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(128));
    ASSERT_NE(icon, nullptr);
    const std::vector<std::uint32_t> black(16 * 16, 0xFF000000u);
    for (int time = 0; time < 2; ++time) {
        const win32::IconImage small = win32::icon_image_at(icon, 16);
        EXPECT_EQ(small.width, 16) << "time " << time;
        EXPECT_EQ(small.argb, black) << "the group's own 16x16 image, time " << time;
    }
    // A size the group lacks: its image at the icon's own size, scaled.
    const win32::IconImage scaled = win32::icon_image_at(icon, 24);
    ASSERT_EQ(scaled.width, 24);
    ASSERT_EQ(scaled.argb.size(), 24u * 24u);
    EXPECT_EQ(scaled.argb[0], 0u);
    EXPECT_EQ(scaled.argb[12 * 24 + 18], 0xFFFFFFFFu);
    EXPECT_EQ(win32::icon_image(icon)->width, 32);
}

// ---- The resource tool on this program ---------------------------------------------------

#include <sys/wait.h>

#include <cstdio>

namespace {

using ToolRun = qtest::CommandRun;

ToolRun rescat(const std::string& args)
{
    return qtest::run_command(qtest::shell_quote(QUORVEL_BINARY_DIR "/tools/rescat") + " " + args + " 2>/dev/null");
}

std::string self_path()
{
    char path[4096];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return qtest::shell_quote(std::string(path, n));
}

}  // namespace

TEST(ResourceTool, ListsTheFixtureOneLinePerResource)
{
    const ToolRun list = rescat("list " + self_path());
    ASSERT_EQ(list.status, 0) << "is tools/rescat built?";
    const std::vector<std::string> lines = {
        "10 RCDATA\t\"GREETING\"\t0x0000\t7\n",
        "10 RCDATA\t\"GREETING\"\t0x0407\t6\n",
        "10 RCDATA\t300\t0x0409\t9\n",
        "14 GROUP_ICON\t128\t0x0409\t48\n",
        "6 STRING\t2\t0x0409\t",
    };
    for (const auto& line : lines)
        EXPECT_NE(list.out.find(line), std::string::npos) << line << "in:\n" << list.out;
}

TEST(ResourceTool, DumpsBytesExactlyAndReportsWhatIsMissing)
{
    HRSRC res = FindResourceA(nullptr, MAKEINTRESOURCE(128), RT_GROUP_ICON);
    ASSERT_NE(res, nullptr);
    const ToolRun dump = rescat("dump " + self_path() + " GROUP_ICON 128 0x409");
    EXPECT_EQ(dump.status, 0);
    EXPECT_EQ(dump.out, data_of(nullptr, res));
    EXPECT_EQ(rescat("dump " + self_path() + " 10 greeting 1031").out, "german");
    EXPECT_EQ(rescat("dump " + self_path() + " '#10' '#300' 0x409").out,
              rescat("dump " + self_path() + " 10 300 0x409").out);
    EXPECT_EQ(rescat("dump " + self_path() + " 10 '#300' 0x409").status, 0);
    struct Case {
        std::string args;
        int status;
    };
    const std::vector<Case> cases = {
        {"dump " + self_path() + " 10 999", 1},
        {"dump " + self_path() + " 10 '#0x12C' 0x409", 1},  // only decimal digits follow '#'
        {"dump " + self_path() + " 14 128 0x407", 1},
        {"dump " + self_path() + " 10 300 notalanguage", 2},
        {"list " + qtest::shell_quote(QUORVEL_SOURCE_DIR "/tests/win32/test_resources.rc"), 2},
        {"list /no/such/file", 2},
        {"frobnicate " + self_path(), 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rescat(c.args).status, c.status) << c.args;
}
