// Building pop-up menus and asking about their items.
#include "menu/menu.h"

#include "gdi/utf8.h"
#include "menu/tracking.h"

namespace win32::menu {

namespace {

constexpr UINT kEnableBits = MF_GRAYED | MF_DISABLED;
// What an item can be made of here: text or a separator, enabled or not, checked or not.
constexpr UINT kSupported = MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_BYPOSITION;

Item* find_item(HMENU handle, UINT which, UINT flags, std::size_t* index = nullptr)
{
    Menu* m = checked_menu(handle);
    if (!m)
        return nullptr;
    if (flags & MF_BYPOSITION) {
        if (which >= m->items.size())
            return nullptr;
        if (index)
            *index = which;
        return &m->items[which];
    }
    for (std::size_t i = 0; i < m->items.size(); ++i) {
        Item& item = m->items[i];
        if (!item.separator() && item.id == which) {
            if (index)
                *index = i;
            return &item;
        }
    }
    return nullptr;
}

}  // namespace

Menu* checked_menu(HMENU handle)
{
    auto& table = menus().menus;
    auto it = handle ? table.find(handle) : table.end();
    if (it == table.end()) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return nullptr;
    }
    return it->second.get();
}

char32_t access_key(const std::string& text)
{
    std::vector<gdi::CodePoint> cps = gdi::decode_utf8(text);
    for (std::size_t i = 0; i + 1 < cps.size(); ++i) {
        if (cps[i].cp == U'\t')
            break;
        if (cps[i].cp != U'&')
            continue;
        char32_t next = cps[i + 1].cp;
        if (next == U'&') {
            ++i;  // "&&" is a literal '&'
            continue;
        }
        return next >= U'A' && next <= U'Z' ? next - U'A' + U'a' : next;
    }
    return 0;
}

}  // namespace win32::menu

using namespace win32::menu;

HMENU CreatePopupMenu()
{
    MenuTable& table = menus();
    auto handle = reinterpret_cast<HMENU>(table.next_handle);
    table.next_handle += 4;
    table.menus.emplace(handle, std::make_unique<Menu>());
    return handle;
}

BOOL DestroyMenu(HMENU handle)
{
    if (!checked_menu(handle))
        return FALSE;
    // A menu on the screen closes first, without a command.
    cancel_tracking_of(handle);
    menus().menus.erase(handle);
    return TRUE;
}

BOOL IsMenu(HMENU handle)
{
    auto& table = menus().menus;
    return handle && table.count(handle) ? TRUE : FALSE;
}

BOOL AppendMenuA(HMENU handle, UINT flags, UINT_PTR idNewItem, LPCSTR newItem)
{
    Menu* m = checked_menu(handle);
    if (!m)
        return FALSE;
    // Sub-menus, bitmaps, owner-drawn items and columns are not made here.
    if (flags & ~kSupported) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Item item;
    item.flags = flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_CHECKED);
    item.id = idNewItem;
    if (!(flags & MF_SEPARATOR) && newItem)
        item.text = newItem;
    m->items.push_back(std::move(item));
    menu_changed(handle);
    return TRUE;
}

BOOL EnableMenuItem(HMENU handle, UINT idEnableItem, UINT enable)
{
    Item* item = find_item(handle, idEnableItem, enable);
    if (!item)
        return -1;
    UINT before = item->flags & kEnableBits;
    item->flags = (item->flags & ~kEnableBits) | (enable & kEnableBits);
    menu_changed(handle);
    return static_cast<BOOL>(before);
}

DWORD CheckMenuItem(HMENU handle, UINT idCheckItem, UINT check)
{
    Item* item = find_item(handle, idCheckItem, check);
    if (!item)
        return static_cast<DWORD>(-1);
    DWORD before = item->flags & MF_CHECKED;
    item->flags = (item->flags & ~static_cast<UINT>(MF_CHECKED)) | (check & MF_CHECKED);
    menu_changed(handle);
    return before;
}

int GetMenuItemCount(HMENU handle)
{
    Menu* m = checked_menu(handle);
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU handle, int pos)
{
    Menu* m = checked_menu(handle);
    if (!m || pos < 0 || static_cast<std::size_t>(pos) >= m->items.size())
        return static_cast<UINT>(-1);
    return static_cast<UINT>(m->items[static_cast<std::size_t>(pos)].id);
}

UINT GetMenuState(HMENU handle, UINT id, UINT flags)
{
    std::size_t index = 0;
    Item* item = find_item(handle, id, flags, &index);
    if (!item)
        return static_cast<UINT>(-1);
    UINT state = item->flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_CHECKED);
    if (is_highlighted(handle, index))
        state |= MF_HILITE;
    return state;
}
