// idle-cost — what the program costs while it only shows a download in progress: a layered 500 x 350
// window on the program's background with one 450 x 24 progress bar whose light moves every 10 ms. The
// message loop runs for the given seconds (default 10); then the process's CPU time (GetProcessTimes) is
// printed as a share of one core, with the number of light ticks delivered and the whole machine's CPU use
// over the same time (GetSystemTimes), since other work on the machine slows the ticks down.
//
//   idle-cost.exe [seconds] [position]
//
// A position of 0 draws no bar and so no light: what the 100 timer messages a second cost on their own.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "controls/SkinProgressBar.h"
#include "skin/BuiltinResource.h"
#include "skin/SkinWindow.h"
#include "skin/Toolkit.h"

namespace {

class CountingBar : public SkinProgressBar {
public:
    void OnTimer(std::intptr_t id, std::intptr_t value) override {
        if (id == kLightTimer) ++ticks;
        SkinProgressBar::OnTimer(id, value);
    }
    long ticks = 0;
};

std::uint64_t Ticks(const FILETIME& t) { return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; }

std::uint64_t ProcessCpu() {
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0;
    return Ticks(kernel) + Ticks(user);
}

struct SystemCpu {
    std::uint64_t idle = 0, busyAndIdle = 0;
};

SystemCpu MachineCpu() {
    FILETIME idle, kernel, user;  // the kernel time includes the idle time
    if (!GetSystemTimes(&idle, &kernel, &user)) return {};
    return {Ticks(idle), Ticks(kernel) + Ticks(user)};
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const float position = argc > 2 ? static_cast<float>(std::atof(argv[2])) : 60.f;
    InitToolkit();
    SetLastWindowAction([] {});

    SkinWindowOptions o;
    o.rect = UiRect{120, 120, 500, 350};
    o.style = WindowStyle::kCloseButton | WindowStyle::kMinimiseButton;
    o.title = L"Quillet";
    o.background = ByteSet(BuiltinResource(kBackgroundResource));
    o.backgroundStyle = 2;
    SkinWindow window;
    if (!window.Create(o)) {
        std::fprintf(stderr, "idle-cost: no window\n");
        return 1;
    }
    window.Layered(true);
    window.Show(true);
    window.Redraw();
    CountingBar bar;
    bar.Create(window.Id(), {25, 300, 450, 24}, 100, 0, position, "60%", SkinProgressBar::kHorizontal,
               SkinProgressBar::kFromLeftOrBottom, ArgbFromColour(0xFFFFFF, 254), ArgbFromColour(0xFF8800, 254));
    bar.Refresh();

    // Start counting once the window is up and its first frame is on screen.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    bar.ticks = 0;
    const std::uint64_t cpu0 = ProcessCpu();
    const SystemCpu machine0 = MachineCpu();
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const LONGLONG end = start.QuadPart + static_cast<LONGLONG>(seconds * static_cast<double>(frequency.QuadPart));
    for (;;) {
        QueryPerformanceCounter(&now);
        if (now.QuadPart >= end) break;
        const DWORD wait = static_cast<DWORD>((end - now.QuadPart) * 1000 / frequency.QuadPart) + 1;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    QueryPerformanceCounter(&now);
    const std::uint64_t cpu1 = ProcessCpu();
    const SystemCpu machine1 = MachineCpu();

    const double wall = static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    const double processShare = static_cast<double>(cpu1 - cpu0) / 1e7 / wall * 100.0;
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const double total = static_cast<double>(machine1.busyAndIdle - machine0.busyAndIdle);
    const double busy = total > 0 ? (total - static_cast<double>(machine1.idle - machine0.idle)) / total * 100.0 : 0.0;
    std::printf("wall %.2f s, light ticks %ld (%.1f per second, 100 wanted)\n", wall, bar.ticks,
                static_cast<double>(bar.ticks) / wall);
    std::printf("process CPU %.2f %% of one core (%.3f s)\n", processShare, static_cast<double>(cpu1 - cpu0) / 1e7);
    std::printf("machine CPU %.1f %% of %lu cores\n", busy, static_cast<unsigned long>(info.dwNumberOfProcessors));
    std::fflush(stdout);
    return 0;
}
