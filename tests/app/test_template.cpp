// Reads the main dialog template back out of the built executable with the resource tool and
// checks it byte by byte, and checks what the executable must not carry.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "shell.h"

namespace {

// Both tests run the resource tool through a shell and judge its exit status and standard output.
// The first wraps the dumped bytes in a Reader and consumes them strictly in stored order: header,
// title, font, then one aligned record per kItems entry. The Reader's position is the only state,
// so a field read with the wrong width shifts every later check. The second splits the tool's
// listing into lines and refuses certain resource types.
const std::string kExe = QUORVEL_BINARY_DIR "/app/Quorvel";
const std::string kTool = QUORVEL_BINARY_DIR "/tools/rescat";

using Outcome = qtest::CommandRun;

Outcome run(const std::string& command) { return qtest::run_command(command); }

// A reader over the template's bytes that fails the test instead of reading past the end.
class Reader {
public:
    // Only a reference is kept, so the string must outlive the reader; a temporary would dangle.
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    size_t pos() const { return pos_; }
    bool at_end() const { return pos_ == bytes_.size(); }
    uint16_t word()
    {
        // Also catches a position that align4() moved past the end. Jumping to the end and
        // returning 0 lets callers carry on, and sz() stop.
        if (pos_ + 2 > bytes_.size()) {
            ADD_FAILURE() << "template ends inside a WORD at " << pos_;
            pos_ = bytes_.size();
            return 0;
        }
        // Low byte first. The uint8_t casts stop a signed char such as 0xC8 from widening to
        // 0xFFC8.
        uint16_t v = uint8_t(bytes_[pos_]) | uint16_t(uint8_t(bytes_[pos_ + 1]) << 8);
        pos_ += 2;
        return v;
    }
    uint32_t dword()
    {
        // Read in its own statement because operand order within one expression is unspecified:
        // 0x00C8 then 0x90C8 gives 0x90C800C8.
        uint32_t lo = word();
        return lo | (uint32_t(word()) << 16);
    }
    int16_t sword() { return static_cast<int16_t>(word()); }
    // A string of UTF-16 units up to the terminating 0, returned as ASCII (the template has no other).
    std::string sz()
    {
        std::string s;
        for (uint16_t c = word(); c != 0 && !at_end(); c = word())
            s.push_back(c < 0x80 ? char(c) : '?');
        return s;
    }
    // Rounds up to a multiple of 4, counted from the template's start: 42 becomes 44, 44 stays.
    void align4() { pos_ = (pos_ + 3) & ~size_t(3); }

private:
    const std::string& bytes_;
    size_t pos_ = 0;
};

// Members follow the table's columns, not the stored order, where the class comes after the
// rectangle and ID.
struct Item {
    uint32_t style;
    // Predefined class ordinals: 0x0080 button, 0x0081 edit, 0x0082 static.
    uint16_t cls;
    int32_t id;
    // Dialog units, not pixels.
    int16_t x, y, cx, cy;
    const char* text;
};

// The fourteen controls in template order.
const Item kItems[] = {
    {0x50010000, 0x0080, 1000, 3, 4, 90, 15, "Call Window Message"},
    {0x50010003, 0x0080, 1001, 97, 8, 150, 10, "Window Message Call Successful."},
    {0x50010000, 0x0080, 1002, 3, 27, 207, 14, "Call Window Message with Parameter Passing"},
    {0x50020000, 0x0082, -1, 4, 47, 33, 11, "wParam :"},
    {0x50020000, 0x0082, -1, 133, 47, 33, 10, "lParam :"},
    {0x50810080, 0x0081, 1003, 36, 47, 77, 12, ""},
    {0x50810080, 0x0081, 1004, 163, 47, 76, 12, ""},
    {0x50000007, 0x0080, -1, 3, 63, 236, 50, "Window message called with parameters"},
    {0x50010003, 0x0080, 1005, 7, 73, 226, 9, "Window Message Call Successul."},
    {0x50020000, 0x0082, -1, 7, 84, 96, 8, "Incoming Parameter values..."},
    {0x50020000, 0x0082, -1, 7, 97, 40, 9, "wParam:"},
    {0x50810080, 0x0081, 1006, 36, 96, 77, 12, ""},
    {0x50020000, 0x0082, -1, 127, 97, 27, 8, "lParam:"},
    {0x50810080, 0x0081, 1007, 152, 96, 82, 12, ""},
};

TEST(MainDialogTemplate, IsStoredExactlyInTheExecutable)
{
    // Type 5 is RT_DIALOG, and 1033 is decimal for 0x0409.
    Outcome dump = run(qtest::shell_quote(kTool) + " dump " + qtest::shell_quote(kExe) + " 5 102 1033");
    ASSERT_EQ(dump.status, 0) << "the resource tool found no dialog 102 in language 0x0409";
    Reader r(dump.out);

    EXPECT_EQ(r.word(), 1) << "dlgVer";
    EXPECT_EQ(r.word(), 0xFFFF) << "signature of an extended template";
    EXPECT_EQ(r.dword(), 0u) << "help ID";
    EXPECT_EQ(r.dword(), 0x00040000u) << "extended style WS_EX_APPWINDOW";
    // The low byte 0xC8 includes DS_SETFONT (0x40), which is why font fields follow the title.
    EXPECT_EQ(r.dword(), 0x90C800C8u) << "style";
    const uint16_t count = r.word();
    EXPECT_EQ(count, 14);
    EXPECT_EQ(r.sword(), 0);
    EXPECT_EQ(r.sword(), 0);
    EXPECT_EQ(r.sword(), 248);
    EXPECT_EQ(r.sword(), 118);
    // A zero word means absent; a name or ordinal here would take more words and shift what
    // follows.
    EXPECT_EQ(r.word(), 0) << "no menu";
    EXPECT_EQ(r.word(), 0) << "the system's dialog class";
    EXPECT_EQ(r.sz(), "Quorvel");
    EXPECT_EQ(r.word(), 8) << "point size";
    EXPECT_EQ(r.word(), 0) << "weight";
    // Two one-byte fields read as one word: 0x0100 splits into italic 0 and charset 1.
    const uint16_t italic_charset = r.word();
    EXPECT_EQ(italic_charset & 0xFF, 0) << "italic";
    EXPECT_EQ(italic_charset >> 8, 1) << "DEFAULT_CHARSET";
    EXPECT_EQ(r.sz(), "MS Shell Dlg");

    // Fatal, since the loop takes its number of records from the table, not from the template.
    ASSERT_EQ(count, std::size(kItems));
    for (const Item& want : kItems) {
        SCOPED_TRACE(std::to_string(want.id) + " \"" + want.text + "\"");
        // Records start on 4-byte boundaries, while the previous one ends wherever its text did.
        r.align4();
        EXPECT_EQ(r.dword(), 0u) << "help ID";
        EXPECT_EQ(r.dword(), 0u) << "extended style";
        EXPECT_EQ(r.dword(), want.style);
        EXPECT_EQ(r.sword(), want.x);
        EXPECT_EQ(r.sword(), want.y);
        EXPECT_EQ(r.sword(), want.cx);
        EXPECT_EQ(r.sword(), want.cy);
        EXPECT_EQ(static_cast<int32_t>(r.dword()), want.id);
        EXPECT_EQ(r.word(), 0xFFFF) << "class stored by ordinal";
        EXPECT_EQ(r.word(), want.cls);
        EXPECT_EQ(r.sz(), want.text);
        // A nonzero size would be followed by bytes that this loop does not skip.
        EXPECT_EQ(r.word(), 0) << "no creation data";
    }
    // The stored size must therefore include any padding after the last control.
    r.align4();
    EXPECT_TRUE(r.at_end()) << "bytes after the last control: " << r.pos() << " of " << dump.out.size();
}

TEST(MainDialogTemplate, ExecutableCarriesNoMenuAcceleratorsManifestOrTitle)
{
    Outcome list = run(qtest::shell_quote(kTool) + " list " + qtest::shell_quote(kExe));
    ASSERT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("102"), std::string::npos) << list.out;

    // One line per resource: type, name, language, size, separated by tabs.
    std::istringstream lines(list.out);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        std::istringstream fields(line);
        std::string type, name;
        std::getline(fields, type, '\t');
        std::getline(fields, name, '\t');
        // A type that is not a number becomes 0, which matches none of the refused types.
        const int type_id = std::atoi(type.c_str());
        SCOPED_TRACE(line);
        EXPECT_NE(type_id, 4) << "a menu";
        EXPECT_NE(type_id, 9) << "an accelerator table";
        EXPECT_NE(type_id, 24) << "a manifest";
        EXPECT_NE(type_id, 240) << "dialog-initialisation data";
        // String 57344 would live in block 57344 / 16 + 1.
        EXPECT_FALSE(type_id == 6 && name == "3585") << "an application-title string";
    }
    // Keeps an empty listing from passing just because the loop never ran.
    EXPECT_GT(count, 1);
}

}  // namespace
