#pragma once
// The review window: a finished or stored game stepped through on a board of its own, with
// variations tried by clicking, milestones to come back to, hints, the AI answering a tried
// move, an evaluation bar, and a whole-game analysis shown as a graph with each side's biggest
// mistakes. A view over ReviewLine; the engine work runs on workers through a ReviewAdvisor
// and comes back to the UI thread, where answers about a position no longer shown are dropped.

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/game_analysis.h"
#include "core/review_line.h"
#include "core/sgf.h"
#include "engine/review_advisor.h"
#include "ui/post_to_ui.h"

class QLabel;
class QListWidget;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

namespace jorvo {

class GlossyButton;
class ReviewAdvisor;
class ReviewBoardView;
class ReviewEvalBar;
class ReviewGraph;
class WindowSettings;

struct ReviewScreenSource {
    MoveHistory moves;
    // The record's own header (players, ranks, komi, result, date, setup stones and the rest
    // of its first node), written back when saving; its analysis, when it carried one, is
    // shown at once and its positions need no engine.
    SgfGameInfo game;
    std::shared_ptr<ReviewAdvisor> advisor;
    std::unique_ptr<WindowSettings> settings;
    std::function<void()> stone_sound;
    // A finished whole-game analysis of the recorded moves (kept for saving and downloads).
    std::function<void(const MoveHistory&, const GameAnalysis&)> on_analysed;
    // Asks where Save writes (without waiting) and hands the chosen path on; no call: cancelled.
    std::function<void(std::function<void(const std::filesystem::path&)>)> choose_save_path;
    std::function<void(QWidget*)> on_closed;
    // The visits of each position of a whole-game analysis.
    int game_analysis_visits = EVAL_VISITS;
    // The pause before an evaluation starts (only the last of a quick series is evaluated).
    int evaluation_delay_ms = 350;
};

class ReviewScreen : public QWidget {
    Q_OBJECT

  public:
    ReviewScreen(QWidget* parent, ReviewScreenSource source);
    ~ReviewScreen() override;

    // ---- Operations ------------------------------------------------------------------------
    void nav_step(int delta);
    void nav_first();
    void nav_last();
    void back_to_start();
    void mark_milestone();
    void drop_milestone();
    void clear_milestones();
    void toggle_candidates();
    void toggle_ai();
    void focus();
    // A left click on a point: tries a move there.
    void click_point(Point point);
    void double_click_point(Point point);
    // The whole-game analysis of the recorded moves: starts it, or stops it when running.
    void toggle_analysis();
    // Writes the recorded game with its analysis; false (after saying why) when it fails.
    bool save_record(const std::filesystem::path& path);

    // ---- What is shown ---------------------------------------------------------------------
    const ReviewLine& line() const { return line_; }
    const std::vector<Point>& hints() const { return hints_; }
    std::optional<double> black_percent() const { return black_; }
    // The status line's text in the language of the moment.
    std::string status_text() const;
    std::optional<int> ai_colour() const { return ai_colour_; }
    bool ai_busy() const { return ai_busy_; }
    bool evaluating() const { return evaluating_; }
    bool analysing() const { return analysing_; }
    const GameAnalysis& analysis() const { return analysis_; }
    // Each side's costliest moves as listed (Black's, then White's).
    const std::vector<Mistake>& mistakes() const { return mistakes_; }
    bool is_closed() const { return closed_; }
    const std::shared_ptr<ReviewAdvisor>& advisor() const { return source_.advisor; }

    ReviewBoardView* board = nullptr;
    ReviewEvalBar* bar = nullptr;
    ReviewGraph* graph = nullptr;
    QListWidget* mistakes_list = nullptr;
    QLabel* black_label = nullptr;
    QLabel* white_label = nullptr;
    QLabel* black_percent_label = nullptr;
    QLabel* white_percent_label = nullptr;
    QLabel* status_label = nullptr;
    QLabel* progress_label = nullptr;
    QPushButton* back_button = nullptr;
    QPushButton* mark_button = nullptr;
    QPushButton* unmark_button = nullptr;
    QPushButton* ai_button = nullptr;
    QPushButton* hints_button = nullptr;
    QPushButton* analyse_button = nullptr;
    QPushButton* save_button = nullptr;
    std::vector<QPushButton*> nav_buttons;
    GlossyButton* close_button = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void build();
    void bind_keys();
    QWidget* build_toolbar();
    QWidget* build_names();
    QWidget* build_bottom();
    void refresh();
    void refresh_buttons();
    // Shows the text of `key` (nothing when empty) in the status line.
    void set_status(const std::string& key);
    void show_progress(std::function<QString()> text);
    void keep_buttons_whole();
    void align_to_board(int left, int right_gap);
    void open_milestone_menu(std::optional<Point> point, QPoint global);
    void clear_hints();
    void after_cut();

    // Evaluation of the position shown.
    void schedule_evaluation(bool force = false);
    void start_evaluation();
    void apply_evaluation(long sequence, std::optional<double> black);
    // The stored judgement of the position shown, when it lies on the analysed game.
    std::optional<PositionJudgement> stored_judgement() const;

    // Made on the UI thread and only read there: how work on a worker finds this window again.
    QPointer<ReviewScreen> guard() { return QPointer<ReviewScreen>(this); }

    void ai_turn();
    void apply_ai_move(std::size_t asked_index, int colour, const std::optional<std::string>& move);
    void apply_hints(long sequence, const std::vector<Point>& points);

    void apply_position_judgement(std::size_t index, const std::optional<PositionJudgement>& j,
                                  bool last);
    void show_analysis();
    std::string mistake_text(const Mistake& mistake) const;

    ReviewScreenSource source_;
    ReviewLine line_;
    std::vector<Point> hints_;
    bool wanting_hints_ = false;
    long hint_sequence_ = 0;
    std::optional<int> ai_colour_;
    bool ai_busy_ = false;
    std::optional<double> black_;
    // The key of the status line's text (none when empty).
    std::string status_key_;
    // Makes the text under the analysis in the language of the moment (none when empty).
    std::function<QString()> progress_text_;
    std::optional<std::pair<std::size_t, MoveHistory>> eval_key_;
    long eval_sequence_ = 0;
    bool evaluating_ = false;
    UiCall pending_evaluation_;
    std::optional<Point> just_placed_;
    bool closed_ = false;
    std::pair<int, int> alignment_{-1, -1};
    QVBoxLayout* top_box_ = nullptr;
    QHBoxLayout* bottom_row_ = nullptr;
    QHBoxLayout* analysis_row_ = nullptr;

    GameAnalysis analysis_;
    std::vector<Mistake> mistakes_;
    bool analysing_ = false;
    std::shared_ptr<std::atomic<bool>> analysis_stop_;
};

}  // namespace jorvo
