// QuorvelMessages.h : the two registered window messages.
#pragma once

// The numbers the windowing system gave the two names, or 0 where registration failed. Set while
// the program's globals are initialised, never changed afterwards.
extern UINT UWM_ON_CLICK_SHOW_BUTTON;
extern UINT UWM_CALL_MSG_WITH_PARAMETERS;

// Every unit that includes this header gets one of these objects ahead of its own globals, and
// the first of them to be constructed registers both names. So the numbers are known before any
// global defined after the include (theApp among them) is constructed, whatever order the linker
// gives the units.
class CQuorvelMessagesInit
{
public:
    CQuorvelMessagesInit();
};

static CQuorvelMessagesInit s_quorvelMessagesInit;
