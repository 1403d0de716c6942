#pragma once
// The review window's board: draws a position with its milestone labels, last-move mark and
// hints, and turns pointer presses into board points. Holds no game of its own; the window
// hands it what to show.

#include <QImage>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "core/go_game.h"
#include "core/move.h"
#include "ui/board/board_cursor.h"

namespace jorvo {

struct ReviewBoardScene {
    GoGame position;
    std::optional<MoveRecord> last;                       // the last record shown, if any
    std::vector<std::pair<Point, int>> milestone_labels;  // stone, label number
    std::vector<Point> hints;                             // ranked best first
    int side_to_move = 0;
};

// Placement of the grid in the drawing area.
struct ReviewBoardMetrics {
    int cell = 12;
    int margin = 0;
    int ox = 0;
    int oy = 0;
    // The board's left offset and the gap at its right within the area.
    int left = 0;
    int right_gap = 0;
};
ReviewBoardMetrics review_board_metrics(int width, int height);
// The intersection under a point of the area: rounded to the nearest, and only within
// 0.45 of a cell of it.
std::optional<Point> review_point_at(const ReviewBoardMetrics& metrics, double px, double py);

class ReviewBoardView : public QWidget {
    Q_OBJECT

  public:
    explicit ReviewBoardView(QWidget* parent);

    void set_scene(ReviewBoardScene scene);
    const ReviewBoardScene& scene() const { return scene_; }
    ReviewBoardMetrics metrics() const { return review_board_metrics(width(), height()); }

    // A left click on a point, or Enter or Space on the keyboard cursor's point.
    std::function<void(Point)> on_click;
    std::function<void(Point)> on_double_click;
    // The point under the pointer (when any) and where the menu should open.
    std::function<void(std::optional<Point>, QPoint global)> on_context;
    // After each drawing: the board's left offset and right gap in the area.
    std::function<void(int left, int right_gap)> on_drawn;

    // The keyboard cursor, drawn while the view has the keyboard focus.
    BoardCursor* cursor = nullptr;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    const QImage& stone(int radius, bool black);

    ReviewBoardScene scene_;
    QImage texture_;
    std::map<std::pair<int, bool>, QImage> stones_;
};

}  // namespace jorvo
