// The review window end to end: the real App against the real server, a record of a real
// 252-move game kept in the local database and opened from the record list, the staged default
// engine evaluating, hinting and answering tried moves, the server's judge for machines whose
// engine is too slow, and a whole-game analysis written into the record and read back.

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "app/app.h"
#include "base/environment.h"
#include "base/lang.h"
#include "core/game_analysis.h"
#include "core/sgf.h"
#include "engine/engine_environment.h"
#include "engine/kata_capability.h"
#include "engine/katago_files.h"
#include "engine/network_files.h"
#include "engine/review_advisor.h"
#include "online_fixture.h"
#include "store/user_database.h"
#include "test_files.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/kifu_dialog.h"
#include "ui/dialogs/review_board_view.h"
#include "ui/dialogs/review_graph.h"
#include "ui/dialogs/review_screen.h"
#include "ui/widgets/glossy_button.h"

namespace jorvo::online {
namespace {

namespace fs = std::filesystem;

constexpr int kAnalysisWaitMs = 900000;

const fs::path kRecordFile = fs::path(JORVO_SHARED_DATA_DIR) / "sgf/real/yenw-0116.sgf";
const fs::path kStagedEngine = fs::path(JORVO_STAGE_DIR) / "katago";

class ReviewTest : public OnlineTest {
  protected:
    void SetUp() override {
        saved_environment_ = engine_environment();
        use_engine_dir(kStagedEngine);
        const SgfLoadResult loaded = load_sgf(kRecordFile);
        ASSERT_TRUE(loaded) << kRecordFile << ": " << loaded.error;
        record_ = *loaded.record;
        ASSERT_EQ(record_.moves.size(), 252u);
    }
    void TearDown() override {
        OnlineTest::TearDown();
        set_engine_environment(saved_environment_);
        std::error_code ignored;
        fs::remove(App::_kata_cap_path(), ignored);
    }
    void use_engine_dir(const fs::path& dir) {
        set_engine_environment(
            EngineEnvironment{dir, home_.path(), APP_DATA_DIR_NAME(), API_BASE_URL()});
    }
    // The public KataGo network in the user's KataGo data folder, where a download puts it.
    void install_network() {
        const fs::path network = fs::path(JORVO_SHARED_DATA_DIR) / "katago/network" /
                                 "g170-b6c96-s175395328-d26788732.bin.gz";
        const fs::path dir = user_katago_data_dir(home_.path(), APP_DATA_DIR_NAME());
        fs::create_directories(dir);
        ASSERT_TRUE(
            fs::copy_file(network, dir / network.filename(), fs::copy_options::overwrite_existing))
            << "the shared KataGo network is missing: " << network;
    }
    // The engine speed this machine is known to have, as the capability report keeps it.
    static void keep_engine_speed(double vps) {
        fs::create_directories(App::_kata_cap_path().parent_path());
        ASSERT_TRUE(write_capability_cache(App::_kata_cap_path(), vps,
                                           engine_executable_key(kStagedEngine / "katago")));
    }
    ReviewScreen& review() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return app->_review_screen != nullptr; }, kWaitMs))
            << "the review window did not open";
        return *app->_review_screen;
    }
    void open_record_review() { ASSERT_TRUE(app->open_review_screen(record_.moves, meta())); }
    App::ReviewMeta meta() const { return App::review_meta_of(record_); }

    static QPoint pixel_of(const ReviewBoardView& view, int x, int y) {
        const ReviewBoardMetrics m = view.metrics();
        return {m.ox + m.margin + x * m.cell, m.oy + m.margin + y * m.cell};
    }
    static void click(ReviewScreen& window, int x, int y) {
        QTest::mouseClick(window.board, Qt::LeftButton, {}, pixel_of(*window.board, x, y));
    }
    // Waits for an evaluation of the position shown; false when none came.
    static bool evaluated(ReviewScreen& window) {
        return QTest::qWaitFor(
            [&] {
                return !window.evaluating() && window.black_percent().has_value() &&
                       window.status_text().empty();
            },
            kWaitMs);
    }

    SgfRecord record_;

  private:
    jorvo::testing::TempDir home_;
    EngineEnvironment saved_environment_;
};

KifuDialog* open_kifu_dialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<KifuDialog*>(w);
        if (dialog && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

TEST_F(ReviewTest, AReviewFromTheRecordListStepsTriesMovesAndTheEngineAnswers) {
    keep_engine_speed(2000);  // fast enough to evaluate here
    const std::string me = fresh_handle("kento");
    make_account(me, 1500);
    open_app(me);
    ASSERT_TRUE(app->db->save_game_record(me, "", "aite", "", "白半目勝ち", 6.5, record_.moves));

    QTest::mouseClick(board().btn_kifu, Qt::LeftButton);
    KifuDialog* dialog = open_kifu_dialog();
    ASSERT_NE(dialog, nullptr) << "the record list did not open";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !dialog->busy() && dialog->rows().size() == 1; }, kWaitMs));
    ASSERT_TRUE(dialog->review_button->isVisible());
    dialog->_choose(dialog->rows().front().id);
    QTest::mouseClick(dialog->review_button, Qt::LeftButton);
    ReviewScreen& window = review();
    EXPECT_EQ(app->_current_kifu_dialog, nullptr) << "the list stays open";
    EXPECT_EQ(window.line().moves(), record_.moves);
    EXPECT_EQ(window.line().index(), 252u);
    EXPECT_EQ(window.black_label->text().toStdString(), " " + me);

    // The position at the end, evaluated by the local engine.
    ASSERT_TRUE(evaluated(window)) << window.status_text();
    EXPECT_FALSE(window.advisor()->route_to_server());
    EXPECT_GE(engine_children("analysis"), 1);
    const double at_end = *window.black_percent();
    window.nav_first();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.evaluating() || window.status_text() != ""; },
                                kWaitMs));
    ASSERT_TRUE(evaluated(window));
    EXPECT_NE(*window.black_percent(), at_end) << "the bar did not follow the position";

    // A move tried at move 50 cuts the line; the AI, switched on, answers it and the next one.
    window.nav_step(50);
    const GoGame before = window.line().position();
    Point empty{};
    for (int x = 0; x < 19 && empty.x < 0; ++x) {
        for (int y = 0; y < 19; ++y) {
            if (before.at(x, y) == EMPTY && x > 0 && y > 0 && x < 18 && y < 18) {
                empty = {x, y};
                break;
            }
        }
    }
    click(window, empty.x, empty.y);
    ASSERT_EQ(window.line().size(), 51u);
    EXPECT_EQ(window.line().moves().back().x, empty.x);
    window.toggle_ai();
    ASSERT_TRUE(window.ai_colour().has_value());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window.line().size() == 52u && !window.ai_busy(); }, kWaitMs))
        << "the AI did not move: " << window.status_text();
    EXPECT_EQ(window.line().moves().back().player, *window.ai_colour());
    // Another try of the player, answered once.
    const GoGame now = window.line().position();
    Point next{};
    for (int x = 1; x < 18 && next.x < 0; ++x) {
        for (int y = 1; y < 18; ++y) {
            if (now.at(x, y) == EMPTY) {
                next = {x, y};
                break;
            }
        }
    }
    click(window, next.x, next.y);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window.line().size() == 54u && !window.ai_busy(); }, kWaitMs));
    window.toggle_ai();
    EXPECT_FALSE(window.ai_colour());

    // Milestones at 52 and 54; back visits them, then the recorded game at move 50, then stays.
    window.nav_step(-2);
    window.mark_milestone();
    window.nav_last();
    window.mark_milestone();
    EXPECT_TRUE(window.unmark_button->isEnabled());
    window.back_to_start();
    EXPECT_EQ(window.line().index(), 52u);
    window.back_to_start();
    EXPECT_TRUE(window.line().on_start_line());
    EXPECT_EQ(window.line().index(), 50u);
    EXPECT_TRUE(window.line().milestones().empty());
    window.back_to_start();
    EXPECT_EQ(window.line().index(), 50u);

    // A double click on a stone marks the position after its move, and again unmarks it.
    const MoveRecord& fiftieth = window.line().moves()[49];
    QTest::mouseDClick(window.board, Qt::LeftButton, {},
                       pixel_of(*window.board, fiftieth.x, fiftieth.y));
    EXPECT_EQ(window.line().milestones(), std::vector<std::size_t>{50});
    QTest::mouseDClick(window.board, Qt::LeftButton, {},
                       pixel_of(*window.board, fiftieth.x, fiftieth.y));
    EXPECT_TRUE(window.line().milestones().empty());
    EXPECT_EQ(window.line().size(), 252u) << "a double click on a stone plays nothing";

    // Hints: the engine's three best points of the position, gone with the next step.
    window.toggle_candidates();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.hints().size() == 3u; }, kWaitMs))
        << window.status_text();
    for (const Point& p : window.hints()) EXPECT_EQ(window.line().position().at(p.x, p.y), EMPTY);
    window.nav_step(1);
    EXPECT_TRUE(window.hints().empty());

    // Closing ends the window's engine and lets the server send challenges again.
    QPointer<ReviewScreen> alive(&window);
    window.close();
    EXPECT_EQ(app->_review_screen, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alive; }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([] { return engine_children("analysis") == 0; }, kWaitMs))
        << "the review engine outlived its window";
}

TEST_F(ReviewTest, ASlowMachineEvaluatesOnTheServerAndOneWithoutEngineHasNoHints) {
    keep_engine_speed(250);
    const std::string me = fresh_handle("osoi");
    make_account(me, 1500);
    open_app(me);
    // The board holds no game yet: nothing to review.
    EXPECT_FALSE(app->open_review_screen());
    EXPECT_EQ(app->_review_screen, nullptr);
    open_record_review();
    ReviewScreen& window = review();
    ASSERT_TRUE(evaluated(window)) << window.status_text();
    EXPECT_TRUE(window.advisor()->route_to_server());
    EXPECT_EQ(engine_children("analysis"), 0) << "the local engine evaluated anyway";
    const double at_end = *window.black_percent();
    window.nav_step(-200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.status_text().empty(); }, kWaitMs));
    ASSERT_TRUE(evaluated(window));
    EXPECT_NE(*window.black_percent(), at_end) << "the bar did not follow the position";
    window.close();

    // No engine at all: the server still evaluates; hints say they need the local one.
    fs::remove(App::_kata_cap_path());
    jorvo::testing::TempDir nothing;
    use_engine_dir(nothing.path());
    open_record_review();
    ReviewScreen& bare = review();
    ASSERT_TRUE(evaluated(bare)) << bare.status_text();
    bare.toggle_candidates();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bare.status_text() == L("rv_local_only"); }, kWaitMs))
        << bare.status_text();
    EXPECT_TRUE(bare.hints().empty());
    EXPECT_EQ(bare.hints_button->text().toStdString(), L("rv_candidates"));
    bare.close();
}

TEST_F(ReviewTest, AWholeGameAnalysisShowsItsGraphAndMistakesAndTheSavedRecordReopensWithIt) {
    keep_engine_speed(2000);
    install_network();
    const std::string me = fresh_handle("kaiseki");
    make_account(me, 1500);
    open_app(me);
    open_record_review();
    ReviewScreen& window = review();
    const auto started = std::chrono::steady_clock::now();
    window.toggle_analysis();
    ASSERT_TRUE(window.analysing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.analysing(); }, kAnalysisWaitMs))
        << window.analysis().judged() << " positions judged";
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const GameAnalysis analysis = window.analysis();
    ASSERT_TRUE(analysis.complete()) << window.progress_label->text().toStdString();
    ASSERT_EQ(analysis.positions.size(), 253u);
    EXPECT_EQ(analysis.visits, GAME_ANALYSIS_VISITS);
    std::printf("whole-game analysis of %zu positions at %d visits: %.1f s\n",
                analysis.positions.size(), analysis.visits, seconds);
    // A judge that sees the game: the mover's own move often costs it (a judge blind to the
    // position favours whoever just moved after nearly every move).
    int worse_for_mover = 0;
    for (std::size_t i = 0; i + 1 < analysis.positions.size(); ++i) {
        const double before = analysis.positions[i]->black;
        const double after = analysis.positions[i + 1]->black;
        const bool black_moved = record_.moves[i].player == BLACK;
        if ((black_moved ? after - before : before - after) < 0) ++worse_for_mover;
    }
    EXPECT_GT(worse_for_mover, 252 / 4) << worse_for_mover << " of 252 moves";
    EXPECT_TRUE(window.graph->isVisible());
    int black = 0, white = 0;
    for (const Mistake& m : window.mistakes()) (m.player == BLACK ? black : white) += 1;
    EXPECT_GT(black, 0);
    EXPECT_GT(white, 0);
    EXPECT_EQ(window.mistakes_list->count(), static_cast<int>(window.mistakes().size()) + 1);
    // A click on the graph shows the move under it.
    window.graph->on_pick(window.graph->index_at(window.graph->width() / 2));
    EXPECT_NEAR(static_cast<double>(window.line().index()), 126.0, 2.0);

    // Saved: every judged move carries a comment another program shows; ours reads it back.
    jorvo::testing::TempDir folder;
    const fs::path saved = folder.path() / "analysed.sgf";
    ASSERT_TRUE(window.save_record(saved));
    const std::string text = jorvo::testing::read_whole_file(saved);
    const SgfRecord read = _parse_sgf_text(text);
    EXPECT_EQ(read.moves, record_.moves);
    std::size_t comments = 0;
    for (std::size_t at = text.find("]C[B "); at != std::string::npos;
         at = text.find("]C[B ", at + 1)) {
        ++comments;
    }
    EXPECT_EQ(comments, 252u);
    EXPECT_NE(text.find("BM[1]"), std::string::npos);
    // A download of the plain record gets the same analysis.
    const std::string plain = build_sgf(record_.moves, SgfGameInfo{});
    EXPECT_EQ(App::review_meta_of(_parse_sgf_text(app->with_known_analysis(plain))).analysis,
              analysis);
    // And the local database keeps it for later runs.
    EXPECT_EQ(app->db->find_game_analysis(record_.moves, record_.setup, meta().komi), analysis);
    const std::vector<Mistake> mistakes = window.mistakes();
    window.close();

    // Reopened with no engine to call: the graph, the mistakes and every position's figure are
    // there at once.
    jorvo::testing::TempDir nothing;
    use_engine_dir(nothing.path());
    ASSERT_TRUE(app->open_review_screen(read.moves, App::review_meta_of(read)));
    ReviewScreen& again = review();
    EXPECT_EQ(again.analysis(), analysis);
    EXPECT_TRUE(again.graph->isVisible());
    EXPECT_EQ(again.mistakes(), mistakes);
    for (int step : {-1, -60, -100}) {
        again.nav_step(step);
        EXPECT_FALSE(again.evaluating());
        ASSERT_TRUE(again.black_percent().has_value());
        EXPECT_DOUBLE_EQ(*again.black_percent(), analysis.positions[again.line().index()]->black);
    }
    EXPECT_FALSE(again.analyse_button->isEnabled()) << "nothing is left to analyse";
    EXPECT_EQ(engine_children("analysis"), 0);
    again.close();
}

}  // namespace
}  // namespace jorvo::online
