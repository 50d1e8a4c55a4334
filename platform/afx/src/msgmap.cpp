// Message-map lookup: the chained search behind each map's cache.
#include "afx/afxmsgmap.h"

namespace {

using afx_detail::MapCache;

bool entry_matches(const AFX_MSGMAP_ENTRY& e, UINT message, UINT code, UINT id)
{
    if (e.pnRegistered)
        return message >= 0xC000 && *e.pnRegistered == message;
    if (e.nMessage != message)
        return false;
    if (message != WM_COMMAND)
        return true;
    return e.nCode == code && id >= e.nID && id <= e.nLastID;
}

const AFX_MSGMAP* base_of(const AFX_MSGMAP* map)
{
    return map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr;
}

// Lists the chain's first registered-message variables once; the chain itself never changes.
void scan_registered(const AFX_MSGMAP* map, MapCache& c)
{
    unsigned count = 0;
    for (const AFX_MSGMAP* m = map; m && count < MapCache::kMaxRegistered; m = base_of(m)) {
        for (const AFX_MSGMAP_ENTRY* e = m->lpEntries; e && e->pfn && count < MapCache::kMaxRegistered; ++e) {
            if (e->pnRegistered)
                c.registered[count++] = e->pnRegistered;
        }
    }
    c.scanned = true;
}

}  // namespace

namespace afx_detail {

const AFX_MSGMAP_ENTRY* find_message_entry_slow(const AFX_MSGMAP* map, UINT message, UINT code, UINT id)
{
    if (!map)
        return nullptr;
    // The search notes the registered entries that it passes over: the answer stands only while
    // none of them holds the message.
    const bool registered = message >= 0xC000;
    UINT check = MapCache::kFilled;
    unsigned passed = 0;
    const AFX_MSGMAP_ENTRY* found = nullptr;
    for (const AFX_MSGMAP* m = map; m && !found; m = base_of(m)) {
        for (const AFX_MSGMAP_ENTRY* e = m->lpEntries; e && e->pfn; ++e) {
            if (entry_matches(*e, message, code, id)) {
                found = e;
                break;
            }
            if (registered && e->pnRegistered) {
                if (passed < MapCache::kMaxRegistered)
                    check |= 1u << (MapCache::kEarlierShift + passed);
                ++passed;
            }
        }
    }
    if (!map->cache || passed > MapCache::kMaxRegistered)
        return found;
    MapCache& c = *map->cache;
    if (registered && !c.scanned)
        scan_registered(map, c);
    if (found && found->pnRegistered)
        check |= MapCache::kOwnVariable;
    if (message != WM_COMMAND && message != WM_NCDESTROY)
        check |= MapCache::kDirect;
    MapCache::Slot& s = c.slots[MapCache::slot_of(message, code, id)];
    s = MapCache::Slot{message, check, code, id, found, found ? found->pfn : nullptr};
    return found;
}

}  // namespace afx_detail

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY none[] = {{0, 0, 0, 0, nullptr, nullptr}};
    static MapCache cache;
    static const AFX_MSGMAP root = {nullptr, &none[0], &cache};
    return &root;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    const AFX_MSGMAP_ENTRY* e = AfxFindMessageEntry(GetMessageMap(), WM_COMMAND, static_cast<UINT>(nCode), nID);
    if (!e)
        return FALSE;
    e->pfn(this, 0, 0);
    return TRUE;
}
