#pragma once
// The registration screen: a new account on the game server. A fresh screen is built for every
// visit, so each starts with an empty form. The request runs on a worker thread while the
// screen shows that it is busy.

#include <QWidget>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;

namespace jorvo {

namespace net {
struct ApiAnswer;
}

class AccountHost;
class GlossyButton;

class RegisterScreen : public QWidget {
    Q_OBJECT

  public:
    // The window's size on the first visit (later sizes are remembered per screen).
    static constexpr int DEFAULT_WIDTH = 500;
    static constexpr int DEFAULT_HEIGHT = 550;

    RegisterScreen(QWidget* parent, AccountHost* app);

    // Empties the five entries and the error line; the rank keeps its choice.
    void reset();
    // Checks the form and, when it passes, creates the account.
    void _do_register();

    bool busy() const { return busy_; }

    QLineEdit* realname_entry = nullptr;
    QLineEdit* handle_entry = nullptr;
    QLineEdit* email_entry = nullptr;
    QLineEdit* password_entry = nullptr;
    QLineEdit* password2_entry = nullptr;
    QLabel* handle_warning = nullptr;
    QComboBox* rank_combo = nullptr;
    QLabel* error_label = nullptr;
    GlossyButton* register_button = nullptr;
    GlossyButton* back_button = nullptr;

  private:
    void build();
    void take_answer(const std::string& handle, const net::ApiAnswer& answer);
    void set_busy(bool busy);
    void select_handle_for_correction();

    AccountHost* app_;
    bool busy_ = false;
};

}  // namespace jorvo
