/*
 * Checks the promotion popup's size, message, petals and the ways it closes. The petal test calls
 * animate() itself, while the closing test waits in real time because early clicks are ignored for
 * a short while. One test points the process-wide install folder at an empty directory and then
 * sets it back to the staged one.
 */
#include "ui/effects/promotion_popup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <set>

#include "base/lang.h"
#include "board_fixture.h"
#include "ui/resource_paths.h"
#include "ui_test_env.h"

namespace jorvo {
namespace {

void press(QWidget* w) {
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

TEST(PromotionPopupTest, SizeFollowsTheWorkArea) {
    // The height is a share of the area, 1040 × 0.36 = 374, and the width 2.4 times that, 897. At
    // 600 the share is only 216, so 280 and 672 apply.
    EXPECT_EQ(promotion_popup_size(1920, 1040, 0.36), QSize(897, 374));
    EXPECT_EQ(promotion_popup_size(1024, 600, 0.36), QSize(672, 280));  // at least 280 high
    EXPECT_EQ(promotion_popup_size(500, 1000, 0.5), QSize(500, 500));   // never wider than the area
    EXPECT_EQ(promotion_popup_size(3000, 200, 0.1), QSize(672, 280));
}

TEST(PromotionPopupTest, MessageForDanAndKyuWithAndWithoutAName) {
    set_language("ja");
    struct Case {
        const char* rank;
        const char* name;
        std::string expected;
    };
    const Case cases[] = {
        {"3段", "Kuro", L("promo_template_dan", "Kuro", "3段")},
        {"5級", "Kuro", L("promo_template_kyu", "Kuro", "5級")},
        {"1段", "", L("promo_template_dan_noname", "1段")},
        {"2級", "", L("promo_template_kyu_noname", "2級")},
    };
    for (const Case& c : cases) {
        PromotionPopup popup(nullptr, c.rank, c.name);
        EXPECT_EQ(popup.message().toStdString(), c.expected);
    }
    // The table takes its expected text from L, so a wrong template could go unnoticed there; this
    // literal fixes the Japanese wording.
    EXPECT_EQ(PromotionPopup(nullptr, "1段", "Kuro").message(),
              "Kuroさん\n1段に昇段しました\n\nおめでとうございます");
}

TEST(PromotionPopupTest, PetalsFallAndComeBackFromTheTop) {
    PromotionPopup popup(nullptr, "1段", "Kuro");
    ASSERT_EQ(popup.petals().size(), 40u);
    EXPECT_EQ(popup.petal_image_count(), 4);  // the staged petal images
    for (int i = 0; i < 400; ++i) popup.animate();
    for (const auto& p : popup.petals()) {
        // A petal may be up to 20 above the top edge and at most 3 below the bottom one.
        EXPECT_GE(p.y, -20);
        EXPECT_LE(p.y, popup.height() + 3.0);
    }
}

TEST(PromotionPopupTest, DrawnPetalsWithoutImages) {
    const auto dir = std::filesystem::temp_directory_path() / "jorvo-no-petals";
    std::filesystem::create_directories(dir);
    set_ui_install_dir(dir);
    PromotionPopup popup(nullptr, "1段");
    // Set back before any check can fail, so the tests that follow find the staged files again.
    set_ui_install_dir(JORVO_STAGE_DIR);
    EXPECT_EQ(popup.petal_image_count(), 0);
    const std::set<QString> pinks = {"#ff69b4", "#ffb7c5", "#ff85a1", "#ff1493", "#ffc0cb"};
    for (const auto& p : popup.petals()) {
        EXPECT_EQ(p.image, -1);
        EXPECT_TRUE(pinks.contains(p.colour.name())) << p.colour.name().toStdString();
        EXPECT_GE(p.size, 12);
        EXPECT_LE(p.size, 20);
    }
}

TEST(PromotionPopupTest, AnEarlyClickDoesNotCloseIt) {
    test::SoundRequests sounds;
    // The popup deletes itself after closing, so it lives on the heap and the QPointer turns null
    // when it is gone.
    QPointer<PromotionPopup> popup = new PromotionPopup(nullptr, "1段", "Kuro");
    popup->show();
    EXPECT_TRUE(popup->running());
    EXPECT_EQ(sounds.count("celebration.mp3"), 1);
    press(popup);
    EXPECT_TRUE(popup->isVisible());
    // Waits just past the grace period, so that the same click now counts.
    QThread::msleep(PROMOTION_CLICK_GRACE_MS + 20);
    press(popup);
    ASSERT_TRUE(test::wait_until([&] { return popup.isNull(); }, 5000));

    QPointer<PromotionPopup> keyed = new PromotionPopup(nullptr, "1段", "Kuro");
    keyed->show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape needs no such wait: it closes the popup straight after it is shown.
    QApplication::sendEvent(keyed, &escape);
    ASSERT_TRUE(test::wait_until([&] { return keyed.isNull(); }, 5000));
}

}  // namespace
}  // namespace jorvo
