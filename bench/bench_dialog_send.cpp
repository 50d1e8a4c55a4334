// Quorvel's dialog sending UWM_ON_CLICK_SHOW_BUTTON to itself, as "Call Window Message" does,
// through its window procedure and message map to OnShowButtonMsg; beside the same handler's
// work called through a plain function pointer, and a plain indirect call of an empty handler.
// Prints the ratios: what the send costs beyond the handler's own work, in plain indirect calls.
#include <benchmark/benchmark.h>

#include "fastest_run_reporter.h"

#include <afxwin.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "Quorvel.h"
#include "QuorvelDlg.h"
#include "QuorvelMessages.h"
#include "display/headless.h"
#include "win32/platform.h"

extern CQuorvelApp theApp;

namespace {

constexpr UINT kRunBenchmarks = WM_APP + 1;
CQuorvelDlg* g_dlg = nullptr;

void BM_DialogSendsShowButtonMessage(benchmark::State& state)
{
    CQuorvelDlg& dlg = *g_dlg;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dlg.SendMessage(UWM_ON_CLICK_SHOW_BUTTON, 0, 0));
    }
}
BENCHMARK(BM_DialogSendsShowButtonMessage);

// What OnShowButtonMsg does, without the dispatch in front of it.
using Work = LRESULT (*)(CQuorvelDlg*);
LRESULT show_button_work(CQuorvelDlg* dlg)
{
    dlg->m_chkMsgOk.EnableWindow(TRUE);
    dlg->m_chkMsgOk.SetCheck(BST_CHECKED);
    return 0;
}
Work volatile g_work = &show_button_work;

void BM_HandlerWorkByIndirectCall(benchmark::State& state)
{
    CQuorvelDlg* dlg = g_dlg;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_work(dlg));
    }
}
BENCHMARK(BM_HandlerWorkByIndirectCall);

using Handler = LRESULT (*)(WPARAM, LPARAM);
LRESULT empty_handler(WPARAM w, LPARAM l)
{
    return static_cast<LRESULT>(w) + l;
}
Handler volatile g_handler = &empty_handler;

void BM_PlainIndirectCall(benchmark::State& state)
{
    WPARAM w = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_handler(w, 2));
    }
}
BENCHMARK(BM_PlainIndirectCall);


// The benchmarks run inside the dialog's modal loop, with its window and controls in place: a
// message posted to the thread before the loop starts is offered to this filter first.
LRESULT CALLBACK run_in_modal_loop(int code, WPARAM, LPARAM lParam)
{
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    if (code < 0 || !msg || msg->hwnd || msg->message != kRunBenchmarks)
        return 0;
    FastestRunReporter reporter([](const FastestRunReporter& r) {
        double send = r.time("BM_DialogSendsShowButtonMessage");
        double work = r.time("BM_HandlerWorkByIndirectCall");
        double plain = r.time("BM_PlainIndirectCall");
        if (send > 0 && work > 0 && plain > 0) {
            std::printf("dialog's send / plain indirect call: %.1f\n", send / plain);
            std::printf("dialog's send / its handler's work called directly: %.2f\n", send / work);
            std::printf("the send beyond the handler's work, in plain indirect calls: %.1f\n", (send - work) / plain);
        }
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_dlg->EndDialog(IDCANCEL);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    win32::set_backend(std::make_unique<display::HeadlessBackend>());
    theApp.SetCurrentHandles(GetModuleHandleA(nullptr), "", SW_SHOWNORMAL);
    CQuorvelDlg dlg;
    g_dlg = &dlg;
    HHOOK hook = SetWindowsHookExA(WH_MSGFILTER, &run_in_modal_loop, nullptr, GetCurrentThreadId());
    PostMessageA(nullptr, kRunBenchmarks, 0, 0);
    dlg.DoModal();
    UnhookWindowsHookEx(hook);
    benchmark::Shutdown();
    return 0;
}
