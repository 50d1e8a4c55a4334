// Message maps: one static table per class, chained to the base class's table.
//
// Each entry holds a thunk instantiated for the exact handler, so a handler is always called
// through its own type. A registered-message entry holds the address of the variable with the
// number, and matches the variable's current value, only for messages of 0xC000 and above.
//
// Every map has a small lookup cache of its own. An answer for a message of 0xC000 and above is
// given from it only after reading again the registered variables that it depends on, so that
// a change to any of them counts at once.
#pragma once

#include <bit>

#include "win32/windows.h"

class CCmdTarget;

#define afx_msg

// WM_COMMAND notification code of a menu item, accelerator or command sent by code.
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI (-1)

namespace afx_detail {

using Thunk = LRESULT (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);

template <class T, auto F>
LRESULT thunk_v_v(CCmdTarget* t, WPARAM, LPARAM)
{
    (static_cast<T*>(t)->*F)();
    return 0;
}
template <class T, auto F>
LRESULT thunk_l_wl(CCmdTarget* t, WPARAM w, LPARAM l)
{
    return (static_cast<T*>(t)->*F)(w, l);
}
template <class T, auto F>
LRESULT thunk_h_v(CCmdTarget* t, WPARAM, LPARAM)
{
    return reinterpret_cast<LRESULT>((static_cast<T*>(t)->*F)());
}
template <class T, auto F>
LRESULT thunk_v_ul(CCmdTarget* t, WPARAM w, LPARAM l)
{
    (static_cast<T*>(t)->*F)(static_cast<UINT>(w), l);
    return 0;
}
template <class T, auto F>
LRESULT thunk_v_ptr(CCmdTarget* t, WPARAM w, LPARAM)
{
    (static_cast<T*>(t)->*F)(static_cast<UINT_PTR>(w));
    return 0;
}
template <class T, auto F>
LRESULT thunk_v_uii(CCmdTarget* t, WPARAM w, LPARAM l)
{
    (static_cast<T*>(t)->*F)(static_cast<UINT>(w), GET_X_LPARAM(l), GET_Y_LPARAM(l));
    return 0;
}

}  // namespace afx_detail

struct AFX_MSGMAP;

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;              // the message; WM_COMMAND for command entries
    UINT nCode;                 // notification code (command entries)
    UINT nID;                   // first and last control or command ID (command entries)
    UINT nLastID;
    const UINT* pnRegistered;   // registered-message entries: the variable holding the number
    afx_detail::Thunk pfn;      // null ends the table
};

namespace afx_detail {

// Direct-mapped: a lookup that lands on a slot holding another key searches the chain and takes
// the slot over. Zero-initialised storage is an empty cache, so each map's cache is a plain
// static beside it and a lookup never allocates.
//
// An answer for a message of 0xC000 and above depends on registered-message variables, which
// the program may change at any time: its slot says which of them to read again. When the answer
// is a registered entry, its variable must still hold the message; and none of the registered
// entries before it in the chain (all of them, when nothing handled the message) may have come
// to hold it. The chain's first kMaxRegistered registered entries are listed in chain order, and
// a slot names those it depends on by a mask; an answer that depends on one beyond them is not
// kept.
struct MapCache {
    static constexpr unsigned kSlotBits = 6;
    static constexpr unsigned kMaxRegistered = 8;
    // Slot::check: empty when 0; kFilled, with or without kDirect: the answer stands as it is.
    static constexpr UINT kFilled = 1;
    // A handler that the window procedure may call straight: every message but WM_COMMAND (which
    // is routed) and WM_NCDESTROY (after which the object is detached).
    static constexpr UINT kDirect = 2;
    static constexpr UINT kOwnVariable = 4;  // the entry's own variable must hold the message
    // Bit kEarlierShift + i: registered[i] must not hold the message.
    static constexpr unsigned kEarlierShift = 8;
    struct Slot {
        UINT message;
        UINT check;
        UINT code;
        UINT id;
        const AFX_MSGMAP_ENTRY* entry;  // null: nothing in the chain handles the key
        Thunk pfn;                      // the entry's, null with it
    };
    Slot slots[1u << kSlotBits];
    bool scanned;
    const UINT* registered[kMaxRegistered];

    static unsigned slot_of(UINT message, UINT code, UINT id)
    {
        UINT h = (message ^ (code << 16) ^ (id * 0x85EBCA6Bu)) * 0x9E3779B1u;
        return h >> (32 - kSlotBits);
    }
    // Whether a filled slot's answer for message still holds.
    bool still_holds(const Slot& s, UINT message) const;
};

inline bool MapCache::still_holds(const Slot& s, UINT message) const
{
    UINT check = s.check;
    if ((check & kOwnVariable) && *s.entry->pnRegistered != message)
        return false;
    for (UINT earlier = check >> kEarlierShift; earlier; earlier &= earlier - 1) {
        if (*registered[std::countr_zero(earlier)] == message)
            return false;
    }
    return true;
}

const AFX_MSGMAP_ENTRY* find_message_entry_slow(const AFX_MSGMAP* map, UINT message, UINT code, UINT id);

}  // namespace afx_detail

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();   // null for the root
    const AFX_MSGMAP_ENTRY* lpEntries;
    afx_detail::MapCache* cache;            // this map's lookups; null: none kept
};

// Looks up the handler for (message, code, id) in map and its bases: the first match of the
// most derived table wins. Command entries match message WM_COMMAND with their code and an id in
// their range; other entries match the message alone (code and id 0).
inline const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id)
{
    if (message != WM_COMMAND)
        code = id = 0;
    if (map && map->cache) {
        const afx_detail::MapCache& c = *map->cache;
        const afx_detail::MapCache::Slot& s = c.slots[afx_detail::MapCache::slot_of(message, code, id)];
        if (s.message == message && s.code == code && s.id == id && s.check && c.still_holds(s, message))
            return s.entry;
    }
    return afx_detail::find_message_entry_slow(map, message, code, id);
}

namespace afx_detail {

// The handler of a message that the window procedure may call straight, when the map's cache
// holds it; null when the cache does not know it, nothing handles it, or the message is one that
// the window procedure must see to itself (AfxFindMessageEntry then tells).
inline Thunk find_direct_handler(const MapCache& c, UINT message)
{
    const MapCache::Slot& s = c.slots[MapCache::slot_of(message, 0, 0)];
    if (s.message != message || s.code != 0 || s.id != 0)
        return nullptr;
    if (s.check == (MapCache::kFilled | MapCache::kDirect))
        return s.pfn;
    // A registered message whose entry is the chain's first registered one, or has only that one
    // before it: its own variable must hold the message, and that first one must not unless it is
    // the entry's own.
    if ((s.check & ~(1u << MapCache::kEarlierShift)) == (MapCache::kFilled | MapCache::kDirect | MapCache::kOwnVariable)) {
        const UINT* own = s.entry->pnRegistered;
        const UINT* first = c.registered[0];
        if (*own == message && (first == own || (first && *first != message)))
            return s.pfn;
        return nullptr;
    }
    if ((s.check & MapCache::kDirect) && c.still_holds(s, message))
        return s.pfn;
    return nullptr;
}

}  // namespace afx_detail

#define DECLARE_MESSAGE_MAP()                            \
protected:                                               \
    static const AFX_MSGMAP* GetThisMessageMap();        \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                   \
    {                                                                                 \
        using ThisClass [[maybe_unused]] = theClass;                                  \
        using TheBaseClass = baseClass;                                               \
        static const AFX_MSGMAP_ENTRY messageEntries[] = {

#define END_MESSAGE_MAP()                                                                        \
        { 0, 0, 0, 0, nullptr, nullptr } };                                                      \
        static afx_detail::MapCache messageCache;                                                \
        static const AFX_MSGMAP messageMap = { &TheBaseClass::GetThisMessageMap, &messageEntries[0], \
                                               &messageCache };                                  \
        return &messageMap;                                                                      \
    }

// Commands and control notifications: void handler().
#define ON_COMMAND(id, memberFxn) \
    { WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(id), nullptr, \
      &afx_detail::thunk_v_v<ThisClass, &ThisClass::memberFxn> },
#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
    { WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr, \
      &afx_detail::thunk_v_v<ThisClass, &ThisClass::memberFxn> },
#define ON_CONTROL(code, id, memberFxn) \
    { WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), nullptr, \
      &afx_detail::thunk_v_v<ThisClass, &ThisClass::memberFxn> },
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)

// Any message: LRESULT handler(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn) \
    { static_cast<UINT>(message), 0, 0, 0, nullptr, &afx_detail::thunk_l_wl<ThisClass, &ThisClass::memberFxn> },
// A message whose number is in a UINT variable, matched against its current value.
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn) \
    { 0xC000, 0, 0, 0, &(nMessageVariable), &afx_detail::thunk_l_wl<ThisClass, &ThisClass::memberFxn> },

// Window messages with their cracked handler forms.
#define ON_WM_PAINT() { WM_PAINT, 0, 0, 0, nullptr, &afx_detail::thunk_v_v<ThisClass, &ThisClass::OnPaint> },
#define ON_WM_QUERYDRAGICON() \
    { WM_QUERYDRAGICON, 0, 0, 0, nullptr, &afx_detail::thunk_h_v<ThisClass, &ThisClass::OnQueryDragIcon> },
#define ON_WM_DESTROY() { WM_DESTROY, 0, 0, 0, nullptr, &afx_detail::thunk_v_v<ThisClass, &ThisClass::OnDestroy> },
#define ON_WM_CLOSE() { WM_CLOSE, 0, 0, 0, nullptr, &afx_detail::thunk_v_v<ThisClass, &ThisClass::OnClose> },
#define ON_WM_SYSCOMMAND() \
    { WM_SYSCOMMAND, 0, 0, 0, nullptr, &afx_detail::thunk_v_ul<ThisClass, &ThisClass::OnSysCommand> },
#define ON_WM_TIMER() { WM_TIMER, 0, 0, 0, nullptr, &afx_detail::thunk_v_ptr<ThisClass, &ThisClass::OnTimer> },
#define ON_WM_SIZE() { WM_SIZE, 0, 0, 0, nullptr, &afx_detail::thunk_v_uii<ThisClass, &ThisClass::OnSize> },

// CCmdTarget: the root of every class with a message map.
class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Routes a command (WM_COMMAND id and code) to this object's map; TRUE when handled.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};
