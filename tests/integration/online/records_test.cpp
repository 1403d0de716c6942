// The record list against the real server and a real local database: a game played through the
// server and two games kept locally in one list, newest first, numbered by where they live;
// sorting keeps the chosen record; Show puts a record on the board; Save writes the named file
// in the Downloads folder and never replaces one.

#include <QApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "base/lang.h"
#include "board_fixture.h"
#include "core/record_list.h"
#include "core/result_text.h"
#include "core/sgf.h"
#include "net/cloud_messages.h"
#include "online_fixture.h"
#include "store/user_database.h"
#include "test_files.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/kifu_dialog.h"
#include "ui/dialogs/offer_table.h"
#include "ui/dialogs/sorted_header.h"
#include "ui/widgets/glossy_button.h"

namespace jorvo::online {
namespace {

namespace fs = std::filesystem;
namespace cloud = net::cloud;

// HOME (and so the Downloads folder) in a temporary folder while it lives.
class TemporaryHome {
  public:
    TemporaryHome() {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        fs::create_directories(downloads());
        setenv("HOME", dir_.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_.path() / ".config").c_str(), 1);
    }
    ~TemporaryHome() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name, value->c_str(), 1);
            } else {
                unsetenv(name);
            }
        }
    }
    fs::path downloads() const { return dir_.path() / "Downloads"; }

  private:
    jorvo::testing::TempDir dir_;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

KifuDialog* open_kifu_dialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<KifuDialog*>(w);
        if (dialog && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

void click_row(KifuDialog& dialog, int row) {
    const QRect cell = dialog.table->visualRect(dialog.table->model()->index(row, 1));
    QTest::mouseClick(dialog.table->viewport(), Qt::LeftButton, {}, cell.center());
}

int row_of(const KifuDialog& dialog, std::int64_t id) {
    for (std::size_t i = 0; i < dialog.rows().size(); ++i) {
        if (dialog.rows()[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

TEST_F(OnlineTest, TheRecordListMergesServerAndLocalRecordsShowsThemAndSavesWithoutOverwriting) {
    TemporaryHome home;
    const std::string me = fresh_handle("kiroku");
    make_account(me, 1500);
    open_app(me);
    test::TestClient& peer = open_headless(fresh_handle("aite"), 1500);
    ASSERT_NO_FATAL_FAILURE(peer_offers(peer, byoyomi_terms(300, 20, 3, 6.5)));
    ASSERT_NO_FATAL_FAILURE(play_stones(peer, {{2, 2}, {2, 3}}, {{16, 16}, {16, 15}}));
    const int colour = *board().my_color;
    peer.send(cloud::resign());
    ASSERT_TRUE(QTest::qWaitFor([&] { return board().game.game_over; }, kWaitMs));
    const auto server_records = wait_for_records(me, 1);
    ASSERT_EQ(server_records.size(), 1u);
    test::click_message_box_ok(board());

    // Two games kept only here, after the server's.
    MoveHistory local_moves{MoveRecord::move(BLACK, 3, 3), MoveRecord::move(WHITE, 15, 15),
                            MoveRecord::move(BLACK, 3, 15)};
    ASSERT_TRUE(app->db->save_game_record(me, "", "local-a", "", "黒中押し勝ち", 6.5, local_moves));
    ASSERT_TRUE(app->db->save_game_record("local-b", "", me, "", "白3目半勝ち", 6.5, local_moves));

    QTest::mouseClick(board().btn_kifu, Qt::LeftButton);
    KifuDialog* dialog = open_kifu_dialog();
    ASSERT_NE(dialog, nullptr) << "the record list did not open";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !dialog->busy() && dialog->rows().size() == 3; }, kWaitMs))
        << dialog->rows().size() << " records listed";
    std::vector<std::string> numbers;
    for (int row = 0; row < 3; ++row)
        numbers.push_back(dialog->table->item(row, 0)->text().toStdString());
    // One list, each record numbered by where it lives; the games of one minute keep their
    // sources' order (the local database's newest first).
    std::sort(numbers.begin(), numbers.end());
    ASSERT_EQ(numbers.size(), 3u);
    EXPECT_EQ(numbers[0].front(), 'L');
    EXPECT_EQ(numbers[1].front(), 'L');
    EXPECT_EQ(numbers[2], record_number_text(server_records[0].game_id));
    EXPECT_EQ(dialog->rows()[0].date.size(), 16u) << dialog->rows()[0].date;

    // The chosen record stays chosen across sorting; the same header reverses the order.
    const std::int64_t server_id = server_records[0].game_id;
    click_row(*dialog, row_of(*dialog, server_id));
    EXPECT_EQ(dialog->chosen(), server_id);
    QHeaderView* header = dialog->table->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    EXPECT_LT(dialog->rows().front().id, 0) << "ascending numbers list local records first";
    EXPECT_EQ(static_cast<SortedHeader*>(header)->sorted(), 0) << "the sorted header is not marked";
    EXPECT_EQ(dialog->chosen(), server_id);
    EXPECT_EQ(dialog->table->chosen_key(), std::to_string(server_id));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    EXPECT_EQ(dialog->rows().front().id, server_id);
    // A click on the chosen row lets it go; Save then does nothing.
    click_row(*dialog, row_of(*dialog, server_id));
    EXPECT_FALSE(dialog->chosen());
    dialog->_on_download();
    EXPECT_TRUE(fs::is_empty(home.downloads()));

    // Saving the server's game twice: its name from the user's side, then a numbered one.
    click_row(*dialog, row_of(*dialog, server_id));
    const std::string tag = record_download_tag(resignation_result_text(colour), colour == BLACK);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        QTest::mouseClick(dialog->download_button, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return message_box_titled(QString::fromStdString(L("title_kifu"))); }, kWaitMs));
        close_message_boxes();
    }
    std::vector<std::string> saved;
    for (const auto& entry : fs::directory_iterator(home.downloads())) {
        saved.push_back(entry.path().filename().string());
    }
    std::sort(saved.begin(), saved.end());
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].rfind(tag + "_", 0), 0u) << saved[0] << " for " << tag;
    EXPECT_NE(saved[0].find("(2).sgf"), std::string::npos) << saved[0];
    EXPECT_EQ(saved[1].rfind(tag + "_", 0), 0u) << saved[1];
    EXPECT_EQ(jorvo::testing::read_whole_file(home.downloads() / saved[1]),
              record_sgf(me, server_id));

    // Show puts a local game on the board and closes the list.
    const std::int64_t local_id = dialog->rows().back().id;
    ASSERT_LT(local_id, 0);
    click_row(*dialog, row_of(*dialog, local_id));
    QPointer<KifuDialog> alive(dialog);
    QTest::mouseClick(dialog->show_button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alive || !alive->isVisible(); }, kWaitMs))
        << "the list stayed open";
    EXPECT_EQ(board().game.move_history, local_moves);
    EXPECT_EQ(app->_current_kifu_dialog, nullptr);
}

}  // namespace
}  // namespace jorvo::online
