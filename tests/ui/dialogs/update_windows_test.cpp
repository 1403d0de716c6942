// The updater's windows: the prompt's answers (one callback, after closing; a newer prompt
// replacing an older one), and the progress window's status line and close box.

#include "ui/dialogs/update_windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace jorvo {
namespace {

// This is an upper limit for each wait below, not a pause: qWaitFor returns as soon as its
// condition holds.
constexpr int kWaitMs = 10000;

// Looks the button up by its object name, so the names set by the window are what these tests hang
// on. A name that no child of this type carries gives null.
UpdatePromptButton* button(QWidget* prompt, const char* name) {
    return prompt->findChild<UpdatePromptButton*>(name);
}

TEST(UpdatePromptTest, AnswersRunOneCallbackAfterTheWindowHasClosed) {
    struct Case {
        const char* name;
        std::function<void(UpdatePromptWindow*)> answer;
        const char* expected;
    };
    const Case cases[] = {
        {"update button",
         [](UpdatePromptWindow* w) {
             QTest::mouseClick(button(w, "update_confirm"), Qt::LeftButton);
         },
         "confirm"},
        {"later button",
         [](UpdatePromptWindow* w) {
             QTest::mouseClick(button(w, "update_later"), Qt::LeftButton);
         },
         "later"},
        {"close box", [](UpdatePromptWindow* w) { w->close(); }, "later"},
    };
    // Each round builds a prompt of its own and gives the same answer twice, so the three ways of
    // answering are checked under the same conditions.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> calls;
        QPointer<UpdatePromptWindow> prompt;
        // Starts as true so that a callback which never ran also fails the visibility check below.
        bool visible_at_callback = true;
        const auto record = [&](const char* what) {
            // `what` is copied because it is a parameter of the outer lambda and gone by the time
            // the callback runs. The rest is held by reference, which also lets the callback see
            // `prompt`, assigned only after this lambda is made.
            return [&, what] {
                calls.push_back(what);
                // A prompt that has already been deleted counts as closed too.
                visible_at_callback = prompt && prompt->isVisible();
            };
        };
        prompt = show_update_available_prompt(nullptr, "1.2.633", "1.2.634", record("confirm"),
                                              record("later"));
        // An assertion rather than an expectation, since the lines after it dereference the
        // prompt.
        ASSERT_TRUE(QTest::qWaitFor([&] { return prompt && prompt->isVisible(); }, kWaitMs));
        // The lambda is called on the spot and takes the label texts while the window is sure to
        // exist.
        const auto texts = [&] {
            QStringList all;
            for (auto* l : prompt->findChildren<QLabel*>()) all << l->text();
            return all;
        }();
        EXPECT_TRUE(texts.contains("旧バージョン : 1.2.633"));
        EXPECT_TRUE(texts.contains("新バージョン : 1.2.634"));
        // No note was passed, so the label must be absent altogether, not merely empty.
        EXPECT_EQ(prompt->findChild<QLabel*>("update_note"), nullptr);
        c.answer(prompt);
        c.answer(prompt);  // a second answer changes nothing
        // Comparing the whole list catches a wrong callback as well as a repeated one: the close
        // box must leave exactly {"later"}.
        EXPECT_EQ(calls, std::vector<std::string>{c.expected});
        EXPECT_FALSE(visible_at_callback);
        // The callbacks refer to locals of this round, so the window should be gone before the
        // next round begins.
        EXPECT_TRUE(QTest::qWaitFor([&] { return prompt.isNull(); }, kWaitMs));
    }
}

TEST(UpdatePromptTest, ReleaseOutsideTheButtonDoesNothing) {
    int confirmed = 0;
    QPointer<UpdatePromptWindow> prompt = show_update_available_prompt(
        nullptr, "1", "2", [&] { ++confirmed; }, [] {});
    auto* confirm = button(prompt, "update_confirm");
    QTest::mousePress(confirm, Qt::LeftButton, {}, QPoint(10, 10));
    // Both positions are relative to the button, and the release goes to the same widget that got
    // the press, only 390 pixels further right.
    QTest::mouseRelease(confirm, Qt::LeftButton, {}, QPoint(400, 10));
    EXPECT_EQ(confirmed, 0);
    EXPECT_FALSE(prompt.isNull());
    // Nobody answered this prompt and it has no parent to delete it, so the test does, while
    // `confirmed` is still there for the callback.
    delete prompt;
}

TEST(UpdatePromptTest, ASecondPromptReplacesTheFirst) {
    std::vector<std::string> calls;
    QPointer<UpdatePromptWindow> first = show_update_available_prompt(
        nullptr, "1", "2", [&] { calls.push_back("first confirm"); },
        [&] { calls.push_back("first later"); });
    QPointer<UpdatePromptWindow> second = show_update_available_prompt(
        nullptr, "1", "3", [&] { calls.push_back("second confirm"); },
        [&] { calls.push_back("second later"); }, "note");
    // No event loop turn lies between the two calls, so the first window must be deleted within
    // the second call, not later.
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(second.isNull());
    ASSERT_NE(second->findChild<QLabel*>("update_note"), nullptr);
    QTest::mouseClick(button(second, "update_confirm"), Qt::LeftButton);
    // The replaced prompt reports nothing, not even "later": only the answer to the second one is
    // in the list.
    EXPECT_EQ(calls, std::vector<std::string>{"second confirm"});
}

TEST(UpdateProgressTest, StatusDotsCycleAndTheCloseBoxIsIgnored) {
    const UpdateProgress progress = show_update_progress(nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return progress.window && progress.window->isVisible(); }, kWaitMs));
    UpdateProgressWindow* window = progress.window;
    EXPECT_EQ(window->status_line(), "ダウンロード中...");
    progress.set_status("解凍中");
    // A new status starts without dots, whatever the previous line ended with.
    EXPECT_EQ(window->status_line(), "解凍中");
    QStringList lines;
    // The dots run through 1, 2, 3, 0 and then 1 again, so five steps show the full cycle and its
    // restart. The event loop does not run in between, so no timer can add a step of its own.
    for (int i = 0; i < 5; ++i) {
        window->tick_dots();
        lines << window->status_line();
    }
    EXPECT_EQ(lines, (QStringList{"解凍中.", "解凍中..", "解凍中...", "解凍中", "解凍中."}));

    // A user's close request is refused; the window goes away only through progress.close() below.
    window->close();
    EXPECT_TRUE(window->isVisible());

    // The ring follows the clock: 200 degrees a second, whatever the number of steps.
    EXPECT_EQ(UpdateRing::angle_at(0), 0);
    // 900 ms at 200 degrees a second make 180 degrees. At 2000 ms the product is 400, which wraps
    // past a full turn to 40.
    EXPECT_EQ(UpdateRing::angle_at(900), 180);
    EXPECT_EQ(UpdateRing::angle_at(2000), 40);

    progress.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return progress.window.isNull(); }, kWaitMs));
    progress.set_status("after close");  // harmless once the window is gone
}

}  // namespace
}  // namespace jorvo
