// The windows whose texts were seen cut off, opened in every language at the smallest and the
// default window size: every label, toolbar button, drop-down and table cell must show its
// whole text inside its own box.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTest>

#include "app/app.h"
#include "base/lang.h"
#include "base/shown_values.h"
#include "language_guard.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/groove_combo.h"
#include "ui/dialogs/offer_table.h"

namespace jorvo {
namespace {

constexpr int kWaitMs = 30000;

int widest_line(const QFontMetrics& metrics, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split('\n')) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

// What does not fit in `window` and everything visible inside it, each with where it is.
void find_cut_texts(QWidget* window, QStringList& cut) {
    auto where = [](QWidget* w, const QString& text) {
        return QString::fromLatin1(w->metaObject()->className()) + " " + w->objectName() + " '" +
               text + "'";
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            const QString text = label->text();
            if (text.isEmpty() || label->wordWrap() || Qt::mightBeRichText(text)) continue;
            const int need = widest_line(label->fontMetrics(), text);
            if (need > label->contentsRect().width() ||
                label->geometry().right() > label->parentWidget()->width()) {
                cut << where(w, text) + QString(" needs %1 of %2").arg(need).arg(label->width());
            }
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            const QString text = button->text();
            if (text.isEmpty()) continue;
            const int need = button->fontMetrics().horizontalAdvance(text);
            if (need > button->width() - 4) {
                cut << where(w, text) + QString(" needs %1 of %2").arg(need).arg(button->width());
            }
        } else if (auto* box = qobject_cast<QComboBox*>(w)) {
            QStyleOptionComboBox option;
            option.initFrom(box);
            const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                             QStyle::SC_ComboBoxEditField, box);
            for (int i = 0; i < box->count(); ++i) {
                const int need = box->fontMetrics().horizontalAdvance(box->itemText(i));
                if (need > field.width()) {
                    cut << where(w, box->itemText(i)) +
                               QString(" needs %1 of %2").arg(need).arg(field.width());
                }
            }
        } else if (auto* table = qobject_cast<OfferTable*>(w)) {
            for (int r = 0; r < table->rowCount(); ++r) {
                for (int c = 0; c < table->columnCount(); ++c) {
                    const QTableWidgetItem* cell = table->item(r, c);
                    if (!cell) continue;
                    const int need = table->fontMetrics().horizontalAdvance(cell->text());
                    if (need > table->columnWidth(c) - 6) {
                        cut << where(w, cell->text()) +
                                   QString(" needs %1 of %2").arg(need).arg(table->columnWidth(c));
                    }
                }
            }
        }
    }
}

void close_extra_windows(QWidget* keep) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != keep && w->isVisible()) w->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

TEST(TextFitTest, TheGameScreenTheOfferListsAndTheRobotConditionsShowWholeTexts) {
    for (const char* code : {"ja", "en", "zh", "ko"}) {
        testing::LanguageGuard guard;
        set_language(code);
        App app;
        app.on_login_success(normalise_login_user(
            {{"handle_name", "fitter"}, {"elo", 1500}, {"language", code}}, get_language()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app.login_in_progress(); }, kWaitMs));
        ASSERT_NE(app.go_board, nullptr);
        GoBoard& board = *app.go_board;
        for (QSize size : {QSize(400, 400), QSize(468, 780)}) {  // smallest, default
            SCOPED_TRACE(std::string(code) + " " + std::to_string(size.width()));
            app.root->resize(size);
            settle();
            QStringList cut;

            // White in byoyomi beside its win rate; the toolbar while a game is watched.
            board.setup_network_game(BLACK, 0, 30, 5, 6.5, "byoyomi", 10, true);
            std::get<ByoyomiTimer>(*board.timer_white).in_byoyomi = true;
            std::get<ByoyomiTimer>(*board.timer_white).byo_remaining = 29;
            board._display_winrate(88.7, 11.3);
            board.set_toolbar_text(board.btn_spectate,
                                   QString::fromStdString(L("btn_spectate_stop")));
            settle();
            board._update_time_display();
            settle();
            find_cut_texts(app.root, cut);
            board.set_toolbar_text(board.btn_spectate, QString::fromStdString(L("btn_spectate")));
            board._stop_timer();
            app._reset_to_initial();

            // The offers' time text with all its periods.
            board._open_match_dialog();
            settle();
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (!top->isVisible() || top == app.root) continue;
                for (OfferTable* table : top->findChildren<OfferTable*>()) {
                    table->set_offer_rows({"a-long-handle-name"},
                                          {{"a-long-handle-name", "1級(中)",
                                            shown_time_text("byoyomi", 600, 30, 5, 10), "6.5"}});
                }
                settle();
                find_cut_texts(top, cut);
            }
            close_extra_windows(app.root);

            // The robot conditions: every choice fits its list, each list draws its arrow.
            app._show_ai_bot_settings();
            settle();
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (!top->isVisible() || top == app.root) continue;
                for (QComboBox* box : top->findChildren<QComboBox*>()) {
                    EXPECT_NE(dynamic_cast<GrooveCombo*>(box), nullptr)
                        << box->objectName().toStdString() << " has no arrow";
                }
                find_cut_texts(top, cut);
            }
            close_extra_windows(app.root);
            EXPECT_TRUE(cut.isEmpty()) << cut.join("\n").toStdString();
        }
        app._on_app_close();
    }
}

}  // namespace
}  // namespace jorvo
