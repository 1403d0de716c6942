// A record saved with its analysis and opened again from a file, or a plain record of a game
// analysed on this machine before (the program started again since): the review shows the
// graph, the mistakes and every position's figure at once, with no engine to ask, and saving
// from the review window writes the record's own header back.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/app.h"
#include "base/lang.h"
#include "core/game_analysis.h"
#include "core/sgf.h"
#include "core/sgf_game_info.h"
#include "core/sgf_tree.h"
#include "engine/engine_environment.h"
#include "engine/review_advisor.h"
#include "language_guard.h"
#include "store/user_database.h"
#include "test_files.h"
#include "ui/accessibility/live_region.h"
#include "ui/board/board_keys.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/kifu_dialog.h"
#include "ui/dialogs/review_board_view.h"
#include "ui/dialogs/review_graph.h"
#include "ui/dialogs/review_screen.h"
#include "ui/widgets/glossy_button.h"

namespace jorvo {
namespace {

namespace fs = std::filesystem;
using jorvo::testing::TempDir;

constexpr int kWaitMs = 30000;

const fs::path kRecords = fs::path(JORVO_SHARED_DATA_DIR) / "sgf/real";

// An engine folder with nothing in it: any engine the review asks for fails to start, which the
// window's advisor remembers.
class NoEngine {
  public:
    NoEngine() : saved_(engine_environment()) {
        EngineEnvironment none = saved_;
        none.engine_dir = folder_.path();
        set_engine_environment(none);
    }
    ~NoEngine() { set_engine_environment(saved_); }

  private:
    TempDir folder_;
    EngineEnvironment saved_;
};

void log_in(App& app, const std::string& handle) {
    app.on_login_success(normalise_login_user(
        {{"handle_name", handle}, {"elo", 1500}, {"language", "ja"}}, get_language()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.login_in_progress(); }, kWaitMs));
    ASSERT_NE(app.go_board, nullptr);
}

SgfRecord read_record(const fs::path& path) {
    return _parse_sgf_text(jorvo::testing::read_whole_file(path));
}

// A judgement of every position that rises and falls with the game, with a few blunders of each
// side, in tenths as the record's compact form keeps them.
GameAnalysis made_up_analysis(const MoveHistory& moves) {
    GameAnalysis analysis;
    analysis.visits = 32;
    double lead = 0;
    for (std::size_t i = 0; i <= moves.size(); ++i) {
        if (i > 0) {
            const int mover = moves[i - 1].player == BLACK ? 1 : -1;
            const double cost = i % 37 == 0 ? 9.0 : static_cast<double>(i % 5) * 0.3;
            lead += mover * (0.4 - cost);
        }
        const double tenths_lead = std::round(lead * 10) / 10;
        const double black = std::round(500 + 450 * std::tanh(lead / 12)) / 10;
        analysis.positions.push_back(PositionJudgement{black, tenths_lead});
    }
    return analysis;
}

// The board's review button, pressed, gives the review window.
ReviewScreen& review_from_board(App& app) {
    GoBoard& board = *app.go_board;
    EXPECT_TRUE(board.btn_review->isEnabled());
    QTest::mouseClick(board.btn_review, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return app._review_screen != nullptr; }, kWaitMs));
    return *app._review_screen;
}

// The record list, once it has loaded.
KifuDialog* loaded_record_list(App& app) {
    app.open_records_dialog();
    KifuDialog* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<KifuDialog*>(w);
        if (dialog && dialog->isVisible()) shown = dialog;
    }
    EXPECT_NE(shown, nullptr) << "the record list did not open";
    if (shown) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shown->busy(); }, kWaitMs));
    }
    return shown;
}

// No evaluation ran or waits to run, and no engine was ever asked for.
void expect_no_engine_asked(ReviewScreen& window) {
    QTest::qWait(600);  // longer than the pause before an evaluation starts
    EXPECT_FALSE(window.evaluating());
    EXPECT_EQ(window.status_text(), "");
    EXPECT_TRUE(window.advisor()->engine_usable()) << "the review asked for an engine";
}

TEST(ReviewRecordTest, AnAnalysedRecordOpenedFromAFileShowsItsAnalysisWithoutAnEngine) {
    jorvo::testing::LanguageGuard language;
    NoEngine no_engine;
    TempDir folder;
    App app;
    log_in(app, "kenshou");
    // First a record with ranks, so that the board's panels hold them afterwards.
    ASSERT_TRUE(app._open_sgf_file(kRecords / "yenw-0009.sgf"));

    // A real game (handicap stones in a node of their own) saved with its analysis, by a
    // record that names no ranks.
    const SgfRecord original = read_record(kRecords / "yenw-0055.sgf");
    ASSERT_EQ(original.setup.size(), 2u);
    SgfGameInfo info = sgf_game_info_of(original);
    info.black_rank.clear();
    info.white_rank.clear();
    info.analysis = made_up_analysis(original.moves);
    const std::string analysed = build_sgf(original.moves, info);
    const fs::path file = folder.path() / "analysed.sgf";
    jorvo::testing::write_whole_file(file, analysed);

    ASSERT_TRUE(app._open_sgf_file(file));
    ReviewScreen& window = review_from_board(app);
    EXPECT_EQ(window.analysis(), *info.analysis);
    EXPECT_TRUE(window.graph->isVisible());
    std::vector<Mistake> expected;
    for (int player : {BLACK, WHITE}) {
        const auto found = biggest_mistakes(*info.analysis, original.moves, player, 5);
        ASSERT_FALSE(found.empty());
        expected.insert(expected.end(), found.begin(), found.end());
    }
    EXPECT_EQ(window.mistakes(), expected);
    EXPECT_EQ(window.mistakes_list->count(), static_cast<int>(expected.size()) + 1);
    EXPECT_FALSE(window.analyse_button->isEnabled()) << "nothing is left to analyse";
    EXPECT_EQ(window.black_label->text().toStdString(), " " + info.black_name)
        << "the record names no rank";

    for (int step : {0, -1, -37, -100, -50}) {
        window.nav_step(step);
        EXPECT_FALSE(window.evaluating());
        ASSERT_TRUE(window.black_percent().has_value());
        EXPECT_DOUBLE_EQ(*window.black_percent(),
                         info.analysis->positions[window.line().index()]->black);
    }
    window.nav_first();
    EXPECT_DOUBLE_EQ(*window.black_percent(), info.analysis->positions[0]->black);
    // A click in the mistakes list goes to that move, still without an engine.
    window.mistakes_list->itemClicked(window.mistakes_list->item(1));
    EXPECT_EQ(window.line().index(), expected.front().move);
    expect_no_engine_asked(window);

    // Saved again from the review window, the record is what it was: its own header (no
    // ranks, its result, date, komi and the rest), setup, moves and analysis.
    const fs::path saved = folder.path() / "saved.sgf";
    ASSERT_TRUE(window.save_record(saved));
    EXPECT_EQ(jorvo::testing::read_whole_file(saved), analysed);
    const SgfRecord again = read_record(saved);
    EXPECT_EQ(again.metadata.count("BR"), 0u);
    EXPECT_EQ(again.metadata.at("RE"), original.metadata.at("RE"));
    EXPECT_EQ(again.metadata.at("DT"), original.metadata.at("DT"));
    EXPECT_EQ(again.win_rates.size(), original.moves.size() + 1);
    window.close();
}

// File ▸ Save over an opened record: every node and property is still there, variations,
// comments and the record's own result included.
TEST(ReviewRecordTest, FileSaveOverAnOpenedRecordKeepsTheWholeTree) {
    jorvo::testing::LanguageGuard language;
    NoEngine no_engine;
    TempDir folder;
    App app;
    log_in(app, "hozon");
    const fs::path file = folder.path() / "variations.sgf";
    fs::copy_file(kRecords / "yenw-0101.sgf", file);
    const std::string text = jorvo::testing::read_whole_file(file);
    const std::optional<SgfTree> original = parse_sgf_tree(text);
    ASSERT_TRUE(original);
    ASSERT_GT(original->nodes.size(), _parse_sgf_text(text).moves.size() + 20)
        << "the record has no variations to lose";

    ASSERT_TRUE(app._open_sgf_file(file));
    app._file_save();
    const std::optional<SgfTree> saved = parse_sgf_tree(jorvo::testing::read_whole_file(file));
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->nodes.size(), original->nodes.size());
    for (std::size_t i = 0; i < original->nodes.size(); ++i) {
        EXPECT_EQ(saved->nodes[i].children, original->nodes[i].children) << "node " << i;
        for (const SgfProperty& property : original->nodes[i].properties) {
            EXPECT_NE(std::find(saved->nodes[i].properties.begin(),
                                saved->nodes[i].properties.end(), property),
                      saved->nodes[i].properties.end())
                << "node " << i << " lost " << property.name;
        }
    }
    EXPECT_EQ(_parse_sgf_text(jorvo::testing::read_whole_file(file)).moves,
              _parse_sgf_text(text).moves);
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        EXPECT_EQ(entry.path().filename(), "variations.sgf") << "left beside the record";
    }
}

TEST(ReviewRecordTest, AReviewOfAnOpenedRecordSavesItsHeaderAsRecorded) {
    jorvo::testing::LanguageGuard language;
    NoEngine no_engine;
    TempDir folder;
    App app;
    log_in(app, "kiroku");
    ASSERT_TRUE(app._open_sgf_file(kRecords / "yenw-0055.sgf"));
    // Another record whose date, result and ranks differ from the first one's.
    ASSERT_TRUE(app._open_sgf_file(kRecords / "yenw-0009.sgf"));
    ReviewScreen& window = review_from_board(app);
    const fs::path saved = folder.path() / "saved.sgf";
    ASSERT_TRUE(window.save_record(saved));
    window.close();

    const SgfRecord original = read_record(kRecords / "yenw-0009.sgf");
    const SgfRecord again = read_record(saved);
    EXPECT_EQ(again.moves, original.moves);
    for (const char* name : {"PB", "PW", "BR", "WR", "KM", "RE", "DT"}) {
        ASSERT_EQ(again.metadata.count(name), 1u) << name;
        EXPECT_EQ(again.metadata.at(name), original.metadata.at(name)) << name;
    }
    for (const char* name : {"GN", "TM", "TC", "TT", "AP"}) {
        const auto named = [name](const SgfProperty& p) { return p.name == name; };
        const auto before =
            std::find_if(original.root_properties.begin(), original.root_properties.end(), named);
        const auto after =
            std::find_if(again.root_properties.begin(), again.root_properties.end(), named);
        ASSERT_NE(after, again.root_properties.end()) << name;
        EXPECT_EQ(*after, *before);
    }
}

TEST(ReviewRecordTest, WinRatesAnotherProgramWroteAreShownAsTheAnalysis) {
    jorvo::testing::LanguageGuard language;
    NoEngine no_engine;
    TempDir folder;
    App app;
    log_in(app, "sabaku");

    // Moves of a real game with the win rates and leads on every move node, as that program
    // saves them (the empty board is not judged).
    const SgfRecord original = read_record(kRecords / "yenw-0009.sgf");
    const GameAnalysis analysis = made_up_analysis(original.moves);
    std::string text = "(;GM[1]FF[4]CA[UTF-8]SZ[19]KM[7.5]PB[FineArt]PW[Octopus]";
    for (std::size_t i = 0; i < original.moves.size(); ++i) {
        const MoveRecord& move = original.moves[i];
        const PositionJudgement& judged = *analysis.positions[i + 1];
        text += move.player == BLACK ? ";B[" : ";W[";
        text += static_cast<char>('a' + move.x);
        text += static_cast<char>('a' + move.y);
        text +=
            "]SBKV[" + std::to_string(judged.black) + "]SBKS[" + std::to_string(*judged.lead) + "]";
    }
    text += ")";
    const fs::path file = folder.path() / "winrates.sgf";
    jorvo::testing::write_whole_file(file, text);
    ASSERT_TRUE(app._open_sgf_file(file));

    ReviewScreen& window = review_from_board(app);
    ASSERT_EQ(window.analysis().positions.size(), original.moves.size() + 1);
    EXPECT_FALSE(window.analysis().positions[0].has_value());
    for (std::size_t i = 1; i < analysis.positions.size(); ++i) {
        ASSERT_TRUE(window.analysis().positions[i].has_value()) << i;
        EXPECT_NEAR(window.analysis().positions[i]->black, analysis.positions[i]->black, 1e-6);
        EXPECT_NEAR(*window.analysis().positions[i]->lead, *analysis.positions[i]->lead, 1e-6);
    }
    EXPECT_TRUE(window.graph->isVisible());
    EXPECT_FALSE(window.mistakes().empty());
    EXPECT_DOUBLE_EQ(*window.black_percent(), window.analysis().positions.back()->black);
    window.nav_step(-20);
    EXPECT_DOUBLE_EQ(*window.black_percent(),
                     window.analysis().positions[window.line().index()]->black);
    expect_no_engine_asked(window);
    window.close();
}

TEST(ReviewRecordTest, AGameAnalysedInAnEarlierRunIsShownFromTheRecordListWithoutAnEngine) {
    jorvo::testing::LanguageGuard language;
    NoEngine no_engine;
    const std::string me = "kioku";
    const MoveHistory moves = read_record(kRecords / "yenw-0009.sgf").moves;
    const GameAnalysis analysis = made_up_analysis(moves);
    {
        App first;
        log_in(first, me);
        ASSERT_TRUE(first.db->save_game_record(me, "", "aite", "", "黒中押し勝ち", 6.5, moves));
        // What the review window hands over when its whole-game analysis of the record is done.
        first._keep_analysis(moves, {}, 6.5, analysis);
    }

    // Started again: only what the first run left on this machine is there.
    App app;
    log_in(app, me);
    ASSERT_TRUE(app._review_analyses.empty());
    KifuDialog* list = loaded_record_list(app);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rows().size(), 1u);
    list->_choose(list->rows().front().id);
    QTest::mouseClick(list->review_button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app._review_screen != nullptr; }, kWaitMs));
    ReviewScreen& window = *app._review_screen;
    EXPECT_EQ(window.analysis(), analysis);
    EXPECT_TRUE(window.graph->isVisible());
    std::vector<Mistake> expected;
    for (int player : {BLACK, WHITE}) {
        const auto found = biggest_mistakes(analysis, moves, player, 5);
        expected.insert(expected.end(), found.begin(), found.end());
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(window.mistakes(), expected);
    EXPECT_FALSE(window.analyse_button->isEnabled()) << "nothing is left to analyse";
    for (int step : {0, -1, -60}) {
        window.nav_step(step);
        ASSERT_TRUE(window.black_percent().has_value());
        EXPECT_DOUBLE_EQ(*window.black_percent(), analysis.positions[window.line().index()]->black);
    }
    expect_no_engine_asked(window);
    window.close();

    // The same game in a file without its analysis, reviewed from the board; and under another
    // komi, another game to judge, which has none.
    TempDir folder;
    SgfGameInfo info;
    info.komi = 6.5;
    jorvo::testing::write_whole_file(folder.path() / "plain.sgf", build_sgf(moves, info));
    ASSERT_TRUE(app._open_sgf_file(folder.path() / "plain.sgf"));
    ReviewScreen& from_board = review_from_board(app);
    EXPECT_EQ(from_board.analysis(), analysis);
    expect_no_engine_asked(from_board);
    from_board.close();
    info.komi = 7.5;
    EXPECT_FALSE(
        App::review_meta_of(_parse_sgf_text(app.with_known_analysis(build_sgf(moves, info))))
            .analysis);
}

}  // namespace
}  // namespace jorvo

namespace jorvo {
namespace {

// The review window's I and O keys tell a screen reader what is at the cursor and sum up the
// position, as the game screen's do.
TEST(ReviewRecordTest, TheReviewSaysThePointAtTheCursorAndThePosition) {
    jorvo::testing::LanguageGuard language;
    NoEngine no_engine;
    App app;
    log_in(app, "kikite");
    set_language("en");
    ASSERT_TRUE(app._open_sgf_file(kRecords / "yenw-0009.sgf"));
    ReviewScreen& window = review_from_board(app);
    auto shortcut_for = [&](BoardCommand command) -> QShortcut* {
        for (QShortcut* s : window.findChildren<QShortcut*>()) {
            if (s->key() == board_key(command)) return s;
        }
        return nullptr;
    };
    QShortcut* say_point = shortcut_for(BoardCommand::SayPoint);
    QShortcut* say_position = shortcut_for(BoardCommand::SayPosition);
    ASSERT_TRUE(say_point && say_position);
    LiveRegion* region = LiveRegion::of(&window);
    window.board->cursor->set_point({0, 0});
    emit say_point->activated();
    EXPECT_EQ(region->text().left(4), "A19 ") << region->text().toStdString();
    emit say_position->activated();
    EXPECT_TRUE(region->text().startsWith("Black stones ")) << region->text().toStdString();
    EXPECT_TRUE(region->text().contains("Last move ")) << region->text().toStdString();
}

}  // namespace
}  // namespace jorvo
