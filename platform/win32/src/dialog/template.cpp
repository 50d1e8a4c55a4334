#include "dialog/template.h"

#include <cstring>

#include "text/utf.h"

namespace win32::dlg {

namespace {

// Bounds-checked little-endian reader over the template bytes. Offsets are from the start of
// the template, which is also what DWORD alignment of the items is measured from.
class Reader {
public:
    Reader(const BYTE* data, std::size_t size) : data_(data), size_(size) {}

    bool ok() const { return ok_; }
    std::size_t offset() const { return pos_; }

    WORD word()
    {
        BYTE b[2] = {};
        take(b, 2);
        return static_cast<WORD>(b[0] | (b[1] << 8));
    }
    DWORD dword()
    {
        BYTE b[4] = {};
        take(b, 4);
        return static_cast<DWORD>(b[0]) | (static_cast<DWORD>(b[1]) << 8) | (static_cast<DWORD>(b[2]) << 16) |
               (static_cast<DWORD>(b[3]) << 24);
    }
    short sword() { return static_cast<short>(word()); }
    BYTE byte()
    {
        BYTE b = 0;
        take(&b, 1);
        return b;
    }
    void bytes(std::vector<BYTE>& out, std::size_t n)
    {
        if (!fits(n))
            return;
        out.assign(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
    }
    void skip(std::size_t n)
    {
        if (fits(n))
            pos_ += n;
    }
    void align(std::size_t to)
    {
        std::size_t pad = (to - pos_ % to) % to;
        // Padding at the very end of the data is not required to be there.
        pos_ = pos_ + pad <= size_ ? pos_ + pad : size_;
    }

    // A null-terminated UTF-16 string, converted to UTF-8.
    std::string string()
    {
        std::u16string s;
        for (;;) {
            WORD c = word();
            if (!ok_ || c == 0)
                break;
            s += static_cast<char16_t>(c);
        }
        return utf16_to_utf8(s);
    }

    NameOrOrdinal name_or_ordinal()
    {
        NameOrOrdinal n;
        std::size_t start = pos_;
        WORD first = word();
        if (!ok_ || first == 0)
            return n;
        if (first == 0xFFFF) {
            n.kind = NameOrOrdinal::Kind::Ordinal;
            n.ordinal = word();
            return n;
        }
        pos_ = start;
        n.kind = NameOrOrdinal::Kind::Name;
        n.name = string();
        return n;
    }

private:
    bool fits(std::size_t n)
    {
        if (!ok_ || n > size_ - pos_)
            ok_ = false;
        return ok_;
    }
    void take(BYTE* out, std::size_t n)
    {
        if (!fits(n))
            return;
        std::memcpy(out, data_ + pos_, n);
        pos_ += n;
    }

    const BYTE* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

bool read_item(Reader& r, bool extended, ItemTemplate& item)
{
    r.align(4);
    if (extended) {
        item.help_id = r.dword();
        item.ex_style = r.dword();
        item.style = r.dword();
    } else {
        item.style = r.dword();
        item.ex_style = r.dword();
    }
    item.x = r.sword();
    item.y = r.sword();
    item.cx = r.sword();
    item.cy = r.sword();
    item.id = extended ? r.dword() : r.word();
    item.window_class = r.name_or_ordinal();
    item.title = r.name_or_ordinal();
    WORD extra = r.word();
    if (!r.ok())
        return false;
    if (extended) {
        r.bytes(item.creation_data, extra);
    } else if (extra >= 2) {
        // The classic count includes itself.
        item.creation_data.push_back(static_cast<BYTE>(extra & 0xFF));
        item.creation_data.push_back(static_cast<BYTE>(extra >> 8));
        std::vector<BYTE> rest;
        r.bytes(rest, extra - 2u);
        item.creation_data.insert(item.creation_data.end(), rest.begin(), rest.end());
    } else if (extra == 1) {
        return false;
    }
    return r.ok();
}

}  // namespace

std::optional<DialogTemplate> parse_template(const void* data, std::size_t size)
{
    if (!data)
        return std::nullopt;
    Reader r(static_cast<const BYTE*>(data), size);
    DialogTemplate t;

    WORD version = r.word();
    WORD signature = r.word();
    if (!r.ok())
        return std::nullopt;
    WORD count = 0;
    if (signature == 0xFFFF) {
        if (version != 1)
            return std::nullopt;
        t.extended = true;
        t.help_id = r.dword();
        t.ex_style = r.dword();
        t.style = r.dword();
    } else {
        t.style = static_cast<DWORD>(version) | (static_cast<DWORD>(signature) << 16);
        t.ex_style = r.dword();
    }
    count = r.word();
    t.x = r.sword();
    t.y = r.sword();
    t.cx = r.sword();
    t.cy = r.sword();
    t.menu = r.name_or_ordinal();
    t.window_class = r.name_or_ordinal();
    t.caption = r.string();
    if (t.style & DS_SETFONT) {
        t.has_font = true;
        t.point_size = r.word();
        if (t.extended) {
            t.weight = r.word();
            t.italic = r.byte();
            t.charset = r.byte();
        }
        t.face = r.string();
    }
    if (!r.ok())
        return std::nullopt;

    for (WORD i = 0; i < count; ++i) {
        ItemTemplate item;
        if (!read_item(r, t.extended, item))
            return std::nullopt;
        t.items.push_back(std::move(item));
    }
    return t;
}

const char* predefined_class_name(WORD ordinal)
{
    static const char* const names[] = {"Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox"};
    if (ordinal < 0x0080 || ordinal > 0x0085)
        return nullptr;
    return names[ordinal - 0x0080];
}

}  // namespace win32::dlg
