// Framework extensions: everything lives in afxwin.h on this platform.
#pragma once

#include "afxwin.h"
