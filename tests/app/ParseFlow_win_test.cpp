// The parse flow against the share-service simulator, in process: every prompt in its order, the captcha
// dialog and the parse going on after it, rows for folders and files, stopping a parse, and many parses in
// a row while the window is moved and repainted.
#include "app/ParseFlow.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/app/AppHarness_win.h"

namespace {

// The fixture holds nothing; each test builds its own AppHarness, so simulator state and prompts
// never carry over between tests.
class ParseFlowTest : public ::testing::Test {};

// One share of two files where only the second is marked for a captcha, so the first file's
// address is fetched plainly and the second's request is where the simulator demands the captcha.
const char* kTwoFilesSecondGuarded = R"({"shares": [{"id": "pair", "files": [
    {"name": "一.bin", "size": 10}, {"name": "二.bin", "size": 20, "captcha": true}]}]})";

// Reads one column top to bottom as UTF-8. List rows are numbered from 1, so element 0 is row 1.
// Each cell goes from wide text to our text to UTF-8 so it compares with the literals here.
std::vector<std::string> Column(SkinListView& list, int column) {
    std::vector<std::string> cells;
    for (int row = 1; row <= list.RowCount(); ++row) cells.push_back(TextToUtf8(TextFromWide(list.GetItemText(row, column))));
    return cells;
}

TEST_F(ParseFlowTest, AnEmptyAddressIsRefusedWithoutClearingTheListOrStartingAWorker) {
    AppHarness h;
    // A row is put in first so the test can see that the refused parse left the list as it was.
    h.main().fileList.AddRow(std::nullopt, L"1", MakeFontSpec(0x1220));
    ASSERT_TRUE(h.Parse("", ""));
    EXPECT_EQ(h.prompts, (std::vector<std::string>{"内容不能为空！"}));
    EXPECT_EQ(h.main().fileList.RowCount(), 1) << "the list is not cleared";
    EXPECT_FALSE(h.app().Parse().Running());
    // The simulator's request log stays empty, so the refusal comes before any network step.
    EXPECT_TRUE(h.sim().Log().empty()) << "no request was made";
}

TEST_F(ParseFlowTest, AWrongCodeSaysSoAndAsksForTheCode) {
    AppHarness h;
    ASSERT_TRUE(h.Parse(h.Link("locked"), "zzzz"));
    // The order is pinned: the wrong-code prompt comes first, then the request for the code.
    EXPECT_EQ(h.prompts, (std::vector<std::string>{"解析：访问密码错误", "需要提取码！"}));
    EXPECT_EQ(h.main().fileList.RowCount(), 0);
    EXPECT_EQ(Utf8(h.main().Status().Text()), "[ 解析失败 ]");
}

TEST_F(ParseFlowTest, ACaptchaAtVerificationIsAskedForAndTheParseGoesOn) {
    AppHarness h;
    // The simulator counts each failed attempt; after three it demands a captcha at verification,
    // which the next parse must answer.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(h.Parse(h.Link("locked"), "zzzz"));  // three wrong codes
    // Cleared so the checks below see only the prompts of the fourth parse.
    h.prompts.clear();
    ASSERT_TRUE(h.Parse(h.Link("locked"), "k7m2"));
    EXPECT_EQ(h.captchasAsked, 1);
    ASSERT_GE(h.prompts.size(), 3u);
    EXPECT_EQ(h.prompts[0], "解析：访问验证码错误");
    EXPECT_EQ(h.prompts[1], "需要验证码！不行就重启");
    // Only the two captcha prompts at the front and the success report at the end are pinned;
    // anything prompted in between is free.
    EXPECT_EQ(h.prompts.back(), "解析：成功，共找到 3 个文件");
    EXPECT_EQ(h.app().Parse().LastOutcome().result, 0);
    // Five rows for three files: the other two rows are folders, as the folder test counts.
    EXPECT_EQ(h.main().fileList.RowCount(), 5);
}

TEST_F(ParseFlowTest, ACaptchaForTheSecondFilesAddressKeepsTheFirstAndFillsTheSecond) {
    AppHarness h(kTwoFilesSecondGuarded);
    ASSERT_TRUE(h.Parse(h.Link("pair"), ""));
    ASSERT_GE(h.prompts.size(), 2u);
    // The error names the failing file by its position, 2, so the first file's address was already
    // taken.
    EXPECT_EQ(h.prompts[0], "解析到第2个文件错误：下载验证码错误");
    EXPECT_EQ(h.prompts[1], "需要验证码！不行就重启");
    EXPECT_EQ(h.captchasAsked, 1);
    // No list request is logged for this share, so answering the captcha does not start the
    // listing again.
    EXPECT_EQ(h.sim().Log("list").size(), 0u);
    const std::vector<std::string> addresses = Column(h.main().fileList, 3);
    ASSERT_EQ(addresses.size(), 2u);
    EXPECT_NE(addresses[0].find("http://"), std::string::npos);
    EXPECT_NE(addresses[1].find("http://"), std::string::npos) << "the second file got its address after the answer";
    EXPECT_EQ(h.sim().Log("page").size() >= 1, true);
}

TEST_F(ParseFlowTest, CancellingTheCaptchaEndsTheParseWithTheRowsItHas) {
    AppHarness h(kTwoFilesSecondGuarded);
    // The third argument is the captcha answer; "-" makes the harness cancel the captcha dialog.
    ASSERT_TRUE(h.Parse(h.Link("pair"), "", "-"));
    const std::vector<std::string> addresses = Column(h.main().fileList, 3);
    ASSERT_EQ(addresses.size(), 2u);
    EXPECT_NE(addresses[0].find("http://"), std::string::npos);
    // The file that never got an address keeps its row, with this give-up text in the address
    // column.
    EXPECT_EQ(addresses[1], "用户主动放弃解析或解析失败");
}

TEST_F(ParseFlowTest, FoldersShowOnlyTheirNumberAndName) {
    AppHarness h;
    ASSERT_TRUE(h.Parse(h.Link("locked"), "k7m2"));
    SkinListView& list = h.main().fileList;
    ASSERT_EQ(list.RowCount(), 5);
    EXPECT_EQ(Column(list, 1)[0], "私人相册");
    // Reads the same cell directly, confirming that Column's element 0 is row 1.
    EXPECT_EQ(TextToUtf8(TextFromWide(list.GetItemText(1, 0 + 1))), "私人相册");
    EXPECT_EQ(list.GetItemText(1, 2), L"");
    EXPECT_EQ(list.GetItemText(1, 3), L"");
    int files = 0;
    // A row counts as a file when its column 2 is filled, and every such row must also carry an
    // http address in column 3.
    for (int row = 1; row <= list.RowCount(); ++row)
        if (!list.GetItemText(row, 2).empty()) {
            ++files;
            EXPECT_NE(list.GetItemText(row, 3).find(L"http://"), std::wstring::npos) << row;
        }
    EXPECT_EQ(files, 3);
    EXPECT_EQ(h.prompts.back(), "解析：成功，共找到 3 个文件");
    EXPECT_EQ(Utf8(h.main().Status().Text()), "[ 解析完毕 ]");
}

// The buffer counts the closing zero unit at two bytes per UTF-16 unit, since CF_UNICODETEXT is
// zero-terminated. After SetClipboardData takes the handle, the system owns the memory. The ASSERT
// returns from this helper only, which is why it returns void.
void PutOnClipboard(const std::u16string& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
    std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * 2);
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
}

TEST_F(ParseFlowTest, APastedLinkWithItsCodeFillsBothBoxesAndEnterParses) {
    AppHarness h;
    HWND w = h.main().Handle();
    SetFocus(w);
    h.main().AddressBox().SetFocus();
    // Typed, a code half written is left alone.
    TypeText(w, Utf8ToUtf16("x " + Utf8(Ours("提取码: k"))));
    // While typing, a half-written code such as "提取码: k" must not be split off into the code box.
    EXPECT_EQ(h.main().CodeBox().Text(), "");
    // Six backspaces take back the last six characters typed; the box is emptied before the paste
    // anyway.
    KeyPress(w, VK_BACK);
    KeyPress(w, VK_BACK);
    KeyPress(w, VK_BACK);
    KeyPress(w, VK_BACK);
    KeyPress(w, VK_BACK);
    KeyPress(w, VK_BACK);
    // Pasted, as the sharer sent it.
    PutOnClipboard(Utf8ToUtf16("链接: " + h.Link("locked") + " 提取码: k7m2 复制这段内容后打开百度网盘"));
    // The probe makes the edit control see Control as held, so the plain 'V' press acts as Ctrl+V.
    // The previous probe is returned and put back before any check, so later input reads the real
    // key state.
    auto probe = SetEditKeyHeldProbe([](int key) { return key == VK_CONTROL; });
    h.main().AddressBox().SetText("");
    KeyPress(w, 'V');
    SetEditKeyHeldProbe(probe);
    // The pasted share text is split: the code after its label lands in the code box, and the
    // address box keeps only the link.
    EXPECT_EQ(Utf8(h.main().CodeBox().Text()), "k7m2");
    EXPECT_EQ(Utf8(h.main().AddressBox().Text()), h.Link("locked"));
    // Enter in the box starts the parse.
    const int before = h.parsesFinished;
    TypeText(w, u"\r");
    ASSERT_TRUE(WaitUntil([&] { return h.parsesFinished > before && !h.app().Parse().Running(); }, 60000));
    EXPECT_EQ(h.main().fileList.RowCount(), 5);
}

TEST_F(ParseFlowTest, TheButtonStopsARunningParseAndKeepsWhatWasFound) {
    AppHarness h;
    h.main().AddressBox().SetText(Utf8ToText(h.Link("demo")));
    h.ClickParse();
    // The click starts a worker and returns while it runs, so the second press finds the parse
    // still going.
    ASSERT_TRUE(h.app().Parse().Running());
    EXPECT_EQ(Utf8(h.main().ParseButton().Text()), "取消");
    h.ClickParse();  // the same button now stops it
    ASSERT_TRUE(WaitUntil([&] { return !h.app().Parse().Running(); }, 60000));
    EXPECT_EQ(Utf8(h.main().Status().Text()), "[ 已取消解析 ]");
    EXPECT_EQ(Utf8(h.main().ParseButton().Text()), "解析");
    EXPECT_EQ(h.app().Parse().LastOutcome().result, ShareClient::kCancelled);
    // The rows shown equal the records the cancelled parse had gathered, so stopping neither drops
    // rows nor adds them.
    EXPECT_EQ(h.main().fileList.RowCount(), static_cast<int>(h.app().Parse().LastOutcome().records.size()));
    EXPECT_TRUE(h.prompts.empty()) << "a stop the user asked for needs no prompt";
}

TEST_F(ParseFlowTest, FiftyParsesInARowWhileTheWindowMovesAndRepaints) {
    // Shown, so the moves and repaints below go through a visible window.
    AppHarness h({}, nullptr, /*show=*/true);
    HWND w = h.main().Handle();
    // Stays -1 until the first parse ends; that parse's row count becomes the count every later
    // parse must match.
    int expected = -1;
    int moves = 0;
    for (int i = 0; i < 50; ++i) {
        h.main().AddressBox().SetText(Utf8ToText(h.Link("demo")));
        const int before = h.parsesFinished;
        h.ClickParse();
        int step = 0;
        // Starts at zero so the first pass through the wait moves the window at once.
        ULONGLONG lastMove = 0;
        ASSERT_TRUE(WaitUntil([&] {
            // Meanwhile the user drags the window about and it repaints, at a mouse's pace (about every
            // 16 ms). Moved as fast as this loop spins, the window buried the display's window manager in
            // configure events; it fell behind for good and took a core from every later test.
            if (const ULONGLONG now = GetTickCount64(); now - lastMove >= 16) {
                lastMove = now;
                // Positions cycle through 7 horizontal and 5 vertical offsets of 10 pixels from
                // (100, 100).
                h.main().window.Move(100 + (step % 7) * 10, 100 + (step % 5) * 10);
                RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
                ++step;
            }
            // Needs both a newly finished parse and no running worker, so the next click never
            // lands on a parse still winding down.
            return h.parsesFinished > before && !h.app().Parse().Running();
        }, 60000)) << "parse " << i;
        moves += step;
        const int rows = h.main().fileList.RowCount();
        if (expected < 0) expected = rows;
        ASSERT_EQ(rows, expected) << "parse " << i << " lost rows";
    }
    // More than 150 rows per parse, and over 500 moves in all (ten per parse on average), show
    // that the parses lasted long enough to be dragged through.
    EXPECT_GT(expected, 150);
    EXPECT_GT(moves, 50 * 10) << "the window was dragged all through the parses";
}

}  // namespace
