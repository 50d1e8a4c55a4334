// Finds a section of an ELF file by name, from the section headers alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace win32::res {

enum class ElfLookup { Found, NoSection, NotElf, Malformed };

struct ElfSection {
    ElfLookup status = ElfLookup::NotElf;
    std::size_t offset = 0;  // within the file
    std::size_t size = 0;
    std::string error;  // set unless Found
};

// Accepts little-endian ELF files of either class. Every offset and size read from the file is
// checked against the file's size; nothing of the file is mapped or run.
ElfSection find_elf_section(const std::uint8_t* file, std::size_t size, const char* name);

}  // namespace win32::res
