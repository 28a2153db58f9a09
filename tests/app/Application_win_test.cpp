#include "app/Application.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A message-only window that records what reaches it and can run a nested loop, as a prompt box does.
class Recorder {
public:
    static constexpr UINT kNested = WM_APP + 100;  // runs a nested loop ended by a quit with wParam 9

    Recorder() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"QuilletTestRecorder";
        RegisterClassW(&wc);  // fails harmlessly when a previous test registered it
        window_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, this);
    }
    ~Recorder() { DestroyWindow(window_); }
    HWND Window() const { return window_; }

    std::vector<UINT> seen;
    int nestedResult = -1;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_NCCREATE)
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
        auto* self = reinterpret_cast<Recorder*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && msg >= WM_APP) {
            self->seen.push_back(msg);
            if (msg == kNested) {
                PostMessageW(hwnd, WM_APP + 2, 0, 0);
                PostQuitMessage(9);
                self->nestedResult = Application::RunMessageLoop();
            }
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    HWND window_;
};

TEST(ApplicationLoop, ReturnsTheQuitMessagesWParam) {
    for (WPARAM code : {WPARAM(0), WPARAM(7), WPARAM(255)}) {
        ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, code, 0));
        EXPECT_EQ(Application::RunMessageLoop(), int(code));
    }
}

TEST(ApplicationLoop, DispatchesEveryMessageBeforeTheQuit) {
    Recorder recorder;
    ASSERT_NE(recorder.Window(), nullptr);
    PostMessageW(recorder.Window(), WM_APP + 1, 0, 0);
    PostQuitMessage(3);
    PostMessageW(recorder.Window(), WM_APP + 2, 0, 0);  // posted messages still come before the quit
    EXPECT_EQ(Application::RunMessageLoop(), 3);
    EXPECT_EQ(recorder.seen, (std::vector<UINT>{WM_APP + 1, WM_APP + 2}));
}

TEST(ApplicationLoop, QuitEndsOnlyTheInnermostLoop) {
    Recorder recorder;
    ASSERT_NE(recorder.Window(), nullptr);
    PostMessageW(recorder.Window(), Recorder::kNested, 0, 0);
    PostMessageW(recorder.Window(), WM_APP + 1, 0, 0);
    // The nested loop takes WM_APP+1 and WM_APP+2, then its quit (9); the outer loop goes on until this one.
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP + 50, 0, 0));  // a thread message: no window
    struct Later {
        static void CALLBACK Quit(HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            PostQuitMessage(4);
        }
    };
    const UINT_PTR timer = SetTimer(nullptr, 0, 1, Later::Quit);  // fires only once the queue is empty
    ASSERT_NE(timer, 0u);
    EXPECT_EQ(Application::RunMessageLoop(), 4);
    EXPECT_EQ(recorder.nestedResult, 9);
    EXPECT_EQ(recorder.seen, (std::vector<UINT>{Recorder::kNested, WM_APP + 1, WM_APP + 2}));
}

}  // namespace
