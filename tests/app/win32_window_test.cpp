// The native main window under wine (needs an X display; skipped without one): its size and
// place, the check boxes and the loop-rate control calling the form's handlers, the close
// query, posted tasks and the message hook.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/application.h"
#include "platform/frontends.h"

namespace {

constexpr int CheckBoxBase = 200;  // child identifiers of the check boxes: 200 + Tag
constexpr int SpinEditId = 108;

struct Calls {
    int creates = 0;
    int closeQueries = 0;
    bool allowClose = false;
    std::vector<std::pair<int, bool>> clicks;
    std::vector<int> rates;
};

class NativeWindow : public testing::Test {
protected:
    void SetUp() override {
        // An assignment with nothing after the equals sign removes the variable, so a value set
        // outside the test does not reach makeFrontEnd().
        _putenv("TOLVANE_FRONTEND=");
        frontEnd = platform::makeFrontEnd();
        window = static_cast<HWND>(frontEnd->hidHost());
        // The skip comes before setFrontEnd() and createMainWindow(), so no later line works on a
        // null window. TearDown() still runs after a skip and only clears what may not have been
        // set.
        if (!window) GTEST_SKIP() << "no window station (no X display)";
        platform::setFrontEnd(frontEnd.get());
        platform::FormEvents e;
        e.create = [this] {
            ++calls.creates;
            // Box 0 starts clear and the others set, so a test can tell loaded states from a
            // default and can click in both directions.
            frontEnd->setChecked(0, false);
            for (int tag = 1; tag < platform::CheckBoxCount; ++tag) frontEnd->setChecked(tag, true);
        };
        e.closeQuery = [this] {
            ++calls.closeQueries;
            return calls.allowClose;
        };
        e.click = [this](int tag, bool checked) { calls.clicks.emplace_back(tag, checked); };
        e.loopRateChange = [this](int value) { calls.rates.push_back(value); };
        frontEnd->setTitle("Tolvane");
        frontEnd->createMainWindow(e);
    }
    void TearDown() override {
        // The global pointer is cleared before its object goes away. The handlers capture this
        // fixture, so the front end is destroyed here, while calls still exists.
        platform::setFrontEnd(nullptr);
        frontEnd.reset();
    }

    HWND control(int id) const { return GetDlgItem(window, id); }

    std::unique_ptr<platform::FrontEnd> frontEnd;
    HWND window = nullptr;
    Calls calls;
};

TEST_F(NativeWindow, FixedSizeAtTopLeftWithTheBoxes) {
    EXPECT_EQ(1, calls.creates);
    RECT r{};
    GetWindowRect(window, &r);
    EXPECT_EQ(0, r.left);
    EXPECT_EQ(0, r.top);
    EXPECT_EQ(205, r.right - r.left);
    EXPECT_EQ(252, r.bottom - r.top);
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_TRUE(style & WS_SYSMENU);
    char text[64] = {};
    GetWindowTextA(window, text, sizeof text);
    EXPECT_STREQ("Tolvane", text);
    for (int tag = 0; tag < platform::CheckBoxCount; ++tag) {
        HWND box = control(CheckBoxBase + tag);
        ASSERT_TRUE(box) << tag;
        GetWindowTextA(box, text, sizeof text);
        EXPECT_STREQ(platform::checkBoxText(tag), text);
        EXPECT_EQ(tag != 0, SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED) << tag;
    }
    // Loading the boxes is no click.
    EXPECT_TRUE(calls.clicks.empty());
}

TEST_F(NativeWindow, ClickCallsTheHandlerWithTheNewState) {
    // BM_CLICK sent through SendMessageA is handled before the call returns, so no message loop is
    // needed. Box 6 was loaded as set and goes to false; box 0 was clear and goes to true.
    SendMessageA(control(CheckBoxBase + 6), BM_CLICK, 0, 0);
    SendMessageA(control(CheckBoxBase + 0), BM_CLICK, 0, 0);
    ASSERT_EQ(2u, calls.clicks.size());
    EXPECT_EQ(std::make_pair(6, false), calls.clicks[0]);
    EXPECT_EQ(std::make_pair(0, true), calls.clicks[1]);
}

TEST_F(NativeWindow, LoopRateOnlyWhenChangedAndInRange) {
    // The initial 25 is not applied.
    EXPECT_TRUE(calls.rates.empty());
    HWND edit = control(SpinEditId);
    ASSERT_TRUE(edit);
    // Each new text makes the edit control notify its parent at once. Of the five texts, the empty
    // one, 0 and 250 must be dropped, which leaves 3 and 100 in that order.
    SetWindowTextA(edit, "3");
    SetWindowTextA(edit, "");
    SetWindowTextA(edit, "0");
    SetWindowTextA(edit, "250");
    SetWindowTextA(edit, "100");
    EXPECT_EQ((std::vector<int>{3, 100}), calls.rates);
}

TEST_F(NativeWindow, TasksHookAndCloseQuery) {
    int ran = 0;
    std::vector<std::uint32_t> hooked;
    // The hook is offered other messages of the window too, so it filters by number. False leaves
    // a message to the normal handling, true marks it as dealt with.
    frontEnd->hookMainWindow([&hooked](std::uint32_t msg, std::uintptr_t, std::intptr_t) {
        if (msg != WM_APP + 200) return false;
        hooked.push_back(msg);
        return true;
    });
    frontEnd->post([&ran] { ++ran; });
    PostMessageA(window, WM_APP + 200, 4, 1);
    // One call must drain both the posted task and the posted message.
    frontEnd->processMessages();
    EXPECT_EQ(1, ran);
    EXPECT_EQ(1u, hooked.size());

    // A refused close leaves the window; an accepted one destroys it and ends run().
    frontEnd->postCloseRequest();
    // The request is only queued by postCloseRequest(); the query is asked here, while allowClose
    // is still false.
    frontEnd->processMessages();
    EXPECT_EQ(1, calls.closeQueries);
    EXPECT_TRUE(IsWindow(window));
    calls.allowClose = true;
    frontEnd->postCloseRequest();
    // The accepted close is queued before the loop starts. If it did not end the loop, this call
    // would not return.
    frontEnd->run();
    EXPECT_EQ(2, calls.closeQueries);
    EXPECT_FALSE(IsWindow(window));
}

}  // namespace
#endif
