// What the framework lets tests observe and provoke. Program code does not use this.
#pragma once

#include <string>
#include <vector>

#include "win32/windows.h"

namespace afx::testing {

// Makes the next n allocations through operator new fail (CMemoryException); 0 turns it off.
void fail_next_allocations(int n);
// Lets the next `spared` allocations succeed and makes the one after them fail; for the k-th
// allocation of an operation. fail_next_allocations(0) turns it off as well.
void fail_allocation_after(int spared);

struct HelpRequest {
    HWND hwnd = nullptr;
    std::string file;
    UINT command = 0;
    ULONG_PTR data = 0;
};
// Every help request made through CWinApp::WinHelp, oldest first.
const std::vector<HelpRequest>& help_requests();

struct MessageBoxRecord {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    UINT type = 0;
    DWORD help_context = 0;   // the prompt context while the box was up
};
// Every framework message box shown, oldest first (recorded as it opens).
const std::vector<MessageBoxRecord>& message_boxes();

// Forgets the records above.
void clear_records();

}  // namespace afx::testing
