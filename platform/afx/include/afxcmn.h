// Common controls: only their initialisation exists on this platform.
#pragma once

#include "afxwin.h"
