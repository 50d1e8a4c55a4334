// The framework as program code includes it: the windowing names and every framework class.
#pragma once

#include "win32/windows.h"

#include "afx/afxapp.h"
#include "afx/afxctrls.h"
#include "afx/afxdc.h"
#include "afx/afxddx.h"
#include "afx/afxdefs.h"
#include "afx/afxdialog.h"
#include "afx/afxexcept.h"
#include "afx/afxgeom.h"
#include "afx/afxmodule.h"
#include "afx/afxmsgmap.h"
#include "afx/afxres.h"
#include "afx/afxstr.h"
#include "afx/afxwnd.h"
