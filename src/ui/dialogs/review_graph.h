#pragma once
// The whole game at a glance: Black's winning chance after every move as a curve over the
// moves (above the middle line Black leads), the position shown as a vertical line. A click
// names the move under the pointer.

#include <QWidget>
#include <functional>

#include "core/game_analysis.h"

namespace jorvo {

class ReviewGraph : public QWidget {
    Q_OBJECT

  public:
    explicit ReviewGraph(QWidget* parent);
    void set_analysis(const GameAnalysis& analysis);
    void set_current(std::size_t index);
    const GameAnalysis& analysis() const { return analysis_; }
    // The move count at a horizontal position of the widget.
    std::size_t index_at(int x) const;

    std::function<void(std::size_t index)> on_pick;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    double x_of(std::size_t index) const;
    GameAnalysis analysis_;
    std::size_t current_ = 0;
};

}  // namespace jorvo
