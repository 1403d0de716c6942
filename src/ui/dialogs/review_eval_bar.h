#pragma once
// Black's and White's winning chances as one bar: Black's share dark from the left, White's
// light; empty (the input colour) while there is no evaluation.

#include <QWidget>
#include <optional>

namespace jorvo {

class ReviewEvalBar : public QWidget {
    Q_OBJECT

  public:
    explicit ReviewEvalBar(QWidget* parent);
    void set_black(std::optional<double> percent);
    std::optional<double> black() const { return black_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::optional<double> black_;
};

}  // namespace jorvo
