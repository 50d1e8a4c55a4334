// WH_MSGFILTER hooks: what modal loops offer each message to before dispatching it.
#include <algorithm>

#include "message/hooks.h"
#include "process_state.h"

namespace {

using Hook = win32::HookChain::Hook;

win32::HookChain& hooks()
{
    return *win32::process_state().hooks;
}

// Calls the hooks after position `from` in the chain; a hook removed meanwhile is skipped.
LRESULT call_from(size_t from, int code, WPARAM wParam, LPARAM lParam)
{
    auto& chain = hooks().chain;
    if (from >= chain.size())
        return 0;
    HOOKPROC proc = chain[from].proc;
    return proc ? proc(code, wParam, lParam) : 0;
}

}  // namespace

HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE, DWORD)
{
    if (idHook != WH_MSGFILTER || !proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto& h = hooks();
    HHOOK handle = reinterpret_cast<HHOOK>(h.next_handle);
    h.next_handle += 4;
    h.chain.insert(h.chain.begin(), Hook{handle, proc});
    return handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook)
{
    auto& chain = hooks().chain;
    auto it = std::find_if(chain.begin(), chain.end(), [&](const Hook& h) { return h.handle == hook; });
    if (it == chain.end()) {
        SetLastError(ERROR_INVALID_HOOK_HANDLE);
        return FALSE;
    }
    chain.erase(it);
    return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam)
{
    auto& chain = hooks().chain;
    auto it = std::find_if(chain.begin(), chain.end(), [&](const Hook& h) { return h.handle == hook; });
    if (it == chain.end())
        return 0;
    return call_from(static_cast<size_t>(it - chain.begin()) + 1, code, wParam, lParam);
}

BOOL CallMsgFilterA(LPMSG msg, int code)
{
    if (!msg)
        return FALSE;
    return call_from(0, code, 0, reinterpret_cast<LPARAM>(msg)) != 0;
}
