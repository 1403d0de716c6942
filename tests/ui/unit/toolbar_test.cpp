// The toolbar's labels fit their buttons in every language, from the narrowest window the
// client allows to a large one, including a wide but low window where the board is small.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGridLayout>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include "base/lang.h"
#include "board_fixture.h"
#include "recording_host.h"

namespace jorvo {
namespace {

using namespace test;

// The room the style leaves for the text inside the button's border and padding.
int text_room(QPushButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
}

class ToolbarTest : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        previous_ = get_language();
        set_language(GetParam());
    }
    void TearDown() override { set_language(previous_); }

  private:
    std::string previous_;
};

TEST_P(ToolbarTest, EveryLabelFitsItsButtonAtEveryWindowSize) {
    struct Size {
        int width;
        int height;
        bool full_font;  // room enough for the labels at their designed size
    };
    // The game window's smallest size under a menu bar; the first game window on a 1600×1000
    // screen; a large window; a wide and low one.
    const Size sizes[] = {
        {400, 380, false}, {468, 760, true}, {1200, 980, true}, {1600, 380, true}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        FakeScheduler time;
        RecordingHost host;
        auto board = make_board(time, &host, default_board_services(), size.width, size.height);
        QCoreApplication::processEvents();  // the toolbar's layout after the last fit
        ASSERT_NE(board->toolbar_frame, nullptr);
        ASSERT_EQ(board->size(), QSize(size.width, size.height)) << "nothing holds it wider";
        const std::vector<QPushButton*> buttons = {
            board->btn_game,     board->btn_resign, board->btn_pass,
            board->btn_score,    board->btn_kifu,   board->btn_reset,
            board->btn_spectate, board->btn_review, board->btn_logout};
        for (QPushButton* b : buttons) {
            SCOPED_TRACE(b->text().toStdString());
            EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), text_room(b));
            EXPECT_GE(b->font().pointSizeF(), 7.0) << "still legible";
            if (size.full_font) {
                EXPECT_EQ(b->font().pointSizeF(), TOOLBAR_POINT_SIZE);
            }
            // Inside the window, side by side.
            const QRect on_board(b->mapTo(board.get(), QPoint(0, 0)), b->size());
            EXPECT_GE(on_board.left(), 0);
            EXPECT_LE(on_board.right(), board->width() - 1);
        }
        for (std::size_t i = 1; i < buttons.size(); ++i) {
            EXPECT_LT(buttons[i - 1]->geometry().right(), buttons[i]->geometry().left());
        }
        // All the same height whatever their font.
        EXPECT_EQ(board->btn_game->height(), board->btn_logout->height());
    }
}

TEST_P(ToolbarTest, LinesUpWithTheBoardWhenThereIsRoom) {
    FakeScheduler time;
    RecordingHost host;
    auto board = make_board(time, &host, default_board_services(), 1200, 980);
    const int side = panel_side_padding(board->geometry.cell_size, board->width());
    ASSERT_GT(side, TOOLBAR_MIN_MARGIN);
    EXPECT_EQ(board->toolbar_frame->layout()->contentsMargins().left(), side);
    EXPECT_EQ(board->panel_row->layout()->contentsMargins().left(), side);
}

INSTANTIATE_TEST_SUITE_P(Languages, ToolbarTest, ::testing::Values("ja", "en", "zh", "ko"),
                         [](const auto& language) { return std::string(language.param); });

}  // namespace
}  // namespace jorvo
