// Icon and cursor handles, LoadIcon and LoadCursor.
#include "resource/icon.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "process_state.h"
#include "resource/module.h"

namespace win32 {

namespace {

// For an icon loaded from a group: its best image of another size. Most are never drawn (a
// window shows its icon at two sizes), so each is decoded the first time it is asked for.
struct OtherSize {
    int size = 0;
    std::vector<std::uint8_t> bits;  // the RT_ICON image, until decoded
    bool decoded = false;
    bool usable = false;  // decoded without error
    IconImage image;
};

struct IconObject {
    IconImage image;
    std::vector<OtherSize> sizes;
    bool shared = false;  // loaded: lives as long as the process, DestroyIcon leaves it alone
    std::uint64_t serial = 0;
};

struct Icons {
    std::mutex mutex;
    std::unordered_map<const IconObject*, std::unique_ptr<IconObject>> live;
    std::map<std::string, HICON> loaded;  // shared icons by module, name and size
    std::uint64_t next_serial = 1;
};

Icons& icons()
{
    static Icons all;
    return all;
}

HICON handle_of(const IconObject* o)
{
    return reinterpret_cast<HICON>(const_cast<IconObject*>(o));
}

HICON add(IconImage image, bool shared, std::vector<OtherSize> sizes = {})
{
    auto object = std::make_unique<IconObject>();
    object->image = std::move(image);
    object->sizes = std::move(sizes);
    object->shared = shared;
    object->serial = icons().next_serial++;
    const IconObject* key = object.get();
    icons().live.emplace(key, std::move(object));
    return handle_of(key);
}

int large_icon_size()
{
    const int size = GetSystemMetrics(SM_CXICON);
    return size > 0 ? size : 32;
}

std::string cache_key(const res::Module* module, const res::ResId& name, int size, int bits)
{
    std::string key = module ? module->path : std::string("<system>");
    key += '\n';
    key += name.is_int ? "#" + std::to_string(name.id) : name.name;
    for (char& c : key)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return key + '\n' + std::to_string(size) + '\n' + std::to_string(bits);
}

// The colour depth of the screen, as LoadIcon matches images to it.
int display_bits()
{
    HDC screen = GetDC(nullptr);
    const int bits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    return bits > 0 ? bits : 32;
}

// Opaque pixels become black or white, whichever is nearer to their brightness.
void make_monochrome(IconImage& image)
{
    for (std::uint32_t& p : image.argb) {
        if ((p >> 24) < 128) {
            p = 0;
            continue;
        }
        const unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        p = (r * 299 + g * 587 + b * 114) / 1000 >= 128 ? 0xFFFFFFFFu : 0xFF000000u;
    }
}

// One RT_ICON image (or RT_CURSOR image, which starts with its hot spot) at width x height; a size
// of 0 keeps the image's own.
bool image_from_resource(const std::uint8_t* bits, std::size_t size, bool icon, int width, int height, bool monochrome,
                         IconImage& out)
{
    if (!icon) {
        if (!bits || size < 4)
            return false;
        bits += 4;
        size -= 4;
    }
    IconImage image;
    std::string why;
    if (!res::decode_icon_image(bits, size, image, why))
        return false;
    if (width <= 0)
        width = image.width;
    if (height <= 0)
        height = image.height;
    out = (image.width == width && image.height == height) ? std::move(image) : res::scale_icon(image, width, height);
    if (monochrome)
        make_monochrome(out);
    return true;
}

const res::Entry* find_image(res::Module* module, std::uint16_t id, std::uint16_t language)
{
    DWORD error = 0;
    const auto type = res::ResId::ordinal(3);  // RT_ICON
    const auto name = res::ResId::ordinal(id);
    if (const res::Entry* e = res::find_entry(module, type, name, language, error))
        return e;
    return res::find_entry(module, type, name, -1, error);
}

// The group's image that best fits size x size and the display's colours, and its best image of
// each other size it holds (not yet decoded). Entries whose image is missing do not count.
bool load_group_image(res::Module* module, const res::Entry& group, int size, IconImage& out,
                      std::vector<OtherSize>& other_sizes, DWORD& error)
{
    std::vector<res::IconGroupEntry> listed;
    std::string why;
    if (!res::parse_icon_group(group.data, group.size, listed, why)) {
        error = ERROR_INVALID_DATA;
        return false;
    }
    std::vector<res::IconGroupEntry> entries;
    std::vector<const res::Entry*> images;
    for (res::IconGroupEntry e : listed) {
        const res::Entry* image = find_image(module, e.id, group.language);
        if (!image)
            continue;
        if (e.bit_count <= 0)
            e.bit_count = res::image_depth(image->data, image->size);
        entries.push_back(e);
        images.push_back(image);
    }
    const int bits = display_bits();
    auto best = [&](int s) -> const res::Entry* {
        const int i = res::best_icon_entry(entries, s, s, bits, false);
        return i >= 0 ? images[static_cast<std::size_t>(i)] : nullptr;
    };
    if (entries.empty()) {
        error = ERROR_RESOURCE_NAME_NOT_FOUND;
        return false;
    }
    const res::Entry* chosen = best(size);
    if (!chosen || !image_from_resource(chosen->data, chosen->size, true, size, size, false, out)) {
        error = ERROR_INVALID_DATA;
        return false;
    }
    other_sizes.clear();
    for (const auto& e : entries) {
        if (e.width != e.height || e.width == size)
            continue;
        bool known = false;
        for (const OtherSize& o : other_sizes)
            known = known || o.size == e.width;
        if (known)
            continue;
        // The module may be unloaded before the image is drawn: its bytes are kept.
        const res::Entry* image = best(e.width);
        OtherSize other;
        other.size = e.width;
        if (image && image->data)
            other.bits.assign(image->data, image->data + image->size);
        other_sizes.push_back(std::move(other));
    }
    return true;
}

// Decodes a group's image of another size when it is first asked for; false when it cannot be.
bool decoded(OtherSize& other)
{
    if (!other.decoded) {
        other.decoded = true;
        other.usable = !other.bits.empty() && image_from_resource(other.bits.data(), other.bits.size(), true,
                                                                  other.size, other.size, false, other.image);
        other.bits = {};
    }
    return other.usable;
}

}  // namespace

const IconImage* icon_image(HICON icon)
{
    auto& all = icons();
    std::lock_guard lock(all.mutex);
    auto it = all.live.find(reinterpret_cast<const IconObject*>(icon));
    return it == all.live.end() ? nullptr : &it->second->image;
}

std::uint64_t icon_serial(HICON icon)
{
    auto& all = icons();
    std::lock_guard lock(all.mutex);
    auto it = all.live.find(reinterpret_cast<const IconObject*>(icon));
    return it == all.live.end() ? 0 : it->second->serial;
}

IconImage icon_image_at(HICON icon, int size)
{
    auto& all = icons();
    std::lock_guard lock(all.mutex);
    auto it = all.live.find(reinterpret_cast<const IconObject*>(icon));
    if (it == all.live.end() || size <= 0)
        return {};
    IconObject& o = *it->second;
    if (o.image.width == size && o.image.height == size)
        return o.image;
    for (OtherSize& other : o.sizes)
        if (other.size == size && decoded(other))
            return other.image;
    return res::scale_icon(o.image, size, size);
}

HICON create_icon(IconImage image)
{
    if (image.width <= 0 || image.height <= 0 ||
        image.argb.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        return nullptr;
    auto& all = icons();
    std::lock_guard lock(all.mutex);
    return add(std::move(image), false);
}

}  // namespace win32

using win32::IconImage;

HICON LoadIconA(HINSTANCE instance, LPCSTR name)
{
    const int size = win32::large_icon_size();
    win32::res::Module* module = nullptr;
    if (instance) {
        module = win32::res::module_from_handle(instance);
        if (!module) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
    }
    const win32::res::ResId id = win32::res::id_from_arg(name);
    // The same group at the same size on the same display is one icon; a display of other
    // colours matches another image.
    const std::string key = win32::cache_key(module, id, size, win32::display_bits());
    auto& all = win32::icons();
    {
        std::lock_guard lock(all.mutex);
        auto it = all.loaded.find(key);
        if (it != all.loaded.end())
            return it->second;
    }
    IconImage image;
    std::vector<win32::OtherSize> other_sizes;
    if (!module) {
        if (!id.is_int || !win32::res::draw_system_icon(id.id, size, image)) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
    } else {
        DWORD error = 0;
        const auto* group = win32::res::find_entry(module, win32::res::ResId::ordinal(14), id, -1, error);
        if (!group || !win32::load_group_image(module, *group, size, image, other_sizes, error)) {
            SetLastError(error);
            return nullptr;
        }
    }
    std::lock_guard lock(all.mutex);
    auto [it, fresh] = all.loaded.emplace(key, nullptr);
    if (fresh)
        it->second = win32::add(std::move(image), true, std::move(other_sizes));
    return it->second;
}

int LookupIconIdFromDirectoryEx(PBYTE presbits, BOOL fIcon, int cxDesired, int cyDesired, UINT flags)
{
    if (!presbits) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The directory says how long it is: a header and fourteen bytes an entry.
    const std::size_t size = 6 + 14 * static_cast<std::size_t>(presbits[4] | (presbits[5] << 8));
    std::vector<win32::res::IconGroupEntry> entries;
    std::string why;
    const bool ok = fIcon ? win32::res::parse_icon_group(presbits, size, entries, why)
                          : win32::res::parse_cursor_group(presbits, size, entries, why);
    if (!ok) {
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    if (cxDesired == 0)
        cxDesired = GetSystemMetrics(fIcon ? SM_CXICON : SM_CXCURSOR);
    if (cyDesired == 0)
        cyDesired = GetSystemMetrics(fIcon ? SM_CYICON : SM_CYCURSOR);
    const int best =
        win32::res::best_icon_entry(entries, cxDesired, cyDesired, win32::display_bits(), (flags & LR_MONOCHROME) != 0);
    return best < 0 ? 0 : entries[static_cast<std::size_t>(best)].id;
}

int LookupIconIdFromDirectory(PBYTE presbits, BOOL fIcon)
{
    return LookupIconIdFromDirectoryEx(presbits, fIcon, 0, 0, LR_DEFAULTCOLOR);
}

HICON CreateIconFromResourceEx(PBYTE presbits, DWORD dwResSize, BOOL fIcon, DWORD dwVer, int cxDesired, int cyDesired,
                               UINT flags)
{
    if (!presbits || dwVer < 0x00020000 || dwVer > 0x00030000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (flags & LR_DEFAULTSIZE) {
        if (cxDesired == 0)
            cxDesired = GetSystemMetrics(fIcon ? SM_CXICON : SM_CXCURSOR);
        if (cyDesired == 0)
            cyDesired = GetSystemMetrics(fIcon ? SM_CYICON : SM_CYCURSOR);
    }
    IconImage image;
    if (!win32::image_from_resource(presbits, dwResSize, fIcon != FALSE, cxDesired, cyDesired,
                                    (flags & LR_MONOCHROME) != 0, image)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    auto& all = win32::icons();
    std::lock_guard lock(all.mutex);
    return win32::add(std::move(image), (flags & LR_SHARED) != 0);
}

HICON CreateIconFromResource(PBYTE presbits, DWORD dwResSize, BOOL fIcon, DWORD dwVer)
{
    return CreateIconFromResourceEx(presbits, dwResSize, fIcon, dwVer, 0, 0, LR_DEFAULTSIZE | LR_SHARED);
}

BOOL DestroyIcon(HICON icon)
{
    auto& all = win32::icons();
    std::lock_guard lock(all.mutex);
    auto it = all.live.find(reinterpret_cast<const win32::IconObject*>(icon));
    if (it == all.live.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!it->second->shared)
        all.live.erase(it);
    return TRUE;
}

namespace {

// One arrow serves every cursor: nothing here draws a pointer of its own, the desktop does.
HCURSOR shared_cursor()
{
    static HCURSOR cursor = [] {
        IconImage arrow;
        arrow.width = arrow.height = 32;
        arrow.argb.assign(32 * 32, 0);
        for (int y = 0; y < 17; ++y) {
            const int right = y * 3 / 5;
            for (int x = 0; x <= right; ++x)
                arrow.argb[static_cast<std::size_t>(y * 32 + x)] =
                    (x == 0 || x == right || y == 16) ? 0xFF000000u : 0xFFFFFFFFu;
        }
        auto& all = win32::icons();
        std::lock_guard lock(all.mutex);
        return win32::add(std::move(arrow), true);
    }();
    return cursor;
}

std::mutex g_cursor_mutex;

}  // namespace

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    if (!instance) {
        // The predefined cursors are numbered 32512 (IDC_ARROW) to 32651 (IDC_HELP).
        const auto id = reinterpret_cast<ULONG_PTR>(name);
        if (!IS_INTRESOURCE(name) || id < 32512 || id > 32651) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        return shared_cursor();
    }
    if (!FindResourceA(instance, name, MAKEINTRESOURCE(12)))  // RT_GROUP_CURSOR
        return nullptr;
    return shared_cursor();
}

HCURSOR SetCursor(HCURSOR cursor)
{
    std::lock_guard lock(g_cursor_mutex);
    HCURSOR& current = win32::process_state().cursor;
    HCURSOR previous = current;
    current = cursor;
    return previous;
}
