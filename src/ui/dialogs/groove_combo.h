#pragma once
// The grooved drop-down list of the condition windows. Their style sheet hides the toolkit's
// arrow (a style sheet cannot colour it), so the list draws its own in the list's blue.

#include <QComboBox>

namespace jorvo {

class GrooveCombo : public QComboBox {
  public:
    using QComboBox::QComboBox;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace jorvo
