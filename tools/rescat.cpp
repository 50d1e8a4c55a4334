// rescat: lists and dumps the resources that a program carries.
//
//   rescat list FILE                   one line per resource: type, name, language, size
//   rescat dump FILE TYPE NAME [LANG]  the resource's bytes, exactly, on standard output
//
// FILE is an ELF file with a resource section (a Quorvel program or a resource library) or a
// compiled .res file. TYPE is a number or a well-known name (DIALOG, GROUP_ICON, ...), NAME a
// number or a string; LANG is decimal or 0x-hexadecimal, and without it the language is chosen
// as FindResource chooses it. Exit status: 0 done, 1 no such resource, 2 bad file or usage.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "resource/elf_section.h"
#include "resource/module.h"
#include "resource/res_parser.h"

using win32::res::Entry;
using win32::res::ResId;

namespace {

struct TypeName {
    unsigned id;
    const char* name;
};
// clang-format off
constexpr TypeName kTypes[] = {
    {1, "CURSOR"}, {2, "BITMAP"}, {3, "ICON"}, {4, "MENU"}, {5, "DIALOG"}, {6, "STRING"},
    {7, "FONTDIR"}, {8, "FONT"}, {9, "ACCELERATOR"}, {10, "RCDATA"}, {11, "MESSAGETABLE"},
    {12, "GROUP_CURSOR"}, {14, "GROUP_ICON"}, {16, "VERSION"}, {17, "DLGINCLUDE"}, {19, "PLUGPLAY"},
    {20, "VXD"}, {21, "ANICURSOR"}, {22, "ANIICON"}, {23, "HTML"}, {24, "MANIFEST"}, {240, "DLGINIT"},
    {241, "TOOLBAR"},
};
// clang-format on

int usage()
{
    std::fprintf(stderr, "usage: rescat list FILE\n       rescat dump FILE TYPE NAME [LANG]\n");
    return 2;
}

bool parse_number(const char* text, unsigned long limit, unsigned long& value)
{
    if (!*text)
        return false;
    char* end = nullptr;
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    value = std::strtoul(hex ? text + 2 : text, &end, hex ? 16 : 10);
    return *end == '\0' && value <= limit && (!hex || text[2] != '\0');
}

std::string show(const ResId& id, bool is_type)
{
    if (!id.is_int)
        return '"' + id.name + '"';
    std::string out = std::to_string(id.id);
    if (is_type)
        for (const auto& t : kTypes)
            if (t.id == id.id)
                out += std::string(" ") + t.name;
    return out;
}

ResId read_id(const char* text, bool is_type)
{
    unsigned long n = 0;
    if (parse_number(text, 0xFFFF, n))
        return ResId::ordinal(static_cast<std::uint16_t>(n));
    // "#200" names the number 200, as it does for FindResource.
    if (text[0] == '#' && text[1] && std::strspn(text + 1, "0123456789") == std::strlen(text + 1) &&
        parse_number(text + 1, 0xFFFF, n))
        return ResId::ordinal(static_cast<std::uint16_t>(n));
    if (is_type)
        for (const auto& t : kTypes)
            if (ResId::string(t.name) == ResId::string(text))
                return ResId::ordinal(static_cast<std::uint16_t>(t.id));
    std::string s = text;
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
    return ResId::string(s);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    if (!(command == "list" && argc == 3) && !(command == "dump" && (argc == 5 || argc == 6)))
        return usage();

    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "rescat: %s: cannot be opened\n", argv[2]);
        return 2;
    }
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // An ELF file carries its resources in a section; anything else must be a .res file.
    const auto section = win32::res::find_elf_section(file.data(), file.size(), "qrsrc");
    std::vector<std::uint8_t> blob;
    switch (section.status) {
    case win32::res::ElfLookup::Found:
        blob.assign(file.begin() + static_cast<std::ptrdiff_t>(section.offset),
                    file.begin() + static_cast<std::ptrdiff_t>(section.offset + section.size));
        break;
    case win32::res::ElfLookup::NoSection:
        break;
    case win32::res::ElfLookup::Malformed:
        std::fprintf(stderr, "rescat: %s: %s\n", argv[2], section.error.c_str());
        return 2;
    case win32::res::ElfLookup::NotElf:
        if (file.size() < 32) {
            std::fprintf(stderr, "rescat: %s: neither an ELF file nor a .res file\n", argv[2]);
            return 2;
        }
        blob = file;
        break;
    }
    auto* module = win32::res::load_module_from_res_bytes(std::move(blob), argv[2]);
    if (module->corrupt) {
        std::fprintf(stderr, "rescat: %s: %s\n", argv[2], module->error.c_str());
        return 2;
    }

    if (command == "list") {
        for (const Entry& e : module->entries)
            std::printf("%s\t%s\t0x%04x\t%u\n", show(e.type, true).c_str(), show(e.name, false).c_str(), e.language,
                        e.size);
        return 0;
    }

    int language = -1;
    if (argc == 6) {
        unsigned long n = 0;
        if (!parse_number(argv[5], 0xFFFF, n)) {
            std::fprintf(stderr, "rescat: %s: not a language number\n", argv[5]);
            return 2;
        }
        language = static_cast<int>(n);
    }
    DWORD error = 0;
    const Entry* e = win32::res::find_entry(module, read_id(argv[3], true), read_id(argv[4], false), language, error);
    if (!e) {
        std::fprintf(stderr, "rescat: %s: no resource of type %s named %s%s%s\n", argv[2], argv[3], argv[4],
                     argc == 6 ? " in language " : "", argc == 6 ? argv[5] : "");
        return 1;
    }
    if (e->size > 0 && std::fwrite(e->data, 1, e->size, stdout) != e->size)
        return 2;
    return std::fflush(stdout) == 0 ? 0 : 2;
}
