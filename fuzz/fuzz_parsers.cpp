// Feeds arbitrary bytes to every reader of data that comes from outside the program: the first
// byte picks the reader, the rest is its input. Each reader must reject what it cannot read
// without reading outside the buffer, overflowing, or allocating without bound.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dialog/template.h"
#include "resource/elf_section.h"
#include "resource/icon.h"
#include "resource/res_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t reader = data[0] % 5;
    ++data;
    --size;
    switch (reader) {
    case 0:
        (void)win32::res::parse_res(data, size);
        break;
    case 1:
        (void)win32::dlg::parse_template(data, size);
        break;
    case 2: {
        std::vector<win32::res::IconGroupEntry> entries;
        std::string error;
        (void)win32::res::parse_icon_group(data, size, entries, error);
        break;
    }
    case 3: {
        win32::IconImage image;
        std::string error;
        if (win32::res::decode_icon_image(data, size, image, error))
            (void)win32::res::scale_icon(image, 16, 16);
        break;
    }
    case 4:
        (void)win32::res::find_elf_section(data, size, "qrsrc");
        break;
    }
    return 0;
}
