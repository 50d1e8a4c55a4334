// Reading dialog templates: both layouts, every field, and clean failure on damaged input.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "dialog/template.h"
#include "dialog/template_writer.h"

using win32::dlg::NameOrOrdinal;
using win32::dlg::parse_template;
using win32::dlg::TemplateWriter;

namespace {

// Little-endian byte builder for hand-made classic templates.
struct Bytes {
    std::vector<BYTE> b;
    Bytes& w(WORD v)
    {
        b.push_back(static_cast<BYTE>(v & 0xFF));
        b.push_back(static_cast<BYTE>(v >> 8));
        return *this;
    }
    Bytes& d(DWORD v) { return w(static_cast<WORD>(v & 0xFFFF)).w(static_cast<WORD>(v >> 16)); }
    Bytes& s(const std::u16string& str)
    {
        for (char16_t c : str)
            w(c);
        return w(0);
    }
    Bytes& align()
    {
        while (b.size() % 4)
            b.push_back(0);
        return *this;
    }
};

// Classic DLGTEMPLATE: font block, a class given by name, an item title given by ordinal and
// an item with creation data (whose count includes itself).
std::vector<BYTE> classic_template()
{
    Bytes t;
    t.d(WS_POPUP | WS_CAPTION | DS_SETFONT).d(WS_EX_TOPMOST).w(3).w(10).w(20).w(200).w(100);
    t.w(0).s(u"MyClass").s(u"Classic \u00e9");
    t.w(9).s(u"Tahoma");
    t.align().d(WS_CHILD | BS_PUSHBUTTON).d(0).w(1).w(2).w(50).w(14).w(IDOK).w(0xFFFF).w(0x0080).s(u"OK").w(0);
    t.align().d(WS_CHILD | SS_ICON).d(0).w(5).w(6).w(20).w(20).w(0xFFFF).w(0xFFFF).w(0x0082).w(0xFFFF).w(128).w(0);
    t.align().d(WS_CHILD).d(WS_EX_CLIENTEDGE).w(7).w(8).w(9).w(10).w(77).s(u"Custom").s(u"").w(6).w(0xBEEF).w(0x1234);
    return t.b;
}

std::vector<BYTE> extended_template()
{
    TemplateWriter w(WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_SETFONT, WS_EX_APPWINDOW, 0, 0, 248, 118,
                     "Caption \xF0\x9F\x98\x80", 42);
    w.font(8, "MS Shell Dlg", 400, 1, DEFAULT_CHARSET);
    w.item(0x0080, {}, "Push", 1000, WS_CHILD | WS_TABSTOP, 3, 4, 90, 15, 0, 7);
    w.item(0x0081, {}, "", 1003, WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, 36, 47, 77, 12);
    w.item(0, "Thing", "x", 0xFFFFFFFF, WS_CHILD, 1, 2, 3, 4, WS_EX_STATICEDGE, 0, {1, 2, 3});
    return w.bytes();
}

// Parses a copy that ends exactly where the data ends, so a read past it is caught.
bool parses(const std::vector<BYTE>& bytes, std::size_t length)
{
    auto copy = std::make_unique<BYTE[]>(length ? length : 1);
    std::memcpy(copy.get(), bytes.data(), length);
    return parse_template(copy.get(), length).has_value();
}

}  // namespace

TEST(DialogTemplate, ClassicLayoutReadsEveryField)
{
    auto bytes = classic_template();
    auto t = parse_template(bytes.data(), bytes.size());
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->extended);
    EXPECT_EQ(t->style, DWORD(WS_POPUP | WS_CAPTION | DS_SETFONT));
    EXPECT_EQ(t->ex_style, DWORD(WS_EX_TOPMOST));
    EXPECT_EQ(t->x, 10);
    EXPECT_EQ(t->cy, 100);
    EXPECT_TRUE(t->menu.empty());
    EXPECT_EQ(t->window_class.kind, NameOrOrdinal::Kind::Name);
    EXPECT_EQ(t->window_class.name, "MyClass");
    EXPECT_EQ(t->caption, "Classic \xC3\xA9");
    EXPECT_EQ(t->point_size, 9);
    EXPECT_EQ(t->face, "Tahoma");
    ASSERT_EQ(t->items.size(), 3u);
    EXPECT_EQ(t->items[0].id, DWORD(IDOK));
    EXPECT_EQ(t->items[0].window_class.ordinal, 0x0080);
    EXPECT_EQ(t->items[0].title.name, "OK");
    EXPECT_EQ(t->items[1].id, 0xFFFFu);
    EXPECT_EQ(t->items[1].title.kind, NameOrOrdinal::Kind::Ordinal);
    EXPECT_EQ(t->items[1].title.ordinal, 128);
    EXPECT_EQ(t->items[2].ex_style, DWORD(WS_EX_CLIENTEDGE));
    EXPECT_EQ(t->items[2].window_class.name, "Custom");
    EXPECT_EQ(t->items[2].creation_data, (std::vector<BYTE>{6, 0, 0xEF, 0xBE, 0x34, 0x12}));
}

TEST(DialogTemplate, ExtendedLayoutReadsEveryField)
{
    auto bytes = extended_template();
    auto t = parse_template(bytes.data(), bytes.size());
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->extended);
    EXPECT_EQ(t->help_id, 42u);
    EXPECT_EQ(t->ex_style, DWORD(WS_EX_APPWINDOW));
    EXPECT_EQ(t->cx, 248);
    EXPECT_EQ(t->cy, 118);
    EXPECT_EQ(t->caption, "Caption \xF0\x9F\x98\x80");
    EXPECT_EQ(t->face, "MS Shell Dlg");
    EXPECT_EQ(t->weight, 400);
    EXPECT_EQ(t->italic, 1);
    EXPECT_EQ(t->charset, DEFAULT_CHARSET);
    ASSERT_EQ(t->items.size(), 3u);
    EXPECT_EQ(t->items[0].help_id, 7u);
    EXPECT_EQ(t->items[0].title.name, "Push");
    EXPECT_EQ(t->items[1].style, DWORD(WS_CHILD | WS_BORDER | ES_AUTOHSCROLL));
    EXPECT_EQ(t->items[1].window_class.ordinal, 0x0081);
    EXPECT_EQ(t->items[2].id, 0xFFFFFFFFu);
    EXPECT_EQ(t->items[2].window_class.name, "Thing");
    EXPECT_EQ(t->items[2].creation_data, (std::vector<BYTE>{1, 2, 3}));
}

TEST(DialogTemplate, EveryTruncationIsRejectedWithoutReadingPastTheEnd)
{
    for (const auto& bytes : {classic_template(), extended_template()}) {
        // The last item may end without padding, so the exact end is where a cut starts to matter.
        ASSERT_TRUE(parses(bytes, bytes.size()));
        for (std::size_t cut = 0; cut < bytes.size(); ++cut)
            EXPECT_FALSE(parses(bytes, cut)) << "cut at " << cut << " of " << bytes.size();
    }
}

TEST(DialogTemplate, InconsistentHeadersAreRejected)
{
    struct Case {
        const char* what;
        std::size_t offset;
        WORD value;
    };
    const Case cases[] = {
        {"unknown extended version", 0, 2},
        {"more items than present", 16, 4},
        {"item count at its maximum", 16, 0xFFFF},
    };
    for (const auto& c : cases) {
        auto bytes = extended_template();
        bytes[c.offset] = static_cast<BYTE>(c.value & 0xFF);
        bytes[c.offset + 1] = static_cast<BYTE>(c.value >> 8);
        EXPECT_FALSE(parses(bytes, bytes.size())) << c.what;
    }
    EXPECT_FALSE(parse_template(nullptr, 100));
}

TEST(DialogTemplate, PredefinedClassOrdinals)
{
    const std::pair<WORD, const char*> cases[] = {{0x0080, "Button"},  {0x0081, "Edit"},      {0x0082, "Static"},
                                                  {0x0083, "ListBox"}, {0x0084, "ScrollBar"}, {0x0085, "ComboBox"}};
    for (auto [ordinal, name] : cases)
        EXPECT_STREQ(win32::dlg::predefined_class_name(ordinal), name);
    EXPECT_EQ(win32::dlg::predefined_class_name(0x0086), nullptr);
    EXPECT_EQ(win32::dlg::predefined_class_name(0x007F), nullptr);
}
