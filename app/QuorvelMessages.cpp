// QuorvelMessages.cpp : registration of the two window messages.
#include <afxwin.h>

#include "QuorvelMessages.h"

// Zero before any code runs; a plain UINT has no constructor of its own that could overwrite
// the numbers after an earlier unit registered them.
UINT UWM_ON_CLICK_SHOW_BUTTON;
UINT UWM_CALL_MSG_WITH_PARAMETERS;

namespace {

bool s_bRegistered;

}  // namespace

CQuorvelMessagesInit::CQuorvelMessagesInit()
{
    if (s_bRegistered)
        return;
    s_bRegistered = true;
    UWM_ON_CLICK_SHOW_BUTTON = RegisterWindowMessage(_T("UWM_ON_CLICK_SHOW_BUTTON"));
    UWM_CALL_MSG_WITH_PARAMETERS = RegisterWindowMessage(_T("UWM_CALL_MSG_WITH_PARAMETERS"));
}
