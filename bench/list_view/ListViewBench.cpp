// list-view-bench — how the file list copes with a large share, in the program's own list (450 x 200,
// three columns, the row style of the parse flow) on a layered window:
//   - adding N rows (AddRow plus the two other cells, as the parse flow fills them) and the first repaint;
//   - one wheel step: scrolling one row and repainting, averaged over many steps, for N rows and for 100
//     rows (the cost must not depend on the number of rows: only visible rows are drawn);
//   - memory per row (private bytes before and after filling).
// Prints one line per figure and the machine's CPU use during the run (other work slows everything).
//
//   list-view-bench.exe [rows]      (default 10000)
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "controls/SkinListView.h"
#include "skin/BuiltinResource.h"
#include "skin/SkinWindow.h"
#include "skin/Toolkit.h"

namespace {

double Now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

// Committed private memory (Wine reports it as the page-file usage and leaves PrivateUsage at 0).
SIZE_T PrivateBytes() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    return counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage;
}

std::uint64_t Ticks(const FILETIME& t) { return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; }

struct Machine {
    std::uint64_t idle = 0, all = 0;
    static Machine Read() {
        FILETIME idle, kernel, user;
        GetSystemTimes(&idle, &kernel, &user);
        return {Ticks(idle), Ticks(kernel) + Ticks(user)};
    }
};

struct Run {
    double fillSeconds = 0;
    double stepMs = 0;
    double bytesPerRow = 0;
    int rowsDrawn = 0;
};

Run Measure(SkinWindow& window, int rows) {
    SkinListView list;
    list.Create(window.Id(), {30, 108, 450, 200}, 0, 0, false, 3, true, ArgbFromColour(0xFF8800, 150),
                ArgbFromColour(0xC080FF, 150), ArgbFromColour(0xFFFFFF, 100));
    const FontSpec column = MakeFontSpec(0x0220);
    list.InsertColumn(1, L"文件名", column, 100);
    list.InsertColumn(2, L"文件大小", column, 80);
    list.InsertColumn(3, L"下载地址", column, 250);
    list.Refresh();
    const FontSpec rowStyle = MakeFontSpec(0x1220);
    Run run;
    const SIZE_T before = PrivateBytes();
    const double t0 = Now();
    for (int i = 1; i <= rows; ++i) {
        const int row = list.AddRow(std::nullopt, std::to_wstring(i), rowStyle);
        list.SetItemText(row, 1, L"文件 " + std::to_wstring(i) + L" 的名字.zip");
        list.SetItemText(row, 2, std::to_wstring(1000 + i * 37));
        list.SetItemText(row, 3, L"http://127.0.0.1:8123/file/" + std::to_wstring(i) + L"?sign=0123456789abcdef&t=1765000000");
    }
    list.Refresh();
    run.fillSeconds = Now() - t0;
    run.bytesPerRow = static_cast<double>(PrivateBytes() - before) / rows;
    list.SetFocus();
    const int steps = 200;
    const double t1 = Now();
    for (int i = 0; i < steps; ++i)
        SendMessageW(window.WindowHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(i % 40 < 20 ? -120 : 120)), 0);
    run.stepMs = (Now() - t1) * 1000.0 / steps;
    run.rowsDrawn = list.RowsDrawnLastTime();
    if (std::getenv("LIST_BENCH_PARTS")) {
        double a = 0, b = 0, c = 0, d = 0;
        for (int i = 0; i < 50; ++i) {
            double t = Now();
            list.RenderRows(true, true);
            a += Now() - t;
            t = Now();
            list.Redraw(false);
            b += Now() - t;
            t = Now();
            list.Compose(list.SurfaceDc());
            c += Now() - t;
            t = Now();
            list.UpdateHost();
            d += Now() - t;
        }
        std::printf("parts (ms): render rows %.2f, paint %.2f, compose %.2f, present %.2f\n", a * 20, b * 20, c * 20, d * 20);
    }
    list.Destroy();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;
    InitToolkit();
    SetLastWindowAction([] {});
    SkinWindowOptions o;
    o.rect = UiRect{120, 120, 500, 350};
    o.style = WindowStyle::kCloseButton | WindowStyle::kMinimiseButton;
    o.title = L"Quillet";
    o.background = ByteSet(BuiltinResource(kBackgroundResource));
    o.backgroundStyle = 2;
    SkinWindow window;
    window.Create(o);
    window.Layered(true);
    window.Show(true);
    const Machine m0 = Machine::Read();
    const Run small = Measure(window, 100);
    const Run large = Measure(window, rows);
    const Machine m1 = Machine::Read();
    const double busy = m1.all > m0.all ? 100.0 * (1.0 - double(m1.idle - m0.idle) / double(m1.all - m0.all)) : 0;
    std::printf("rows added and shown      %6d rows in %7.3f s   (goal under 1 s for 10,000)\n", rows, large.fillSeconds);
    std::printf("one wheel step, %5d rows %7.2f ms   (goal under 16 ms)\n", rows, large.stepMs);
    std::printf("one wheel step,   100 rows %7.2f ms   (ratio %.2f: the cost does not grow with the rows)\n",
                small.stepMs, large.stepMs / (small.stepMs > 0 ? small.stepMs : 1));
    std::printf("rows drawn per repaint    %6d (of %d)\n", large.rowsDrawn, rows);
    std::printf("memory per row            %7.0f bytes\n", large.bytesPerRow);
    std::printf("machine CPU busy during the run: %.0f %%\n", busy);
    window.Destroy();
    return 0;
}
