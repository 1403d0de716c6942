/*
 * Checks how plan_fireworks turns a length in seconds into launch frames, and how the display made
 * by launch_fireworks behaves on a canvas. The display tests turn the timer off and step with
 * run_frame, and a fixed seed makes each run repeatable. What the display draws carries FW_TAG, so
 * an empty search for that tag shows that it has removed its items.
 */
#include "ui/effects/fireworks.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ui/board/board_canvas.h"

namespace jorvo {
namespace {

TEST(FireworksPlanTest, SixSecondsOfShells) {
    const FireworksPlan plan = plan_fireworks(6.0);
    // Thirty frames a second plus one: 6 × 30 + 1 = 181, and a length of zero still gives one
    // frame.
    EXPECT_EQ(plan.total_frames, 181);
    EXPECT_EQ(plan.shells, 15);
    // Volleys of three after every second shell: shells 2, 4, … 14.
    EXPECT_EQ(plan.launch_frames.size(), 15u + 7u * 3u);
    EXPECT_TRUE(std::is_sorted(plan.launch_frames.begin(), plan.launch_frames.end()));
    EXPECT_EQ(plan.launch_frames.front(), 0);
    // Every main shell goes up in the first 80 % of the display.
    const int last_shell = static_cast<int>(181 * 0.8 * 14 / 15);
    EXPECT_LE(plan.launch_frames.back(), last_shell + 9);
    EXPECT_LT(last_shell, 181 * 0.8);
    // Short sounds still get four shells.
    EXPECT_EQ(plan_fireworks(1.0).shells, 4);
    EXPECT_EQ(plan_fireworks(0.0).total_frames, 1);
}

TEST(FireworksTest, RunsItsCourseWithinTwiceItsLength) {
    BoardCanvas canvas;
    canvas.resize(800, 700);
    auto display = launch_fireworks(&canvas, 6.0, {.seed = 1, .run_timer = false});
    std::size_t most_sparks = 0;
    // Starts at 1 to include the last run_frame, the one that returns false and ends the loop.
    int frames = 1;
    while (display->run_frame()) {
        ++frames;
        most_sparks = std::max(most_sparks, display->spark_count());
        // The count may run over the budget, but by no more than 78.
        ASSERT_LE(display->spark_count(), static_cast<std::size_t>(FW_SPARK_BUDGET) + 78);
    }
    // The display outlasts the 181 planned frames, but ends within 2 × 181 = 362.
    EXPECT_GT(frames, 181);
    EXPECT_LE(frames, 362);
    EXPECT_GT(most_sparks, 300u);
    EXPECT_FALSE(display->alive());
    EXPECT_TRUE(canvas.find_with_tag(FW_TAG).empty());
}

TEST(FireworksTest, DimsTheBoardInStepsAndKeepsTheMessageOnTop) {
    BoardCanvas canvas;
    canvas.resize(800, 700);
    ShapeStyle box;
    box.fill = Qt::white;
    // Created before the fireworks, so items drawn later would cover it unless the display keeps
    // them below.
    const CanvasItemId message =
        canvas.create_rectangle(QRectF(300, 250, 200, 100), box, {"msg_overlay"});
    auto display = launch_fireworks(&canvas, 2.0, {.seed = 3, .run_timer = false});
    for (int i = 0; i < 30; ++i) display->run_frame();
    // Whatever the fireworks drew, the message box is still the topmost item.
    const auto items = canvas.all_items();
    EXPECT_EQ(items.back(), message);
    const auto fw = canvas.find_with_tag(FW_TAG);
    ASSERT_FALSE(fw.empty());
    EXPECT_EQ(canvas.item_rect(fw.front()), QRectF(0, 0, 800, 700));  // the dimming layer
    display->stop();
    display->stop();  // harmless
    EXPECT_TRUE(canvas.find_with_tag(FW_TAG).empty());
    EXPECT_TRUE(canvas.exists(message));
}

TEST(FireworksTest, RedrawAfterTheCanvasWasClearedPutsEverythingBack) {
    BoardCanvas canvas;
    canvas.resize(800, 700);
    auto display = launch_fireworks(&canvas, 3.0, {.seed = 7, .run_timer = false});
    for (int i = 0; i < 30; ++i) display->run_frame();
    // Removes the items without telling the display. Its sparks and rockets live on, and redraw
    // must draw them again at the new size.
    canvas.remove_all();
    canvas.resize(600, 900);
    display->redraw();
    const auto fw = canvas.find_with_tag(FW_TAG);
    ASSERT_FALSE(fw.empty());
    EXPECT_EQ(canvas.item_rect(fw.front()), QRectF(0, 0, 600, 900));
    EXPECT_EQ(display->area_width(), 600);
    // One item for the dimming layer and one for each spark, rocket and flash: nothing is missing
    // or drawn twice.
    EXPECT_EQ(fw.size(),
              1 + display->spark_count() + display->rocket_count() + display->flash_count());
    // It still ends cleanly, taking everything it drew with it.
    while (display->run_frame()) {
    }
    EXPECT_TRUE(canvas.find_with_tag(FW_TAG).empty());
}

TEST(FireworksTest, SmallCanvasUsesAtLeast200Pixels) {
    BoardCanvas canvas;
    canvas.resize(50, 120);
    auto display = launch_fireworks(&canvas, 1.0, {.seed = 5, .run_timer = false});
    // Both sides, 50 and 120, are raised to 200.
    EXPECT_EQ(display->area_width(), 200);
    EXPECT_EQ(display->area_height(), 200);
    display->stop();
}

TEST(FireworksTest, ShadingCapsEachChannel) {
    // Halving truncates: 255 gives 127 and 138 gives 69. Doubling 200 would give 400 and is capped
    // at 255.
    EXPECT_EQ(shade(QColor("#ff8a00"), 0.5), QColor(127, 69, 0));
    EXPECT_EQ(shade(QColor(200, 100, 10), 2.0), QColor(255, 200, 20));
}

}  // namespace
}  // namespace jorvo
