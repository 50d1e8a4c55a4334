/*
 * Turns a blob of compiled resources into a list of entries, walking it header by header. Sizes
 * read from the blob are checked against the bytes that remain before they are used to move on.
 * The entries are gathered in a local list and handed over only when the whole blob has passed, so
 * a failure yields a message with the offset and no entries. Data is not copied: each entry points
 * back into the blob. Lookups then match types and names with ResId's comparison.
 */
#include "resource/res_parser.h"

#include <cstdio>

#include "text/utf.h"

namespace win32::res {

namespace {

// The fixed fields around TYPE and NAME: DataSize, HeaderSize before them; DataVersion,
// MemoryFlags, LanguageId, Version, Characteristics after them.
constexpr std::size_t kLeadingFields = 8;
constexpr std::size_t kTrailingFields = 16;
// 8 + 4 + 4 + 16 = 32 bytes, with the type and the name each an ordinal of 4 bytes.
constexpr std::size_t kSmallestHeader = kLeadingFields + 4 + 4 + kTrailingFields;

// Joining single bytes works at any alignment and on a host of either byte order.
std::uint16_t u16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t u32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::string at(std::size_t offset, const char* what)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "resource entry at offset %zu: %s", offset, what);
    return buf;
}

char fold(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Reads a TYPE or NAME field from [pos, end): 0xFFFF then an ordinal, or a NUL-terminated
// UTF-16 string. Advances pos past it.
bool read_id(const std::uint8_t* base, std::size_t& pos, std::size_t end, ResId& id)
{
    if (pos + 2 > end)
        return false;
    if (u16(base + pos) == 0xFFFF) {
        if (pos + 4 > end)
            return false;
        id = ResId::ordinal(u16(base + pos + 2));
        pos += 4;
        return true;
    }
    // "AB" is stored as 41 00 42 00 00 00: the scan stops 4 bytes past start, converts 4 / 2 = 2
    // units, and leaves pos after the NUL, 6 bytes on. Reaching end without a NUL is a failure.
    std::size_t start = pos;
    while (pos + 2 <= end) {
        if (u16(base + pos) == 0) {
            id = ResId::string(utf16le_to_utf8(base + start, (pos - start) / 2));
            pos += 2;
            return true;
        }
        pos += 2;
    }
    return false;
}

}  // namespace

// Ordinal 5 and the string "5" are different. Strings are compared byte by byte as UTF-8, so
// letters outside ASCII must agree in case.
bool ResId::operator==(const ResId& other) const
{
    if (is_int != other.is_int)
        return false;
    if (is_int)
        return id == other.id;
    if (name.size() != other.name.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (fold(name[i]) != fold(other.name[i]))
            return false;
    return true;
}

ParseResult parse_res(const std::uint8_t* data, std::size_t size)
{
    ParseResult result;
    std::vector<Entry> entries;
    if (size > 0 && data == nullptr) {
        result.error = "resource data missing";
        return result;
    }
    std::size_t off = 0;
    while (off < size) {
        // Here and below the remaining bytes are found by subtraction, because adding a size from
        // the blob to an offset could wrap around.
        if (size - off < kLeadingFields) {
            result.error = at(off, "header cut short (fewer than 8 bytes left)");
            return result;
        }
        const std::uint32_t data_size = u32(data + off);
        const std::uint32_t header_size = u32(data + off + 4);
        if (header_size < kSmallestHeader) {
            result.error = at(off, "header size smaller than 32 bytes");
            return result;
        }
        // Entries start on multiples of 4, so this keeps the data that follows the header on one
        // as well.
        if (header_size % 4 != 0) {
            result.error = at(off, "header size not a multiple of 4");
            return result;
        }
        if (header_size > size - off) {
            result.error = at(off, "header runs past the end of the data");
            return result;
        }
        const std::size_t header_end = off + header_size;
        Entry entry;
        std::size_t pos = off + kLeadingFields;
        if (!read_id(data, pos, header_end, entry.type)) {
            result.error = at(off, "type name not terminated within the header");
            return result;
        }
        if (!read_id(data, pos, header_end, entry.name)) {
            result.error = at(off, "resource name not terminated within the header");
            return result;
        }
        // The names may end between boundaries, the fixed fields may not. In a first entry, a type
        // of 6 bytes and an ordinal name end at 8 + 6 + 4 = 18, so the fields start at 20.
        pos = (pos + 3) & ~static_cast<std::size_t>(3);
        if (pos + kTrailingFields > header_end) {
            result.error = at(off, "header too small for its names");
            return result;
        }
        entry.data_version = u32(data + pos);
        entry.memory_flags = u16(data + pos + 4);
        entry.language = u16(data + pos + 6);
        entry.version = u32(data + pos + 8);
        entry.characteristics = u32(data + pos + 12);
        if (data_size > size - header_end) {
            result.error = at(off, "data size runs past the end of the data");
            return result;
        }
        // A pointer into the caller's blob, not a copy.
        entry.data = data + header_end;
        entry.size = data_size;
        // The empty entry that opens every .res file (and any other entry of type 0) names
        // nothing that can be looked up.
        if (!(entry.type.is_int && entry.type.id == 0))
            entries.push_back(std::move(entry));
        const std::size_t next = header_end + data_size;
        // With the header ending at 32 and 5 bytes of data, next is 37 and padded is 40, so bytes
        // 37 to 39 must be zero. A blob of exactly 37 bytes is accepted too, as the last entry.
        const std::size_t padded = (next + 3) & ~static_cast<std::size_t>(3);
        if (padded > size) {
            // Only the very last entry may end without its padding.
            off = size;
            break;
        }
        for (std::size_t i = next; i < padded; ++i) {
            if (data[i] != 0) {
                result.error = at(off, "padding after the data is not zero");
                return result;
            }
        }
        off = padded;
    }
    // An empty blob also arrives here and is valid, with no entries.
    result.ok = true;
    result.entries = std::move(entries);
    return result;
}

}  // namespace win32::res
