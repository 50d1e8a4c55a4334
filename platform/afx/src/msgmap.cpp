// Message-map lookup with a per-map cache in front of the chained search.
#include "afx/afxmsgmap.h"

#include <cstdint>
#include <unordered_map>

namespace afx_detail {

struct MapCache {
    std::unordered_map<std::uint64_t, const AFX_MSGMAP_ENTRY*> entries;
};

}  // namespace afx_detail

namespace {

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

const AFX_MSGMAP_ENTRY* search_chain(const AFX_MSGMAP* map, UINT message, UINT code, UINT id)
{
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->pfn; ++e) {
            if (entry_matches(*e, message, code, id))
                return e;
        }
    }
    return nullptr;
}

}  // namespace

namespace {

const AFX_MSGMAP_ENTRY* cached_search(const AFX_MSGMAP* map, UINT message, UINT code, UINT id)
{
    std::uint64_t key = (std::uint64_t{message} << 48) | (std::uint64_t{code} << 16) | id;
    if (!map->cache)
        map->cache = new afx_detail::MapCache;
    auto& entries = map->cache->entries;
    auto it = entries.find(key);
    if (it != entries.end())
        return it->second;
    const AFX_MSGMAP_ENTRY* found = search_chain(map, message, code, id);
    entries.emplace(key, found);
    return found;
}

}  // namespace

const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id)
{
    if (!map)
        return nullptr;
    // Registered numbers live in variables that may change: always compared afresh.
    if (message >= 0xC000)
        return search_chain(map, message, code, id);
    if (message != WM_COMMAND)
        return cached_search(map, message, 0, 0);
    if (id > 0xFFFF)
        return search_chain(map, message, code, id);
    return cached_search(map, message, code, id);
}

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY none[] = {{0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP root = {nullptr, &none[0], nullptr};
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
