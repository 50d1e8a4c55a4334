#include "dialog/template_writer.h"

#include "text/utf.h"

namespace win32::dlg {

TemplateWriter::TemplateWriter(DWORD style, DWORD ex_style, short x, short y, short cx, short cy,
                               const std::string& caption, DWORD help_id)
{
    word(1);
    word(0xFFFF);
    dword(help_id);
    dword(ex_style);
    dword(style);
    count_offset_ = bytes_.size();
    word(0);
    word(static_cast<WORD>(x));
    word(static_cast<WORD>(y));
    word(static_cast<WORD>(cx));
    word(static_cast<WORD>(cy));
    word(0);  // no menu
    word(0);  // the dialog class
    string(caption);
}

void TemplateWriter::font(WORD point_size, const std::string& face, WORD weight, BYTE italic, BYTE charset)
{
    word(point_size);
    word(weight);
    bytes_.push_back(italic);
    bytes_.push_back(charset);
    string(face);
}

void TemplateWriter::item_head(DWORD id, DWORD style, short x, short y, short cx, short cy, DWORD ex_style,
                               DWORD help_id, WORD class_ordinal, const std::string& class_name)
{
    align4();
    dword(help_id);
    dword(ex_style);
    dword(style);
    word(static_cast<WORD>(x));
    word(static_cast<WORD>(y));
    word(static_cast<WORD>(cx));
    word(static_cast<WORD>(cy));
    dword(id);
    if (class_ordinal) {
        word(0xFFFF);
        word(class_ordinal);
    } else {
        string(class_name);
    }
    ++count_;
    bytes_[count_offset_] = static_cast<BYTE>(count_ & 0xFF);
    bytes_[count_offset_ + 1] = static_cast<BYTE>(count_ >> 8);
}

void TemplateWriter::item(WORD class_ordinal, const std::string& class_name, const std::string& title, DWORD id,
                          DWORD style, short x, short y, short cx, short cy, DWORD ex_style, DWORD help_id,
                          const std::vector<BYTE>& creation_data)
{
    item_head(id, style, x, y, cx, cy, ex_style, help_id, class_ordinal, class_name);
    string(title);
    word(static_cast<WORD>(creation_data.size()));
    bytes_.insert(bytes_.end(), creation_data.begin(), creation_data.end());
}

void TemplateWriter::word(WORD w)
{
    bytes_.push_back(static_cast<BYTE>(w & 0xFF));
    bytes_.push_back(static_cast<BYTE>(w >> 8));
}

void TemplateWriter::dword(DWORD d)
{
    word(static_cast<WORD>(d & 0xFFFF));
    word(static_cast<WORD>(d >> 16));
}

void TemplateWriter::string(const std::string& utf8)
{
    for (char16_t c : utf8_to_utf16(utf8))
        word(static_cast<WORD>(c));
    word(0);
}

void TemplateWriter::align4()
{
    while (bytes_.size() % 4)
        bytes_.push_back(0);
}

}  // namespace win32::dlg
