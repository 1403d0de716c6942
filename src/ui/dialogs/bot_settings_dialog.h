#pragma once
// The window of the time control the user wants AI robots to offer: main time, byoyomi and
// periods as three drop-down lists ("Fischer" as the main time leaves the other two out). A
// thin view: it shows the texts it is given and hands the chosen ones to `on_save`.

#include <QDialog>
#include <functional>
#include <string>

class QComboBox;
class QPushButton;

namespace jorvo {

struct BotTimeTexts {
    std::string main_time = "10分";
    std::string byo_time = "30秒";
    std::string byo_periods = "5回";
    friend bool operator==(const BotTimeTexts&, const BotTimeTexts&) = default;
};

class BotSettingsDialog : public QDialog {
    Q_OBJECT

  public:
    // Modal to `parent`; Save calls `on_save` with the chosen texts and closes the window,
    // Cancel only closes it. A text a list does not offer is added to it and shown; an empty
    // one shows the list's first choice.
    BotSettingsDialog(QWidget* parent, const BotTimeTexts& initial,
                      std::function<void(const BotTimeTexts&)> on_save);

    BotTimeTexts chosen() const;

    QComboBox* main_time_box = nullptr;
    QComboBox* byo_time_box = nullptr;
    QComboBox* byo_periods_box = nullptr;
    QPushButton* save_button = nullptr;
    QPushButton* cancel_button = nullptr;

  private:
    void sync_enabled();

    std::function<void(const BotTimeTexts&)> on_save_;
};

}  // namespace jorvo
