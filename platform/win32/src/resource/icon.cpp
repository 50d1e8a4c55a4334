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

struct IconObject {
    IconImage image;
    bool shared = false;  // loaded: lives as long as the process, DestroyIcon leaves it alone
};

struct Icons {
    std::mutex mutex;
    std::unordered_map<const IconObject*, std::unique_ptr<IconObject>> live;
    std::map<std::string, HICON> loaded;  // shared icons by module, name and size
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

HICON add(IconImage image, bool shared)
{
    auto object = std::make_unique<IconObject>();
    object->image = std::move(image);
    object->shared = shared;
    const IconObject* key = object.get();
    icons().live.emplace(key, std::move(object));
    return handle_of(key);
}

int large_icon_size()
{
    const int size = GetSystemMetrics(SM_CXICON);
    return size > 0 ? size : 32;
}

std::string cache_key(const res::Module* module, const res::ResId& name, int size)
{
    std::string key = module ? module->path : std::string("<system>");
    key += '\n';
    key += name.is_int ? "#" + std::to_string(name.id) : name.name;
    for (char& c : key)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return key + '\n' + std::to_string(size);
}

int depth_of(const res::IconGroupEntry& e, const std::uint8_t* image, std::size_t size)
{
    if (e.bit_count > 0)
        return e.bit_count;
    if (image && size >= 16)
        return image[14] | (image[15] << 8);
    return e.colour_count == 2 ? 1 : e.colour_count == 16 ? 4 : 8;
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

// Picks the image of the given size with the most colours; failing an exact size, the nearest
// one (the larger when two are as near), which is then scaled.
bool load_group_image(res::Module* module, const res::Entry& group, int size, IconImage& out, DWORD& error)
{
    std::vector<res::IconGroupEntry> entries;
    std::string why;
    if (!res::parse_icon_group(group.data, group.size, entries, why)) {
        error = ERROR_INVALID_DATA;
        return false;
    }
    const res::Entry* best = nullptr;
    int best_distance = 0, best_width = 0, best_depth = 0;
    for (const auto& e : entries) {
        const res::Entry* image = find_image(module, e.id, group.language);
        if (!image)
            continue;
        const int distance = std::abs(e.width - size) + std::abs(e.height - size);
        const int depth = depth_of(e, image->data, image->size);
        const bool better =
            !best || distance < best_distance ||
            (distance == best_distance && (e.width > best_width || (e.width == best_width && depth > best_depth)));
        if (better) {
            best = image;
            best_distance = distance;
            best_width = e.width;
            best_depth = depth;
        }
    }
    if (!best) {
        error = ERROR_RESOURCE_NAME_NOT_FOUND;
        return false;
    }
    IconImage image;
    if (!res::decode_icon_image(best->data, best->size, image, why)) {
        error = ERROR_INVALID_DATA;
        return false;
    }
    out = (image.width == size && image.height == size) ? std::move(image) : res::scale_icon(image, size, size);
    return true;
}

}  // namespace

const IconImage* icon_image(HICON icon)
{
    auto& all = icons();
    std::lock_guard lock(all.mutex);
    auto it = all.live.find(reinterpret_cast<const IconObject*>(icon));
    return it == all.live.end() ? nullptr : &it->second->image;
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
    const std::string key = win32::cache_key(module, id, size);
    auto& all = win32::icons();
    {
        std::lock_guard lock(all.mutex);
        auto it = all.loaded.find(key);
        if (it != all.loaded.end())
            return it->second;
    }
    IconImage image;
    if (!module) {
        if (!id.is_int || !win32::res::draw_system_icon(id.id, size, image)) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
    } else {
        DWORD error = 0;
        const auto* group = win32::res::find_entry(module, win32::res::ResId::ordinal(14), id, -1, error);
        if (!group || !win32::load_group_image(module, *group, size, image, error)) {
            SetLastError(error);
            return nullptr;
        }
    }
    std::lock_guard lock(all.mutex);
    auto [it, fresh] = all.loaded.emplace(key, nullptr);
    if (fresh)
        it->second = win32::add(std::move(image), true);
    return it->second;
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
