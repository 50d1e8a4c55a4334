// Resource identifiers of Quorvel.
#pragma once

#define IDD_QUORVEL_DIALOG 102
#define IDR_MAINFRAME 128

#define IDC_BTN_CALL_MSG 1000
#define IDC_CHK_MSG_OK 1001
#define IDC_BTN_CALL_MSG_PARAMS 1002
#define IDC_EDIT_WPARAM 1003
#define IDC_EDIT_LPARAM 1004
#define IDC_CHK_PARAMS_MSG_OK 1005
#define IDC_EDIT_IN_WPARAM 1006
#define IDC_EDIT_IN_LPARAM 1007

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
