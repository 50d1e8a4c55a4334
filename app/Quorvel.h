// Quorvel.h : the application class.
#pragma once

#include "resource.h"

class CQuorvelApp : public CWinApp
{
public:
    CQuorvelApp();
    ~CQuorvelApp() override;

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};
