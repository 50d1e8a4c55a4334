// The entry points that create dialogs, and the modal loop.
#include "dialog/dialog_state.h"
#include "dialog/template.h"

namespace win32::dlg {

struct ModalRun {
    bool ended = false;
    INT_PTR result = 0;
};

namespace {

std::optional<DialogTemplate> load_template(HINSTANCE instance, LPCSTR name)
{
    HRSRC res = FindResourceA(instance, name, RT_DIALOG);
    if (!res)
        return std::nullopt;
    HGLOBAL data = LoadResource(instance, res);
    const void* bytes = data ? LockResource(data) : nullptr;
    if (!bytes)
        return std::nullopt;
    auto t = parse_template(bytes, SizeofResource(instance, res));
    if (!t)
        SetLastError(ERROR_INVALID_DATA);
    return t;
}

std::optional<DialogTemplate> indirect_template(LPCDLGTEMPLATE tmpl)
{
    if (!tmpl) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    auto t = parse_template(tmpl, kIndirectTemplateLimit);
    if (!t)
        SetLastError(ERROR_INVALID_DATA);
    return t;
}

// An owner that is not a window fails with 0 rather than -1, as the platform documents it.
bool bad_owner(HWND owner)
{
    if (owner && !IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return true;
    }
    return false;
}

INT_PTR run_dialog_box(HINSTANCE instance, const std::optional<DialogTemplate>& t, HWND owner, DLGPROC proc,
                       LPARAM param)
{
    if (!t)
        return -1;
    // The modal loop shows the dialog, once it first runs out of messages.
    DialogTemplate hidden = *t;
    hidden.style &= ~WS_VISIBLE;
    SetLastError(ERROR_SUCCESS);
    HWND dlg = create_dialog(instance, hidden, owner, proc, param);
    if (!dlg) {
        // Refused by a window procedure, or gone before the loop: no window to run.
        if (GetLastError() == ERROR_SUCCESS)
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    return run_modal_loop(dlg, MSGF_DIALOGBOX);
}

}  // namespace

INT_PTR run_modal_loop(HWND dialog, int filter_code)
{
    DialogState* st = dialog_state(dialog);
    if (!st)
        return -1;
    ModalRun run;
    if (st->ended) {
        run.ended = true;
        run.result = st->result;
    }
    st->modal = &run;

    HWND owner = nullptr;
    if (Wnd* w = wnd_from_handle(dialog); w && w->owner)
        owner = w->owner->handle;
    if (owner && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        st->disabled_owner = owner;
    } else {
        owner = nullptr;
    }
    // A button held down elsewhere must not keep the mouse from the dialog.
    if (GetCapture())
        ReleaseCapture();

    // Shown when the queue is first empty: a dialog that ends before that, in WM_INITDIALOG or
    // on a message or timer already due, never appears.
    bool shown = has_style(dialog, WS_VISIBLE);
    bool window_lost = false;
    while (!run.ended) {
        MSG msg{};
        if (!shown && !PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            shown = true;
            ShowWindow(dialog, SW_SHOWNORMAL);
            if (!IsWindow(dialog)) {
                window_lost = !run.ended;
                break;
            }
            continue;
        }
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // The quit belongs to the loop outside this one.
            if (got == 0)
                PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (!CallMsgFilterA(&msg, filter_code) && !dialog_message(dialog, &msg, false)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (!IsWindow(dialog)) {
            window_lost = !run.ended;
            break;
        }
    }

    if (DialogState* still = dialog_state_if_any(dialog)) {
        still->modal = nullptr;
        still->disabled_owner = nullptr;
    }
    // The owner is enabled before the dialog goes, so that activation can return to it.
    if (owner && IsWindow(owner))
        EnableWindow(owner, TRUE);
    if (IsWindow(dialog))
        DestroyWindow(dialog);
    if (GetCapture())
        ReleaseCapture();
    // Destroyed without EndDialog: no answer, and the reason in the last error.
    if (window_lost) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return run.result;
}

}  // namespace win32::dlg

using namespace win32::dlg;

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM initParam)
{
    auto t = load_template(instance, templateName);
    return t ? create_dialog(instance, *t, parent, proc, initParam) : nullptr;
}

HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATE tmpl, HWND parent, DLGPROC proc, LPARAM initParam)
{
    auto t = parse_template(tmpl, kIndirectTemplateLimit);
    return t ? create_dialog(instance, *t, parent, proc, initParam) : nullptr;
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM initParam)
{
    if (bad_owner(parent))
        return 0;
    return run_dialog_box(instance, load_template(instance, templateName), parent, proc, initParam);
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATE tmpl, HWND parent, DLGPROC proc, LPARAM initParam)
{
    if (bad_owner(parent))
        return 0;
    return run_dialog_box(instance, indirect_template(tmpl), parent, proc, initParam);
}

BOOL EndDialog(HWND dialog, INT_PTR result)
{
    DialogState* st = dialog_state(dialog);
    if (!st)
        return FALSE;
    st->ended = true;
    st->result = result;
    if (st->modal) {
        st->modal->ended = true;
        st->modal->result = result;
    }
    if (HWND owner = st->disabled_owner) {
        st->disabled_owner = nullptr;
        EnableWindow(owner, TRUE);
    }
    if (has_style(dialog, WS_VISIBLE))
        ShowWindow(dialog, SW_HIDE);
    // Wakes a modal loop that is waiting in GetMessage.
    PostMessageA(dialog, WM_NULL, 0, 0);
    return TRUE;
}
