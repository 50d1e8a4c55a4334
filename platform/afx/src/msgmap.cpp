// Message-map lookup: the chained search behind each map's cache.
#include "afx/afxmsgmap.h"

#include <algorithm>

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

const AFX_MSGMAP_ENTRY* search_chain(const AFX_MSGMAP* map, UINT message, UINT code, UINT id)
{
    for (; map; map = base_of(map)) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->pfn; ++e) {
            if (entry_matches(*e, message, code, id))
                return e;
        }
    }
    return nullptr;
}

// Collects the chain's registered-message variables once; the chain itself never changes.
void scan_registered(const AFX_MSGMAP* map, MapCache& c)
{
    c.registered_count = 0;
    for (const AFX_MSGMAP* m = map; m; m = base_of(m)) {
        for (const AFX_MSGMAP_ENTRY* e = m->lpEntries; e && e->pfn; ++e) {
            if (!e->pnRegistered)
                continue;
            if (c.registered_count < MapCache::kMaxRegistered)
                c.registered[c.registered_count] = e->pnRegistered;
            ++c.registered_count;
        }
    }
    c.registered_count = std::min(c.registered_count, MapCache::kMaxRegistered + 1);
    c.scanned = true;
}

// Whether a result for a message of 0xC000 and above may be kept, after emptying the cache if a
// registered variable has changed since the results in it were found.
bool prepare_registered(const AFX_MSGMAP* map, MapCache& c)
{
    if (!c.scanned) {
        scan_registered(map, c);
    } else if (c.registered_count > MapCache::kMaxRegistered) {
        return false;
    } else if (c.registered_unchanged()) {
        return true;
    } else {
        for (MapCache::Slot& s : c.slots)
            s.filled = 0;
    }
    if (c.registered_count > MapCache::kMaxRegistered)
        return false;
    for (unsigned i = 0; i < c.registered_count; ++i)
        c.seen[i] = *c.registered[i];
    return true;
}

}  // namespace

namespace afx_detail {

const AFX_MSGMAP_ENTRY* find_message_entry_slow(const AFX_MSGMAP* map, UINT message, UINT code, UINT id)
{
    if (!map)
        return nullptr;
    const AFX_MSGMAP_ENTRY* found = search_chain(map, message, code, id);
    if (!map->cache)
        return found;
    MapCache& c = *map->cache;
    if (message >= 0xC000 && !prepare_registered(map, c))
        return found;
    MapCache::Slot& s = c.slots[MapCache::slot_of(message, code, id)];
    s = MapCache::Slot{message, code, id, 1, found};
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
