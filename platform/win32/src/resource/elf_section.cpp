#include "resource/elf_section.h"

#include <cstdio>
#include <cstring>

namespace win32::res {

namespace {

std::uint64_t read_le(const std::uint8_t* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

ElfSection fail(ElfLookup status, std::string why)
{
    ElfSection s;
    s.status = status;
    s.error = std::move(why);
    return s;
}

bool fits(std::uint64_t offset, std::uint64_t length, std::size_t size)
{
    return offset <= size && length <= size - offset;
}

}  // namespace

ElfSection find_elf_section(const std::uint8_t* file, std::size_t size, const char* name)
{
    if (size < 16 || std::memcmp(file,
                                 "\x7f"
                                 "ELF",
                                 4) != 0)
        return fail(ElfLookup::NotElf, "not an ELF file");
    const int elf_class = file[4];
    if (elf_class != 1 && elf_class != 2)
        return fail(ElfLookup::Malformed, "unknown ELF class");
    if (file[5] != 1)
        return fail(ElfLookup::Malformed, "not a little-endian ELF file");
    const bool wide = elf_class == 2;
    const std::size_t header_size = wide ? 64 : 52;
    if (size < header_size)
        return fail(ElfLookup::Malformed, "ELF header cut short");
    const int word = wide ? 8 : 4;
    const std::uint64_t shoff = read_le(file + (wide ? 0x28 : 0x20), word);
    const std::uint64_t shentsize = read_le(file + (wide ? 0x3A : 0x2E), 2);
    std::uint64_t shnum = read_le(file + (wide ? 0x3C : 0x30), 2);
    std::uint64_t shstrndx = read_le(file + (wide ? 0x3E : 0x32), 2);
    const std::uint64_t min_entsize = wide ? 64 : 40;
    if (shoff == 0)
        return fail(ElfLookup::NoSection, "ELF file has no section headers");
    if (shentsize < min_entsize)
        return fail(ElfLookup::Malformed, "ELF section header size too small");
    if (!fits(shoff, shentsize, size))
        return fail(ElfLookup::Malformed, "ELF section headers lie outside the file");
    const std::uint8_t* first = file + shoff;
    // Large counts live in the first section header.
    if (shnum == 0)
        shnum = read_le(first + (wide ? 0x20 : 0x14), word);
    if (shstrndx == 0xFFFF)
        shstrndx = read_le(first + (wide ? 0x28 : 0x18), 4);
    if (shnum == 0 || shnum > size / shentsize || !fits(shoff, shnum * shentsize, size))
        return fail(ElfLookup::Malformed, "ELF section headers lie outside the file");
    if (shstrndx >= shnum)
        return fail(ElfLookup::Malformed, "ELF section name table index out of range");

    auto header = [&](std::uint64_t i) { return file + shoff + i * shentsize; };
    auto sh_offset = [&](const std::uint8_t* h) { return read_le(h + (wide ? 0x18 : 0x10), word); };
    auto sh_size = [&](const std::uint8_t* h) { return read_le(h + (wide ? 0x20 : 0x14), word); };
    auto sh_type = [&](const std::uint8_t* h) { return read_le(h + 4, 4); };

    const std::uint8_t* strtab = header(shstrndx);
    const std::uint64_t str_off = sh_offset(strtab);
    const std::uint64_t str_size = sh_size(strtab);
    if (!fits(str_off, str_size, size))
        return fail(ElfLookup::Malformed, "ELF section name table lies outside the file");
    // A damaged name table index or size would otherwise only make the resources vanish.
    auto where = [&](std::uint64_t i) {
        char text[64];
        std::snprintf(text, sizeof text, "section %llu, header at offset 0x%llx", static_cast<unsigned long long>(i),
                      static_cast<unsigned long long>(shoff + i * shentsize));
        return std::string(text);
    };
    constexpr std::uint64_t kStrTab = 3;
    if (sh_type(strtab) != kStrTab || str_size == 0)
        return fail(ElfLookup::Malformed, "damaged ELF file: the section name table (" + where(shstrndx) + ") is " +
                                              (str_size == 0 ? "empty" : "not a string table"));
    const std::size_t wanted = std::strlen(name);

    for (std::uint64_t i = 0; i < shnum; ++i) {
        const std::uint8_t* h = header(i);
        const std::uint64_t name_off = read_le(h, 4);
        if (name_off >= str_size)
            return fail(ElfLookup::Malformed,
                        "damaged ELF file: the name of " + where(i) + " lies outside the section name table");
        const std::uint64_t room = str_size - name_off;
        if (room < wanted + 1)
            continue;
        const std::uint8_t* candidate = file + str_off + name_off;
        if (std::memcmp(candidate, name, wanted) != 0 || candidate[wanted] != 0)
            continue;
        constexpr std::uint64_t kNoBits = 8;
        ElfSection s;
        s.status = ElfLookup::Found;
        s.size = static_cast<std::size_t>(sh_size(h));
        s.offset = static_cast<std::size_t>(sh_offset(h));
        if (sh_type(h) == kNoBits)
            return fail(ElfLookup::Malformed, "resource section holds no file data");
        if (!fits(sh_offset(h), sh_size(h), size))
            return fail(ElfLookup::Malformed, "resource section lies outside the file");
        if (s.size == 0)
            return fail(ElfLookup::Malformed, "damaged ELF file: the resource section (" + where(i) + ") is empty");
        return s;
    }
    // Without the section asked for, a name table that does not call itself ".shstrtab" (as
    // every linker writes it) is more likely a damaged index than a file without resources.
    constexpr char kOwnName[] = ".shstrtab";
    const std::uint64_t own = read_le(strtab, 4);
    if (own >= str_size || str_size - own < sizeof kOwnName ||
        std::memcmp(file + str_off + own, kOwnName, sizeof kOwnName) != 0)
        return fail(ElfLookup::Malformed, "damaged ELF file: the section name table (" + where(shstrndx) +
                                              ") does not name itself \".shstrtab\"");
    return fail(ElfLookup::NoSection, "no resource section");
}

}  // namespace win32::res
