// The compiled resource format (.res): a sequence of entries, each a header naming the
// resource's type, name and language, followed by its data. Entries start on 4-byte boundaries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace win32::res {

// A resource type or name: an ordinal, or a string (UTF-8, as the compiler stored it, which is
// upper case for names written without quotes).
struct ResId {
    bool is_int = false;
    std::uint16_t id = 0;
    std::string name;

    static ResId ordinal(std::uint16_t id) { return ResId{true, id, {}}; }
    static ResId string(std::string name) { return ResId{false, 0, std::move(name)}; }
    bool operator==(const ResId& other) const;  // strings compare case-insensitively (ASCII)
};

struct Entry {
    ResId type;
    ResId name;
    std::uint16_t language = 0;
    std::uint16_t memory_flags = 0;
    std::uint32_t data_version = 0;
    std::uint32_t version = 0;
    std::uint32_t characteristics = 0;
    const std::uint8_t* data = nullptr;  // points into the parsed blob
    std::uint32_t size = 0;
};

struct ParseResult {
    bool ok = false;
    std::string error;           // why the blob was rejected; empty when ok
    std::vector<Entry> entries;  // empty unless ok
};

// Parses a whole blob (one or several .res files back to back). The blob must outlive the
// entries. A blob that is malformed anywhere is rejected as a whole.
ParseResult parse_res(const std::uint8_t* data, std::size_t size);

}  // namespace win32::res
