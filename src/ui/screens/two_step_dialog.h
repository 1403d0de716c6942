#pragma once
// The frame of the small account windows opened from the login screen: two steps, each an
// explanation, labelled fields, an error line and a row with a cancel and an action button.
// The first step's answer opens the second; there is no way back. A step's request runs on a
// worker while the step shows that it is busy; an answer that comes after the window has gone
// is dropped.

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "net/api_common.h"

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace jorvo {

class RoundedEntry;

class TwoStepDialog : public QDialog {
    Q_OBJECT

  public:
    struct Step {
        QFrame* frame = nullptr;
        QVBoxLayout* layout = nullptr;
        QLabel* error_label = nullptr;
        QPushButton* action_button = nullptr;
        QPushButton* cancel_button = nullptr;
        QString action_text;
        RoundedEntry* first_field = nullptr;
    };

    // Centred on the screen, shown, modal to the whole application, the first field focused.
    void open_centred();

    Step first;
    Step second;

  protected:
    TwoStepDialog(QWidget* parent, const QString& title);

    struct FieldLook {
        int point_size = 11;
        int width_chars = 30;
        bool masked = false;
        int above = 2;  // between the label and the entry
        int below = 8;  // after the entry
    };
    void begin_step(Step& step, const QString& explanation);
    RoundedEntry* add_field(Step& step, const QString& label, const FieldLook& look);
    void end_step(Step& step, const QString& action_text, int action_chars,
                  const QString& cancel_text, std::function<void()> on_action);

    void show_error(Step& step, const QString& text);
    // Runs `request` on a worker; `on_success` gets an answer whose `success` is true. A failure
    // or a refusal gives the step its button back and shows why.
    void submit(Step& step, std::function<net::ApiAnswer()> request,
                std::function<void(const net::ApiAnswer&)> on_success);
    void go_to_second_step();

  private:
    void take_answer(Step& step, const net::ApiAnswer& answer,
                     const std::function<void(const net::ApiAnswer&)>& on_success);
    void centre_on_screen();
};

}  // namespace jorvo
