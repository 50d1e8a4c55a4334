// SendMessage through a framework window whose handler sits in the base-most of four chained
// message maps, once for a fixed message number and once for a registered one (with another
// registered entry before it in the chain), and once for the chain's first registered entry, as
// the dialog's message is; the handle lookups a send makes; each beside a plain indirect call of
// the same handler; prints the ratios.
#include <benchmark/benchmark.h>

#include "fastest_run_reporter.h"

#include <afxwin.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display/headless.h"
#include "win32/platform.h"

namespace {

#define WM_BENCH (WM_USER + 5)
UINT g_bench_registered = 0;
UINT g_other_registered = 0;

class CLevel0 : public CWnd {
public:
    afx_msg LRESULT OnBench(WPARAM w, LPARAM l) { return static_cast<LRESULT>(w) + l; }
    afx_msg void OnPaint() {}
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CLevel0, CWnd)
    ON_WM_PAINT()
    ON_MESSAGE(WM_BENCH, OnBench)
    ON_REGISTERED_MESSAGE(g_bench_registered, OnBench)
END_MESSAGE_MAP()

class CLevel1 : public CLevel0 {
public:
    afx_msg LRESULT OnOther(WPARAM w, LPARAM l) { return static_cast<LRESULT>(w) - l; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CLevel1, CLevel0)
    ON_MESSAGE(WM_USER + 10, OnOther)
    ON_MESSAGE(WM_USER + 11, OnOther)
END_MESSAGE_MAP()

class CLevel2 : public CLevel1 {
public:
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CLevel2, CLevel1)
    ON_MESSAGE(WM_USER + 12, OnOther)
    ON_MESSAGE(WM_USER + 13, OnOther)
END_MESSAGE_MAP()

class CLevel3 : public CLevel2 {
public:
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CLevel3, CLevel2)
    ON_MESSAGE(WM_USER + 14, OnOther)
    ON_MESSAGE(WM_USER + 15, OnOther)
    ON_REGISTERED_MESSAGE(g_other_registered, OnOther)
END_MESSAGE_MAP()

struct Window {
    Window()
    {
        win32::set_backend(std::make_unique<display::HeadlessBackend>());
        g_bench_registered = RegisterWindowMessageA("QuorvelBenchMessage");
        g_other_registered = RegisterWindowMessageA("QuorvelBenchOtherMessage");
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "BenchWindow";
        RegisterClassA(&wc);
        hwnd = CreateWindowExA(0, "BenchWindow", "bench", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                               wc.hInstance, nullptr);
        wnd.SubclassWindow(hwnd);
    }
    ~Window()
    {
        wnd.DestroyWindow();
    }
    HWND hwnd = nullptr;
    CLevel3 wnd;
};

Window& window()
{
    static Window w;
    return w;
}

void BM_SendThroughMessageMap(benchmark::State& state)
{
    HWND hwnd = window().hwnd;
    WPARAM w = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SendMessageA(hwnd, WM_BENCH, w, 2));
    }
}
BENCHMARK(BM_SendThroughMessageMap);

void BM_SendRegisteredThroughMessageMap(benchmark::State& state)
{
    HWND hwnd = window().hwnd;
    UINT message = g_bench_registered;
    WPARAM w = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SendMessageA(hwnd, message, w, 2));
    }
}
BENCHMARK(BM_SendRegisteredThroughMessageMap);

void BM_SendFirstRegisteredThroughMessageMap(benchmark::State& state)
{
    HWND hwnd = window().hwnd;
    UINT message = g_other_registered;
    WPARAM w = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SendMessageA(hwnd, message, w, 2));
    }
}
BENCHMARK(BM_SendFirstRegisteredThroughMessageMap);

// The window layer's part alone: a send to a window whose procedure is a plain function.
LRESULT CALLBACK plain_procedure(HWND hwnd, UINT msg, WPARAM w, LPARAM l)
{
    return msg == WM_BENCH ? static_cast<LRESULT>(w) + l : DefWindowProcA(hwnd, msg, w, l);
}

void BM_SendToPlainProcedure(benchmark::State& state)
{
    window();
    static HWND plain = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = plain_procedure;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "BenchPlainWindow";
        RegisterClassA(&wc);
        return CreateWindowExA(0, "BenchPlainWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance,
                               nullptr);
    }();
    WPARAM w = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SendMessageA(plain, WM_BENCH, w, 2));
    }
}
BENCHMARK(BM_SendToPlainProcedure);

// The two handle lookups inside every send, alone: the window layer's (IsWindow) and the
// framework's handle-to-object map.
void BM_WindowHandleLookup(benchmark::State& state)
{
    HWND hwnd = window().hwnd;
    for (auto _ : state) {
        benchmark::DoNotOptimize(IsWindow(hwnd));
    }
}
BENCHMARK(BM_WindowHandleLookup);

// The same lookup going round more windows than the window layer remembers, so that every one
// is found in its table.
void BM_WindowHandleLookupRoundMany(benchmark::State& state)
{
    constexpr std::size_t kMany = 64;  // a power of two: the step costs no division
    window();
    static std::vector<HWND> many = [] {
        std::vector<HWND> made;
        for (std::size_t i = 0; i < kMany; ++i)
            made.push_back(CreateWindowExA(0, "BenchWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                           GetModuleHandleA(nullptr), nullptr));
        return made;
    }();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(IsWindow(many[i]));
        i = (i + 5) & (kMany - 1);
    }
}
BENCHMARK(BM_WindowHandleLookupRoundMany);

void BM_FrameworkHandleLookup(benchmark::State& state)
{
    HWND hwnd = window().hwnd;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CWnd::FromHandlePermanent(hwnd));
    }
}
BENCHMARK(BM_FrameworkHandleLookup);

// Both ends of the yardstick start on a cache line of their own, so that its time does not move
// with the layout of the code around it from one build to the next.
using Handler = LRESULT (*)(CLevel0*, WPARAM, LPARAM);
__attribute__((aligned(64), noinline)) LRESULT call_handler(CLevel0* target, WPARAM w, LPARAM l)
{
    return target->OnBench(w, l);
}
Handler volatile g_handler = &call_handler;

__attribute__((aligned(64))) void BM_PlainIndirectCall(benchmark::State& state)
{
    CLevel0* target = &window().wnd;
    WPARAM w = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_handler(target, w, 2));
    }
}
BENCHMARK(BM_PlainIndirectCall);


}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter([](const FastestRunReporter& r) {
        double plain = r.time("BM_PlainIndirectCall");
        double send = r.time("BM_SendThroughMessageMap");
        double registered = r.time("BM_SendRegisteredThroughMessageMap");
        double first = r.time("BM_SendFirstRegisteredThroughMessageMap");
        if (plain <= 0)
            return;
        if (send > 0)
            std::printf("message-map send / plain indirect call: %.1f\n", send / plain);
        if (registered > 0)
            std::printf("registered message-map send / plain indirect call: %.1f\n", registered / plain);
        if (first > 0)
            std::printf("registered message-map send, first of its chain / plain indirect call: %.1f\n",
                        first / plain);
        for (const char* name : {"BM_SendToPlainProcedure", "BM_WindowHandleLookup", "BM_WindowHandleLookupRoundMany", "BM_FrameworkHandleLookup"}) {
            double t = r.time(name);
            if (t > 0)
                std::printf("%s / plain indirect call: %.1f\n", name + 3, t / plain);
        }
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
