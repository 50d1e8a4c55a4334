// The .res parser and the ELF section reader on hand-made bytes, and LoadLibrary on files.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "resource/elf_section.h"
#include "resource/module.h"
#include "resource/res_parser.h"
#include "win32/windows.h"

using Bytes = std::vector<std::uint8_t>;
using win32::res::parse_res;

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
void put64(Bytes& b, std::uint64_t v)
{
    put32(b, static_cast<unsigned>(v));
    put32(b, static_cast<unsigned>(v >> 32));
}
void set32(Bytes& b, std::size_t at, unsigned v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A type or name field: "#12" is the ordinal 12, anything else a string.
void put_id(Bytes& b, const std::string& id)
{
    if (!id.empty() && id[0] == '#') {
        put16(b, 0xFFFF);
        put16(b, static_cast<unsigned>(std::stoul(id.substr(1))));
        return;
    }
    for (char c : id)
        put16(b, static_cast<unsigned char>(c));
    put16(b, 0);
}

// One well-formed entry, padded to 4 bytes.
Bytes entry(const std::string& type, const std::string& name, unsigned language, const std::string& data)
{
    Bytes b;
    put32(b, static_cast<unsigned>(data.size()));
    put32(b, 0);  // header size, filled in below
    put_id(b, type);
    put_id(b, name);
    while (b.size() % 4)
        b.push_back(0);
    put32(b, 0);       // data version
    put16(b, 0x1030);  // memory flags
    put16(b, language);
    put32(b, 7);  // version
    put32(b, 9);  // characteristics
    set32(b, 4, static_cast<unsigned>(b.size()));
    b.insert(b.end(), data.begin(), data.end());
    while (b.size() % 4)
        b.push_back(0);
    return b;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes kLeading = entry("#0", "#0", 0, "");
const Bytes kDialog = entry("#5", "#102", 0x0409, "dialog bytes");
const Bytes kNamed = entry("#10", "HELLO", 0x0407, "abc");

struct BadBlob {
    const char* what;
    Bytes bytes;
    const char* reason;  // part of the expected error text
};

Bytes cut(Bytes b, std::size_t size)
{
    b.resize(size);
    return b;
}
Bytes with32(Bytes b, std::size_t at, unsigned v)
{
    set32(b, at, v);
    return b;
}

}  // namespace

TEST(ResParser, ReadsEveryFieldOfEachEntryAndSkipsTheEmptyOne)
{
    const Bytes blob = concat({kLeading, kDialog, kNamed});
    auto parsed = parse_res(blob.data(), blob.size());
    ASSERT_TRUE(parsed.ok) << parsed.error;
    ASSERT_EQ(parsed.entries.size(), 2u);
    const auto& d = parsed.entries[0];
    EXPECT_TRUE(d.type.is_int);
    EXPECT_EQ(d.type.id, 5);
    EXPECT_TRUE(d.name.is_int);
    EXPECT_EQ(d.name.id, 102);
    EXPECT_EQ(d.language, 0x0409);
    EXPECT_EQ(d.memory_flags, 0x1030);
    EXPECT_EQ(d.version, 7u);
    EXPECT_EQ(d.characteristics, 9u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data), d.size), "dialog bytes");
    const auto& n = parsed.entries[1];
    EXPECT_FALSE(n.name.is_int);
    EXPECT_EQ(n.name.name, "HELLO");
    EXPECT_EQ(n.name, win32::res::ResId::string("hello"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(n.data), n.size), "abc");
}

TEST(ResParser, AcceptsEmptyBlobsAndFilesBackToBack)
{
    EXPECT_TRUE(parse_res(nullptr, 0).ok);
    const Bytes two_files = concat({kLeading, kDialog, kLeading, kNamed});
    auto parsed = parse_res(two_files.data(), two_files.size());
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.entries.size(), 2u);
}

TEST(ResParser, RejectsMalformedBlobsWholeWithAReason)
{
    const Bytes good = concat({kLeading, kDialog});
    const std::size_t second = kLeading.size();
    Bytes unterminated = kLeading;
    {
        // A name that runs to the end of its header without a terminating NUL.
        Bytes e;
        put32(e, 0);
        put32(e, 32);
        put16(e, 0xFFFF);
        put16(e, 10);
        for (int i = 0; i < 12; ++i)
            put16(e, 'A');
        unterminated.insert(unterminated.end(), e.begin(), e.end());
    }
    Bytes bad_padding = concat({kLeading, kNamed});
    bad_padding.back() = 0x55;
    const std::vector<BadBlob> cases = {
        {"cut inside the leading fields", cut(good, second + 5), "cut short"},
        {"cut inside the header", cut(good, second + 20), "header runs past"},
        {"cut inside the data", cut(good, good.size() - 4), "data size runs past"},
        {"data size past the end", with32(good, second, 0x7FFFFFF0), "data size runs past"},
        {"header size past the end", with32(good, second + 4, 0x10000), "header runs past"},
        {"header size below the minimum", with32(good, second + 4, 16), "smaller than 32"},
        {"header size not aligned", with32(good, second + 4, 46), "multiple of 4"},
        {"name without terminator", unterminated, "not terminated"},
        {"header too small for its names", with32(kNamed, 4, 32), "too small for its names"},
        {"garbage in the padding", bad_padding, "padding"},
        {"one bad entry after good ones", concat({good, cut(kNamed, 12)}), "header runs past"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_res(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(parsed.ok) << c.what;
        EXPECT_TRUE(parsed.entries.empty()) << c.what;
        EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << c.what << ": " << parsed.error;
    }
}

// ---- ELF files -------------------------------------------------------------------------

namespace {

// A minimal little-endian ELF64 file: header, one payload section named `name`, and the
// section-name table.
Bytes make_elf(const Bytes& payload, const std::string& name = "qrsrc")
{
    Bytes f = {0x7f, 'E', 'L', 'F', 2, 1, 1, 0};
    f.resize(16, 0);
    put16(f, 1);   // ET_REL
    put16(f, 62);  // x86-64
    put32(f, 1);
    put64(f, 0);  // entry
    put64(f, 0);  // program headers
    const std::size_t shoff_at = f.size();
    put64(f, 0);  // section headers, below
    put32(f, 0);
    put16(f, 64);  // header size
    put16(f, 0);
    put16(f, 0);
    put16(f, 64);  // section header size
    put16(f, 3);   // count
    put16(f, 2);   // name table index
    const std::size_t payload_at = f.size();
    f.insert(f.end(), payload.begin(), payload.end());
    const std::string names = std::string("\0", 1) + name + std::string("\0.shstrtab\0", 11);
    const std::size_t names_at = f.size();
    f.insert(f.end(), names.begin(), names.end());
    while (f.size() % 8)
        f.push_back(0);
    const std::size_t shoff = f.size();
    for (int i = 0; i < 8; ++i)
        f[shoff_at + i] = static_cast<std::uint8_t>(shoff >> (8 * i));
    auto section = [&](unsigned name_off, unsigned type, std::size_t off, std::size_t size) {
        put32(f, name_off);
        put32(f, type);
        put64(f, 0);
        put64(f, 0);
        put64(f, off);
        put64(f, size);
        put32(f, 0);
        put32(f, 0);
        put64(f, 1);
        put64(f, 0);
    };
    section(0, 0, 0, 0);
    section(1, 1, payload_at, payload.size());
    section(static_cast<unsigned>(2 + name.size()), 3, names_at, names.size());
    return f;
}

std::string write_temp(const std::string& leaf, const Bytes& bytes)
{
    const std::string path = testing::TempDir() + "quorvel_res_" + leaf;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Offset of the section header table in a make_elf file.
std::size_t shoff_of(const Bytes& f)
{
    return f[0x28] | (f[0x29] << 8) | (f[0x2A] << 16);
}

}  // namespace

TEST(ElfSection, FindsTheResourceSectionByName)
{
    const Bytes payload = concat({kLeading, kDialog});
    const Bytes f = make_elf(payload);
    auto s = win32::res::find_elf_section(f.data(), f.size(), "qrsrc");
    ASSERT_EQ(s.status, win32::res::ElfLookup::Found) << s.error;
    ASSERT_EQ(s.size, payload.size());
    EXPECT_EQ(Bytes(f.begin() + s.offset, f.begin() + s.offset + s.size), payload);
    EXPECT_EQ(win32::res::find_elf_section(f.data(), f.size(), "qrsr").status, win32::res::ElfLookup::NoSection);
}

TEST(ElfSection, RejectsFilesWhoseTablesPointOutside)
{
    using win32::res::ElfLookup;
    const Bytes good = make_elf(concat({kLeading, kDialog}));
    const std::size_t shoff = shoff_of(good);
    Bytes section_past_end = good;
    set32(section_past_end, shoff + 64 + 0x18, 0x100000);  // payload offset
    Bytes headers_past_end = good;
    headers_past_end[0x3C] = 0xFF;  // section count
    Bytes big_endian = good;
    big_endian[5] = 2;
    Bytes bad_names = good;
    set32(bad_names, shoff + 128 + 0x20, 0x7FFFFFFF);  // name table size
    struct Case {
        const char* what;
        Bytes bytes;
        ElfLookup expected;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"text file", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n', 0, 0, 0, 0}, ElfLookup::NotElf},
        {"cut in the ELF header", cut(good, 40), ElfLookup::Malformed},
        {"cut in the section headers", cut(good, good.size() - 10), ElfLookup::Malformed},
        {"section data past the end", section_past_end, ElfLookup::Malformed},
        {"section count past the end", headers_past_end, ElfLookup::Malformed},
        {"big-endian", big_endian, ElfLookup::Malformed},
        {"name table past the end", bad_names, ElfLookup::Malformed},
    };
    // clang-format on
    for (const auto& c : cases) {
        auto s = win32::res::find_elf_section(c.bytes.data(), c.bytes.size(), "qrsrc");
        EXPECT_EQ(s.status, c.expected) << c.what << ": " << s.error;
        EXPECT_FALSE(s.error.empty()) << c.what;
    }
}

TEST(ModuleFile, FailsCleanlyOnMissingAndInvalidFiles)
{
    struct Case {
        const char* what;
        std::string path;
        DWORD error;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"missing file", testing::TempDir() + "quorvel_res_no_such_file.so", ERROR_MOD_NOT_FOUND, "cannot be opened"},
        {"text file", write_temp("text.so", Bytes{'n', 'o', 't', ' ', 'e', 'l', 'f', '\n'}), ERROR_BAD_EXE_FORMAT,
         "not an ELF file"},
        {"empty file", write_temp("empty.so", Bytes{}), ERROR_BAD_EXE_FORMAT, "not an ELF file"},
        {"truncated ELF", write_temp("cut.so", cut(make_elf(kDialog), 50)), ERROR_BAD_EXE_FORMAT, "cut short"},
        {"corrupt resources", write_temp("corrupt.so", make_elf(cut(concat({kLeading, kDialog}), 40))),
         ERROR_BAD_EXE_FORMAT, "header runs past"},
        {"a folder", testing::TempDir(), ERROR_ACCESS_DENIED, "not a regular file"},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(c.path.c_str()), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        EXPECT_NE(win32::res::last_load_failure().find(c.reason), std::string::npos)
            << c.what << ": " << win32::res::last_load_failure();
    }
}

TEST(ModuleFile, ServesTheResourcesOfAnElfFileUntilFreed)
{
    const std::string path = write_temp("lib.so", make_elf(concat({kLeading, kDialog, kNamed})));
    HMODULE lib = LoadLibraryA(path.c_str());
    ASSERT_NE(lib, nullptr) << win32::res::last_load_failure();
    EXPECT_NE(lib, GetModuleHandleA(nullptr));
    EXPECT_EQ(LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), lib);

    HRSRC named = FindResourceA(lib, "hello", RT_RCDATA);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(SizeofResource(lib, named), 3u);
    EXPECT_EQ(std::string(static_cast<const char*>(LockResource(LoadResource(lib, named))), 3), "abc");
    const std::string leaf = path.substr(path.find_last_of('/') + 1);
    EXPECT_EQ(GetModuleHandleA(leaf.c_str()), lib);
    char name[4096];
    ASSERT_GT(GetModuleFileNameA(lib, name, sizeof name), 0u);
    EXPECT_EQ(std::string(name).substr(std::string(name).find_last_of('/') + 1), leaf);

    EXPECT_TRUE(FreeLibrary(lib));
    EXPECT_NE(FindResourceA(lib, MAKEINTRESOURCE(102), RT_DIALOG), nullptr) << "one reference is left";
    EXPECT_TRUE(FreeLibrary(lib));
    SetLastError(0);
    EXPECT_EQ(FindResourceA(lib, MAKEINTRESOURCE(102), RT_DIALOG), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_FALSE(FreeLibrary(lib));
}

TEST(ModuleFile, AnElfFileWithoutResourcesLoadsAndFindsNothing)
{
    HMODULE lib = LoadLibraryA(write_temp("plain.so", make_elf(kDialog, ".data")).c_str());
    ASSERT_NE(lib, nullptr);
    SetLastError(0);
    EXPECT_EQ(FindResourceA(lib, MAKEINTRESOURCE(102), RT_DIALOG), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(lib));
}

TEST(ResourceModule, ACorruptSectionFailsEveryLookupAndSaysWhyOnce)
{
    auto* m = win32::res::load_module_from_res_bytes(cut(concat({kLeading, kDialog}), 70), "corrupt-test");
    HMODULE h = win32::res::handle_of(m);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        SetLastError(0);
        EXPECT_EQ(FindResourceA(h, MAKEINTRESOURCE(102), RT_DIALOG), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
    }
    char buf[8];
    EXPECT_EQ(LoadStringA(h, 1, buf, sizeof buf), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("corrupt-test"), std::string::npos) << said;
    EXPECT_NE(said.find("data size runs past"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    EXPECT_TRUE(FreeLibrary(h));
}
