// The dialogs' drawn widgets as a screen reader meets them: the evaluation bar is a progress bar
// that names both shares (and writes them on itself, so that its shades are not all there is);
// the update prompt's drawn buttons are buttons that can be pressed.

#include "ui/dialogs/dialog_accessibility.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>

#include "base/lang.h"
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

}  // namespace
}  // namespace jorvo
