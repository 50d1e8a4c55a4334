// Reads the application icon and the version block back out of the built executable with the
// resource tool, field by field; and checks that the committed icon files are the generator's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shell.h"

namespace {

const std::string kExe = QUORVEL_BINARY_DIR "/app/Quorvel";
const std::string kTool = QUORVEL_BINARY_DIR "/tools/rescat";

// The bytes of one resource in language 0x0409; empty (with a failure) when there is none.
std::string dump(const std::string& type, int name)
{
    qtest::CommandRun r = qtest::run_command(qtest::shell_quote(kTool) + " dump " + qtest::shell_quote(kExe) +
                                             " " + type + " " + std::to_string(name) + " 0x0409");
    EXPECT_EQ(r.status, 0) << "no resource " << type << " " << name << " in language 0x0409";
    return r.out;
}

uint32_t le(const std::string& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | (at + i < b.size() ? uint8_t(b[at + i]) : 0);
    return v;
}

struct Image {
    int id, size, bpp, colours, bytes;
};

// The nine images in the group's order.
const Image kImages[] = {
    {1, 48, 4, 16, 1640}, {2, 32, 4, 16, 744}, {3, 16, 4, 16, 296},
    {4, 48, 8, 0, 3752},  {5, 32, 8, 0, 2216}, {6, 16, 8, 0, 1384},
    {7, 48, 24, 0, 7336}, {8, 32, 24, 0, 3240}, {9, 16, 24, 0, 872},
};

int stride(int width, int bpp) { return (width * bpp + 31) / 32 * 4; }

TEST(ApplicationIcon, GroupListsTheNineImagesInOrder)
{
    const std::string g = dump("14", 128);
    ASSERT_EQ(g.size(), 6u + 14 * std::size(kImages));
    EXPECT_EQ(le(g, 0, 2), 0u) << "reserved";
    EXPECT_EQ(le(g, 2, 2), 1u) << "an icon group, not a cursor group";
    EXPECT_EQ(le(g, 4, 2), std::size(kImages));
    for (size_t i = 0; i < std::size(kImages); ++i) {
        const Image& want = kImages[i];
        SCOPED_TRACE("entry " + std::to_string(i + 1));
        const size_t at = 6 + 14 * i;
        EXPECT_EQ(le(g, at, 1), uint32_t(want.size)) << "width";
        EXPECT_EQ(le(g, at + 1, 1), uint32_t(want.size)) << "height";
        EXPECT_EQ(le(g, at + 2, 1), uint32_t(want.colours)) << "colour count";
        EXPECT_EQ(le(g, at + 3, 1), 0u) << "reserved";
        EXPECT_EQ(le(g, at + 4, 2), 1u) << "planes";
        EXPECT_EQ(le(g, at + 6, 2), uint32_t(want.bpp)) << "bit count";
        EXPECT_EQ(le(g, at + 8, 4), uint32_t(want.bytes)) << "byte count";
        EXPECT_EQ(le(g, at + 12, 2), uint32_t(want.id)) << "image ID";
    }
}

TEST(ApplicationIcon, EachImageIsAnUncompressedBitmapWithItsMask)
{
    std::map<int, std::vector<std::string>> masks;  // by size, one per depth
    for (const Image& want : kImages) {
        SCOPED_TRACE("image " + std::to_string(want.id));
        const std::string b = dump("3", want.id);
        ASSERT_EQ(b.size(), size_t(want.bytes));
        EXPECT_EQ(le(b, 0, 4), 40u) << "header size";
        EXPECT_EQ(le(b, 4, 4), uint32_t(want.size)) << "width";
        EXPECT_EQ(le(b, 8, 4), uint32_t(2 * want.size)) << "height: colour bitmap and mask";
        EXPECT_EQ(le(b, 12, 2), 1u) << "planes";
        EXPECT_EQ(le(b, 14, 2), uint32_t(want.bpp)) << "bit count";
        const char* zero_fields[] = {"compression", "image size", "x resolution", "y resolution",
                                     "colours used", "colours important"};
        for (int f = 0; f < 6; ++f)
            EXPECT_EQ(le(b, 16 + 4 * f, 4), 0u) << zero_fields[f];

        const size_t table = want.bpp <= 8 ? (size_t(4) << want.bpp) : 0;
        const size_t colour_at = 40 + table, colour_stride = stride(want.size, want.bpp);
        const size_t mask_at = colour_at + colour_stride * want.size, mask_stride = stride(want.size, 1);
        ASSERT_EQ(mask_at + mask_stride * want.size, b.size()) << "header, colour table, bitmap and mask";

        // A mask that hides everything or nothing would be no mask; and where it shows the
        // background, the colour bits must be zero so that they leave the background as it is.
        int transparent = 0;
        for (int y = 0; y < want.size; ++y)
            for (int x = 0; x < want.size; ++x) {
                if (!(uint8_t(b[mask_at + y * mask_stride + x / 8]) & (0x80 >> (x % 8))))
                    continue;
                ++transparent;
                const size_t bit = size_t(x) * want.bpp;
                const uint32_t colour =
                    le(b, colour_at + y * colour_stride + bit / 8, (want.bpp + 7) / 8) &
                    (want.bpp == 4 ? (x % 2 ? 0x0Fu : 0xF0u) : 0xFFFFFFu);
                EXPECT_EQ(colour, 0u) << "colour under a transparent pixel at " << x << "," << y;
            }
        EXPECT_GT(transparent, 0);
        EXPECT_LT(transparent, want.size * want.size);
        masks[want.size].push_back(b.substr(mask_at));
    }
    // All depths of one size are renderings of one picture: they share its outline.
    for (const auto& [size, of_size] : masks) {
        ASSERT_EQ(of_size.size(), 3u);
        EXPECT_EQ(of_size[0], of_size[1]) << size << " px: 4- and 8-bit masks differ";
        EXPECT_EQ(of_size[0], of_size[2]) << size << " px: 4- and 24-bit masks differ";
    }
}

TEST(ApplicationIcon, IsTheExecutablesOnlyIconGroupAndAllIsInUsEnglish)
{
    qtest::CommandRun list = qtest::run_command(qtest::shell_quote(kTool) + " list " + qtest::shell_quote(kExe));
    ASSERT_EQ(list.status, 0);
    std::istringstream lines(list.out);
    std::string line;
    std::vector<std::string> groups;
    std::vector<int> icons;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string type, name, language;
        std::getline(fields, type, '\t');
        std::getline(fields, name, '\t');
        std::getline(fields, language, '\t');
        EXPECT_EQ(language, "0x0409") << line;
        if (type == "14 GROUP_ICON")
            groups.push_back(name);
        if (type == "3 ICON")
            icons.push_back(std::stoi(name));
    }
    EXPECT_EQ(groups, std::vector<std::string>{"128"});
    EXPECT_EQ(icons, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// The icon file and its renderings are committed, so that a build needs no Python; they must
// still be what the generator draws from its one description of the picture.
TEST(ApplicationIcon, CommittedFilesAreWhatTheGeneratorDraws)
{
    if (qtest::run_command("command -v python3 >/dev/null 2>&1").status != 0)
        GTEST_SKIP() << "SKIPPED: python3 is not installed, so the generator cannot run";
    const qtest::CommandRun check = qtest::run_command(
        "python3 " + qtest::shell_quote(QUORVEL_SOURCE_DIR "/app/resources/art/make_icon.py") + " --check 2>&1");
    EXPECT_EQ(check.status, 0) << check.out;
}

// One node of a version block: wLength, wValueLength, wType, key, value, children, each part
// starting on a 32-bit boundary.
struct VersionNode {
    std::string key;
    uint16_t value_length = 0, type = 0;
    std::string value;  // the raw bytes
    std::vector<VersionNode> children;

    const VersionNode* child(const std::string& name) const
    {
        for (const VersionNode& c : children)
            if (c.key == name)
                return &c;
        return nullptr;
    }
};

size_t align4(size_t at) { return (at + 3) & ~size_t(3); }

// Parses the node at `at` of b; returns false (with a failure) on a malformed node.
bool parse_node(const std::string& b, size_t at, size_t end, VersionNode& node, size_t& next)
{
    const size_t length = le(b, at, 2);
    if (length < 6 || at + length > end) {
        ADD_FAILURE() << "node at " << at << " of length " << length << " overruns its parent ending at " << end;
        return false;
    }
    const size_t node_end = at + length;
    node.value_length = uint16_t(le(b, at + 2, 2));
    node.type = uint16_t(le(b, at + 4, 2));
    size_t p = at + 6;
    for (uint32_t c; p + 2 <= node_end && (c = le(b, p, 2)) != 0; p += 2)
        node.key.push_back(c < 0x80 ? char(c) : '?');
    p = align4(p + 2);
    // Text values count UTF-16 units, binary ones bytes.
    const size_t value_bytes = node.type == 1 ? 2 * size_t(node.value_length) : node.value_length;
    if (p + value_bytes > node_end) {
        ADD_FAILURE() << "value of \"" << node.key << "\" overruns its node";
        return false;
    }
    node.value = b.substr(p, value_bytes);
    p = align4(p + value_bytes);
    while (p < node_end) {
        VersionNode child;
        if (!parse_node(b, p, node_end, child, p))
            return false;
        node.children.push_back(child);
        p = align4(p);
    }
    next = node_end;
    return true;
}

// A text value with its terminating null, as ASCII; "(no null)" marks one that lacks it.
std::string text_value(const VersionNode& n)
{
    std::string s;
    for (size_t i = 0; i + 1 < n.value.size(); i += 2)
        s.push_back(char(le(n.value, i, 2)));
    if (s.empty() || s.back() != '\0')
        return s + "(no null)";
    s.pop_back();
    return s;
}

TEST(VersionBlock, ReadsThroughItsTranslationToEveryString)
{
    const std::string b = dump("16", 1);
    VersionNode root;
    size_t end = 0;
    ASSERT_TRUE(parse_node(b, 0, b.size(), root, end));
    EXPECT_EQ(end, b.size()) << "bytes after the block";
    EXPECT_EQ(root.key, "VS_VERSION_INFO");
    EXPECT_EQ(root.type, 0);
    ASSERT_EQ(root.value.size(), 52u) << "the fixed part";

    const std::string& f = root.value;
    struct Field {
        const char* name;
        uint32_t value;
    };
    const Field fixed[] = {
        {"signature", 0xFEEF04BD}, {"structure version", 0x00010000},
        {"file version, high", 0x00010000}, {"file version, low", 0x00000001},
        {"product version, high", 0x00010000}, {"product version, low", 0x00000001},
        {"file flags mask", 0x3F}, {"file flags", 0x1}, {"file OS", 0x4}, {"file type", 0x1},
        {"file subtype", 0}, {"file date, high", 0}, {"file date, low", 0},
    };
    for (size_t i = 0; i < std::size(fixed); ++i)
        EXPECT_EQ(le(f, 4 * i, 4), fixed[i].value) << fixed[i].name;

    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children[0].key, "StringFileInfo");
    EXPECT_EQ(root.children[1].key, "VarFileInfo");

    const VersionNode* var = root.child("VarFileInfo");
    ASSERT_NE(var, nullptr);
    ASSERT_EQ(var->children.size(), 1u);
    const VersionNode& translation = var->children[0];
    EXPECT_EQ(translation.key, "Translation");
    EXPECT_EQ(translation.type, 0) << "binary";
    ASSERT_EQ(translation.value.size(), 4u) << "one language and code page pair";
    EXPECT_EQ(le(translation.value, 0, 2), 0x0409u);
    EXPECT_EQ(le(translation.value, 2, 2), 0x04E4u);

    // The pair, written as eight hexadecimal digits, names the string table.
    char table_key[9];
    std::snprintf(table_key, sizeof table_key, "%04x%04x", unsigned(le(translation.value, 0, 2)),
                  unsigned(le(translation.value, 2, 2)));
    const VersionNode* strings = root.child("StringFileInfo");
    ASSERT_NE(strings, nullptr);
    ASSERT_EQ(strings->children.size(), 1u);
    const VersionNode* table = strings->child(table_key);
    ASSERT_NE(table, nullptr) << "no string table " << table_key;

    struct Entry {
        const char* key;
        const char* value;  // null: any placeholder in the manner of the others
    };
    const Entry want[] = {
        {"CompanyName", "TODO: <Company name>"}, {"FileDescription", "TODO: <File description>"},
        {"FileVersion", "1.0.0.1"},            {"InternalName", "Quorvel.exe"},
        {"LegalCopyright", nullptr},           {"OriginalFilename", "Quorvel.exe"},
        {"ProductName", "TODO: <Product name>"}, {"ProductVersion", "1.0.0.1"},
    };
    ASSERT_EQ(table->children.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const VersionNode& e = table->children[i];
        SCOPED_TRACE(want[i].key);
        EXPECT_EQ(e.key, want[i].key);
        EXPECT_EQ(e.type, 1) << "text";
        const std::string value = text_value(e);
        if (want[i].value)
            EXPECT_EQ(value, want[i].value);
        else
            EXPECT_EQ(value.rfind("TODO: <", 0), 0u) << value;
    }
}

}  // namespace
