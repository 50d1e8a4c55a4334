#include "afx/afxmodule.h"

#include "state.h"

HINSTANCE AfxGetInstanceHandle()
{
    afx_detail::State& s = afx_detail::state();
    if (!s.instance)
        s.instance = ::GetModuleHandleA(nullptr);
    return s.instance;
}

HINSTANCE AfxGetResourceHandle()
{
    afx_detail::State& s = afx_detail::state();
    return s.resources ? s.resources : AfxGetInstanceHandle();
}

void AfxSetResourceHandle(HINSTANCE resources)
{
    afx_detail::state().resources = resources;
}
