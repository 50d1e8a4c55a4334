// Identifiers of the framework's own resources and standard commands. Usable from resource
// scripts (plain #defines only).
#pragma once

// Standard commands.
#define ID_HELP 0xE146
#define ID_CONTEXT_HELP 0xE145
#define ID_DEFAULT_HELP 0xE147
#define ID_HELP_INDEX 0xE142
#define ID_HELP_FINDER 0xE143
#define ID_HELP_USING 0xE144

// Application title (the program's own resources may hold it).
#define AFX_IDS_APP_TITLE 0xE000

// Prompt strings (0xF000..0xF1FF). A framework message box for one of these has the help
// context HID_BASE_PROMPT + id while it is up.
#define AFX_IDP_FAILED_TO_LAUNCH_HELP 0xF107
#define AFX_IDP_INTERNAL_FAILURE 0xF108
#define AFX_IDP_COMMAND_FAILURE 0xF109
#define AFX_IDP_FAILED_MEMORY_ALLOC 0xF10A
#define AFX_IDP_PARSE_INT 0xF110
#define AFX_IDP_PARSE_REAL 0xF111
#define AFX_IDP_PARSE_INT_RANGE 0xF112
#define AFX_IDP_PARSE_REAL_RANGE 0xF113
#define AFX_IDP_PARSE_STRING_SIZE 0xF114
#define AFX_IDP_PARSE_UINT 0xF117
#define AFX_IDP_NO_ERROR_AVAILABLE 0xF120

// Exception descriptions.
#define AFX_IDS_NOT_SUPPORTED_EXCEPTION 0xF180
#define AFX_IDS_RESOURCE_EXCEPTION 0xF181
#define AFX_IDS_MEMORY_EXCEPTION 0xF182
#define AFX_IDS_USER_EXCEPTION 0xF183

// Help contexts.
#define HID_BASE_COMMAND 0x00010000UL
#define HID_BASE_RESOURCE 0x00020000UL
#define HID_BASE_PROMPT 0x00030000UL
