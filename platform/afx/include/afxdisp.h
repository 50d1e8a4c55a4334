// Automation and control containment; AfxEnableControlContainer is declared with the application.
#pragma once

#include "afxwin.h"
