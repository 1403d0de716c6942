// The dialogs' drawn widgets as a screen reader meets them: the evaluation bar is a progress bar
// that names both shares (and writes them on itself, so that its shades are not all there is);
// the update prompt's drawn buttons are buttons that can be pressed.

#include "ui/dialogs/dialog_accessibility.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>

#include "base/lang.h"
#include "ui/dialogs/review_board_view.h"
#include "ui/dialogs/review_eval_bar.h"
#include "ui/dialogs/update_windows.h"

namespace jorvo {
namespace {

// Pixels of the bar's dark part that are not dark: the figures written on it.
int light_pixels_in(const QImage& image, int from_x, int to_x) {
    int light = 0;
    for (int y = 4; y < image.height() - 4; ++y) {
        for (int x = from_x; x < to_x; ++x) light += qGray(image.pixel(x, y)) > 128;
    }
    return light;
}

TEST(DialogAccessibilityTest, TheEvaluationBarSaysAndShowsBothShares) {
    set_language("en");
    install_dialog_accessibility();
    ReviewEvalBar bar(nullptr);
    bar.resize(300, 26);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->role(), QAccessible::ProgressBar);
    EXPECT_EQ(face->text(QAccessible::Name), "Evaluation No evaluation");
    bar.set_black(62.3);
    EXPECT_EQ(face->text(QAccessible::Name), "Evaluation Black 62.3%, White 37.7%");
    ASSERT_TRUE(face->valueInterface());
    EXPECT_DOUBLE_EQ(face->valueInterface()->currentValue().toDouble(), 62.3);

    // Black's figure is written in light letters on the dark part.
    const QImage shown = bar.grab().toImage();
    EXPECT_GT(light_pixels_in(shown, 2, 150), 20);
    // The name follows the language.
    set_language("ja");
    EXPECT_EQ(face->text(QAccessible::Name), QString::fromUtf8("形勢 黒 62.3%, 白 37.7%"));
}

TEST(DialogAccessibilityTest, DrawnPromptButtonsArePressableButtons) {
    install_dialog_accessibility();
    int pressed = 0;
    UpdatePromptButton button(nullptr, "Update", QColor("#3a7"), QColor("#4b8"),
                              [&] { ++pressed; });
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&button);
    ASSERT_TRUE(face && face->actionInterface());
    EXPECT_EQ(face->role(), QAccessible::Button);
    EXPECT_EQ(face->text(QAccessible::Name), "Update");
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(pressed, 1);
}

TEST(DialogAccessibilityTest, TheReviewBoardIsATableThatNamesStonesCandidatesAndMilestones) {
    set_language("en");
    install_dialog_accessibility();
    ReviewBoardView view(nullptr);
    view.resize(400, 400);
    ReviewBoardScene scene;
    ASSERT_TRUE(scene.position.place_stone(3, 15).ok);  // Black D4
    scene.last = MoveRecord::move(BLACK, 3, 15);
    scene.milestone_labels = {{Point{3, 15}, 2}};
    scene.hints = {{15, 3}, {16, 15}};  // Q16, then R4
    scene.side_to_move = WHITE;
    view.set_scene(scene);
    std::vector<Point> clicked;
    view.on_click = [&](Point p) { clicked.push_back(p); };

    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(table && table->tableInterface());
    EXPECT_EQ(table->role(), QAccessible::Table);
    EXPECT_EQ(table->tableInterface()->cellAt(15, 3)->text(QAccessible::Name),
              "D4 black, last move, M2");
    EXPECT_EQ(table->tableInterface()->cellAt(3, 15)->text(QAccessible::Name), "Q16 empty, hint 1");
    EXPECT_EQ(table->tableInterface()->cellAt(15, 16)->text(QAccessible::Name), "R4 empty, hint 2");
    EXPECT_EQ(table->tableInterface()->cellAt(0, 0)->text(QAccessible::Name), "A19 empty");

    view.cursor->set_point({15, 3});
    QAccessibleInterface* q16 = table->tableInterface()->cellAt(3, 15);
    EXPECT_TRUE(q16->state().selected);
    q16->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicked, (std::vector<Point>{{15, 3}})) << "a press is the board's click";
    set_language("ja");
}

}  // namespace
}  // namespace jorvo
