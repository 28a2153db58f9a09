#include "app/ParseFlow.h"

#include <thread>

#include "app/PromptBox.h"
#include "app/TestLog.h"
#include "share/ErrorMessage.h"
#include "share/ShareLinkInput.h"

namespace {

std::string T(const char* utf8) { return Utf8ToText(std::string_view(utf8)); }

constexpr UINT kProgressMessage = WM_APP + 1;
constexpr UINT kDoneMessage = WM_APP + 2;
constexpr UINT kCaptchaMessage = WM_APP + 3;
constexpr wchar_t kSinkClass[] = L"Quillet.ParseFlowSink";

}  // namespace

// What one parse works on. The worker writes it while it runs; the user-interface thread reads it only
// after the worker's "done" message (or the atomics at any time).
struct ParseFlow::Job {
    std::string shareUrl;
    std::string code;
    std::string vcode;
    bool resume = false;
    std::vector<ShareFileRecord> records;
    int index = 1;
    int result = 1;
    ByteSet captcha;
    std::atomic<bool> stop{false};
    std::atomic<int> found{0};
    std::atomic<int> addressed{0};
    std::atomic<ULONGLONG> lastProgressPost{0};
};

ParseFlow::ParseFlow(MainWindow& main, ShareClient& client) : main_(main), client_(client) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = SinkProcedure;
    wc.lpszClassName = kSinkClass;
    RegisterClassExW(&wc);
    sink_ = CreateWindowExW(0, kSinkClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(sink_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

ParseFlow::~ParseFlow() {
    if (job_) job_->stop = true;
    if (sink_) DestroyWindow(sink_);
}

LRESULT CALLBACK ParseFlow::SinkProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* flow = reinterpret_cast<ParseFlow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (flow) {
        try {
            switch (message) {
            case kProgressMessage: flow->OnProgress(); return 0;
            case kDoneMessage: flow->OnDone(); return 0;
            case kCaptchaMessage: flow->OnCaptchaPicture(); return 0;
            default: break;
            }
        } catch (...) {
            return 0;  // nothing escapes into the system's dispatch
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// ---- on the user-interface thread --------------------------------------------------------------------------

void ParseFlow::OnParseButton() {
    if (Running())
        Cancel();
    else
        Start();
}

void ParseFlow::OnAddressChanged() {
    const size_t length = main_.AddressBox().WideText().size();
    const bool pasted = length > addressLength_ + 1;  // more than one character arrived at once
    addressLength_ = length;
    if (!pasted) return;
    const std::string typed = main_.AddressBox().Text();
    const ShareLinkInput parsed = ParseShareLinkInput(typed);  // the pasted code, not the one in the box
    // Only a paste that brought its code along is split: a link being typed stays as the user types it.
    if (parsed.code.empty() || parsed.code == main_.CodeBox().Text()) return;
    if (typed.find(parsed.code) == std::string::npos) return;
    MainWindow::Show(main_.AddressBox(), parsed.link);
    MainWindow::Show(main_.CodeBox(), parsed.code);
    addressLength_ = main_.AddressBox().WideText().size();
    TestLog("pasted", parsed.link + "\t" + parsed.code);
}

void ParseFlow::ShowRunning(bool running) {
    MainWindow::Show(main_.ParseButton(), running ? T("取消") : T("解析"));
    main_.ParseButton().Tooltip(running ? T("停止解析，保留已找到的文件") : T("解析百度云内容"));
}

void ParseFlow::Start() {
    if (Running()) return;  // two parses never run at once
    if (main_.statsPanel.Visible()) main_.statsPanel.Visible(false);
    const std::string address = main_.AddressBox().Text();
    if (address.empty()) {
        TestLog("prompt", T("内容不能为空！"));
        PromptBox(main_.Handle(), T("内容不能为空！"), T("提示："), 2, 3);
        return;
    }
    main_.fileList.Clear();
    // Both texts are read here, on this thread; the worker gets copies.
    const ShareLinkInput input = ParseShareLinkInput(address, main_.CodeBox().Text());
    auto job = std::make_shared<Job>();
    job->shareUrl = input.link;
    job->code = input.code;
    job_ = job;
    ShowRunning(true);
    startedAt_ = GetTickCount64();
    memoryAtStart_ = CurrentProcessMemory();
    MainWindow::Show(main_.Status(), T("[ 解析中 ]"));
    TestLog("status", T("[ 解析中 ]"));
    RunWorker(job);
}

void ParseFlow::Cancel() {
    if (!job_) return;
    job_->stop = true;
    MainWindow::Show(main_.Status(), T("[ 正在停止 ]"));
}

void ParseFlow::RunWorker(const std::shared_ptr<Job>& job) {
    HWND sink = sink_;
    ShareClient* client = &client_;
    // Detached: nothing on this thread ever waits for it; it reports by message. It holds the job, so the
    // job outlives whatever this side does meanwhile.
    std::thread([job, sink, client] {
        try {
            client->SetStopCheck([job] { return job->stop.load(); });
            client->SetProgressHook([job, sink](int found, int addressed) {
                job->found = found;
                job->addressed = addressed;
                const ULONGLONG now = GetTickCount64();
                if (now - job->lastProgressPost.load() >= 100) {
                    job->lastProgressPost = now;
                    PostMessageW(sink, kProgressMessage, 0, 0);
                }
            });
            if (!job->resume) {
                client->ClearCookies();
                job->records.clear();
                job->index = 1;
            }
            job->result = 1;
            job->result = client->ResolveShare(job->shareUrl, job->records, job->index, job->code, job->vcode);
            if (job->result == -62 || job->result == -20) client->FetchCaptcha(job->captcha, job->result);
            client->SetStopCheck(nullptr);
            client->SetProgressHook(nullptr);
        } catch (...) {
            job->result = -999;  // the worker never takes the process down
        }
        PostMessageW(sink, kDoneMessage, 0, 0);
    }).detach();
}

void ParseFlow::OnProgress() {
    if (!job_ || job_->stop) return;
    const int found = job_->found, addressed = job_->addressed;
    std::string text = T("[ 解析中 ");
    text += std::to_string(found);
    if (addressed > 0) {
        text += '/';
        text += std::to_string(addressed);
    }
    text += " ]";
    MainWindow::Show(main_.Status(), text);
}

void ParseFlow::FillRows(const Job& job) {
    SkinListView& list = main_.fileList;
    const FontSpec rowStyle = MakeFontSpec(0x1220);
    const std::string failed = T("用户主动放弃解析或解析失败");
    const int n = static_cast<int>(job.records.size());
    for (int i = 1; i <= n; ++i) {
        const ShareFileRecord& r = job.records[static_cast<size_t>(i - 1)];
        const int row = list.AddRow(std::nullopt, std::to_wstring(i), rowStyle);
        list.SetItemText(row, 1, WideFromText(r.server_filename));
        if (r.isdir == "1") continue;
        list.SetItemText(row, 2, WideFromText(r.size));
        list.SetItemText(row, 3, WideFromText(i < job.index ? r.dlink : failed));
        if (TestLogEnabled()) TestLog("row", std::to_string(i) + "\t" + r.server_filename + "\t" + r.size + "\t" +
                                                 (i < job.index ? r.dlink : failed));
    }
    // The rows show now, without waiting for the pointer to pass over the list.
    list.Refresh();
}

void ParseFlow::OnDone() {
    if (!job_) return;
    std::shared_ptr<Job> job = job_;
    const int r = job->result;
    const HWND owner = main_.Handle();
    auto prompt = [&](const std::string& text, const char* title, int show, int close) {
        TestLog("prompt", text);
        PromptBox(owner, text, T(title), show, close);
    };

    if (r == ShareClient::kCancelled) {
        job_.reset();
        ShowRunning(false);
        FillRows(*job);
        MainWindow::Show(main_.Status(), T("[ 已取消解析 ]"));
        TestLog("status", T("[ 已取消解析 ]"));
        outcome_ = {r, job->index, job->records};
        if (finished_) finished_(outcome_);
        return;
    }
    if (r != -20 && r != 0) prompt(T("解析：") + ErrorMessage(r), "失败：", 2, 3);
    if (r == -20)
        prompt(T("解析到第") + std::to_string(job->index) + T("个文件错误：") + ErrorMessage(-20), "失败：", 5, 4);
    if (r == -62 || r == -20) {
        prompt(T("需要验证码！不行就重启"), "提示：", 5, 4);
        TestLog("captcha", std::to_string(r));
        captchaJob_ = job;
        const std::optional<std::string> characters = captcha_.Ask(owner, job->captcha, [this] { RefreshCaptcha(); });
        captchaJob_.reset();
        if (characters) {
            // On from where it stopped: the records and the position stay.
            job->vcode = *characters;
            job->resume = true;
            job->stop = false;
            MainWindow::Show(main_.Status(), T("[ 解析中 ]"));
            RunWorker(job);
            return;
        }
    } else if (r == -9 || r == -12) {
        prompt(T("需要提取码！"), "提示：", 5, 4);
    }
    job_.reset();
    ShowRunning(false);
    FillRows(*job);
    int files = 0;
    for (const ShareFileRecord& record : job->records) files += record.isdir == "0";
    if (TestLogEnabled()) {
        // What a parse cost, up to the rows in the list (before any prompt waits for the user).
        const ProcessMemory memory = CurrentProcessMemory();
        // milliseconds, records, then working set and committed memory before and after, and the peak.
        TestLog("parse-cost", std::to_string(GetTickCount64() - startedAt_) + "\t" + std::to_string(job->records.size()) +
                                  "\t" + std::to_string(memoryAtStart_.workingSet) + "\t" +
                                  std::to_string(memory.workingSet) + "\t" + std::to_string(memoryAtStart_.committed) +
                                  "\t" + std::to_string(memory.committed) + "\t" + std::to_string(memory.peakWorkingSet));
    }
    if (r == 0) {
        MainWindow::Show(main_.Status(), T("[ 解析完毕 ]"));
        prompt(T("解析：成功，共找到 ") + std::to_string(files) + T(" 个文件"), "提示：", 2, 3);
    } else {
        MainWindow::Show(main_.Status(), T("[ 解析失败 ]"));
    }
    TestLog("status", r == 0 ? T("[ 解析完毕 ]") : T("[ 解析失败 ]"));
    outcome_ = {r, job->index, job->records};
    if (finished_) finished_(outcome_);
}

void ParseFlow::RefreshCaptcha() {
    // Only while the captcha dialog is open, when no parse worker uses the client.
    std::shared_ptr<Job> job = captchaJob_;
    if (!job) return;
    HWND sink = sink_;
    ShareClient* client = &client_;
    std::thread([job, sink, client] {
        try {
            ByteSet picture;
            client->FetchCaptcha(picture, job->result);
            job->captcha = std::move(picture);
        } catch (...) {
            job->captcha.clear();
        }
        PostMessageW(sink, kCaptchaMessage, 0, 0);
    }).detach();
}

void ParseFlow::OnCaptchaPicture() {
    if (captchaJob_ && captcha_.IsOpen()) captcha_.SetPicture(captchaJob_->captcha);
}
