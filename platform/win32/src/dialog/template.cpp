#include "dialog/template.h"

#include <cstdio>
#include <cstring>

#include "text/utf.h"

namespace win32::dlg {

namespace {

std::string hex(std::size_t v);

// Bounds-checked little-endian reader over the template bytes. Offsets are from the start of
// the template, which is also what DWORD alignment of the items is measured from.
class Reader {
public:
    Reader(const BYTE* data, std::size_t size) : data_(data), size_(size) {}

    bool ok() const { return ok_; }
    std::size_t offset() const { return pos_; }
    std::size_t size() const { return size_; }

    // Names what is read next, for the reason given when it cannot be: "the caption", or with
    // item (1-based, of count) "its style" of that item.
    void field(const char* name, int item = 0, int count = 0)
    {
        if (!ok_)
            return;
        field_ = name;
        item_ = item;
        count_ = count;
        field_start_ = pos_;
    }
    // What the named field is when the read failed; empty while all went well.
    std::string failure() const
    {
        if (ok_)
            return {};
        return where() + " at offset " + hex(field_start_) + " runs past the end of the template (" +
               std::to_string(size_) + " bytes)";
    }
    // The field being read, as a reason would name it.
    std::string where() const
    {
        std::string at = field_ ? field_ : "the template";
        if (item_ > 0)
            at = "item " + std::to_string(item_) + " of " + std::to_string(count_) + ": " + at;
        return at;
    }
    std::size_t field_start() const { return field_start_; }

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
        if (!ok_)
            return {};
        // Most are plain ASCII (class names, captions): those are copied as they stand.
        std::size_t end = pos_;
        bool ascii = true;
        while (end + 2 <= size_ && (data_[end] | data_[end + 1]) != 0) {
            ascii = ascii && data_[end + 1] == 0 && data_[end] < 0x80;
            end += 2;
        }
        if (ascii && end + 2 <= size_) {
            std::string out;
            out.reserve((end - pos_) / 2);
            for (std::size_t i = pos_; i < end; i += 2)
                out += static_cast<char>(data_[i]);
            pos_ = end + 2;
            return out;
        }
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
    const char* field_ = nullptr;
    int item_ = 0;
    int count_ = 0;
    std::size_t field_start_ = 0;
};

std::string hex(std::size_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%zx", v);
    return text;
}

bool read_item(Reader& r, bool extended, int number, int count, ItemTemplate& item, std::string& why)
{
    r.align(4);
    item.offset = r.offset();
    if (extended) {
        r.field("its help ID", number, count);
        item.help_id = r.dword();
        r.field("its extended style", number, count);
        item.ex_style = r.dword();
        r.field("its style", number, count);
        item.style = r.dword();
    } else {
        r.field("its style", number, count);
        item.style = r.dword();
        r.field("its extended style", number, count);
        item.ex_style = r.dword();
    }
    r.field("its position and size", number, count);
    item.x = r.sword();
    item.y = r.sword();
    item.cx = r.sword();
    item.cy = r.sword();
    r.field("its ID", number, count);
    item.id = extended ? r.dword() : r.word();
    r.field("its window class", number, count);
    item.window_class = r.name_or_ordinal();
    r.field("its title", number, count);
    item.title = r.name_or_ordinal();
    r.field("its creation data size", number, count);
    WORD extra = r.word();
    if (!r.ok()) {
        why = r.failure();
        return false;
    }
    r.field("its creation data", number, count);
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
        why = "item " + std::to_string(number) + " of " + std::to_string(count) +
              ": its creation data size at offset " + hex(r.offset() - 2) +
              " is 1, which is less than the size takes itself";
        return false;
    }
    if (!r.ok())
        why = r.failure();
    return r.ok();
}

std::optional<DialogTemplate> read_template(const void* data, std::size_t size, std::string& why)
{
    if (!data) {
        why = "there is no template";
        return std::nullopt;
    }
    Reader r(static_cast<const BYTE*>(data), size);
    DialogTemplate t;
    auto truncated = [&]() -> std::optional<DialogTemplate> {
        why = r.failure();
        return std::nullopt;
    };

    r.field("the style or version and signature");
    WORD version = r.word();
    WORD signature = r.word();
    if (!r.ok())
        return truncated();
    if (signature == 0xFFFF) {
        if (version != 1) {
            why = "the version at offset 0x0 is " + std::to_string(version) +
                  ", where an extended template (signature 0xffff at offset 0x2) has 1";
            return std::nullopt;
        }
        t.extended = true;
        r.field("the help ID");
        t.help_id = r.dword();
        r.field("the extended style");
        t.ex_style = r.dword();
        r.field("the style");
        t.style = r.dword();
    } else {
        t.style = static_cast<DWORD>(version) | (static_cast<DWORD>(signature) << 16);
        r.field("the extended style");
        t.ex_style = r.dword();
    }
    r.field("the item count");
    WORD count = r.word();
    r.field("the position and size");
    t.x = r.sword();
    t.y = r.sword();
    t.cx = r.sword();
    t.cy = r.sword();
    r.field("the menu");
    t.menu = r.name_or_ordinal();
    r.field("the window class");
    t.window_class = r.name_or_ordinal();
    r.field("the caption");
    t.caption = r.string();
    if (t.style & DS_SETFONT) {
        t.has_font = true;
        r.field("the font size");
        t.point_size = r.word();
        if (t.extended) {
            r.field("the font weight");
            t.weight = r.word();
            r.field("the font's italic flag");
            t.italic = r.byte();
            r.field("the font's character set");
            t.charset = r.byte();
        }
        r.field("the font name");
        t.face = r.string();
    }
    if (!r.ok())
        return truncated();

    for (WORD i = 0; i < count; ++i) {
        ItemTemplate item;
        if (!read_item(r, t.extended, i + 1, count, item, why))
            return std::nullopt;
        t.items.push_back(std::move(item));
    }
    return t;
}

}  // namespace

std::string& dialog_failure()
{
    // Per thread, as the last error is.
    thread_local std::string why;
    return why;
}

std::optional<DialogTemplate> parse_template(const void* data, std::size_t size, std::string* why)
{
    std::string reason;
    std::optional<DialogTemplate> t = read_template(data, size, reason);
    if (why)
        *why = reason;
    dialog_failure() = std::move(reason);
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
