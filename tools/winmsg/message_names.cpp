#include "message_names.h"

namespace winmsg {
namespace {

struct Name {
    std::string_view name;
    std::uint32_t value;
};

constexpr Name kNames[] = {
    {"WM_NULL", 0x0000},          {"WM_CREATE", 0x0001},        {"WM_DESTROY", 0x0002},
    {"WM_MOVE", 0x0003},          {"WM_SIZE", 0x0005},          {"WM_ACTIVATE", 0x0006},
    {"WM_SETFOCUS", 0x0007},      {"WM_KILLFOCUS", 0x0008},     {"WM_ENABLE", 0x000A},
    {"WM_SETREDRAW", 0x000B},     {"WM_SETTEXT", 0x000C},       {"WM_GETTEXT", 0x000D},
    {"WM_GETTEXTLENGTH", 0x000E}, {"WM_PAINT", 0x000F},         {"WM_CLOSE", 0x0010},
    {"WM_QUIT", 0x0012},          {"WM_ERASEBKGND", 0x0014},    {"WM_SHOWWINDOW", 0x0018},
    {"WM_CANCELMODE", 0x001F},    {"WM_ICONERASEBKGND", 0x0027}, {"WM_NEXTDLGCTL", 0x0028},
    {"WM_SETFONT", 0x0030},       {"WM_GETFONT", 0x0031},       {"WM_QUERYDRAGICON", 0x0037},
    {"WM_HELP", 0x0053},          {"WM_GETICON", 0x007F},       {"WM_SETICON", 0x0080},
    {"WM_GETDLGCODE", 0x0087},    {"WM_KEYDOWN", 0x0100},       {"WM_KEYUP", 0x0101},
    {"WM_CHAR", 0x0102},          {"WM_SYSKEYDOWN", 0x0104},    {"WM_SYSKEYUP", 0x0105},
    {"WM_INITDIALOG", 0x0110},    {"WM_COMMAND", 0x0111},       {"WM_SYSCOMMAND", 0x0112},
    {"WM_TIMER", 0x0113},         {"WM_MOUSEMOVE", 0x0200},     {"WM_LBUTTONDOWN", 0x0201},
    {"WM_LBUTTONUP", 0x0202},     {"WM_LBUTTONDBLCLK", 0x0203}, {"WM_RBUTTONDOWN", 0x0204},
    {"WM_RBUTTONUP", 0x0205},     {"WM_USER", 0x0400},          {"BM_GETCHECK", 0x00F0},
    {"BM_SETCHECK", 0x00F1},      {"BM_GETSTATE", 0x00F2},      {"BM_SETSTATE", 0x00F3},
    {"BM_SETSTYLE", 0x00F4},      {"BM_CLICK", 0x00F5},         {"BM_GETIMAGE", 0x00F6},
    {"BM_SETIMAGE", 0x00F7},
};

}  // namespace

std::optional<std::uint32_t> known_message(std::string_view name)
{
    for (const Name& n : kNames) {
        if (n.name == name)
            return n.value;
    }
    return std::nullopt;
}

}  // namespace winmsg
